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

// The effect column, in units of our own that both writers map to their format. Slides
// act on every tick of a row but its first, as in both formats.
enum EffectKind : uint8_t {
    FxNone,
    // Row-wide: they sit on the song's control channels, never on a voice's.
    FxSpeed,          // ticks a row
    FxTempo,          // BPM, 32..255
    FxJump,           // to this order
    FxGlobalSlide,    // global volume slide, signed per tick (-15..15)
    FxGlobalVolume,   // 0..128
    // A channel's own.
    FxPortamento,     // glide to the cell's note, param/16 semitone a tick
    FxVibrato,        // speed << 4 | depth; depth 1 = 1/16 semitone up and down
    FxVolumeSlide,    // signed per tick (-15..15)
    FxPitchUp,        // param/16 semitone a tick
    FxPitchDown,
    FxPanning,        // 0..255, 128 = centre
    FxSampleOffset,   // start param * 256 samples in
    FxNoteDelay,      // the note starts param ticks into the row
    FxNoteCut,        // the note stops param ticks into the row
    FxRetrigger,      // the note restarts every param ticks
    FxTremolo,        // speed << 4 | depth
};

constexpr bool IsRowWide(EffectKind kind) { return kind >= FxSpeed && kind <= FxGlobalVolume; }

struct Cell {
    int note = NoteNone;   // MIDI note, NoteOff, or NoteNone
    int instrument = 0;    // 1-based, 0 = none
    // The volume column holds a volume or a slide, never both.
    int volume = -1;       // 0..64, -1 = none
    int volumeSlide = 0;   // signed per tick (-9..9), 0 = none
    EffectKind effect = FxNone;
    int param = 0;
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
    std::string kind;           // the synth kind ("kick", "pad", ...)
    bool drum = false;          // a one-shot of the drum kit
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

// A stretch of the order list played as one named section of the score, for reports.
struct SongPart {
    std::string name;
    int firstOrder = 0;
};

struct Song {
    std::string title;
    std::string key;         // as the score names it, e.g. "A minor"
    int speed = 6;           // ticks per row
    int tempo = 125;         // BPM (ticks at tempo * 2 / 5 per second)
    int rowsPerBar = 16;
    int globalVolume = 128;  // 0..128
    int mixVolume = 48;      // IT mix volume 0..128
    int channels = 0;        // voice channels, then the control channels
    int controlChannels = 0; // the last ones, holding only row-wide effects
    std::vector<int> pans;   // per channel 0..64 (32 = centre)
    std::vector<Instrument> instruments;
    std::vector<Pattern> patterns;
    std::vector<int> orders;  // pattern indices, played in this order
    int loopOrder = 0;        // where the last order jumps back to; -1: the song ends there
    std::vector<SongPart> parts;
    std::vector<std::string> channelVoices;  // the voice each channel plays ("" = control)
};

inline Cell& CellAt(Pattern& p, int channels, int row, int channel)
{
    return p.cells[size_t(row) * size_t(channels) + size_t(channel)];
}
inline const Cell& CellAt(const Pattern& p, int channels, int row, int channel)
{
    return p.cells[size_t(row) * size_t(channels) + size_t(channel)];
}

// Writers: module bytes from a song. Both record who wrote them: the XM header in its
// tracker name, the IT header in its version word (our range, 0xA000 and up, with the
// version as IT writes its own: 0xAMmm for version M.mm) and its song message.
std::string WriterName();  // "plenrow makedata 1.0"
int ItWriterVersion();     // 0xA100 for version 1.0
std::vector<uint8_t> WriteIt(const Song& song);
std::vector<uint8_t> WriteXm(const Song& song);

// Instruments: one synthesized instrument of a kind (see SynthInstrument in synth.cpp
// for the kinds) shaped by key=value settings from the score (a, d, s, r: the volume
// envelope in ticks and level; wave, bright, chorus, pwm ...). Deterministic.
struct SynthSettings {
    std::vector<std::pair<std::string, std::string>> values;  // key=value from the score
    double Get(const std::string& key, double fallback) const;
    std::string Text(const std::string& key, const std::string& fallback) const;
};
Instrument SynthInstrument(const std::string& name, const std::string& kind, const SynthSettings& settings);

// Scores: a song from score text (the format is described in scorereader.cpp); the
// output name's extension chooses the writer.
struct Score {
    std::string file;    // output name, e.g. "tune01.it"
    std::string text;
};
Song ReadScore(const std::string& text);
const std::vector<Score>& AllScores();

// One finished file: the levelled module, or for an ".mp3" name its encoding (LAME,
// 44.1 kHz joint stereo, 192 kbit/s constant).
OutputFile MakePiece(const Score& score);

// How long a module plays before it loops or ends, as libopenmpt reads it.
double ModuleSeconds(const std::vector<uint8_t>& module);

// Rendering through libopenmpt: interleaved stereo floats at the given rate, from the
// start to the song's end (the loop point), and the module's warnings.
std::vector<float> RenderModule(const std::vector<uint8_t>& module, int rate, std::string* warnings);
