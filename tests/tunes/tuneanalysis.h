// tuneanalysis.h: measuring the disk's music the way a listener meets it (levels, the
// seam at the loop, the MP3's ending) and the way a player reads it (effects, variation,
// drums), for the music tests and the report tool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/music/song.h"

constexpr int AnalysisRate = 44100;

// Interleaved stereo floats of a module from its start: to its end, or looped on for
// `seconds` when seconds > 0. With orderTimes, also when each order of the first pass
// began, in seconds (to within 3 ms).
std::vector<float> RenderForAnalysis(const std::vector<uint8_t>& module, double seconds = 0,
                                     std::vector<double>* orderTimes = nullptr);
// The MP3 decoded from memory as the disk decodes it (libmpg123's feed API), with its
// rate and channels.
std::vector<float> DecodeMp3(const std::vector<uint8_t>& mp3, long* rate, int* channels, int* kbps);

double Db(double amplitude);
double Rms(const std::vector<float>& pcm, double fromSeconds = 0, double toSeconds = 1e9);
double Peak(const std::vector<float>& pcm);
// Longest stretch, in seconds, in which no 10 ms window rises above -60 dB.
double LongestSilence(const std::vector<float>& pcm);
// How far the stereo spreads: the level of (L - R) / 2 over that of (L + R) / 2, in dB.
double SideToMidDb(const std::vector<float>& pcm);

struct LoopSeam {
    int loopOrder = -1;   // the order that plays after the last one
    double seconds = 0;   // length of one pass
    double stepDb = 0;    // level of the 2 s after the jump minus that of the 2 s before
};
LoopSeam MeasureLoop(const std::vector<uint8_t>& module);

// From the module as libopenmpt reads it, along the order list: the note events, and
// those that carry an effect of their channel (in their cell or a cell of the channel
// before the next note; row-wide commands such as speed or the loop jump do not count).
struct EffectCount {
    int notes = 0;
    int withEffect = 0;
    int withoutVolume = 0;  // notes whose cell sets no volume
    double Share() const { return notes ? double(withEffect) / notes : 0.0; }
};
EffectCount CountEffects(const std::vector<uint8_t>& module);

// From the song, along its order list, bar by bar.
struct FormCheck {
    int bars = 0;
    int longestUnchanged = 0;  // most 8-bar stretches heard alike one after the other
    int drumBars = 0;          // distinct bars of the drum channels (hits, not velocities)
    int longestDrumRun = 0;    // most bars in a row with the same drum hits (bars with none left out)
};
FormCheck CheckForm(const Song& song);

// The velocities played by the channels of voices whose instrument is of `kind`.
std::vector<int> Velocities(const Song& song, const std::string& kind);

// ---- Listening to the spectrum: what a listener hears as a piece that stands still, a
// loop that shows, or a mix that is thin.

// A module played as the disk plays it, on past its jump back: the first pass followed
// by `afterSeconds` of the loop, with the start of every bar (rowsPerBar rows, to within
// 3 ms) in the pass and after it.
struct Playback {
    std::vector<float> pcm;     // interleaved stereo, AnalysisRate
    std::vector<double> bars;   // seconds at which each bar begins
    double passSeconds = 0;     // where the first pass ends and the loop begins again (to
                                // within 3 ms), or the module's length if it never jumps
    int loopOrder = -1;         // the order played after the jump back
};
Playback PlayPastTheLoop(const std::vector<uint8_t>& module, int rowsPerBar, double afterSeconds);

// The mono mix's power in third-octave bands from 20 Hz (band k spans 20 * 2^(k/3) to
// 20 * 2^((k+1)/3) Hz, to 20.5 kHz), frame by frame (4096-sample Hann windows every
// 2048 samples).
constexpr int ThirdOctaveBands = 30;
struct BandFrames {
    double hopSeconds = 0;
    std::vector<std::vector<double>> power;  // [frame][band]
};
BandFrames ThirdOctaveFrames(const std::vector<float>& pcm);
// The band levels (dB) of the frames that lie wholly in [from, to] seconds, grouped
// `group` third-octave bands to one (3: octaves).
std::vector<double> BandLevelsDb(const BandFrames& frames, double from, double to, int group = 1);

// The share of 2-second stretches of the first pass unlike every stretch before them:
// one is new when its third-octave levels (40 Hz to 16 kHz, each at most 60 dB under
// the stretch's loudest band) differ from those of each earlier stretch by more than
// NewWindowDb on average.
constexpr double NewWindowDb = 3.0;
double NewWindowShare(const BandFrames& frames, double passSeconds);

// The spread of the bars' levels over the first pass: the RMS of each bar in dB, and
// the distance between its loudest and its quietest twentieth (the 95th minus the 5th
// percentile), so that a few odd bars do not make a piece that stands still look alive.
double BarLevelRangeDb(const Playback& play);

// The spectral step from bar to bar: the mean difference of the octave levels (40 Hz
// to 20 kHz) of two neighbouring bars, in dB. Within the first pass, its 90th
// percentile; across the jump back, the last bar of the pass beside the first after it.
struct JoinStep {
    double neighbours90 = 0;
    double join = 0;
};
JoinStep MeasureJoin(const Playback& play, const BandFrames& frames);

// Where a mix's energy lies: the spectral centroid (Hz, of power) and the shares of the
// power below 120 Hz and above 6 kHz.
struct SpectralBalance {
    double centroidHz = 0;
    double below120 = 0;
    double above6k = 0;
};
SpectralBalance MeasureBalance(const std::vector<float>& pcm);

// The sustained sounds (pads, strings, keys, organ): whether an instrument is one, and
// how long its loop lasts at middle C (the sample's own rate), in seconds.
bool IsSustained(const Instrument& instrument);
double LoopSeconds(const Instrument& instrument);
