// bench_frontend.cpp: one whole frame as the frame loop composes it (background copy,
// menu steps and caption, title logo, backdrop render and blend), without presenting,
// beside BM_FrameMemcpy (bench_anchor.cpp), one memcpy of a frame of the same size.
// And the frame loop's steps with the desktop's player controls served on a session bus
// (a private one, started for the run), beside the same steps without a bus.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "music/music.h"
#include "platform/headless/headless.h"
#include "platform/mpris/mpris.h"
#include "shell/shell.h"

namespace {

constexpr size_t FramePixels = 512 * 384;

// The state the loading steps leave behind, from made-up pictures of the right sizes.
struct ComposeState {
    std::vector<uint32_t> background, frame, strip, texture, caption;
    std::vector<uint8_t> map;
    std::vector<uint8_t> shade, alpha;
    Image captionImage;

    ComposeState()
        : background(FramePixels), frame(FramePixels), strip(256), texture(256 * 256), caption(200 * 40),
          map(FramePixels, 0), shade(405 * 59), alpha(256 * 292)
    {
        HeadlessReset();
        SetDrawTarget(512, 384, RowOffsetCount);
        BuildFadeTable();
        for (size_t i = 0; i < FramePixels; i++) background[i] = uint32_t(i * 2654435761u) & 0x007F7F7F;
        FrameBuffer = frame.data();

        CursorMap = map.data();
        StampMenuZones(CursorMap);
        HandCursor = SysLoadCursorResource(102);
        ArrowCursor = SysLoadSystemCursor(CursorArrow);
        for (size_t i = 0; i < caption.size(); i++) caption[i] = uint32_t(i * 40503u) & 0x003F3F3F;
        captionImage = Image{200, 40, caption.data()};
        for (TrackRow& row : TrackTable) row.caption = &captionImage;
        SelectedTrack = CurrentTrack = 3;  // playing: no switch inside the timed loop
        InputState = {300, 200, 0};

        for (int e = 0; e < 256; e++) strip[e] = uint32_t(e) << 16 | uint32_t(255 - e) << 8 | uint32_t(e ^ 0x55);
        for (size_t i = 0; i < shade.size(); i++) shade[i] = uint8_t(i * 7);
        ColourStrip = strip.data();
        LogoShade = shade.data();

        for (size_t i = 0; i < texture.size(); i++) texture[i] = uint32_t((i >> 3) * 977u) & 0x00FFFFFF;
        for (size_t i = 0; i < alpha.size(); i++) alpha[i] = uint8_t(i % 256);
        BuildBackdrop(texture.data());
        BackdropAlpha = alpha.data();
    }
    // The display's DrawTarget and this state's pictures again, at the start of each
    // benchmark: another benchmark may have run in between (interleaved repetitions)
    // and left its own.
    void Enter()
    {
        SetDrawTarget(512, 384, RowOffsetCount);
        FrameBuffer = frame.data();
        ColourStrip = strip.data();
        LogoShade = shade.data();
        BackdropAlpha = alpha.data();
    }
};

// The frame as the program composes it, drawn beside `helpers` helper threads (-1: as
// many as the program takes for the processors the run may use; 0: on the frame loop's
// thread alone).
void BM_ComposeFrame(benchmark::State& state, int helpers)
{
    static ComposeState compose;
    compose.Enter();
    const int programs = FrameHelpers;
    if (helpers >= 0) FrameHelpers = helpers;
    for (auto _ : state) {
        Headless.milliseconds += 16;  // the animation moves on as it does between frames
        ComposeFrame(compose.background.data(), true);
        benchmark::DoNotOptimize(FrameBuffer[FramePixels - 1]);
        benchmark::ClobberMemory();
    }
    FrameHelpers = programs;
    state.SetItemsProcessed(state.iterations());
    state.counters["helpers"] = helpers >= 0 ? helpers : programs;
}
BENCHMARK_CAPTURE(BM_ComposeFrame, , -1)->Name("BM_ComposeFrame");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 0)->Name("BM_ComposeFrameInLine");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 1)->Name("BM_ComposeFrameOneHelper");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 2)->Name("BM_ComposeFrameTwoHelpers");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 3)->Name("BM_ComposeFrameThreeHelpers");

// Every thread of the process onto the processors of `set`, as `taskset -a` does; a
// thread made later takes its maker's.
bool SetProcessAffinity(const cpu_set_t& set)
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool all = true;
    while (dirent* task = readdir(tasks))
        if (task->d_name[0] != '.') all &= sched_setaffinity(pid_t(atoi(task->d_name)), sizeof set, &set) == 0;
    closedir(tasks);
    return all;
}

// The frame as the program composes it on the first range(0) of the processors the run
// may use (pin the run with taskset to choose them), the helper count the program's own
// choice for them, or range(1) when that is 0 or more.
void BM_ComposeFrameOnCores(benchmark::State& state)
{
    const int cores = int(state.range(0));
    cpu_set_t allowed, chosen;
    sched_getaffinity(0, sizeof allowed, &allowed);
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; cpu++)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            taken++;
        }
    if (CPU_COUNT(&chosen) < cores) {
        state.SkipWithError("the run may use fewer processors than asked");
        return;
    }
    if (!SetProcessAffinity(chosen)) state.SkipWithError("the processors could not be set");
    static ComposeState compose;
    compose.Enter();
    const int programs = FrameHelpers;
    FrameHelpers = int(state.range(1));
    for (int frame = 0; frame < 64; frame++) ComposeFrame(compose.background.data(), true);  // the count settles
    for (auto _ : state) {
        Headless.milliseconds += 16;
        ComposeFrame(compose.background.data(), true);
        benchmark::DoNotOptimize(FrameBuffer[FramePixels - 1]);
        benchmark::ClobberMemory();
    }
    FrameHelpers = programs;
    SetProcessAffinity(allowed);
    state.SetItemsProcessed(state.iterations());
    state.counters["helpers"] = int(state.range(1)) >= 0 ? int(state.range(1)) : HelpersForProcessors(cores);
}
BENCHMARK(BM_ComposeFrameOnCores)->ArgsProduct({{1, 2, 3, 4}, {-1}})->UseRealTime();
// Each helper count on each number of processors: what the program's choice rests on.
BENCHMARK(BM_ComposeFrameOnCores)->ArgsProduct({{1, 2, 3, 4}, {0, 1, 2, 3}})->UseRealTime();

// The two animated layers by themselves, to see where a frame's time goes.
void BM_DrawLogo(benchmark::State& state)
{
    static ComposeState compose;
    compose.Enter();
    for (auto _ : state) {
        Headless.milliseconds += 16;
        DrawLogo(FrameBuffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawLogo);

void BM_DrawBackdrop(benchmark::State& state)
{
    static ComposeState compose;
    compose.Enter();
    for (auto _ : state) {
        Headless.milliseconds += 16;
        DrawBackdrop(FrameBuffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawBackdrop);

// ---------------------------------------------------------------------------
// The frame loop's steps (without presenting), with and without the bus

// A session bus of the run's own: a dbus-daemon, ended with the run.
struct PrivateBus {
    bool ready = false;
    long pid = 0;
    PrivateBus()
    {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        char address[512] = {}, pidText[32] = {};
        if (!out) return;
        bool read = fgets(address, sizeof address, out) && fgets(pidText, sizeof pidText, out);
        pclose(out);
        if (!read) return;
        address[strcspn(address, "\n")] = 0;
        pid = strtol(pidText, nullptr, 10);
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        ready = pid > 0;
    }
    ~PrivateBus()
    {
        if (pid > 0) kill(pid_t(pid), SIGTERM);
    }
};

struct BusState {
    PrivateBus bus;
    bool open = false;
    sd_bus* client = nullptr;  // a panel widget reading the player's state
    BusState()
    {
        if (!bus.ready) return;
        static const PlayerIdentity identity = {"org.mpris.MediaPlayer2.plenrow", "Plenrow", "plenrow", "Plenrow",
                                                "Voskar"};
        const char* why = "";
        open = MprisOpen(&identity, [](uint32_t command, int32_t value) { QueuePlayerAction(command, value, true); },
                         &why);
        if (open && sd_bus_open_user(&client) < 0) client = nullptr;
        // until the name is ours and the client is connected
        for (int i = 0; i < 200 && open; i++) {
            MprisServe(PlayerActionCapacity);
            if (client) sd_bus_process(client, nullptr);
            sd_bus_wait(client, 1000);
        }
    }
};

enum BusUse { NoBus, BusIdle, BusAsked };

// The frame loop's steps of one frame but presenting; with the bus, each frame serves it
// and publishes the status (the position moves on every frame, so each one differs);
// asked, a client reads the metadata once a frame, as a busy panel widget might.
void FrameLoop(benchmark::State& state, BusUse use)
{
    static ComposeState compose;
    compose.Enter();
    static BusState* made = nullptr;
    if (use != NoBus && !made) made = new BusState;  // for the run: the name stays taken
    BusState* bus = made;
    if (use != NoBus && !bus->open) {
        state.SkipWithError("no session bus: dbus-daemon (Debian's dbus-daemon) is needed");
        return;
    }
    PlayerStatus status{PlaybackPlaying, 100, 4, "Glass Garden", 90000000, 0, true, true, LoopTrack, "", "", 0};
    for (auto _ : state) {
        Headless.milliseconds += 16;
        if (use != NoBus) MprisServe(PlayerActionCapacity - PlayerActionCount);
        ComposeFrame(compose.background.data(), true);
        if (use != NoBus) {
            status.positionUs += 16000;
            MprisPublish(&status);
        }
        if (use == BusAsked && bus->client) {
            sd_bus_call_method_async(bus->client, nullptr, "org.mpris.MediaPlayer2.plenrow", "/org/mpris/MediaPlayer2",
                                     "org.freedesktop.DBus.Properties", "Get", nullptr, nullptr, "ss",
                                     "org.mpris.MediaPlayer2.Player", "Metadata");
            while (sd_bus_process(bus->client, nullptr) > 0) {
            }
        }
        benchmark::DoNotOptimize(FrameBuffer[FramePixels - 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FrameLoop(benchmark::State& state) { FrameLoop(state, NoBus); }
void BM_FrameLoopBusServed(benchmark::State& state) { FrameLoop(state, BusIdle); }
void BM_FrameLoopBusAsked(benchmark::State& state) { FrameLoop(state, BusAsked); }
BENCHMARK(BM_FrameLoop);
BENCHMARK(BM_FrameLoopBusServed);
BENCHMARK(BM_FrameLoopBusAsked);

}  // namespace
