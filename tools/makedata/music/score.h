// score.h: a score as read from its text (scorereader.cpp), before it is built into a
// song's patterns (scorebuilder.cpp). Every record keeps the score line it came from,
// so that a fault found while building still names its line.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/makedata/music/song.h"

// Why a score cannot be built; the text starts with "score line N: " when a line is to
// blame.
struct ScoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void FailLine(int line, const std::string& what);

struct Chord {
    int root = 0;              // pitch class
    int bass = -1;             // pitch class of a slash bass, -1 = root
    std::vector<int> tones;    // semitones above the root, root first
};

// One effect written after a token (":v", ":<3", ":p20" ...).
struct StepEffect {
    char code = 0;   // v < > u f p o d c r t g: see scorereader.cpp
    int value = -1;  // -1: the voice's default
};

enum class StepKind : uint8_t { Rest, Release, Hit, Note, Degree, Chord };

// One token of a voice's line, placed on its row.
struct Step {
    int line = 0;
    int row = 0;
    StepKind kind = StepKind::Rest;  // a Rest is kept only when it carries effects
    bool slide = false;              // ~: glide from the sounding note
    int accent = 0;                  // hits: 1 for X, -1 for o
    int note = 0;                    // Note: MIDI
    int degree = 0;                  // Degree: 1 3 5 7 8 9 of the harmony
    int octaves = 0;                 // Degree: ' up and , down
    Chord chord;                     // Chord
    int velocity = -1;               // @N: 0..64 scales the voice's volume, -1 = none
    std::vector<StepEffect> effects;
};

struct HarmonyStep {
    int line = 0;
    int row = 0;
    Chord chord;
};

// A row-wide command of a section's "ctl" line.
struct ControlStep {
    int line = 0;
    int row = 0;
    char code = 0;  // 't': tempo, 'f': global fade (slide down a tick)
    int value = 0;
};

struct VoiceSpec {
    int line = 0;
    std::string name;
    std::string instrument;
    int volume = 48;
    int pan = 32;
    int octave = 3;            // of chord degrees
    int note = 60;             // what x, X and o play
    int chord = 0;             // channels of a chord voice, 0 = single channel
    int low = 53;              // lowest note of a chord voice's voicing
    int spread = 10;           // a chord voice's channels: pan - spread, pan + spread, ...
    int glide = 12;            // portamento speed
    std::string echoOf;
    int echoRows = 0;
    std::vector<int> groove;   // velocity (0..64, scaling) by row, cycling
    int grid = 1;              // rows per groove step
    int human = 0;             // velocity varies by up to this much, note by note
    int vibSpeed = 5, vibDepth = 4;  // :v and held notes
    int hold = 0;              // notes of at least this many rows get vibrato, 0 = none
    int sweepDepth = 0;        // the panning swings this far either side...
    int sweepBars = 4;         // ...once in so many bars
    int offsetLow = 0, offsetHigh = 0;  // sample offsets drawn for each note, 0 = none
    int swell = 0;             // every note rises to its volume at this slide speed
    int Channels() const { return chord ? chord : 1; }
};

struct InstrumentSpec {
    int line = 0;
    std::string name;
    std::string kind;
    SynthSettings settings;
};

struct SectionSpec {
    int line = 0;
    std::string name;
    int rows = 64;
    int transpose = 0;                          // semitones, for notes, chords and harmony
    std::map<std::string, std::vector<Step>> voices;  // placed steps by voice name
    std::vector<HarmonyStep> harmony;
    std::vector<ControlStep> control;
    std::map<std::string, int> mix;             // voice volumes in this section
};

struct ScoreSpec {
    std::string title;
    std::string key;
    int tempo = 125;
    int speed = 6;
    int swingA = 0, swingB = 0;  // rows alternate between these speeds, 0 = none
    int rowsPerBar = 16;
    std::vector<InstrumentSpec> instruments;
    std::vector<VoiceSpec> voices;
    std::vector<SectionSpec> sections;
    std::vector<std::string> order;
    std::vector<int> orderLines;
    std::string loop;            // the section the piece loops back to; "" = the first order
    int loopLine = 0;
    bool ends = false;           // "loop none": the piece ends after its last order

    const VoiceSpec* FindVoice(const std::string& name) const;
    const SectionSpec* FindSection(const std::string& name) const;
};

ScoreSpec ParseScore(const std::string& text);
Song BuildSong(const ScoreSpec& score);
