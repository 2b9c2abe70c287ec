// Music: a whole track switch through the bridge (what it costs, and when the new
// track is heard), and the audio thread's work per second of music, each beside what
// libopenmpt / libmpg123 take for the same by themselves.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "music/music.h"
#include "platform/headless/headless.h"
#include "tests/music/soundmatch.h"
#include "tests/music/testmodules.h"

extern char** environ;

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

// About 300 KB: one long sample and a pattern. With a seed, the sample is noise, so
// that the module's sound can be found in a capture at exactly one place.
std::vector<uint8_t> BigModule(uint32_t noiseSeed = 0)
{
    TestSong song;
    song.cycles = 3000;  // 150000 16-bit samples
    song.noiseSeed = noiseSeed;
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
        WriteFile("tune02.it", BigModule(1));
        WriteFile("tune03.it", BigModule(2));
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

// ---------------------------------------------------------------------------
// When a switch is heard

double NowMs()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Sound as it reached a listener: its frames (stereo float) and, for each delivery, when
// it came and how many frames had come by then.
struct Delivery {
    double ms;
    size_t frames;
};
struct Heard {
    std::mutex lock;
    std::vector<float> sound;
    std::vector<Delivery> deliveries;
    std::atomic<bool> keep{false};

    void Add(const float* frames, size_t count)
    {
        double ms = NowMs();
        std::lock_guard<std::mutex> guard(lock);
        sound.insert(sound.end(), frames, frames + count * 2);
        deliveries.push_back({ms, sound.size() / 2});
    }
    std::vector<float> Sound()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sound;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        sound.clear();
        deliveries.clear();
    }
    size_t FramesBy(double ms)
    {
        std::lock_guard<std::mutex> guard(lock);
        size_t frames = 0;
        for (const Delivery& d : deliveries)
            if (d.ms <= ms) frames = d.frames;
        return frames;
    }
    // When frame was heard: deliveries less than a millisecond apart are one block (a
    // sink renders a block and hands it on in pieces), whose first frame is heard when
    // it comes and the rest one after another at the rate. Negative when not yet.
    double HeardAt(size_t frame)
    {
        std::lock_guard<std::mutex> guard(lock);
        for (size_t i = 0; i < deliveries.size(); i++) {
            if (deliveries[i].frames <= frame) continue;
            size_t first = i;
            while (first > 0 && deliveries[first].ms - deliveries[first - 1].ms < 1.0) first--;
            size_t blockStart = first > 0 ? deliveries[first - 1].frames : 0;
            return deliveries[first].ms + double(frame - blockStart) * 1000.0 / Rate;
        }
        return -1;
    }
};

// SDL's disk driver writes through stdio, which holds back parts of small buffers, so its
// file does not tell when a buffer went out. The mix itself does: this program takes
// over SDL_OpenAudioDevice (it exports its symbols, so the audio library, loaded at run
// time, binds to this one) and times every buffer the library's mix hands to SDL.
Heard HandedToSdl;
SDL_AudioCallback LibraryMix;

void TimedMix(void* user, Uint8* stream, int length)
{
    LibraryMix(user, stream, length);
    if (HandedToSdl.keep) HandedToSdl.Add(reinterpret_cast<float*>(stream), size_t(length) / 8);
}

}  // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int changes)
{
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    SDL_AudioSpec wanted = *desired;
    if (!capture && desired->callback && desired->format == AUDIO_F32SYS && desired->channels == 2) {
        LibraryMix = desired->callback;
        wanted.callback = TimedMix;
    }
    return real(device, capture, &wanted, obtained, changes);
}

namespace {

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    posix_spawn_file_actions_adddup2(&actions, stdoutFd >= 0 ? stdoutFd : quiet, 1);
    posix_spawn_file_actions_adddup2(&actions, quiet, 2);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(quiet);
    return pid;
}

void End(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// A real-time output of our own: a PulseAudio server with a null sink, private to this
// run (its own runtime folder and socket), and a recorder on the sink's monitor whose
// reads are timed as they come: what a listener at the sink hears, and when.
struct PrivatePulse {
    std::string folder, socket, log;
    pid_t server = 0, recorder = 0;
    int pipeRead = -1;
    std::thread reader;
    Heard heard;
    bool ready = false;

    PrivatePulse()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/plenrow-pulse-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        socket = folder + "/native";
        log = folder + "/server.log";
        std::string previousRuntime = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
        std::string previousHome = getenv("HOME") ? getenv("HOME") : "";
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("HOME", folder.c_str(), 1);
        server = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--log-level=debug", "--log-time=true", "--log-target=file:" + log,
                        "--load=module-null-sink sink_name=cap format=float32le rate=44100 channels=2",
                        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket},
                       -1);
        setenv("XDG_RUNTIME_DIR", previousRuntime.c_str(), 1);
        setenv("HOME", previousHome.c_str(), 1);
        for (int i = 0; i < 100 && server && !std::filesystem::exists(socket); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!server || !std::filesystem::exists(socket)) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        recorder = Spawn({"parec", "--server=unix:" + socket, "--device=cap.monitor", "--raw", "--format=float32le",
                          "--rate=44100", "--channels=2", "--latency-msec=1"},
                         fds[1]);
        close(fds[1]);
        pipeRead = fds[0];
        reader = std::thread([this] {
            std::vector<char> bytes(1 << 16);
            size_t pending = 0;  // bytes of an unfinished frame
            for (;;) {
                ssize_t n = read(pipeRead, bytes.data() + pending, bytes.size() - pending);
                if (n <= 0) break;
                size_t have = pending + size_t(n), frames = have / 8;
                if (heard.keep) heard.Add(reinterpret_cast<float*>(bytes.data()), frames);
                pending = have % 8;
                memmove(bytes.data(), bytes.data() + frames * 8, pending);
            }
        });
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        ready = recorder != 0;
    }
    ~PrivatePulse()
    {
        unsetenv("PULSE_SERVER");
        End(recorder);
        if (reader.joinable()) reader.join();
        if (pipeRead >= 0) close(pipeRead);
        End(server);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    // How often so far a playback stream ran dry, by the server's log.
    int Underruns()
    {
        std::ifstream in(log);
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            if (line.find("nderrun of") != std::string::npos) count++;
        return count;
    }
};

// libopenmpt's rendering of a module's start, as the library plays it.
std::vector<float> ModuleStart(const std::vector<uint8_t>& bytes, double seconds)
{
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    openmpt_module_set_repeat_count(module, -1);
    std::vector<float> out(size_t(seconds * Rate) * 2);
    openmpt_module_read_interleaved_float_stereo(module, Rate, out.size() / 2, out.data());
    openmpt_module_destroy(module);
    return out;
}

// Runs of at least a quarter millisecond of exact silence in sound outside the given spans: a sink that
// ran dry plays silence, and these test tracks have none of their own.
int Dropouts(const std::vector<float>& sound, size_t from, const std::vector<std::pair<size_t, size_t>>& spans)
{
    int dropouts = 0;
    size_t run = 0;
    for (size_t frame = from; frame < sound.size() / 2; frame++) {
        bool excused = false;
        for (const auto& [begin, end] : spans) excused |= frame >= begin && frame < end;
        if (!excused && sound[frame * 2] == 0 && sound[frame * 2 + 1] == 0) {
            if (++run == size_t(Rate / 4000)) dropouts++;
        } else {
            run = 0;
        }
    }
    return dropouts;
}

// Switches between two noise tracks at moments spread over the output's buffers, as a
// user clicks, and finds each new track in what was heard by matching its rendering:
// heard_ms is the time from the start of the switch (the click's frame) to the new
// track's first frame reaching the listener (SDL for the disk driver, the sink for the
// real-time output). median_ms is what the switch call itself takes.
void SwitchHeard(benchmark::State& state, bool realTime)
{
    std::unique_ptr<PrivatePulse> pulse;
    if (realTime) {
        pulse = std::make_unique<PrivatePulse>();
        if (!pulse->ready) {
            state.SkipWithError("no PulseAudio server could be started (pulseaudio, parec)");
            for (auto _ : state) {
            }
            return;
        }
    }
    MusicSetup setup(realTime ? "pulseaudio" : "disk");
    Heard& heard = realTime ? pulse->heard : HandedToSdl;
    const char* names[] = {"tune02.it", "tune03.it"};
    std::vector<float> references[] = {ModuleStart(ReadFile(names[0]), 0.2), ModuleStart(ReadFile(names[1]), 0.2)};
    heard.Clear();
    heard.keep = true;
    LoadModule(names[1]);
    PlayModule();
    // Until the listener hears it (a recorder takes a moment to start).
    for (int i = 0; i < 100 && FindSound(heard.Sound(), references[1], 0, Rate, Rate / 100, Rate * 15 / 1000)
                                       .correlation < 0.99;
         i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    struct Click {
        double ms, tookMs;
        int track;
    };
    std::vector<Click> clicks;
    int step = 0, underruns = pulse ? pulse->Underruns() : 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::microseconds(40000 + (step * 7919) % 23000));
        int track = step++ % 2;
        double begin = NowMs();
        ReleaseAudio();
        LoadModule(names[track]);
        PlayModule();
        clicks.push_back({begin, NowMs() - begin, track});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (pulse) underruns = pulse->Underruns() - underruns;
    ReleaseAudio();
    heard.keep = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // not taken back by the next benchmark

    std::vector<double> latencies, took;
    std::vector<std::pair<size_t, size_t>> switches;
    int missed = 0;
    const size_t skip = Rate / 100, length = Rate * 15 / 1000;  // past both fades; 15 ms of the new track
    for (size_t i = 0; i < clicks.size(); i++) {
        const Click& click = clicks[i];
        took.push_back(click.tookMs);
        // After the click, and before the next one, since the same track starts again
        // two switches later.
        size_t at = heard.FramesBy(click.ms);
        size_t until = i + 1 < clicks.size() ? heard.FramesBy(clicks[i + 1].ms) + 1 : at + Rate / 10;
        SoundMatch match = FindSound(heard.sound, references[click.track], at, until, skip, length);
        double when = heard.HeardAt(match.start);
        if (match.correlation < 0.99 || when < 0) {
            missed++;
            continue;
        }
        latencies.push_back(when - click.ms);
        // Only the new track's first frames are excused (they start from silence): a gap
        // of silence between the old track and the new one counts as a dropout.
        switches.push_back({match.start > size_t(Rate / 1000) ? match.start - Rate / 1000 : 0, match.start + skip});
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(took);
    state.counters["heard_ms"] = median(latencies);
    state.counters["heard_max_ms"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["not_found"] = missed;
    size_t first = switches.empty() ? 0 : switches.front().first;
    state.counters["dropouts"] = Dropouts(heard.sound, first, switches);
    if (pulse) state.counters["underruns"] = underruns;
    state.SetLabel(realTime ? "PulseAudio null sink" : "SDL disk driver");
}

void BM_TrackSwitchHeardDisk(benchmark::State& state) { SwitchHeard(state, false); }
void BM_TrackSwitchHeardRealTime(benchmark::State& state) { SwitchHeard(state, true); }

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
    return reinterpret_cast<AudiolibRenderFn>(SysGetProcAddress(AudioLibrary, "AudiolibRender"));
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
BENCHMARK(BM_TrackSwitchHeardDisk)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TrackSwitchHeardRealTime)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ModuleLoadAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixModuleSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixModuleSecondAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondResampled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondResampledBest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStreamSecondAnchor)->Unit(benchmark::kMillisecond);
