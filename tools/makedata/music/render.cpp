// render.cpp: plays modules back through libopenmpt, sets each piece's level from its
// rendered peak, encodes the one streamed piece with LAME, and hands out all eleven.
#include <lame/lame.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tools/makedata/makedata.h"
#include "tools/makedata/music/song.h"

namespace {

constexpr int Rate = 44100;
// Every piece is levelled to the same loudness (RMS), so that switching tracks keeps the
// volume, with its peaks below -1 dB full scale; the MP3's encoding may raise a peak by
// a few tenths of a dB, so it keeps a little more room.
constexpr double TargetRms = 0.126;  // -18 dB full scale
constexpr double TargetPeak = 0.85;
constexpr double TargetPeakMp3 = 0.80;

double Rms(const std::vector<float>& pcm)
{
    double sum = 0;
    for (float v : pcm) sum += double(v) * v;
    return pcm.empty() ? 0.0 : std::sqrt(sum / double(pcm.size()));
}

double Peak(const std::vector<float>& pcm)
{
    double peak = 0;
    for (float v : pcm) peak = std::max(peak, double(std::fabs(v)));
    return peak;
}

bool IsXm(const std::string& file) { return file.size() > 3 && file.substr(file.size() - 3) == ".xm"; }

std::vector<uint8_t> Write(const Song& song, bool xm) { return xm ? WriteXm(song) : WriteIt(song); }

// Scales every volume the patterns set (XM has no mix volume to raise a quiet piece).
void ScaleVelocities(Song& song, double gain)
{
    for (Pattern& p : song.patterns)
        for (Cell& c : p.cells)
            if (c.volume > 0) c.volume = std::clamp(int(std::lround(c.volume * gain)), 1, 64);
}

// Sets the global volume (and for IT the mix volume) so that the piece reaches
// TargetRms or, if that comes first, its peak limit; returns the module and its
// rendering at that level. libopenmpt's output scales with the global volume exactly
// and with the mix volume within a few tenths of a percent, so one rendering at full
// volume tells the level; the rendering is scaled to match. XM can only be raised by
// its velocities, which stop at 64, so a quiet XM piece is rendered again to check.
std::vector<uint8_t> Level(Song& song, bool xm, double peakLimit, std::vector<float>* pcm)
{
    const int mix = song.mixVolume;
    for (int pass = 0;; pass++) {
        song.globalVolume = 128;
        song.mixVolume = mix;
        std::string warnings;
        *pcm = RenderModule(Write(song, xm), Rate, &warnings);
        if (!warnings.empty()) throw std::runtime_error(song.title + ": " + warnings);
        double peak = Peak(*pcm);
        if (peak <= 0) throw std::runtime_error(song.title + ": silent");
        double gain = std::min(peakLimit / peak, TargetRms / Rms(*pcm));
        if (xm && gain > 1.01 && pass < 3) {
            ScaleVelocities(song, gain);
            continue;
        }
        double scale = 1.0;
        if (gain <= 1.0 || xm) {
            song.globalVolume = std::clamp(int(std::floor(128 * std::min(gain, 1.0))), 1, 128);
            scale = song.globalVolume / 128.0;
        } else {
            song.mixVolume = std::min(128, int(std::ceil(mix * gain)));
            song.globalVolume = std::clamp(int(std::floor(128 * gain * mix / song.mixVolume)), 1, 128);
            scale = double(song.mixVolume) / mix * song.globalVolume / 128.0;
        }
        for (float& v : *pcm) v = float(v * scale);
        if (Peak(*pcm) > peakLimit + 0.01) throw std::runtime_error(song.title + ": cannot be levelled");
        return Write(song, xm);
    }
}

std::vector<uint8_t> EncodeMp3(const std::vector<float>& pcm)
{
    lame_global_flags* lame = lame_init();
    if (!lame) throw std::runtime_error("LAME cannot start");
    lame_set_in_samplerate(lame, Rate);
    lame_set_out_samplerate(lame, Rate);
    lame_set_num_channels(lame, 2);
    lame_set_mode(lame, JOINT_STEREO);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, 192);
    lame_set_quality(lame, 3);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw std::runtime_error("LAME rejects its settings");
    }
    std::vector<uint8_t> out;
    const int chunk = 8192;
    std::vector<uint8_t> buffer(chunk * 5 / 4 + 7200);
    int frames = int(pcm.size() / 2);
    for (int at = 0; at < frames; at += chunk) {
        int n = std::min(chunk, frames - at);
        int got = lame_encode_buffer_interleaved_ieee_float(lame, pcm.data() + 2 * at, n, buffer.data(),
                                                            int(buffer.size()));
        if (got < 0) {
            lame_close(lame);
            throw std::runtime_error("LAME encoding failed");
        }
        out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
    int got = lame_encode_flush(lame, buffer.data(), int(buffer.size()));
    lame_close(lame);
    if (got < 0) throw std::runtime_error("LAME flush failed");
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    return out;
}

}  // namespace

std::vector<float> RenderModule(const std::vector<uint8_t>& module, int rate, std::string* warnings)
{
    std::ostringstream log;
    openmpt::module mod(module, log);
    mod.set_repeat_count(0);
    std::string listed = mod.get_metadata("warnings");
    if (warnings) *warnings = log.str() + listed;
    std::vector<float> out;
    std::vector<float> block(2 * 4096);
    for (;;) {
        size_t n = mod.read_interleaved_stereo(rate, 4096, block.data());
        if (n == 0) break;
        out.insert(out.end(), block.begin(), block.begin() + 2 * n);
    }
    return out;
}

double ModuleSeconds(const std::vector<uint8_t>& module)
{
    std::ostringstream log;
    openmpt::module mod(module, log);
    return mod.get_duration_seconds();
}

OutputFile MakePiece(const Score& score)
{
    Song song = ReadScore(score.text);
    bool mp3 = score.file.find(".mp3") != std::string::npos;
    std::vector<float> pcm;
    std::vector<uint8_t> module = Level(song, IsXm(score.file), mp3 ? TargetPeakMp3 : TargetPeak, &pcm);
    // The MP3 is the module's rendering, so it lasts as long.
    return {score.file, mp3 ? EncodeMp3(pcm) : module, ModuleSeconds(module)};
}

std::vector<double> TrackSeconds()
{
    std::vector<double> seconds;
    for (const Score& score : AllScores()) seconds.push_back(ModuleSeconds(Write(ReadScore(score.text), IsXm(score.file))));
    return seconds;
}

// Pieces are made on several threads at once (each has its own song, module and
// encoder), the longest job (the MP3) first; each result goes to its own slot, so the
// output does not depend on the timing.
void MakeMusic(std::vector<OutputFile>& out)
{
    const std::vector<Score>& scores = AllScores();
    std::vector<OutputFile> made(scores.size());
    std::vector<std::string> errors(scores.size());
    std::vector<size_t> queue;
    for (size_t i = 0; i < scores.size(); i++)
        if (scores[i].file.ends_with(".mp3")) queue.insert(queue.begin(), i);
        else queue.push_back(i);
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t k = next++; k < queue.size(); k = next++) {
            size_t i = queue[k];
            const Score& score = scores[i];
            try {
                made[i] = MakePiece(score);
            } catch (const std::exception& e) {
                errors[i] = e.what();
            }
        }
    };
    std::vector<std::thread> workers;
    int threads = int(std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    for (int t = 0; t < threads; t++) workers.emplace_back(work);
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < scores.size(); i++) {
        if (!errors[i].empty()) {
            fprintf(stderr, "makedata: %s: %s\n", scores[i].file.c_str(), errors[i].c_str());
            exit(1);
        }
        out.push_back(std::move(made[i]));
    }
}
