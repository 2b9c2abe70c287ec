// Music: a whole track switch through the bridge, and the audio thread's work per
// second of music, each beside what libopenmpt / libmpg123 take for the same by
// themselves.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "music/music.h"
#include "platform/headless/headless.h"
#include "tests/music/testmodules.h"

namespace {

constexpr int Rate = 44100;

// The built audio library lies beside this program: build/audiolib/.
std::string AudioLibraryFile()
{
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/')) + "/audiolib/libaudiolib.so";
}

// About 300 KB: one long sample and a pattern.
std::vector<uint8_t> BigModule()
{
    TestSong song;
    song.cycles = 3000;  // 150000 16-bit samples
    return MakeItModule(song);
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh working folder (and temporary folder) for one benchmark, removed afterwards.
struct MusicSetup {
    std::string folder, previous = std::filesystem::current_path().string();
    std::string previousTemp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    MusicSetup(const char* driver)
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/plenrow-bench-XXXXXX";
        folder = mkdtemp(pattern.data()) ? pattern : ".";
        std::filesystem::current_path(folder);
        HeadlessReset();
        setenv("TMPDIR", folder.c_str(), 1);
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
        Headless.resources["BASS_DLL"] = ReadFile(AudioLibraryFile());
        WriteFile("tune01.it", BigModule());
    }
    ~MusicSetup()
    {
        std::filesystem::current_path(previous);
        if (previousTemp.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", previousTemp.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

// Release, set-up, load, play: what a click on a row costs, with an output that plays in
// real time (SDL's disk driver writing a file, or its dummy driver), or with the
// no-sound device (a driver that does not exist: device -1 fails, -2 is taken). With an
// output the fade-out of the track before is waited for: up to one output buffer,
// depending on where in the buffer the click falls. A user clicks at any moment, so
// "spread" lets a different part of a buffer pass before each switch (untimed);
// back to back, each switch starts just after the last one's fade and waits a whole
// buffer: the worst case.
void SwitchTracks(benchmark::State& state, const char* driver, bool spread)
{
    MusicSetup setup(driver);
    LoadModule("tune01.it");
    PlayModule();
    std::vector<double> times;
    int step = 0;
    for (auto _ : state) {
        if (spread) std::this_thread::sleep_for(std::chrono::microseconds(30000 + (step++ * 7919) % 23000));
        auto begin = std::chrono::steady_clock::now();
        ReleaseAudio();
        LoadModule("tune01.it");
        PlayModule();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    ReleaseAudio();
    // The output stays parked for a moment after a release; the next benchmark must
    // not take it back.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["max_ms"] = times.empty() ? 0 : times.back();
    state.SetLabel(std::to_string(ReadFile("tune01.it").size() / 1024) + " KB module");
}

void BM_TrackSwitchDisk(benchmark::State& state) { SwitchTracks(state, "disk", true); }
void BM_TrackSwitchDummy(benchmark::State& state) { SwitchTracks(state, "dummy", true); }
void BM_TrackSwitchDiskBackToBack(benchmark::State& state) { SwitchTracks(state, "disk", false); }
void BM_TrackSwitchNoSound(benchmark::State& state) { SwitchTracks(state, "no-such-driver", false); }

// Anchor: libopenmpt reading the same module from memory, nothing else.
void BM_ModuleLoadAnchor(benchmark::State& state)
{
    std::vector<uint8_t> bytes = BigModule();
    for (auto _ : state) {
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(module);
        openmpt_module_destroy(module);
    }
}

// The audio thread's mix for one second of music, pulled as the output pulls it.
void RenderSecond(AudiolibRenderFn render, std::vector<float>& buffer)
{
    for (int done = 0; done < Rate; done += 1024) render(buffer.data(), uint32_t(std::min(1024, Rate - done)));
}

AudiolibRenderFn BoundRender()
{
    return reinterpret_cast<AudiolibRenderFn>(SysGetProcAddress(SysLoadLibrary(AudioLibraryPath), "AudiolibRender"));
}

void BM_MixModuleSecond(benchmark::State& state)
{
    MusicSetup setup("no-such-driver");
    LoadModule("tune01.it");
    PlayModule();
    AudiolibRenderFn render = BoundRender();
    std::vector<float> buffer(2048);
    for (auto _ : state) RenderSecond(render, buffer);
    ReleaseAudio();
    state.SetLabel("per second of music");
}

// Anchor: libopenmpt rendering the same second by itself, same settings.
void BM_MixModuleSecondAnchor(benchmark::State& state)
{
    std::vector<uint8_t> bytes = BigModule();
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    openmpt_module_set_repeat_count(module, -1);
    std::vector<float> buffer(2048);
    for (auto _ : state)
        for (int done = 0; done < Rate; done += 1024)
            openmpt_module_read_interleaved_float_stereo(module, Rate, size_t(std::min(1024, Rate - done)),
                                                         buffer.data());
    openmpt_module_destroy(module);
    state.SetLabel("per second of music");
}

// The stream: a 20-second tone, at the output's rate and at one it is resampled from.
// With SDL's audio running (as it is whenever there is an output), SDL resamples
// through libsamplerate at its best quality; without, with its own resampler.
void MixStreamSecond(benchmark::State& state, int rate, bool sdlAudio)
{
    MusicSetup setup("no-such-driver");
    WriteFile("tune09.mp3", MakeMp3Tone(440, 20, rate, 2));
    if (sdlAudio) {
        LoadModule("tune01.it");  // the set-up, on the no-sound device
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SDL_InitSubSystem(SDL_INIT_AUDIO);
        StreamFile = OpenMemFile("tune09.mp3");
        StreamHandle = Bass.StreamCreateFile(1, StreamFile.data, 0, StreamFile.size, 0);
        Bass.StreamPlay(StreamHandle, 1, 0);
    } else {
        LoadStream("tune09.mp3");
        PlayStream();
    }
    AudiolibRenderFn render = BoundRender();
    std::vector<float> buffer(2048);
    int seconds = 0;
    for (auto _ : state) {
        if (++seconds == 19) {  // start it again before it ends
            state.PauseTiming();
            Bass.StreamPlay(StreamHandle, 1, 0);
            seconds = 0;
            state.ResumeTiming();
        }
        RenderSecond(render, buffer);
    }
    ReleaseStream();
    if (sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    state.SetLabel("per second of music, MP3 at " + std::to_string(rate) + " Hz" +
                   (sdlAudio ? ", libsamplerate" : ""));
}

void BM_MixStreamSecond(benchmark::State& state) { MixStreamSecond(state, 44100, false); }
void BM_MixStreamSecondResampled(benchmark::State& state) { MixStreamSecond(state, 48000, false); }
void BM_MixStreamSecondResampledBest(benchmark::State& state) { MixStreamSecond(state, 48000, true); }

// Anchor: libmpg123 decoding one second of the same stream from memory by itself.
void BM_MixStreamSecondAnchor(benchmark::State& state)
{
    std::vector<uint8_t> mp3 = MakeMp3Tone(440, 20, 44100, 2);
    std::vector<float> out(8192);
    mpg123_handle* decoder = nullptr;
    size_t fed = 0;
    long frames = 0;
    auto reopen = [&] {
        if (decoder) mpg123_delete(decoder);
        decoder = mpg123_new(nullptr, nullptr);
        mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0);
        mpg123_open_feed(decoder);
        fed = 0;
    };
    reopen();
    for (auto _ : state) {
        frames = 0;
        while (frames < Rate) {
            size_t done = 0;
            int result = mpg123_read(decoder, out.data(), out.size() * sizeof(float), &done);
            frames += long(done / 8);
            if (result == MPG123_NEED_MORE) {
                if (fed >= mp3.size()) {
                    state.PauseTiming();
                    reopen();
                    state.ResumeTiming();
                    continue;
                }
                size_t count = std::min<size_t>(8192, mp3.size() - fed);
                mpg123_feed(decoder, mp3.data() + fed, count);
                fed += count;
            }
        }
    }
    mpg123_delete(decoder);
    state.SetLabel("per second of music");
}

}  // namespace

BENCHMARK(BM_TrackSwitchDisk)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TrackSwitchDummy)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TrackSwitchDiskBackToBack)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TrackSwitchNoSound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleLoadAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixModuleSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixModuleSecondAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondResampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondResampledBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondAnchor)->Unit(benchmark::kMillisecond);
