// song.h: the music builder's inner records. A score (text) is read into a Song; the
// IT and XM writers turn a Song into module bytes; the renderer plays those bytes back
// through libopenmpt to level them and to make the MP3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/makedata/makedata.h"

// Notes are MIDI numbers (60 = middle C, 261.63 Hz) in the whole builder; the writers
// map them to each format's own numbering.
constexpr int NoteNone = -1;
constexpr int NoteOff = 200;

// Portamento glides to the cell's note at param/16 semitone a tick (both formats, linear).
enum CommandKind : uint8_t { CmdNone, CmdSpeed, CmdJump, CmdGlobalVolume, CmdPortamento };

struct Cell {
    int note = NoteNone;  // MIDI note, NoteOff, or NoteNone
    int instrument = 0;   // 1-based, 0 = none
    int volume = -1;      // 0..64, -1 = none
    CommandKind command = CmdNone;
    int param = 0;        // speed in ticks, order to jump to, global volume 0..128, glide speed
};

struct Pattern {
    int rows = 64;
    std::vector<Cell> cells;  // rows x channels, row-major
};

struct EnvelopeNode {
    int tick;
    int value;  // 0..64
};

struct Instrument {
    std::string name;
    std::vector<int16_t> pcm;   // mono, signed 16-bit
    int loopStart = 0;
    int loopEnd = 0;            // one past the loop's last sample; 0 = no loop
    double c5rate = 44100;      // playback rate in Hz at which the sample sounds MIDI 60
    int volume = 64;            // default sample volume 0..64
    std::vector<EnvelopeNode> envelope;  // volume envelope; empty = none
    int sustainNode = -1;       // envelope node held until note-off, -1 = none
    int fadeout = 0;            // IT units (0..256); the XM writer scales it
    int vibratoSpeed = 0, vibratoDepth = 0, vibratoSweep = 0;  // auto-vibrato, IT units
};

struct Song {
    std::string title;
    int speed = 6;           // ticks per row
    int tempo = 125;         // BPM (ticks at tempo * 2 / 5 per second)
    int globalVolume = 128;  // 0..128
    int mixVolume = 48;      // IT mix volume 0..128
    int channels = 0;
    std::vector<int> pans;   // per channel 0..64 (32 = centre)
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int> orders;  // pattern indices, played in this order
};

// Writers: module bytes from a song.
std::vector<uint8_t> WriteIt(const Song& song);
std::vector<uint8_t> WriteXm(const Song& song);

// Instruments: one synthesized instrument of a kind ("kick", "snare", "clap", "hat",
// "openhat", "crash", "bass", "sub", "pad", "strings", "lead", "organ", "pluck", "keys",
// "bell") shaped by key=value settings from the score (a, d, s, r: the volume envelope
// in ticks and level; wave, bright, chorus, vib ...: see synth.cpp). Deterministic.
struct SynthSettings {
    std::vector<std::pair<std::string, std::string>> values;  // key=value from the score
    double Get(const std::string& key, double fallback) const;
    std::string Text(const std::string& key, const std::string& fallback) const;
};
Instrument SynthInstrument(const std::string& name, const std::string& kind, const SynthSettings& settings);

// Scores: a song from score text (the format is described in score.cpp); the output
// name's extension chooses the writer.
struct Score {
    std::string file;    // output name, e.g. "tune01.it"
    std::string text;
};
Song ReadScore(const std::string& text);
const std::vector<Score>& AllScores();

// One finished file: the levelled module, or for an ".mp3" name its encoding (LAME,
// 44.1 kHz joint stereo, 192 kbit/s constant).
OutputFile MakePiece(const Score& score);

// Rendering through libopenmpt: interleaved stereo floats at the given rate, from the
// start to the song's end (the loop point), and the module's warnings.
std::vector<float> RenderModule(const std::vector<uint8_t>& module, int rate, std::string* warnings);
