// findsound: where a track starts in a capture of the disk's output, by what is heard.
//   findsound CAPTURE FROM SECONDS TRACK [INTO | @AT]
// CAPTURE is raw 32-bit float stereo at 44100 Hz (SDL's disk driver); the track (an IT or
// XM module, or an MP3) is rendered as the audio library plays it, and its start is
// searched for from byte FROM over SECONDS. With INTO, what is compared is the quarter
// second from INTO seconds into the track, for a capture that lost the track's first
// moments. Prints the byte offset of the best match (where the track starts) and its
// correlation; exit code 0 when the track is heard there (correlation above 0.99),
// 1 when not, 2 on a wrong command line or a file that cannot be read.
// With @AT (0 to 600 seconds), for a capture of a track that was sent there (a seek):
// the quarter second from AT seconds into the track is searched for from byte FROM over
// SECONDS, and the byte offset printed is where it begins in the capture.
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/music/soundmatch.h"

namespace {

constexpr int Rate = 44100;

std::vector<uint8_t> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first seconds of a module as the library renders it (8-tap interpolation, looping).
bool RenderModule(const std::vector<uint8_t>& bytes, double seconds, std::vector<float>* out)
{
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    if (!module) return false;
    openmpt_module_select_subsong(module, 0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    openmpt_module_set_repeat_count(module, -1);
    out->assign(size_t(seconds * Rate) * 2, 0.0f);
    openmpt_module_read_interleaved_float_stereo(module, Rate, out->size() / 2, out->data());
    openmpt_module_destroy(module);
    return true;
}

// The first seconds of an MP3 at 44100 Hz, decoded to float (the library's own path:
// at the output's rate nothing is resampled).
bool DecodeMp3(const std::vector<uint8_t>& bytes, double seconds, std::vector<float>* out)
{
    if (mpg123_init() != MPG123_OK) return false;
    mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
    if (!decoder) return false;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    mpg123_format_none(decoder);
    mpg123_format(decoder, Rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    bool ok = mpg123_open_feed(decoder) == MPG123_OK && mpg123_feed(decoder, bytes.data(), bytes.size()) == MPG123_OK;
    int channels = 2;
    std::vector<float> decoded(8192);
    out->clear();
    while (ok && out->size() < size_t(seconds * Rate) * 2) {
        size_t done = 0;
        int result = mpg123_read(decoder, decoded.data(), decoded.size() * sizeof(float), &done);
        if (result == MPG123_NEW_FORMAT) {
            long rate;
            int encoding;
            mpg123_getformat(decoder, &rate, &channels, &encoding);
            continue;
        }
        for (size_t i = 0; i < done / sizeof(float); i += size_t(channels)) {
            out->push_back(decoded[i]);
            out->push_back(decoded[i + size_t(channels) - 1]);
        }
        if (result != MPG123_OK) break;
    }
    mpg123_delete(decoder);
    return ok && !out->empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 6) {
        fprintf(stderr, "usage: findsound CAPTURE FROM SECONDS TRACK [INTO]\n");
        return 2;
    }
    std::vector<uint8_t> raw = ReadAll(argv[1]), track = ReadAll(argv[4]);
    size_t from = size_t(strtoull(argv[2], nullptr, 10)) / 8;
    double seconds = atof(argv[3]);
    const bool at = argc == 6 && argv[5][0] == '@';
    double into = argc == 6 ? atof(argv[5] + (at ? 1 : 0)) : 0;
    if (into < 0 || into > (at ? 600 : 60)) {
        fprintf(stderr, "findsound: INTO must lie in 0..60 seconds, AT in 0..600\n");
        return 2;
    }
    std::vector<float> capture(raw.size() / 8 * 2);
    memcpy(capture.data(), raw.data(), capture.size() * sizeof(float));
    std::vector<float> reference;
    std::string name = argv[4];
    bool mp3 = name.size() > 4 && name.substr(name.size() - 4) == ".mp3";
    if (track.empty() || !(mp3 ? DecodeMp3(track, into + 1.2, &reference) : RenderModule(track, into + 1.2, &reference))) {
        fprintf(stderr, "findsound: cannot render %s\n", argv[4]);
        return 2;
    }
    // From where the track's sound begins (a piece may open with silence), past the
    // fades of a switch, a quarter second.
    size_t first = 0;
    while (first < reference.size() / 2 && std::fabs(reference[first * 2]) < 1e-4f) first++;
    size_t skip = first + Rate / 100, length = Rate / 4;
    if (into > 0) skip = size_t(into * Rate);
    if (at) {
        // the reference from AT on, found where it lies in the capture
        reference.erase(reference.begin(), reference.begin() + std::ptrdiff_t(std::min(skip * 2, reference.size())));
        skip = 0;
    }
    SoundMatch match = FindSound(capture, reference, from, from + size_t(seconds * Rate), skip, length);
    printf("%zu %.6f\n", match.start * 8, match.correlation);
    return match.correlation > 0.99 ? 0 : 1;
}
