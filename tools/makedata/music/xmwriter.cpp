// xmwriter.cpp: a Song as an XM module: the "Extended Module: " header, packed
// patterns, and instruments each with one sample header and delta-coded 16-bit data.
//
// XM has no panning per channel: every note that names an instrument takes the panning
// of its sample. So an instrument played on channels of different panning is written
// once for each of them, its sample panned as the channel is.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "tools/makedata/music/bytes.h"
#include "tools/makedata/music/song.h"

namespace {

// MIDI 60 is XM note 49 (C-4), the note that plays a sample at its own rate.
int XmNote(int note)
{
    if (note == NoteOff) return 97;
    int n = note - 11;
    if (n < 1 || n > 96) throw std::runtime_error("note out of the XM range");
    return n;
}

// The XM effect number (0..9, A = 10 ...) and parameter of a cell's effect. XM's
// vibrato, tremolo and global volume slide go twice as far a step as IT's, and its
// vibrato and tremolo do not move on a row's first tick: `speed` (ticks a row) scales
// their speed so that both formats sound alike.
int Effect(const Cell& c, int speed, int* param)
{
    auto half = [](int v) { return std::max(1, (v + 1) / 2); };
    auto oscillator = [&](int v) {
        int rate = std::clamp(int(std::lround((v >> 4) * speed / double(std::max(1, speed - 1)))), 1, 15);
        return rate << 4 | half(v & 15);
    };
    auto slide = [](int v) {
        if (v == 0 || v < -15 || v > 15) throw std::runtime_error("XM slide out of range");
        return v > 0 ? v << 4 : -v;
    };
    auto letter = [](char l) { return l - 'A' + 10; };
    *param = c.param;
    switch (c.effect) {
    case FxNone: return 0;
    case FxSpeed:
        if (c.param < 1 || c.param > 31) throw std::runtime_error("XM speed out of range");
        return letter('F');
    case FxTempo:
        if (c.param < 32 || c.param > 255) throw std::runtime_error("XM tempo out of range");
        return letter('F');
    case FxJump: return letter('B');
    case FxGlobalSlide: *param = slide(c.param > 0 ? half(c.param) : -half(-c.param)); return letter('H');
    case FxGlobalVolume: *param = c.param / 2; return letter('G');  // XM's scale is 0..64
    case FxPortamento: return 3;
    case FxVibrato: *param = oscillator(c.param); return 4;
    case FxVolumeSlide: *param = slide(c.param); return letter('A');
    case FxPitchUp: return 1;
    case FxPitchDown: return 2;
    case FxPanning: return 8;
    case FxSampleOffset: return 9;
    case FxNoteDelay: *param = 0xD0 | (c.param & 15); return letter('E');
    case FxNoteCut: *param = 0xC0 | (c.param & 15); return letter('E');
    case FxRetrigger: *param = c.param & 15; return letter('R');
    case FxTremolo: *param = oscillator(c.param); return 7;
    }
    throw std::logic_error("XM effect");
}

// The volume column: 0x10..0x50 a volume, 0x6y a slide down, 0x7x a slide up; 0 = none.
int VolumeColumn(const Cell& c)
{
    if (c.volume >= 0 && c.volumeSlide) throw std::logic_error("XM cell with a volume and a slide");
    if (c.volume >= 0) return 0x10 + (c.volume > 64 ? 64 : c.volume);
    if (c.volumeSlide > 15 || c.volumeSlide < -15) throw std::runtime_error("XM volume column slide out of range");
    if (c.volumeSlide > 0) return 0x70 + c.volumeSlide;
    if (c.volumeSlide < 0) return 0x60 - c.volumeSlide;
    return 0;
}

// `instrumentFor` maps (channel, song instrument) to the XM instrument number.
std::vector<uint8_t> PackPattern(const Pattern& p, int songChannels, int channels, int speed,
                                 const std::map<std::pair<int, int>, int>& instrumentFor)
{
    ByteWriter w;
    for (int row = 0; row < p.rows; row++) {
        for (int ch = 0; ch < channels; ch++) {
            if (ch >= songChannels) {
                w.U8(0x80);
                continue;
            }
            const Cell& c = CellAt(p, songChannels, row, ch);
            int param = 0;
            int effect = Effect(c, speed, &param);
            if (param < 0 || param > 255) throw std::runtime_error("XM effect parameter out of range");
            int volume = VolumeColumn(c);
            int flags = 0x80;
            if (c.note != NoteNone) flags |= 1;
            if (c.instrument) flags |= 2;
            if (volume) flags |= 4;
            if (c.effect != FxNone) flags |= 8 | 16;
            w.U8(flags);
            if (flags & 1) w.U8(XmNote(c.note));
            if (flags & 2) w.U8(instrumentFor.at({ch, c.instrument}));
            if (flags & 4) w.U8(volume);
            if (flags & 8) w.U8(effect);
            if (flags & 16) w.U8(param);
        }
    }
    return w.bytes;
}

void WriteInstrument(ByteWriter& w, const Instrument& ins, int pan)
{
    size_t start = w.Size();
    w.U32(263);
    w.Text(ins.name, 22);
    w.U8(0);
    w.U16(1);   // samples
    w.U32(40);  // sample header size
    w.Zeros(96);  // every note plays sample 0
    if (ins.envelope.size() > 12) throw std::runtime_error("XM envelope too long");
    for (int i = 0; i < 12; i++) {
        bool used = i < int(ins.envelope.size());
        w.U16(used ? ins.envelope[i].tick : 0);
        w.U16(used ? ins.envelope[i].value : 0);
    }
    w.Zeros(48);  // panning envelope
    w.U8(int(ins.envelope.size()));
    w.U8(0);
    w.U8(ins.sustainNode >= 0 ? ins.sustainNode : 0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    int type = ins.envelope.empty() ? 0 : 1;
    if (type && ins.sustainNode >= 0) type |= 2;
    w.U8(type);
    w.U8(0);
    w.U8(0);  // vibrato: sine
    w.U8(ins.vibratoSweep ? 50 : 0);
    w.U8(ins.vibratoDepth > 15 ? 15 : ins.vibratoDepth);  // sounds as deep as the IT value
    w.U8(ins.vibratoSpeed > 63 ? 63 : ins.vibratoSpeed);
    w.U16(ins.fadeout * 32 > 0xFFF ? 0xFFF : ins.fadeout * 32);
    w.Zeros(22);
    if (w.Size() - start != 263) throw std::logic_error("XM instrument size");

    // Pitch: the rate that sounds MIDI 60, as semitones and 1/128ths above 8363 Hz.
    long steps = std::lround(12.0 * 128.0 * std::log2(ins.c5rate / 8363.0));
    long relative = steps >= 0 ? steps / 128 : -((-steps + 127) / 128);
    long finetune = steps - relative * 128;
    if (relative < -96 || relative > 95) throw std::runtime_error("XM sample rate out of range");
    bool loop = ins.loopEnd > ins.loopStart;
    w.U32(uint32_t(ins.pcm.size() * 2));
    w.U32(loop ? uint32_t(ins.loopStart * 2) : 0);
    w.U32(loop ? uint32_t((ins.loopEnd - ins.loopStart) * 2) : 0);
    w.U8(ins.volume);
    w.U8(int(finetune));
    w.U8((loop ? 1 : 0) | 0x10);
    w.U8(pan * 4 > 255 ? 255 : pan * 4);
    w.U8(int(relative) & 0xFF);
    w.U8(0);
    w.Text(ins.name, 22);
    int16_t old = 0;
    for (int16_t v : ins.pcm) {
        w.U16(uint16_t(int16_t(v - old)));
        old = v;
    }
}

}  // namespace

std::vector<uint8_t> WriteXm(const Song& song)
{
    int channels = song.channels + (song.channels & 1);  // an even count
    if (channels < 2 || channels > 32 || int(song.pans.size()) != song.channels)
        throw std::runtime_error("XM channel count");
    if (song.orders.size() > 256 || song.patterns.size() > 256) throw std::runtime_error("XM size limits");
    if (song.speed > 31 || song.tempo < 32) throw std::runtime_error("XM speed or tempo");

    // XM has no global volume in its header: the first row sets it, in a free cell.
    std::vector<Pattern> patterns = song.patterns;
    if (song.globalVolume < 128 && !song.orders.empty()) {
        Pattern& first = patterns[size_t(song.orders[0])];
        int ch = song.channels - 1;
        while (ch >= 0 && CellAt(first, song.channels, 0, ch).effect != FxNone) ch--;
        if (ch < 0) throw std::runtime_error("XM: no free cell for the global volume");
        CellAt(first, song.channels, 0, ch).effect = FxGlobalVolume;
        CellAt(first, song.channels, 0, ch).param = song.globalVolume;
    }

    // The XM instruments: each song instrument once for every panning it is played at.
    std::map<std::pair<int, int>, int> byPan;        // (song instrument, pan) -> XM number
    std::map<std::pair<int, int>, int> instrumentFor;  // (channel, song instrument) -> XM number
    std::vector<std::pair<int, int>> written;         // (song instrument, pan) in XM order
    for (const Pattern& pat : patterns)
        for (int row = 0; row < pat.rows; row++)
            for (int ch = 0; ch < song.channels; ch++) {
                int ins = CellAt(pat, song.channels, row, ch).instrument;
                if (!ins || instrumentFor.count({ch, ins})) continue;
                if (ins > int(song.instruments.size())) throw std::runtime_error("XM: no such instrument");
                auto key = std::make_pair(ins, song.pans[size_t(ch)]);
                auto found = byPan.find(key);
                if (found == byPan.end()) {
                    written.push_back(key);
                    found = byPan.emplace(key, int(written.size())).first;
                }
                instrumentFor[{ch, ins}] = found->second;
            }
    if (written.size() > 128) throw std::runtime_error("XM size limits");

    ByteWriter w;
    w.Text("Extended Module: ", 17);
    w.Text(song.title, 20);
    w.U8(0x1A);
    w.Text(WriterName(), 20);
    w.U16(0x0104);
    w.U32(276);
    w.U16(int(song.orders.size()));
    w.U16(0);  // restart position
    w.U16(channels);
    w.U16(int(song.patterns.size()));
    w.U16(int(written.size()));
    w.U16(1);  // linear frequencies
    w.U16(song.speed);
    w.U16(song.tempo);
    for (int i = 0; i < 256; i++) w.U8(i < int(song.orders.size()) ? song.orders[size_t(i)] : 0);

    for (const Pattern& pat : patterns) {
        if (pat.rows < 1 || pat.rows > 256) throw std::runtime_error("XM pattern rows");
        std::vector<uint8_t> packed = PackPattern(pat, song.channels, channels, song.speed, instrumentFor);
        if (packed.size() > 0xFFFF) throw std::runtime_error("XM pattern too large");
        w.U32(9);
        w.U8(0);
        w.U16(pat.rows);
        w.U16(int(packed.size()));
        w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
    }
    for (const auto& [ins, pan] : written) WriteInstrument(w, song.instruments[size_t(ins - 1)], pan);
    return w.bytes;
}
