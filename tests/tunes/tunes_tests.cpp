// The disk's music: every piece loads cleanly in libopenmpt, runs a minute before it
// loops, never falls silent, never clips; the MP3 decodes; the writers and the score
// reader keep what they are given; the builder is deterministic.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "archive/datafiles.h"
#include "tools/makedata/makedata.h"
#include "tools/makedata/music/song.h"

namespace {

const Score& FindScore(const std::string& file)
{
    for (const Score& s : AllScores())
        if (s.file == file) return s;
    throw std::runtime_error("no score for " + file);
}

// Longest stretch, in seconds, in which no 10 ms window rises above -60 dB.
double LongestSilence(const std::vector<float>& pcm, int rate)
{
    size_t window = size_t(rate / 100) * 2;
    int run = 0, longest = 0;
    for (size_t at = 0; at + window <= pcm.size(); at += window) {
        float peak = 0;
        for (size_t i = at; i < at + window; i++) peak = std::max(peak, std::fabs(pcm[i]));
        run = peak < 0.001f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest / 100.0;
}

float Peak(const std::vector<float>& pcm)
{
    float peak = 0;
    for (float v : pcm) peak = std::max(peak, std::fabs(v));
    return peak;
}

class Piece : public testing::TestWithParam<const char*> {};

// Played the way the disk plays it: default settings, float output at 48 kHz.
TEST_P(Piece, LoadsWithoutWarningsLastsAMinuteNeverSilentNeverClips)
{
    OutputFile made = MakePiece(FindScore(GetParam()));
    ASSERT_EQ(made.name, GetParam());
    std::ostringstream log;
    openmpt::module mod(made.bytes, log);
    EXPECT_EQ(log.str(), "");
    EXPECT_EQ(mod.get_metadata("warnings"), "");
    std::string type = made.name.substr(made.name.rfind('.') + 1);
    EXPECT_EQ(mod.get_metadata("type"), type);
    double seconds = mod.get_duration_seconds();
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);

    std::vector<float> pcm;
    std::vector<float> block(2 * 4800);
    mod.set_repeat_count(0);
    for (;;) {
        size_t n = mod.read_interleaved_stereo(48000, 4800, block.data());
        if (!n) break;
        pcm.insert(pcm.end(), block.begin(), block.begin() + 2 * n);
    }
    EXPECT_NEAR(pcm.size() / 2 / 48000.0, seconds, 0.5);
    EXPECT_LT(Peak(pcm), 1.0f);
    EXPECT_GT(Peak(pcm), 0.25f);  // levelled, not merely quiet
    EXPECT_LE(LongestSilence(pcm, 48000), 2.0);

    // The order list ends by jumping back to the start: played on past its end, the
    // piece is at its first rows again.
    openmpt::module again(made.bytes);
    again.set_repeat_count(-1);
    again.set_position_seconds(seconds - 0.2);
    std::vector<float> half(2 * 24000);
    EXPECT_EQ(again.read_interleaved_stereo(48000, 24000, half.data()), 24000u);
    EXPECT_EQ(again.get_current_order(), 0);
    EXPECT_LT(again.get_current_row(), 8);
}

// The modules of the data file list.
std::vector<const char*> ModuleNames()
{
    std::vector<const char*> names;
    for (const DataFile& file : DataFiles)
        if (file.kind == KindModuleIt || file.kind == KindModuleXm) names.push_back(file.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Modules, Piece, testing::ValuesIn(ModuleNames()),
                         [](const testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Decoded from memory the way the disk does it (feed API).
TEST(Mp3, DecodesToOverAMinuteOfStereoAt44100)
{
    OutputFile made = MakePiece(FindScore("tune09.mp3"));
    ASSERT_EQ(made.name, "tune09.mp3");
    ASSERT_EQ(mpg123_init(), MPG123_OK);
    int err = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    ASSERT_NE(mh, nullptr);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    ASSERT_EQ(mpg123_open_feed(mh), MPG123_OK);
    ASSERT_EQ(mpg123_feed(mh, made.bytes.data(), made.bytes.size()), MPG123_OK);
    long rate = 0;
    int channels = 0, encoding = 0;
    std::vector<unsigned char> buffer(1 << 16);
    size_t samples = 0;
    float peak = 0;
    for (;;) {
        size_t done = 0;
        int r = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        if (r == MPG123_NEW_FORMAT) {
            mpg123_getformat(mh, &rate, &channels, &encoding);
            mpg123_frameinfo info;
            ASSERT_EQ(mpg123_info(mh, &info), MPG123_OK);
            EXPECT_GE(info.bitrate, 160);
            continue;
        }
        const float* f = reinterpret_cast<const float*>(buffer.data());
        for (size_t i = 0; i < done / sizeof(float); i++) peak = std::max(peak, std::fabs(f[i]));
        samples += done / sizeof(float);
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        ASSERT_EQ(r, MPG123_OK) << mpg123_strerror(mh);
    }
    mpg123_delete(mh);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(encoding, MPG123_ENC_FLOAT_32);
    EXPECT_GE(samples / 2 / 44100.0, 60.0);
    EXPECT_GT(peak, 0.25f);
    EXPECT_LT(peak, 1.0f);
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

// What libopenmpt reads back from each writer, and the pitch it plays: a sine at MIDI
// 69 must sound at 440 Hz in both formats (the writers map notes and rates differently).
TEST(Writers, RoundTripChannelsOrdersSamplesTempoAndPitch)
{
    Song song = ReadScore(TinyScore);
    ASSERT_EQ(song.channels, 6);
    for (bool xm : {false, true}) {
        SCOPED_TRACE(xm ? "xm" : "it");
        std::vector<uint8_t> bytes = xm ? WriteXm(song) : WriteIt(song);
        std::ostringstream log;
        openmpt::module mod(bytes, log);
        EXPECT_EQ(log.str(), "");
        EXPECT_EQ(mod.get_metadata("type"), xm ? "xm" : "it");
        EXPECT_EQ(mod.get_metadata("title"), "Round Trip");
        EXPECT_EQ(mod.get_num_channels(), 6);
        EXPECT_EQ(mod.get_num_orders(), 5);
        EXPECT_EQ(mod.get_num_patterns(), int(song.patterns.size()));
        EXPECT_EQ(mod.get_num_samples(), 4);
        EXPECT_EQ(mod.get_num_instruments(), 4);
        EXPECT_EQ(mod.get_current_speed(), 5);
        EXPECT_EQ(mod.get_current_tempo(), 140);
        // 5 orders of 32 rows, 5 ticks a row, 140 BPM (56 ticks a second).
        EXPECT_NEAR(mod.get_duration_seconds(), 5 * 32 * 5 / 56.0, 0.01);
    }

    Song sine = ReadScore(R"(
inst tone lead wave=sine vib=0
voice A tone vol=48
voice B tone
voice C tone
section s rows=32
A a4 . . . . . . .
section up rows=32
A ~a5 . . . . . . .
order s up
)");
    for (bool xm : {false, true}) {
        SCOPED_TRACE(xm ? "xm" : "it");
        std::string warnings;
        std::vector<float> pcm = RenderModule(xm ? WriteXm(sine) : WriteIt(sine), 44100, &warnings);
        EXPECT_EQ(warnings, "");
        auto crossings = [&](double from, double seconds) {
            int n = 0;
            for (int i = int(from * 44100); i < int((from + seconds) * 44100); i++)
                if (pcm[2 * i] < 0 && pcm[2 * i + 2] >= 0) n++;
            return n / seconds;
        };
        // 32 rows of 6 ticks at 125 BPM last 3.84 s; the slide (12/16 semitone a tick)
        // reaches the octave within a few rows.
        ASSERT_GT(pcm.size(), 2u * 44100 * 7);
        EXPECT_NEAR(crossings(0.1, 1.0), 440, 2);
        EXPECT_NEAR(crossings(5.0, 1.0), 880, 2);
    }
}

const Cell& At(const Song& song, int pattern, int row, int channel)
{
    return song.patterns[pattern].cells[size_t(row) * song.channels + channel];
}

// The reader's placing of notes: steps spread over the rows, chords voiced upwards
// from `low`, degrees taken from the harmony, echoes delayed and softened, voices
// missing from a section released, and a jump back to the start on the last row.
TEST(ScoreReader, PlacesNotesChordsDegreesEchoesAndTheLoop)
{
    Song song = ReadScore(R"(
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
order a b a
)");
    ASSERT_EQ(song.channels, 6);
    ASSERT_EQ(song.orders, (std::vector<int>{0, 1, 2}));  // the last order has its own copy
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
    // The jump back sits in the first free command column of the last row, once.
    EXPECT_EQ(At(song, 2, 15, 0).command, CmdJump);
    EXPECT_EQ(At(song, 2, 15, 0).param, 0);
    EXPECT_EQ(At(song, 0, 15, 0).command, CmdNone);
    // A slide carries no instrument (nothing restarts) and the voice's glide speed.
    EXPECT_EQ(At(song, 1, 4, 5).note, 45);  // A2, the fifth of D2
    EXPECT_EQ(At(song, 1, 4, 5).instrument, 0);
    EXPECT_EQ(At(song, 1, 4, 5).command, CmdPortamento);
    EXPECT_EQ(At(song, 1, 4, 5).param, 20);
    EXPECT_EQ(At(song, 1, 15, 5).command, CmdPortamento);  // carried to the section's end
}

TEST(ScoreReader, RejectsBrokenScoresNamingTheLine)
{
    const std::string head = "inst i lead\nvoice A i\nvoice B i\nvoice C i\n";
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"section s rows=16\nA c4 . .\norder s\n", "section s: voice A has 3 steps for 16 rows"},
        {"section s rows=16\nA 1 . . .\norder s\n", "voice A has no harmony"},
        {"section s rows=16\nA h4 . . .\norder s\n", "bad token h4"},
        {"section s rows=16\nharm Q7\nA c4\norder s\n", "bad chord Q7"},
        {"section s rows=16\nZ c4\norder s\n", "line 6: unknown voice Z"},
        {"voice D nothing\n", "line 5: unknown instrument nothing"},
        {"inst j drum\n", "line 5: unknown instrument kind drum"},
        {"section s rows=16\nA c4\n", "score has no order"},
        {"order t\n", "line 5: unknown section t"},
        {"tempo 20\n", "line 5: bad number 20"},
        {"section s rows=16\nA c4@80\norder s\n", "bad volume in c4@80"},
        {"voice E i echo=A:2\nvoice F i echo=E:2\n", "line 6: echo of an echo E"},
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
    for (size_t i = 0; i < 11; i++) {
        EXPECT_EQ(first[i].name, TrackDataFile(int(i), false)->name);
        EXPECT_LE(first[i].name.size(), 12u);
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].name;
    }
}

}  // namespace
