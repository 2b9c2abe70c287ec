// itwriter.cpp: a Song as an IT module: the "IMPM" header with its order list and
// parapointers, one instrument ("IMPI") and one sample ("IMPS") per instrument of the
// song, packed patterns, and 16-bit signed sample data, uncompressed.
#include <cmath>
#include <stdexcept>

#include "tools/makedata/music/bytes.h"
#include "tools/makedata/music/song.h"

namespace {

// The fixed part of the header: 64 bytes of fields, then 64 channel pans and 64 channel volumes,
// 192 in all. The order list follows it.
constexpr int HeaderSize = 0xC0;
constexpr int InstrumentSize = 554;
constexpr int SampleHeaderSize = 80;

// Writes one 82-byte envelope block: 6 bytes of settings, 25 node slots of 3 bytes and a closing
// byte. An empty envelope is written switched off, with every slot zero.
void Envelope(ByteWriter& w, const Instrument& ins)
{
    size_t start = w.Size();
    bool on = !ins.envelope.empty();
    int flags = on ? 1 : 0;
    // Bit 2 turns on the sustain loop. Its begin and end below are the same node, so a held note
    // rests there until it is released.
    if (on && ins.sustainNode >= 0) flags |= 4;
    w.U8(flags);
    w.U8(on ? int(ins.envelope.size()) : 0);
    w.U8(0);  // loop begin
    w.U8(0);  // loop end
    w.U8(ins.sustainNode >= 0 ? ins.sustainNode : 0);
    w.U8(ins.sustainNode >= 0 ? ins.sustainNode : 0);
    for (int i = 0; i < 25; i++) {
        if (i < int(ins.envelope.size())) {
            w.U8(ins.envelope[i].value);
            w.U16(ins.envelope[i].tick);
        } else {
            w.Zeros(3);
        }
    }
    w.U8(0);
    if (w.Size() - start != 82) throw std::logic_error("IT envelope size");
}

void EmptyEnvelope(ByteWriter& w) { w.Zeros(82); }

// The IT command letter (A = 1) and parameter of a cell's effect.
int Command(const Cell& c, int* param)
{
    // A rise goes in the high nibble and a fall in the low one: 3 gives 0x30, -3 gives 0x03. A
    // nibble of 15 would mark a fine slide, and parameter 0 would repeat the previous slide, so
    // both are refused.
    auto slide = [](int v) {
        if (v == 0 || v < -14 || v > 14) throw std::runtime_error("IT slide out of range");
        return v > 0 ? v << 4 : -v;
    };
    // Parameters from 0xE0 up are IT's fine slides.
    auto pitch = [](int v) {
        if (v < 1 || v > 0xDF) throw std::runtime_error("IT pitch slide out of range");
        return v;
    };
    *param = c.param;
    switch (c.effect) {
    case FxNone: return 0;
    case FxSpeed: return 'A' - 64;
    case FxTempo: return 'T' - 64;
    case FxJump: return 'B' - 64;
    case FxGlobalSlide: *param = slide(c.param); return 'W' - 64;
    case FxGlobalVolume: return 'V' - 64;
    case FxPortamento: return 'G' - 64;
    case FxVibrato: return 'H' - 64;
    case FxVolumeSlide: *param = slide(c.param); return 'D' - 64;
    case FxPitchUp: *param = pitch(c.param); return 'F' - 64;
    case FxPitchDown: *param = pitch(c.param); return 'E' - 64;
    case FxPanning: return 'X' - 64;
    case FxSampleOffset: return 'O' - 64;
    // Delay and cut share the letter S. The high nibble tells them apart, which leaves four bits
    // for the tick.
    case FxNoteDelay: *param = 0xD0 | (c.param & 15); return 'S' - 64;
    case FxNoteCut: *param = 0xC0 | (c.param & 15); return 'S' - 64;
    // With the high nibble clear, a retrigger leaves the volume as it is.
    case FxRetrigger: *param = c.param & 15; return 'Q' - 64;
    case FxTremolo: return 'R' - 64;
    }
    throw std::logic_error("IT effect");
}

// The volume column: 0..64 a volume, 85..94 a slide up, 95..104 a slide down.
int VolumeColumn(const Cell& c)
{
    if (c.volume >= 0 && c.volumeSlide) throw std::logic_error("IT cell with a volume and a slide");
    // Volume 0 is a real volume that silences the note. Only a negative one means that the cell
    // sets none.
    if (c.volume >= 0) return c.volume > 64 ? 64 : c.volume;
    if (c.volumeSlide > 9 || c.volumeSlide < -9) throw std::runtime_error("IT volume column slide out of range");
    if (c.volumeSlide > 0) return 85 + c.volumeSlide;
    // The slide is negative here, so subtracting it counts up from 95: -3 gives 98, while +3 gives
    // 88 above.
    if (c.volumeSlide < 0) return 95 - c.volumeSlide;
    // No volume column: PackPattern leaves its mask bit clear and writes no byte.
    return -1;
}

// Packs row by row. A cell with content becomes a channel byte, a mask and the fields that the
// mask names; for example, note 60 with instrument 1 and volume 48 on the first channel is 81 07
// 3C 01 30 in hex.
std::vector<uint8_t> PackPattern(const Pattern& p, int channels)
{
    ByteWriter w;
    for (int row = 0; row < p.rows; row++) {
        for (int ch = 0; ch < channels; ch++) {
            const Cell& c = p.cells[row * channels + ch];
            int mask = 0;
            if (c.note != NoteNone) mask |= 1;
            if (c.instrument) mask |= 2;
            int volume = VolumeColumn(c);
            if (volume >= 0) mask |= 4;
            if (c.effect != FxNone) mask |= 8;
            if (!mask) continue;
            // Channels count from 1, because a zero byte ends the row. Bit 7 says that a mask
            // follows; setting it every time means no cell depends on a mask remembered from an
            // earlier one.
            w.U8((ch + 1) | 0x80);
            w.U8(mask);
            if (mask & 1) {
                if (c.note == NoteOff) w.U8(255);
                else if (c.note >= 0 && c.note <= 119) w.U8(c.note);
                else throw std::runtime_error("note out of the IT range");
            }
            if (mask & 2) w.U8(c.instrument);
            if (mask & 4) w.U8(volume);
            if (mask & 8) {
                int param = 0;
                w.U8(Command(c, &param));
                // Most effects pass their parameter through unchecked, and U8 would silently keep
                // only its low byte.
                if (param < 0 || param > 255) throw std::runtime_error("IT effect parameter out of range");
                w.U8(param);
            }
        }
        w.U8(0);
    }
    return w.bytes;
}

}  // namespace

std::string WriterName()
{
    return "plenrow makedata " + std::to_string(PLENROW_VERSION_MAJOR) + "." + std::to_string(PLENROW_VERSION_MINOR);
}

// The minor version is stored as two decimal digits, one to a nibble, so 1.23 becomes 0xA123.
int ItWriterVersion()
{
    static_assert(PLENROW_VERSION_MAJOR < 16 && PLENROW_VERSION_MINOR < 100, "the IT version word holds 0xAMmm");
    return 0xA000 | PLENROW_VERSION_MAJOR << 8 | (PLENROW_VERSION_MINOR / 10) << 4 | PLENROW_VERSION_MINOR % 10;
}

// Lays the file out front to back: header, orders, three offset tables, message, instruments,
// sample headers, patterns, sample data. Offsets not yet known are written as zeros and patched
// when their target is reached. The song is left unchanged, so Level can write it at full volume,
// measure it and write it again.
std::vector<uint8_t> WriteIt(const Song& song)
{
    int channels = song.channels;
    int numIns = int(song.instruments.size());
    int numPat = int(song.patterns.size());
    int numOrd = int(song.orders.size()) + 1;  // with the end marker
    if (channels < 1 || channels > 64 || int(song.pans.size()) != channels) throw std::runtime_error("IT channel count");
    if (numIns > 99 || numPat > 200 || numOrd > 256) throw std::runtime_error("IT size limits");

    ByteWriter w;
    w.Text("IMPM", 4);
    w.Text(song.title, 26);
    w.U8(4);    // row highlight: beat
    w.U8(16);   // row highlight: bar
    w.U16(numOrd);
    w.U16(numIns);
    w.U16(numIns);  // one sample per instrument
    w.U16(numPat);
    w.U16(ItWriterVersion());   // made with
    w.U16(0x0214);              // compatible with: the 2.14 format
    w.U16(0x01 | 0x04 | 0x08);  // stereo, instruments, linear slides
    w.U16(0x01);                // a song message: who wrote the file
    w.U8(song.globalVolume);
    w.U8(song.mixVolume);
    w.U8(song.speed);
    w.U8(song.tempo);
    w.U8(128);  // stereo separation
    w.U8(0);    // pitch wheel depth
    const std::string message = WriterName();
    w.U16(int(message.size()) + 1);  // with its closing zero
    size_t messageOffset = w.Size();
    w.U32(0);
    w.U32(0);
    // Bit 7 disables the channels that the song does not use.
    for (int ch = 0; ch < 64; ch++) w.U8(ch < channels ? song.pans[ch] : 32 | 128);
    for (int ch = 0; ch < 64; ch++) w.U8(64);
    for (int o : song.orders) w.U8(o);
    w.U8(255);

    // The tables must stand in this order directly after the order list, since a reader finds them
    // from the counts in the header.
    size_t insTable = w.Size();
    w.Zeros(4 * numIns);
    size_t smpTable = w.Size();
    w.Zeros(4 * numIns);
    size_t patTable = w.Size();
    w.Zeros(4 * numPat);
    w.PutU32(messageOffset, uint32_t(w.Size()));
    w.Text(message, message.size() + 1);

    for (int i = 0; i < numIns; i++) {
        const Instrument& ins = song.instruments[i];
        w.PutU32(insTable + 4 * i, uint32_t(w.Size()));
        size_t start = w.Size();
        w.Text("IMPI", 4);
        w.Text("", 12);
        w.U8(0);
        // An instrument without an envelope counts as a drum. A tone has one to play out after its
        // release, so a new note releases the old one instead of cutting it.
        bool drum = ins.envelope.empty();
        w.U8(drum ? 0 : 2);  // new note action: cut drums, release tones
        w.U8(0);             // duplicate check off
        w.U8(0);
        w.U16(ins.fadeout);
        w.U8(0);   // pitch-pan separation
        w.U8(60);  // pitch-pan centre
        w.U8(128);  // instrument global volume
        w.U8(32 | 128);  // default pan not used
        w.U8(0);
        w.U8(0);
        w.U16(0);  // tracker version: none
        w.U8(1);   // samples
        w.U8(0);
        w.Text(ins.name, 26);
        w.U8(0);  // filter cut-off off
        w.U8(0);
        w.U8(0);
        w.U8(0);
        w.U16(0);
        // Maps every note to itself and to this instrument's one sample; sample numbers count from
        // 1.
        for (int n = 0; n < 120; n++) {
            w.U8(n);
            w.U8(i + 1);
        }
        Envelope(w, ins);
        EmptyEnvelope(w);
        EmptyEnvelope(w);
        w.Zeros(4);
        // 64 bytes of settings, 240 of note map, three envelopes of 82 and 4 of padding make 554.
        if (w.Size() - start != InstrumentSize) throw std::logic_error("IT instrument size");
    }

    // Where each sample header keeps its data offset, filled in by the last loop once the data is
    // placed.
    std::vector<size_t> dataPointer(numIns);
    for (int i = 0; i < numIns; i++) {
        const Instrument& ins = song.instruments[i];
        w.PutU32(smpTable + 4 * i, uint32_t(w.Size()));
        size_t start = w.Size();
        // Equal loop points mean no loop; both are then written as 0.
        bool loop = ins.loopEnd > ins.loopStart;
        w.Text("IMPS", 4);
        w.Text("", 12);
        w.U8(0);
        w.U8(64);  // sample global volume
        w.U8(0x01 | 0x02 | (loop ? 0x10 : 0));  // present, 16-bit, looped
        w.U8(ins.volume);
        w.Text(ins.name, 26);
        w.U8(1);  // signed samples
        w.U8(32);  // default pan, not used
        // Length and loop points count samples, not bytes.
        w.U32(uint32_t(ins.pcm.size()));
        w.U32(loop ? uint32_t(ins.loopStart) : 0);
        w.U32(loop ? uint32_t(ins.loopEnd) : 0);
        long rate = std::lround(ins.c5rate);
        if (rate < 1 || rate > 9999999) throw std::runtime_error("IT sample rate out of range");
        w.U32(uint32_t(rate));
        w.U32(0);
        w.U32(0);
        dataPointer[i] = w.Size();
        w.U32(0);
        w.U8(ins.vibratoSpeed);
        w.U8(ins.vibratoDepth);
        w.U8(ins.vibratoSweep);
        w.U8(0);  // sine
        if (w.Size() - start != SampleHeaderSize) throw std::logic_error("IT sample header size");
    }

    for (int p = 0; p < numPat; p++) {
        const Pattern& pat = song.patterns[p];
        if (pat.rows < 1 || pat.rows > 200) throw std::runtime_error("IT pattern rows");
        std::vector<uint8_t> packed = PackPattern(pat, channels);
        w.PutU32(patTable + 4 * p, uint32_t(w.Size()));
        // The length covers the packed rows only, not these 8 bytes of pattern header.
        w.U16(int(packed.size()));
        w.U16(pat.rows);
        w.U32(0);
        w.bytes.insert(w.bytes.end(), packed.begin(), packed.end());
    }

    for (int i = 0; i < numIns; i++) {
        w.PutU32(dataPointer[i], uint32_t(w.Size()));
        // The cast keeps the two's complement bits: -2 is written as FE FF.
        for (int16_t v : song.instruments[i].pcm) w.U16(uint16_t(v));
    }
    if (w.Size() < HeaderSize) throw std::logic_error("IT header");
    return w.bytes;
}
