// The disk's music: every piece loads cleanly in libopenmpt and lasts as long as a piece
// should, is levelled to the disk's loudness without clipping, loops without a seam (the
// MP3 ends instead, fading to silence), plays with effects, varies what it repeats and
// keeps its drums moving, changes over its length, spreads in stereo, and holds its
// sustained sounds on long loops; the writers play every effect alike in both formats and
// say who wrote them; the score reader names the line of every fault; the builder is
// deterministic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "archive/datafiles.h"
#include "tests/tunes/tuneanalysis.h"
#include "tools/makedata/makedata.h"
#include "tools/makedata/music/song.h"

namespace {

const Score& FindScore(const std::string& file)
{
    for (const Score& s : AllScores())
        if (s.file == file) return s;
    throw std::runtime_error("no score for " + file);
}

// The modules of the data file list.
std::vector<const char*> ModuleNames()
{
    std::vector<const char*> names;
    for (const DataFile& file : DataFiles)
        if (file.kind == KindModuleIt || file.kind == KindModuleXm) names.push_back(file.name);
    return names;
}

// The disk's loudness: -18 dB RMS within 1 dB, peaks at most -1 dB full scale.
constexpr double LoudnessDb = -18.0;
constexpr double PeakLimit = 0.891;
// A piece with pads or strings spreads at least this wide: (L - R) / 2 within 12 dB of
// (L + R) / 2.
constexpr double PaddedSideToMidDb = -12.0;

// Whether the piece has a pad or strings, whose place is the width of the stereo field.
bool HasPads(const Song& song)
{
    for (const Instrument& ins : song.instruments)
        if (ins.kind == "pad" || ins.kind == "strings") return true;
    return false;
}

std::string TestName(const testing::TestParamInfo<const char*>& p)
{
    std::string name = p.param;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

class Piece : public testing::TestWithParam<const char*> {};

// Played the way the disk plays it: default settings, float output.
TEST_P(Piece, LoadsCleanlyAndSoundsAtTheDisksLevel)
{
    OutputFile made = MakePiece(FindScore(GetParam()));
    ASSERT_EQ(made.name, GetParam());
    std::ostringstream log;
    openmpt::module mod(made.bytes, log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    EXPECT_EQ(mod.get_metadata("type"), made.name.substr(made.name.rfind('.') + 1));
    double seconds = mod.get_duration_seconds();
    EXPECT_GE(seconds, 150.0);
    EXPECT_LE(seconds, 240.0);

    std::vector<float> pcm = RenderForAnalysis(made.bytes);
    EXPECT_NEAR(pcm.size() / 2.0 / AnalysisRate, seconds, 0.5);
    EXPECT_LE(Peak(pcm), PeakLimit);
    EXPECT_NEAR(Db(Rms(pcm)), LoudnessDb, 1.0);
    EXPECT_LE(LongestSilence(pcm), 2.0);
    EXPECT_GE(SideToMidDb(pcm), -20.0) << "the piece is (nearly) mono";
    if (HasPads(ReadScore(FindScore(GetParam()).text))) {
        EXPECT_GE(SideToMidDb(pcm), PaddedSideToMidDb) << "its pads stand in the middle";
    }
}

// The loop goes back to the first order after the intro, and the level does not jump.
TEST_P(Piece, LoopsBackPastItsIntroWithoutASeam)
{
    Song song = ReadScore(FindScore(GetParam()).text);
    ASSERT_GT(song.loopOrder, 0) << "the loop restarts the intro";
    EXPECT_NE(song.parts[size_t(song.loopOrder)].name, song.parts[0].name);
    OutputFile made = MakePiece(FindScore(GetParam()));
    LoopSeam seam = MeasureLoop(made.bytes);
    EXPECT_EQ(seam.loopOrder, song.loopOrder);
    EXPECT_LE(std::fabs(seam.stepDb), 3.0);
}

// What a player reads: effects on at least 5 % of the notes, a velocity on every note,
// no 8-bar stretch three times alike in a row, a changed drum bar at least every 8 bars,
// hats at three levels or more and snares with accents and ghost notes.
TEST_P(Piece, PlaysWithEffectsVariationAndMovingDrums)
{
    bool xm = std::string(GetParam()).ends_with(".xm");
    Song song = ReadScore(FindScore(GetParam()).text);
    EffectCount effects = CountEffects(xm ? WriteXm(song) : WriteIt(song));
    EXPECT_GE(effects.Share(), 0.05) << effects.withEffect << " of " << effects.notes;
    EXPECT_EQ(effects.withoutVolume, 0);

    FormCheck form = CheckForm(song);
    EXPECT_LE(form.longestUnchanged, 2);
    EXPECT_LE(form.longestDrumRun, 8);
    EXPECT_GE(form.drumBars, 6);

    auto levels = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return int(std::unique(v.begin(), v.end()) - v.begin());
    };
    std::vector<int> hats = Velocities(song, "hat");
    if (!hats.empty()) {
        EXPECT_GE(levels(hats), 3) << "hats";
    }
    // Ghosts: softer than 60 % of the loud hits (the 90th percentile); accents: 12 %
    // above the middle of the hits that are not ghosts.
    std::vector<int> snares = Velocities(song, "snare");
    if (snares.size() >= 8) {
        std::sort(snares.begin(), snares.end());
        int loud = snares[snares.size() * 9 / 10];
        EXPECT_LT(snares.front(), loud * 0.6) << "snare: no ghost notes";
        std::vector<int> normal;
        for (int v : snares)
            if (v >= loud * 0.6) normal.push_back(v);
        EXPECT_GE(snares.back(), normal[normal.size() / 2] * 1.12) << "snare: no accents";
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, Piece, testing::ValuesIn(ModuleNames()), TestName);

// The eleven pieces: the modules and the one the MP3 is made from.
std::vector<const char*> PieceNames()
{
    std::vector<const char*> names;
    for (const Score& s : AllScores()) names.push_back(s.file.c_str());
    return names;
}

// The two slow pieces, a ballad and a lounge piece, stood still: hardly a stretch of
// them was new. They are held to what people's modules reach.
bool HeldToNewStretches(const std::string& file) { return file == "tune06.it" || file == "tune10.it"; }

class Listening : public testing::TestWithParam<const char*> {};

// What a listener hears over the whole piece (the MP3 in the module it is made from):
// its bars rise and fall by 4 dB or more; the slow pieces keep bringing stretches unlike
// any before them; and where the piece jumps back to its loop, the spectrum steps no more
// than it does between the piece's own neighbouring bars, nine times in ten.
TEST_P(Listening, ChangesOverItsLengthAndHidesItsLoop)
{
    const Score& score = FindScore(GetParam());
    Song song = ReadScore(score.text);
    bool mp3 = score.file.ends_with(".mp3");
    std::vector<uint8_t> module = mp3 ? WriteIt(song) : MakePiece(score).bytes;
    Playback play = PlayPastTheLoop(module, song.rowsPerBar, 8.0);
    ASSERT_GT(play.bars.size(), 40u);
    BandFrames frames = ThirdOctaveFrames(play.pcm);

    double range = BarLevelRangeDb(play), fresh = NewWindowShare(frames, play.passSeconds);
    EXPECT_GE(range, 4.0) << "its bars all sound at one level";
    if (HeldToNewStretches(score.file)) {
        EXPECT_GE(fresh, 0.15) << "it stands still";
    }
    printf("%s: bar levels %.1f dB, new stretches %.1f %%", score.file.c_str(), range, 100 * fresh);
    if (song.loopOrder >= 0) {
        EXPECT_EQ(play.loopOrder, song.loopOrder);
        JoinStep join = MeasureJoin(play, frames);
        EXPECT_GT(join.neighbours90, 0.5);
        EXPECT_LE(join.join, join.neighbours90) << "the loop is heard";
        printf(", step at the join %.1f dB, neighbours' 90th percentile %.1f", join.join, join.neighbours90);
    }
    printf("\n");
}

// Pads, strings, keys and organ hold loops of 2.2 s at middle C, in which they move slowly,
// rather than a second or a single cycle that the ear hears repeat.
TEST_P(Listening, SustainedSoundsHoldLongLoops)
{
    Song song = ReadScore(FindScore(GetParam()).text);
    int sustained = 0;
    for (const Instrument& ins : song.instruments) {
        if (!IsSustained(ins)) continue;
        sustained++;
        EXPECT_GE(LoopSeconds(ins), 2.0) << ins.name;
        EXPECT_LE(ins.loopEnd, int(ins.pcm.size())) << ins.name;
    }
    EXPECT_GT(sustained, 0);
}

INSTANTIATE_TEST_SUITE_P(Pieces, Listening, testing::ValuesIn(PieceNames()), TestName);

// Slow Orbit's mix: its mids and highs lifted (the spectral centroid at 400 Hz or more,
// 1 % or more of its energy above 6 kHz) while half its energy stays below 120 Hz, its
// deep sub bass (it had 69 %, a centroid of 261 Hz and 0.4 % above 6 kHz).
TEST(Mix, SlowOrbitCarriesMidsAndHighsOverItsSubBass)
{
    std::vector<float> pcm = RenderForAnalysis(MakePiece(FindScore("tune02.it")).bytes);
    SpectralBalance balance = MeasureBalance(pcm);
    EXPECT_GE(balance.centroidHz, 400.0);
    EXPECT_GE(balance.above6k, 0.01);
    EXPECT_GE(balance.below120, 0.5);
}

// The measures on small made-up signals, so that a fault in them shows as such rather
// than as a piece that passes or fails.
TEST(Listening, MeasuresKnownSignals)
{
    auto tone = [](double hz, double seconds, double level) {
        std::vector<float> pcm(size_t(seconds * AnalysisRate) * 2);
        for (size_t i = 0; i < pcm.size() / 2; i++)
            pcm[2 * i] = pcm[2 * i + 1] = float(level * std::sin(2 * M_PI * hz * double(i) / AnalysisRate));
        return pcm;
    };
    SpectralBalance low = MeasureBalance(tone(60, 2, 0.5)), high = MeasureBalance(tone(8000, 2, 0.5));
    EXPECT_NEAR(low.centroidHz, 60, 15);
    EXPECT_GT(low.below120, 0.99);
    EXPECT_NEAR(high.centroidHz, 8000, 50);
    EXPECT_GT(high.above6k, 0.99);

    // Twenty seconds of one tone: one new stretch in ten; then a second tone 10 dB
    // louder an octave up: a second one.
    std::vector<float> same = tone(440, 20, 0.3), other = tone(880, 20, 0.9);
    EXPECT_NEAR(NewWindowShare(ThirdOctaveFrames(same), 20), 0.1, 1e-9);
    same.insert(same.end(), other.begin(), other.end());
    EXPECT_NEAR(NewWindowShare(ThirdOctaveFrames(same), 40), 0.1, 1e-9);

    // Bars of one second, at 330 and 440 Hz in turn, every fourth of them 6 dB quieter:
    // a range of 6 dB. Played on across the join in the same pattern, the join steps as
    // much as any two neighbours; when it falls into a low hum instead, it steps more.
    for (bool seamless : {true, false}) {
        Playback play;
        for (int bar = 0; bar < 40; bar++) {
            bool after = bar >= 36;
            double hz = after && !seamless ? 55 : bar % 2 ? 330 : 440;
            std::vector<float> b = tone(hz, 1, bar % 4 == 3 ? 0.2 : 0.4);
            play.pcm.insert(play.pcm.end(), b.begin(), b.end());
            play.bars.push_back(bar);
        }
        play.bars.push_back(40);
        play.passSeconds = 36;
        EXPECT_NEAR(BarLevelRangeDb(play), 6.02, 0.1);
        JoinStep join = MeasureJoin(play, ThirdOctaveFrames(play.pcm));
        EXPECT_GT(join.neighbours90, 3.0);
        if (seamless) {
            EXPECT_LE(join.join, join.neighbours90 + 1e-6);
        } else {
            EXPECT_GT(join.join, join.neighbours90 + 3.0);
        }
    }
}

// Decoded from memory the way the disk does it; it plays once, so it ends: a cadence
// that dies away to silence rather than a stop at full level.
TEST(Mp3, DecodesAtTheDisksLevelAndFadesOutAtItsEnd)
{
    OutputFile made = MakePiece(FindScore("tune09.mp3"));
    ASSERT_EQ(made.name, "tune09.mp3");
    long rate = 0;
    int channels = 0, kbps = 0;
    std::vector<float> pcm = DecodeMp3(made.bytes, &rate, &channels, &kbps);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_GE(kbps, 160);
    double seconds = pcm.size() / 2.0 / 44100;
    EXPECT_GE(seconds, 150.0);
    EXPECT_LE(seconds, 240.0);
    EXPECT_LE(Peak(pcm), PeakLimit);
    double level = Db(Rms(pcm));
    EXPECT_NEAR(level, LoudnessDb, 1.0);
    ASSERT_TRUE(HasPads(ReadScore(FindScore("tune09.mp3").text)));
    EXPECT_GE(SideToMidDb(pcm), PaddedSideToMidDb);

    // The last second is silence; before it, the level falls second by second over the
    // last eight, from near the piece's own level.
    EXPECT_LT(Db(Rms(pcm, seconds - 1.0)), -60.0);
    EXPECT_GT(Db(Rms(pcm, seconds - 9.0, seconds - 8.0)), level - 10.0);
    double before = Db(Rms(pcm, seconds - 9.0, seconds - 8.0));
    for (int s = 8; s >= 2; s--) {
        double now = Db(Rms(pcm, seconds - s, seconds - s + 1));
        EXPECT_LE(now, before + 1.5) << s << " s before the end";
        before = now;
    }
}

TEST(Disk, PlaysForOverThirtyFiveMinutes)
{
    double total = 0;
    for (const Score& score : AllScores()) {
        Song song = ReadScore(score.text);
        openmpt::module mod(score.file.ends_with(".xm") ? WriteXm(song) : WriteIt(song));
        total += mod.get_duration_seconds();
    }
    EXPECT_GE(total, 35 * 60.0);
}

const char* TinyScore = R"(
title Round Trip
tempo 140
speed 5
rows 32
inst kick kick
inst bass bass
inst pad pad
inst tone lead wave=sine vib=0
voice K kick
voice B bass oct=2
voice P pad chord=3 low=55
voice T tone vol=40
section one
harm Am
K x . x .
B 1 . 5 .
P x . . .
T a4 . . .
section two : one
T a4 . ^ .
order one two one two one
)";

// What libopenmpt reads back from each writer: channels, orders, samples, tempo, length.
TEST(Writers, RoundTripChannelsOrdersSamplesAndTempo)
{
    Song song = ReadScore(TinyScore);
    ASSERT_EQ(song.channels, 7);  // six voice channels and one for the row-wide commands
    for (bool xm : {false, true}) {
        SCOPED_TRACE(xm ? "xm" : "it");
        std::vector<uint8_t> bytes = xm ? WriteXm(song) : WriteIt(song);
        std::ostringstream log;
        openmpt::module mod(bytes, log);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(mod.get_metadata("type"), xm ? "xm" : "it");
        EXPECT_EQ(mod.get_metadata("title"), "Round Trip");
        // Who wrote it: XM's tracker name; IT's version word and its song message.
        EXPECT_EQ(WriterName(), "plenrow makedata " + std::to_string(PLENROW_VERSION_MAJOR) + "." +
                                    std::to_string(PLENROW_VERSION_MINOR));
        EXPECT_NE(mod.get_metadata("tracker"), "Unknown");
        if (xm) {
            EXPECT_EQ(mod.get_metadata("tracker"), WriterName());
        } else {
            EXPECT_EQ(bytes[0x28] | bytes[0x29] << 8, ItWriterVersion());
            EXPECT_EQ(bytes[0x2A] | bytes[0x2B] << 8, 0x0214);
            EXPECT_EQ(mod.get_metadata("message"), WriterName());
        }
        EXPECT_EQ(mod.get_num_channels(), xm ? 8 : 7);  // XM: an even count
        EXPECT_EQ(mod.get_num_orders(), 5);
        EXPECT_EQ(mod.get_num_patterns(), int(song.patterns.size()));
        EXPECT_EQ(mod.get_num_samples(), xm ? 5 : 4);  // XM: the pad once for each side it is panned to
        EXPECT_EQ(mod.get_current_speed(), 5);
        EXPECT_EQ(mod.get_current_tempo(), 140);
        // 5 orders of 32 rows, 5 ticks a row, 140 BPM (56 ticks a second).
        EXPECT_NEAR(mod.get_duration_seconds(), 5 * 32 * 5 / 56.0, 0.01);
    }
}

// Measurements of a rendering, `at` seconds being the start of the section that plays
// the effect and `ref` the level of the plain note before it.
double Frequency(const std::vector<float>& pcm, double from, double to)
{
    int crossings = 0;
    double first = -1, last = -1;
    for (size_t i = size_t(from * AnalysisRate) + 1; i < size_t(to * AnalysisRate) && 2 * i < pcm.size(); i++)
        if (pcm[2 * i - 2] < 0 && pcm[2 * i] >= 0) {
            double t = double(i - 1) + -pcm[2 * i - 2] / (pcm[2 * i] - pcm[2 * i - 2]);
            if (first < 0) first = t;
            last = t;
            crossings++;
        }
    return crossings > 1 ? (crossings - 1) * AnalysisRate / (last - first) : 0.0;
}

double ChannelRms(const std::vector<float>& pcm, double from, double to, int channel)
{
    double sum = 0;
    size_t n = 0;
    for (size_t i = size_t(from * AnalysisRate); i < size_t(to * AnalysisRate) && 2 * i + 1 < pcm.size(); i++, n++)
        sum += double(pcm[2 * i + size_t(channel)]) * pcm[2 * i + size_t(channel)];
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

constexpr double Row = 0.12;  // 6 ticks of 20 ms at 125 BPM

double Semitones(double f) { return 12.0 * std::log2(f / 440.0); }

// The lowest and the highest of a measure taken every 10 ms, 0.3 s to 1.8 s into a note.
template <typename Measure>
std::pair<double, double> Extremes(double at, Measure measure)
{
    double low = 1e9, high = -1e9;
    for (double t = at + 0.3; t < at + 1.8; t += 0.01) {
        double v = measure(t);
        low = std::min(low, v);
        high = std::max(high, v);
    }
    return {low, high};
}

struct EffectCase {
    const char* what;
    const char* notes;  // the section that plays the effect, after a bar of silence
    double (*measure)(const std::vector<float>& pcm, double at, double ref);
    double expected, tolerance;
};

const EffectCase EffectCases[] = {
    // The writers map notes and rates differently: MIDI 69 must sound at 440 Hz in both.
    {"no effect: a4 at 440 Hz", "A a4",
     [](const std::vector<float>& pcm, double at, double) { return Semitones(Frequency(pcm, at + 0.1, at + 1.8)); }, 0.0,
     0.02},
    {"vibrato 8: half a semitone either way", "A a4:v8",
     [](const std::vector<float>& pcm, double at, double) {
         auto [low, high] = Extremes(at, [&](double t) { return Semitones(Frequency(pcm, t, t + 0.012)); });
         return high - low;
     },
     1.0, 0.2},
    {"vibrato speed 4: one swing in 16 ticks", "A a4:v8",
     [](const std::vector<float>& pcm, double at, double) {
         // Rising passes through the middle pitch, 0.3 s to 1.9 s into the note.
         int rising = 0;
         bool low = false;
         double first = 0, last = 0;
         for (double t = at + 0.3; t < at + 1.9; t += 0.005) {
             double s = Semitones(Frequency(pcm, t, t + 0.012));
             if (s < -0.25) low = true;
             if (low && s > 0) {
                 if (!rising) first = t;
                 last = t;
                 rising++;
                 low = false;
             }
         }
         return rising > 1 ? (last - first) / (rising - 1) : 0.0;
     },
     0.32, 0.03},
    {"bend up 4: 5 semitones after 4 rows", "A a4:u4 . . . . . . . a4 . . . . . . .",
     [](const std::vector<float>& pcm, double at, double) { return Semitones(Frequency(pcm, at + 4 * Row, at + 4 * Row + 0.02)); },
     5.0, 0.3},
    {"fall 4: 5 semitones down after 4 rows", "A a4:f4 . . . . . . . a4 . . . . . . .",
     [](const std::vector<float>& pcm, double at, double) { return Semitones(Frequency(pcm, at + 4 * Row, at + 4 * Row + 0.03)); },
     -5.0, 0.3},
    {"glide to the octave", "A ~a5 . . . . . . . . . . . . . . .\n; straight after the plain note",
     [](const std::vector<float>& pcm, double at, double) { return Semitones(Frequency(pcm, at + 1.0, at + 1.8)); },
     12.0, 0.1},
    {"swell: from 30 % up to its velocity", "A a4@48:<2",
     [](const std::vector<float>& pcm, double at, double ref) {
         double start = Rms(pcm, at + 0.005, at + 0.015), end = Rms(pcm, at + 4 * Row, at + 1.8);
         return start < end * 0.5 ? end / ref : 0.0;
     },
     0.75, 0.04},
    {"fade 2 from the row after the note: silent within six rows", "A a4:>2",
     [](const std::vector<float>& pcm, double at, double ref) {
         double middle = Rms(pcm, at + 3 * Row + 0.001, at + 3 * Row + 0.019) / ref;
         double after = Rms(pcm, at + 6 * Row, at + 1.8) / ref;
         return after < 0.01 ? middle : 0.0;
     },
     28.0 / 48.0, 0.04},
    {"pan 0: left alone", "A a4:p0",
     [](const std::vector<float>& pcm, double at, double) {
         return ChannelRms(pcm, at + 0.1, at + 1.8, 1) / ChannelRms(pcm, at + 0.1, at + 1.8, 0);
     },
     0.0, 0.02},
    {"pan 64: right alone", "A a4:p64",
     [](const std::vector<float>& pcm, double at, double) {
         return ChannelRms(pcm, at + 0.1, at + 1.8, 0) / ChannelRms(pcm, at + 0.1, at + 1.8, 1);
     },
     0.0, 0.02},
    {"sample offset 40: starts 0.46 s into the bell", "M x:o40 . . . . . . . x . . . . . . .",
     [](const std::vector<float>& pcm, double at, double) {
         // The bell (22050 Hz at its note) from 10240 samples in sounds as it does 0.464 s
         // after a plain strike.
         return Rms(pcm, at + 0.01, at + 0.06) / Rms(pcm, at + 8 * Row + 0.474, at + 8 * Row + 0.524);
     },
     1.0, 0.15},
    {"delay 3: the hat comes 60 ms late", "H x:d3",
     [](const std::vector<float>& pcm, double at, double) {
         for (size_t i = size_t(at * AnalysisRate); 2 * i < pcm.size(); i++)
             if (std::fabs(pcm[2 * i]) > 0.01) return double(i) / AnalysisRate - at;
         return 0.0;
     },
     0.06, 0.004},
    {"cut 3: silent after 60 ms", "A a4:c3",
     [](const std::vector<float>& pcm, double at, double ref) {
         return Rms(pcm, at + 0.03, at + 0.05) / ref > 0.5 ? Rms(pcm, at + 0.08, at + 1.8) / ref : 1.0;
     },
     0.0, 0.01},
    {"retrigger 2: the hat three times a row", "H x:r2 . . . . . . . . . . . . . . .",
     [](const std::vector<float>& pcm, double at, double) {
         // A new strike shows as a jump of the level from one 5 ms window to the next.
         int strikes = 0;
         double previous = 0;
         for (double t = at - 0.005; t < at + Row - 0.005; t += 0.005) {
             double level = Rms(pcm, t, t + 0.005);
             if (level > 2 * previous + 0.001) strikes++;
             previous = level;
         }
         return double(strikes);
     },
     3.0, 0.0},
    {"tremolo 8: the level swings", "A a4:t8",
     [](const std::vector<float>& pcm, double at, double) {
         auto [low, high] = Extremes(at, [&](double t) { return Rms(pcm, t, t + 0.01); });
         return low / high;
     },
     0.5, 0.06},
    {"global fade 2: 80 of 128 gone after 8 rows", "A a4\nctl f2",
     [](const std::vector<float>& pcm, double at, double ref) { return Rms(pcm, at + 8 * Row, at + 8 * Row + 0.02) / ref; },
     (128.0 - 2 * 5 * 8) / 128.0, 0.04},
    {"tempo 250: rows half as long", "H x . . . . . . . x . . . . . . .\nctl t250",
     [](const std::vector<float>& pcm, double at, double) {
         for (size_t i = size_t((at + 0.3) * AnalysisRate); 2 * i < pcm.size(); i++)
             if (std::fabs(pcm[2 * i]) > 0.01) return double(i) / AnalysisRate - at;
         return 0.0;
     },
     0.48, 0.012},
};

// Every effect of the score sounds as it should, and alike from the IT and the XM file.
TEST(Writers, PlayEveryEffectAlikeInBothFormats)
{
    for (const EffectCase& c : EffectCases) {
        SCOPED_TRACE(c.what);
        std::string score = std::string(R"(
tempo 125
inst tone sub warm=0 a=0 r=1
inst hat hat
inst bell bell
voice A tone vol=48 vib=4,8
voice H hat vol=48
voice M bell vol=48
section plain rows=16
A a4
section rest rows=16
section effect rows=16
)") + c.notes + "\n";
        // Most effects come after a bar of silence, so that nothing of the plain note is
        // left; a glide needs the note it glides from.
        bool follows = std::string(c.notes).find("straight after") != std::string::npos;
        score += follows ? "order plain effect\nloop none\n" : "order plain rest effect\nloop none\n";
        double at = (follows ? 16 : 32) * Row;
        Song song = ReadScore(score);
        for (bool xm : {false, true}) {
            SCOPED_TRACE(xm ? "xm" : "it");
            std::string warnings;
            std::vector<float> pcm = RenderModule(xm ? WriteXm(song) : WriteIt(song), AnalysisRate, &warnings);
            EXPECT_EQ(warnings, "");
            double ref = Rms(pcm, 0.2, 1.8);
            ASSERT_GT(pcm.size(), size_t(2 * AnalysisRate * at));
            EXPECT_NEAR(c.measure(pcm, at, ref), c.expected, c.tolerance);
        }
    }
}

const Cell& At(const Song& song, int pattern, int row, int channel)
{
    return CellAt(song.patterns[size_t(pattern)], song.channels, row, channel);
}

// The reader's placing of notes: steps spread over the rows, chords voiced upwards
// from `low`, degrees taken from the harmony, echoes delayed and softened, voices
// missing from a section released, bars replaced, and a jump back to the loop's start
// on the last row.
TEST(ScoreReader, PlacesNotesChordsDegreesEchoesBarsAndTheLoop)
{
    Song song = ReadScore(R"(
bar 8
inst lead lead
inst pad pad
voice L lead vol=40
voice E lead vol=20 echo=L:2
voice P pad chord=3 low=55
voice B lead oct=2 vol=32 glide=20
section a rows=16
harm Am . F/A .
L c5 . . e5@32 *2
P x . x .
B 1 5 1 5'
section b rows=16
P Dm7 . ^ .
harm Dm7
B 1 ~5 . .
section c : a transpose=2
L.2 d5 . e5 .
order a b c a
loop b
)");
    ASSERT_EQ(song.channels, 7);
    ASSERT_EQ(song.controlChannels, 1);
    ASSERT_EQ(song.orders, (std::vector<int>{0, 1, 2, 3}));  // the last order has its own copy
    EXPECT_EQ(song.loopOrder, 1);
    EXPECT_EQ(At(song, 0, 0, 0).note, 72);
    EXPECT_EQ(At(song, 0, 0, 0).volume, 40);
    EXPECT_EQ(At(song, 0, 6, 0).note, 76);
    EXPECT_EQ(At(song, 0, 6, 0).volume, 20);
    EXPECT_EQ(At(song, 0, 8, 0).note, 72);  // *2 repeated the bar
    EXPECT_EQ(At(song, 0, 2, 1).note, 72);  // the echo, two rows later, at half volume
    EXPECT_EQ(At(song, 0, 2, 1).volume, 20);
    EXPECT_EQ(At(song, 0, 8, 1).note, 76);
    // Am from G3 upwards: A3 C4 E4; F/A: A3 C4 F4.
    EXPECT_EQ(At(song, 0, 0, 2).note, 57);
    EXPECT_EQ(At(song, 0, 0, 3).note, 60);
    EXPECT_EQ(At(song, 0, 0, 4).note, 64);
    EXPECT_EQ(At(song, 0, 8, 4).note, 65);
    // Degrees in octave 2: A2, E3; over F/A the root degree is the slash bass A2, 5' is C4.
    EXPECT_EQ(At(song, 0, 0, 5).note, 45);
    EXPECT_EQ(At(song, 0, 4, 5).note, 52);
    EXPECT_EQ(At(song, 0, 8, 5).note, 45);
    EXPECT_EQ(At(song, 0, 12, 5).note, 60);
    // Section b: a named chord with four tones on three channels drops the fifth; the
    // silent voices are released at its start.
    // Dm7 without A, from G3 upwards: C4 D4 F4.
    EXPECT_EQ(At(song, 1, 0, 2).note, 60);
    EXPECT_EQ(At(song, 1, 0, 3).note, 62);
    EXPECT_EQ(At(song, 1, 0, 4).note, 65);
    EXPECT_EQ(At(song, 1, 8, 2).note, NoteOff);
    EXPECT_EQ(At(song, 1, 0, 0).note, NoteOff);
    EXPECT_EQ(At(song, 1, 0, 1).note, NoteOff);
    // A slide carries no instrument (nothing restarts) and the voice's glide speed, on
    // to the section's end.
    EXPECT_EQ(At(song, 1, 4, 5).note, 45);  // A2, the fifth of D2
    EXPECT_EQ(At(song, 1, 4, 5).instrument, 0);
    EXPECT_EQ(At(song, 1, 4, 5).effect, FxPortamento);
    EXPECT_EQ(At(song, 1, 4, 5).param, 20);
    EXPECT_EQ(At(song, 1, 15, 5).effect, FxPortamento);
    // Section c: a up a tone, its second bar replaced (two notes over eight rows).
    EXPECT_EQ(At(song, 2, 0, 0).note, 74);
    EXPECT_EQ(At(song, 2, 0, 2).note, 59);   // Bm from G3: B3 D4 F#4
    EXPECT_EQ(At(song, 2, 0, 5).note, 47);   // B2
    EXPECT_EQ(At(song, 2, 8, 0).note, 76);   // the new bar: d5 + 2
    EXPECT_EQ(At(song, 2, 12, 0).note, 78);  // e5 + 2
    EXPECT_EQ(At(song, 2, 14, 0).note, NoteNone);  // the old e5@32 of that bar is gone
    // The jump back sits on the control channel of the last row, once.
    EXPECT_EQ(At(song, 3, 15, 6).effect, FxJump);
    EXPECT_EQ(At(song, 3, 15, 6).param, 1);
    EXPECT_EQ(At(song, 0, 15, 6).effect, FxNone);
    EXPECT_EQ(song.parts[2].name, "c");
}

// The performance the reader adds: effects asked for in the tokens, velocities from the
// groove with their variation, vibrato on held notes, swells and moving panning.
TEST(ScoreReader, PlaysTokensEffectsGroovesAndTheVoicesOwnPerformance)
{
    const std::string text = R"(
swing 4 2
inst lead lead
inst hat hat
inst pad pad
voice L lead vol=40 vib=3,6 hold=4
voice H hat vol=40 groove=64,32 human=2
voice P pad vol=32 swell=2 sweep=16,1
section a rows=16
L c5 . . . . . . . e5:p10:v . d5:u3 . c5 ~e5:g9 . .
H x x X o *4
P c4
ctl t140 . . . . . . .
order a
)";
    Song song = ReadScore(text);
    ASSERT_EQ(song.controlChannels, 3);  // speed and tempo on row 0, and a free cell
    const int L = 0, H = 1, P = 2;
    // Held for 8 rows: vibrato from row 2 (half the hold) to its end.
    EXPECT_EQ(At(song, 0, 1, L).effect, FxNone);
    EXPECT_EQ(At(song, 0, 2, L).effect, FxVibrato);
    EXPECT_EQ(At(song, 0, 2, L).param, 3 << 4 | 6);
    EXPECT_EQ(At(song, 0, 7, L).effect, FxVibrato);
    // e5:p10:v — the pan at its row, the vibrato from the next.
    EXPECT_EQ(At(song, 0, 8, L).effect, FxPanning);
    EXPECT_EQ(At(song, 0, 8, L).param, 40);
    EXPECT_EQ(At(song, 0, 9, L).effect, FxVibrato);
    // d5:u3 bends from its own row; ~e5:g9 glides at its own speed.
    EXPECT_EQ(At(song, 0, 10, L).effect, FxPitchUp);
    EXPECT_EQ(At(song, 0, 11, L).effect, FxPitchUp);
    EXPECT_EQ(At(song, 0, 13, L).effect, FxPortamento);
    EXPECT_EQ(At(song, 0, 13, L).param, 9);
    EXPECT_EQ(At(song, 0, 13, L).instrument, 0);
    // Hats: the groove halves every second step, X and o scale it, the variation stays
    // within 2 and is the same for the same note of the same line.
    std::vector<int> hats;
    for (int r = 0; r < 16; r++) hats.push_back(At(song, 0, r, H).volume);
    const int plain[4] = {40, 20, 50, 10};
    for (int r = 0; r < 16; r++) EXPECT_NEAR(hats[size_t(r)], plain[r % 4], 2) << "row " << r;
    bool varied = false;
    for (int r = 0; r < 16; r++) varied |= hats[size_t(r)] != plain[r % 4];
    EXPECT_TRUE(varied) << "human=2 changed no velocity";
    // The same notes on the same line get the same velocities, whatever the other voices play.
    std::string changed = text;
    auto swap = [&](const std::string& from, const std::string& to) {
        changed.replace(changed.find(from), from.size(), to);
    };
    swap("L c5 . . . . . . . e5:p10:v . d5:u3 . c5 ~e5:g9 . .", "L e5 . d5 . c5 . . . . . . . . . . .");
    swap("P c4", "P g4");
    Song other = ReadScore(changed);
    for (int r = 0; r < 16; r++) EXPECT_EQ(At(other, 0, r, H).volume, hats[size_t(r)]) << "row " << r;
    // The pad swells from 30 % of its volume, 2 a tick (rows of 2 and 4 ticks: +2, +6),
    // and lands on its volume; its panning swings over a bar, set on the note and on
    // every beat.
    EXPECT_EQ(At(song, 0, 0, P).volume, 10);
    for (int r = 1; r <= 5; r++) EXPECT_EQ(At(song, 0, r, P).volumeSlide, 2) << "row " << r;  // 10 .. 28
    EXPECT_EQ(At(song, 0, 6, P).volumeSlide, 0);
    EXPECT_EQ(At(song, 0, 6, P).volume, 32);
    EXPECT_EQ(At(song, 0, 7, P).volume, -1);
    EXPECT_EQ(At(song, 0, 0, P).effect, FxPanning);
    EXPECT_EQ(At(song, 0, 0, P).param, 128);
    EXPECT_EQ(At(song, 0, 4, P).param, 192);  // a quarter of the way: 32 + 16
    EXPECT_EQ(At(song, 0, 12, P).param, 64);
    // Row-wide: the swing's speeds and the tempo on the control channels.
    EXPECT_EQ(At(song, 0, 0, 3).effect, FxSpeed);
    EXPECT_EQ(At(song, 0, 0, 3).param, 4);
    EXPECT_EQ(At(song, 0, 1, 3).param, 2);
    EXPECT_EQ(At(song, 0, 0, 4).effect, FxTempo);
    EXPECT_EQ(At(song, 0, 0, 4).param, 140);
    EXPECT_EQ(At(song, 0, 15, 4).effect, FxJump);  // beside the last row's speed
}

TEST(ScoreReader, NamesTheLineOfEveryFault)
{
    const std::string head = "inst i lead\nvoice A i\nvoice B i\nvoice C i\n";
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"section s rows=16\nA c4 . .\norder s\n", "score line 6: section s: voice A has 3 steps for 16 rows"},
        {"section s rows=16\nA 1 . . .\norder s\n", "score line 6: section s: voice A has no harmony"},
        {"section s rows=16\nA h4 . . .\norder s\n", "score line 6: voice A: bad token h4"},
        {"section s rows=16\nharm Q7\nA c4\norder s\n", "score line 6: section s: bad chord Q7"},
        {"section s rows=16\nZ c4\norder s\n", "score line 6: unknown voice Z"},
        {"voice D nothing\n", "score line 5: unknown instrument nothing"},
        {"inst j drum\nsection s\nA c4\norder s\n", "score line 5: unknown instrument kind drum"},
        {"section s rows=16\nA c4\n", "score has no order"},
        {"order t\n", "score line 5: unknown section t"},
        {"tempo 20\n", "score line 5: bad number 20"},
        {"tempo\n", "score line 5: tempo takes one number"},
        {"tempo 120 130\n", "score line 5: tempo takes one number"},
        {"title\n", "score line 5: title needs a value"},
        {"key   \n", "score line 5: key needs a value"},
        {"speed x\n", "score line 5: bad number x"},
        {"rows\n", "score line 5: rows takes one number"},
        {"swing 3\n", "score line 5: swing needs two speeds"},
        {"inst\n", "score line 5: inst needs a name and a kind"},
        {"inst j lead bright\n", "score line 5: expected key=value: bright"},
        {"inst j lead bright=x\n", "score line 5: not a number: bright=x"},
        {"voice\n", "score line 5: voice needs a name and an instrument"},
        {"voice A i\n", "score line 5: voice A twice or reserved"},
        {"voice D i vol=99\n", "score line 5: bad number 99"},
        {"voice D i wobble=3\n", "score line 5: unknown voice setting wobble"},
        {"voice D i vib=3\n", "score line 5: vib=A,B takes two numbers"},
        {"voice E i echo=A:2\nvoice F i echo=E:2\n", "score line 6: echo of an echo E"},
        {"section\n", "score line 5: section needs a name"},
        {"section s :\n", "score line 5: section s: no parent after :"},
        {"section s : t\n", "score line 5: unknown section t"},
        {"section s rows=12\n", "score line 5: section s: its rows are no whole number of bars"},
        {"section s wide\n", "score line 5: bad section setting wide"},
        {"A c4\n", "score line 5: notes outside a section: A"},
        {"section s rows=16\nA *2\norder s\n", "score line 6: A has no tokens"},
        {"section s rows=16\nA c4@80\norder s\n", "score line 6: bad number 80"},
        {"section s rows=16\nA c4:q3\norder s\n", "score line 6: unknown effect :q3 in c4:q3"},
        {"section s rows=16\nA c4:p\norder s\n", "score line 6: effect :p needs a value in c4:p"},
        {"section s rows=16\nA c4:p70\norder s\n", "score line 6: bad number 70"},
        {"section s rows=16\nA c4:v:v2\norder s\n", "score line 6: effect :v twice in c4:v:v2"},
        {"section s rows=16\nA c4::v\norder s\n", "score line 6: empty effect in c4::v"},
        {"section s rows=16\nA c4:g3\norder s\n", "score line 6: :g without a slide in c4:g3"},
        {"section s rows=16\nA ^:v\norder s\n", "score line 6: a release takes nothing more: ^:v"},
        {"section s rows=16\nA .@3\norder s\n", "score line 6: a rest has no volume: .@3"},
        {"section s rows=16\nA ~c4:u2\norder s\n", "score line 6: two effects in one cell"},
        {"section s rows=16\nA c4:<2:>2\norder s\n", "score line 6: two volumes in one cell"},
        {"section s rows=16\nA.3 c4\norder s\n", "score line 6: section s has no bar 3"},
        {"section s rows=16\nA.x c4\norder s\n", "score line 6: bad number x"},
        {"section s rows=16\nctl z4\norder s\n", "score line 6: bad ctl token z4"},
        {"section s rows=16\nctl f2\norder s\n", "score line 6: a global fade needs a piece that ends"},
        {"section s rows=16\nmix Q=3\norder s\n", "score line 6: unknown voice Q"},
        {"section s rows=16\nmix A\norder s\n", "score line 6: expected VOICE=N: A"},
        {"voice P i chord=3\nsection s rows=16\nP ~x\norder s\n", "score line 7: chord voice P cannot slide"},
        {"voice P i chord=3\nsection s rows=16\nP c4\norder s\n", "score line 7: chord voice P cannot play c4"},
        {"section s rows=16\nA Am\norder s\n", "score line 6: voice A plays single notes, not the chord Am"},
        {"section s rows=16\nA c4\norder s\nloop\n", "score line 8: loop takes a section or none"},
        {"section s rows=16\nsection t rows=16\nA c4\norder s\nloop t\n",
         "score line 9: loop to t, which the order does not play"},
        {"bar\n", "score line 5: bar takes one number"},
        {"section s rows=16\nbar 8\n", "score line 6: bar comes before the first section"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadScore(head + c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// All eleven files under the menu's names, twice, byte for byte the same.
TEST(MakeMusic, MakesTheElevenFilesTheSameEveryTime)
{
    std::vector<OutputFile> first, second;
    MakeMusic(first);
    MakeMusic(second);
    ASSERT_EQ(first.size(), 11u);
    ASSERT_EQ(second.size(), 11u);
    // The lengths the captions give, read from the scores, are the made pieces' own.
    std::vector<double> seconds = TrackSeconds();
    ASSERT_EQ(seconds.size(), 11u);
    for (size_t i = 0; i < 11; i++) {
        EXPECT_EQ(first[i].name, TrackDataFile(int(i), false)->name);
        EXPECT_NEAR(first[i].seconds, seconds[i], 1e-9) << first[i].name;
        EXPECT_GE(first[i].seconds, 150.0) << first[i].name;
        EXPECT_LE(first[i].name.size(), 12u);
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].name;
    }
}

}  // namespace
