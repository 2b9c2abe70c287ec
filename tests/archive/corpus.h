// corpus.h: deterministic sample data of the kinds the archive holds, for the archive
// tests and benchmarks: text, a 512 x 384 gradient picture, tracker-like module data,
// noise and runs.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

// Builds repeatable test data: each generator below starts its own xorshift state from a fixed
// seed, or from the caller's for noise, so the same arguments give the same bytes on each run.
// Values are drawn one after another from that state, so adding, dropping or reordering a draw
// changes all the random choices after it. A state of 0 stays 0 for good, so a seed must be
// nonzero. Below(n) takes a remainder and needs n above 0.
struct CorpusRandom {
    uint64_t state;
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return uint32_t(state >> 16);
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// a's bytes, then b's.
inline std::vector<uint8_t> CorpusJoin(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    // a is the function's own copy, so the caller's vector keeps its bytes.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<uint8_t> CorpusNoise(size_t size, uint64_t seed = 0x9E3779B97F4A7C15ull)
{
    CorpusRandom r{seed};
    std::vector<uint8_t> out(size);
    // One draw per byte, of which the low 8 bits are kept; a shorter result is thus the start of a
    // longer one with the same seed.
    for (uint8_t& b : out) b = uint8_t(r.Next());
    return out;
}

// Prose-like text: words of a small vocabulary with punctuation and line breaks.
inline std::vector<uint8_t> CorpusText(size_t size)
{
    static const char* const words[] = {
        "the", "disk", "plays", "music", "while", "a", "picture", "rolls", "under", "grid",
        "of", "light", "and", "every", "track", "has", "its", "own", "caption", "row",
        "module", "sample", "pattern", "channel", "note", "volume", "effect", "tempo",
        "speed", "order", "instrument", "envelope", "loop", "stereo", "menu", "camera",
        "texture", "blend", "colour", "strip", "logo", "frame", "buffer", "window", "click",
    };
    CorpusRandom r{12345};
    std::string text;
    int sentence = 0;
    while (text.size() < size) {
        const char* w = words[r.Below(sizeof words / sizeof words[0])];
        std::string word = w;
        // The shift to upper case relies on the vocabulary starting with lower-case letters only.
        if (sentence == 0) word[0] = char(word[0] - 'a' + 'A');
        text += word;
        sentence++;
        // sentence already counts the word just added, so a sentence has at least six words and
        // from the sixth on ends with a chance of one in six.
        if (sentence > 5 && r.Below(6) == 0) {
            text += r.Below(4) == 0 ? ".\n" : ". ";
            sentence = 0;
        } else {
            text += r.Below(10) == 0 ? ", " : " ";
        }
    }
    // The last word and its separator usually overshoot; the cut makes the length exact, even in
    // mid-word.
    text.resize(size);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// A 512 x 384 picture, 3 bytes per pixel (blue, green, red): smooth gradients with a
// few bands and a light dither, like the disk's painted backgrounds.
inline std::vector<uint8_t> CorpusGradient()
{
    const int width = 512, height = 384;
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * height * 3);
    CorpusRandom r{777};
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            int dither = int(r.Below(3)) - 1;
            // Alternate 64 x 48 blocks are raised by 12, a checkerboard of 8 x 8 blocks.
            int band = ((x / 64) + (y / 48)) % 2 ? 12 : 0;
            int blue = (x * 255) / (width - 1);
            int green = (y * 255) / (height - 1);
            int red = ((x + y) * 255) / (width + height - 2) + band + dither;
            out.push_back(uint8_t(blue));
            out.push_back(uint8_t(green));
            // Dither can give -1 at the top left and 256 at the bottom right; unclamped, the byte
            // would wrap to 255 or 0.
            out.push_back(uint8_t(red < 0 ? 0 : red > 255 ? 255 : red));
        }
    }
    return out;
}

// Tracker-like module: a header, patterns of 64 rows x 8 channels with mostly empty
// cells, and 8-bit and 16-bit synthesized samples.
inline std::vector<uint8_t> CorpusModule()
{
    std::vector<uint8_t> out;
    CorpusRandom r{4242};
    for (const char* p = "Composed Module\x1a"; *p; p++) out.push_back(uint8_t(*p));
    out.resize(64, 0);
    for (int i = 0; i < 32; i++) out.push_back(uint8_t(i % 12));  // order list
    for (int pattern = 0; pattern < 12; pattern++) {
        int root = int(r.Below(24)) + 36;
        for (int row = 0; row < 64; row++) {
            for (int channel = 0; channel < 8; channel++) {
                // Channel 0 may sound on each second row, channel 7 on each ninth, and two in
                // three of those do. The draw is made only on fitting rows.
                bool note = (row % (channel + 2) == 0) && r.Below(3) != 0;
                if (!note) {
                    out.push_back(0x80);  // empty cell marker
                    continue;
                }
                // A filled cell takes six bytes against one for an empty cell, so patterns differ
                // in length.
                out.push_back(uint8_t(0x80 | 0x1F));
                out.push_back(uint8_t(root + int(r.Below(4)) * 3 + channel));
                out.push_back(uint8_t(channel + 1));
                out.push_back(uint8_t(48 + r.Below(16)));
                out.push_back(uint8_t(r.Below(4) == 0 ? 0x0A : 0));
                out.push_back(uint8_t(r.Below(4) == 0 ? 0x20 : 0));
            }
        }
    }
    for (int sample = 0; sample < 8; sample++) {
        for (const char* p = "sample name here"; *p; p++) out.push_back(uint8_t(*p));
        int length = 6000 + int(r.Below(20000));
        double frequency = 0.01 + 0.02 * sample;
        bool wide = sample % 2 == 1;
        for (int i = 0; i < length; i++) {
            // The tone fades to about a twentieth (e^-3) by the end, while the noise added below
            // keeps its level.
            double decay = std::exp(-double(i) / (length / 3.0));
            double v = std::sin(i * frequency * 6.283185307) * decay * 0.7 +
                       (double(r.Below(1000)) / 1000.0 - 0.5) * 0.05;
            // |v| stays below 0.73, so the scaled value fits its width: at most 87 in 8 bits,
            // 23200 in 16.
            int value = int(std::lround(v * (wide ? 32000.0 : 120.0)));
            if (wide) {
                // Low byte first: -2 goes out as FE FF. length counts samples, so a wide one takes
                // twice as many bytes.
                out.push_back(uint8_t(value & 0xFF));
                out.push_back(uint8_t((value >> 8) & 0xFF));
            } else {
                out.push_back(uint8_t(int8_t(value)));
            }
        }
    }
    return out;
}
