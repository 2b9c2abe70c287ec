// testmodules.h: small IT and XM modules and an MP3 tone, made by the tests that need
// them. One synthesized, looped 16-bit sample; one pattern of notes. Kept deliberately
// small: the real data's writers live with the data builder.
#pragma once

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct TestNote {
    int row;
    int channel;
    int note;    // 0..119, 60 = C-5 (IT numbering; the XM writer shifts it)
    int volume;  // 0..64
};

struct TestSong {
    std::string name = "test";
    int channels = 2;
    int rows = 32;
    int speed = 6;
    int tempo = 125;
    int period = 50;           // samples per cycle of the looped wave
    int cycles = 40;           // cycles in the sample
    int sampleRate = 22050;    // the sample's rate at C-5: C-5 sounds at sampleRate / period Hz
    std::vector<TestNote> notes = {{0, 0, 60, 64}, {8, 1, 64, 48}, {16, 0, 67, 56}, {24, 1, 72, 40}};
    uint32_t noiseSeed = 0;    // not 0: the sample is noise from this seed, no wave: its
                               // sound matches itself at one offset only
};

// A wave rich enough to tell pitches apart: the fundamental and two overtones (or noise).
inline std::vector<int16_t> TestWave(const TestSong& song)
{
    std::vector<int16_t> wave(size_t(song.period) * size_t(song.cycles));
    uint32_t noise = song.noiseSeed;
    for (size_t i = 0; i < wave.size(); i++) {
        if (song.noiseSeed) {
            noise = noise * 1664525u + 1013904223u;
            wave[i] = int16_t(int32_t(noise >> 16) % 20000 - 10000);
            continue;
        }
        double phase = 2 * M_PI * double(i % size_t(song.period)) / song.period;
        double value = 0.6 * sin(phase) + 0.25 * sin(2 * phase) + 0.1 * sin(3 * phase);
        wave[i] = int16_t(lround(value * 20000));
    }
    return wave;
}

namespace testmodules {

inline void Put8(std::vector<uint8_t>& out, size_t at, int value) { out[at] = uint8_t(value); }
inline void Put16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}
inline void Put32(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    Put16(out, at, value & 0xFFFF);
    Put16(out, at + 2, value >> 16);
}
inline void PutText(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t room)
{
    memcpy(out.data() + at, text.data(), std::min(text.size(), room));
}
inline void Append16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
inline void Append32(std::vector<uint8_t>& out, uint32_t value)
{
    Append16(out, value & 0xFFFF);
    Append16(out, value >> 16);
}

}  // namespace testmodules

// An Impulse-Tracker-format module in sample mode: one sample, one pattern played once
// (order list 0, end).
inline std::vector<uint8_t> MakeItModule(const TestSong& song)
{
    using namespace testmodules;
    const int orderCount = 2;
    std::vector<uint8_t> out(0xC0 + orderCount + 4 + 4, 0);
    memcpy(out.data(), "IMPM", 4);
    PutText(out, 4, song.name, 25);
    Put16(out, 0x1E, 0x1004);           // row highlights: 4 per beat, 16 per measure
    Put16(out, 0x20, orderCount);
    Put16(out, 0x22, 0);                // instruments
    Put16(out, 0x24, 1);                // samples
    Put16(out, 0x26, 1);                // patterns
    Put16(out, 0x28, 0x0214);           // made with / compatible with 2.14
    Put16(out, 0x2A, 0x0214);
    Put16(out, 0x2C, 0x0009);           // stereo, linear slides
    Put8(out, 0x30, 128);               // global volume
    Put8(out, 0x31, 48);                // mixing volume
    Put8(out, 0x32, song.speed);
    Put8(out, 0x33, song.tempo);
    Put8(out, 0x34, 128);               // panning separation
    for (int c = 0; c < 64; c++) {
        Put8(out, 0x40 + size_t(c), c < song.channels ? 32 : 32 + 128);  // centre; unused off
        Put8(out, 0x80 + size_t(c), 64);
    }
    Put8(out, 0xC0, 0);
    Put8(out, 0xC1, 255);
    const size_t sampleTable = 0xC0 + orderCount, patternTable = sampleTable + 4;

    std::vector<int16_t> wave = TestWave(song);
    size_t header = out.size();
    Put32(out, sampleTable, uint32_t(header));
    out.resize(header + 0x50, 0);
    memcpy(out.data() + header, "IMPS", 4);
    PutText(out, header + 4, "wave.raw", 12);
    Put8(out, header + 0x11, 64);               // global volume
    Put8(out, header + 0x12, 1 | 2 | 16);       // has data, 16-bit, looped
    Put8(out, header + 0x13, 64);               // default volume
    PutText(out, header + 0x14, "wave", 25);
    Put8(out, header + 0x2E, 1);                // signed
    Put8(out, header + 0x2F, 32);
    Put32(out, header + 0x30, uint32_t(wave.size()));
    Put32(out, header + 0x34, 0);
    Put32(out, header + 0x38, uint32_t(wave.size()));
    Put32(out, header + 0x3C, uint32_t(song.sampleRate));

    size_t pattern = out.size();
    Put32(out, patternTable, uint32_t(pattern));
    std::vector<uint8_t> packed;
    for (int row = 0; row < song.rows; row++) {
        for (const TestNote& note : song.notes) {
            if (note.row != row) continue;
            packed.push_back(uint8_t((note.channel + 1) | 0x80));
            packed.push_back(1 | 2 | 4);            // note, instrument, volume
            packed.push_back(uint8_t(note.note));
            packed.push_back(1);
            packed.push_back(uint8_t(note.volume));
        }
        packed.push_back(0);
    }
    Append16(out, uint32_t(packed.size()));
    Append16(out, uint32_t(song.rows));
    Append32(out, 0);
    out.insert(out.end(), packed.begin(), packed.end());

    size_t data = out.size();
    Put32(out, header + 0x48, uint32_t(data));
    for (int16_t value : wave) Append16(out, uint16_t(value));
    return out;
}

// A FastTracker-2-format module: one instrument with one sample, one pattern, played once.
inline std::vector<uint8_t> MakeXmModule(const TestSong& song)
{
    using namespace testmodules;
    std::vector<uint8_t> out(60 + 276, 0);
    memcpy(out.data(), "Extended Module: ", 17);
    PutText(out, 17, song.name, 20);
    Put8(out, 37, 0x1A);
    PutText(out, 38, "plenrow tests", 20);
    Put16(out, 58, 0x0104);
    Put32(out, 60, 276);                // header size from here: 20 + the order table
    Put16(out, 64, 1);                  // song length
    Put16(out, 66, 0);                  // restart position
    Put16(out, 68, uint32_t(song.channels));
    Put16(out, 70, 1);                  // patterns
    Put16(out, 72, 1);                  // instruments
    Put16(out, 74, 1);                  // linear frequencies
    Put16(out, 76, uint32_t(song.speed));
    Put16(out, 78, uint32_t(song.tempo));
    // order table at 80: pattern 0 once

    std::vector<uint8_t> packed;
    for (int row = 0; row < song.rows; row++) {
        for (int channel = 0; channel < song.channels; channel++) {
            const TestNote* found = nullptr;
            for (const TestNote& note : song.notes)
                if (note.row == row && note.channel == channel) found = &note;
            if (!found) {
                packed.push_back(0x80);
                continue;
            }
            packed.push_back(0x80 | 1 | 2 | 4);
            packed.push_back(uint8_t(found->note - 12 + 1));  // 1 = C-0; IT's C-5 is XM's C-4
            packed.push_back(1);
            packed.push_back(uint8_t(0x10 + found->volume));
        }
    }
    Append32(out, 9);
    out.push_back(0);
    Append16(out, uint32_t(song.rows));
    Append16(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());

    std::vector<int16_t> wave = TestWave(song);
    size_t instrument = out.size();
    out.resize(instrument + 263, 0);
    Put32(out, instrument, 263);
    PutText(out, instrument + 4, "wave", 22);
    Put16(out, instrument + 27, 1);     // samples
    Put32(out, instrument + 29, 40);    // sample header size
    // The sample's rate at C-4 is 8363 Hz shifted by its relative note and finetune.
    double semitones = 12 * log2(song.sampleRate / 8363.0);
    int relative = int(floor(semitones));
    int finetune = int(lround((semitones - relative) * 128));
    if (finetune > 127) {
        relative++;
        finetune -= 128;
    }
    size_t sample = out.size();
    out.resize(sample + 40, 0);
    Put32(out, sample, uint32_t(wave.size() * 2));       // bytes
    Put32(out, sample + 4, 0);
    Put32(out, sample + 8, uint32_t(wave.size() * 2));
    Put8(out, sample + 12, 64);
    Put8(out, sample + 13, finetune);
    Put8(out, sample + 14, 1 | 16);                      // forward loop, 16-bit
    Put8(out, sample + 15, 128);
    Put8(out, sample + 16, relative);
    PutText(out, sample + 18, "wave", 22);
    int16_t previous = 0;
    for (int16_t value : wave) {
        Append16(out, uint16_t(int16_t(value - previous)));  // delta coded
        previous = value;
    }
    return out;
}

// A sine tone encoded with LAME, with the encoder's delay and padding recorded in its
// first frame, so a decoder gives back exactly seconds of sound.
inline std::vector<uint8_t> MakeMp3Tone(double frequency, double seconds, int rate, int channels)
{
    lame_t encoder = lame_init();
    lame_set_in_samplerate(encoder, rate);
    lame_set_out_samplerate(encoder, rate);
    lame_set_num_channels(encoder, channels);
    lame_set_mode(encoder, channels == 1 ? MONO : JOINT_STEREO);
    lame_set_brate(encoder, 128);
    lame_set_quality(encoder, 5);
    lame_set_write_id3tag_automatic(encoder, 0);
    lame_set_bWriteVbrTag(encoder, 1);
    lame_init_params(encoder);
    int frames = int(lround(seconds * rate));
    std::vector<int16_t> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; i++) {
        left[size_t(i)] = int16_t(lround(16000 * sin(2 * M_PI * frequency * i / rate)));
        right[size_t(i)] = left[size_t(i)];
    }
    std::vector<uint8_t> out(size_t(frames) * 5 / 4 + 7200 + 16384);
    int made = lame_encode_buffer(encoder, left.data(), right.data(), frames, out.data(), int(out.size()));
    made += lame_encode_flush(encoder, out.data() + made, int(out.size()) - made);
    out.resize(size_t(made));
    // The first frame was left blank for the tag that knows the whole stream.
    std::vector<uint8_t> tag(4096);
    size_t tagSize = lame_get_lametag_frame(encoder, tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size()) memcpy(out.data(), tag.data(), tagSize);
    lame_close(encoder);
    return out;
}
