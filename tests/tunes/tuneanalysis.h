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
