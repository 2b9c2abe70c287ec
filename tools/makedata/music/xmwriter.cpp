// xmwriter.cpp: a Song as an XM module: the "Extended Module: " header, packed
// patterns, and instruments each with one sample header and delta-coded 16-bit data.
#include <cmath>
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

std::vector<uint8_t> PackPattern(const Pattern& p, int songChannels, int channels)
{
    ByteWriter w;
    for (int row = 0; row < p.rows; row++) {
        for (int ch = 0; ch < channels; ch++) {
            if (ch >= songChannels) {
                w.U8(0x80);
                continue;
            }
            const Cell& c = p.cells[row * songChannels + ch];
            int effect = 0, param = 0;
            if (c.command == CmdSpeed) effect = 0x0F, param = c.param;
            else if (c.command == CmdJump) effect = 0x0B, param = c.param;
            else if (c.command == CmdGlobalVolume) effect = 0x10, param = c.param / 2;
            else if (c.command == CmdPortamento) effect = 0x03, param = c.param;
            int flags = 0x80;
            if (c.note != NoteNone) flags |= 1;
            if (c.instrument) flags |= 2;
            if (c.volume >= 0) flags |= 4;
            if (c.command != CmdNone) flags |= 8 | 16;
            w.U8(flags);
            if (flags & 1) w.U8(XmNote(c.note));
            if (flags & 2) w.U8(c.instrument);
            if (flags & 4) w.U8(0x10 + (c.volume > 64 ? 64 : c.volume));
            if (flags & 8) w.U8(effect);
            if (flags & 16) w.U8(param);
        }
    }
    return w.bytes;
}

}  // namespace

std::vector<uint8_t> WriteXm(const Song& song)
{
    int channels = song.channels + (song.channels & 1);  // an even count
    if (channels < 2 || channels > 32) throw std::runtime_error("XM channel count");
    if (song.orders.size() > 256 || song.patterns.size() > 256 || song.instruments.size() > 128)
        throw std::runtime_error("XM size limits");
    if (song.speed > 31 || song.tempo < 32) throw std::runtime_error("XM speed or tempo");

    ByteWriter w;
    w.Text("Extended Module: ", 17);
    w.Text(song.title, 20);
    w.U8(0x1A);
    w.Text("plenrow makedata", 20);
    w.U16(0x0104);
    w.U32(276);
    w.U16(int(song.orders.size()));
    w.U16(0);  // restart position
    w.U16(channels);
    w.U16(int(song.patterns.size()));
    w.U16(int(song.instruments.size()));
    w.U16(1);  // linear frequencies
    w.U16(song.speed);
    w.U16(song.tempo);
    for (int i = 0; i < 256; i++) w.U8(i < int(song.orders.size()) ? song.orders[i] : 0);

    // XM has no global volume in its header: the first row sets it.
    std::vector<Pattern> patterns = song.patterns;
    if (song.globalVolume < 128 && !song.orders.empty()) {
        Pattern& first = patterns[song.orders[0]];
        for (int ch = 0; ch < song.channels; ch++) {
            Cell& c = first.cells[ch];
            if (c.command != CmdNone) continue;
            c.command = CmdGlobalVolume;
            c.param = song.globalVolume;
            break;
        }
    }
    for (const Pattern& pat : patterns) {
        if (pat.rows < 1 || pat.rows > 256) throw std::runtime_error("XM pattern rows");
        std::vector<uint8_t> packed = PackPattern(pat, song.channels, channels);
        if (packed.size() > 0xFFFF) throw std::runtime_error("XM pattern too large");
        w.U32(9);
        w.U8(0);
        w.U16(pat.rows);
        w.U16(int(packed.size()));
        w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
    }

    for (const Instrument& ins : song.instruments) {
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
        w.U8(128);
        w.U8(int(relative) & 0xFF);
        w.U8(0);
        w.Text(ins.name, 22);
        int16_t old = 0;
        for (int16_t v : ins.pcm) {
            w.U16(uint16_t(int16_t(v - old)));
            old = v;
        }
    }
    return w.bytes;
}
