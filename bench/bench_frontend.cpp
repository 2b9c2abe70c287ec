// bench_frontend.cpp: one whole frame as the frame loop composes it (background copy,
// menu steps and caption, title logo, backdrop render and blend), without presenting,
// beside BM_FrameMemcpy (bench_anchor.cpp), one memcpy of a frame of the same size.
#include <benchmark/benchmark.h>

#include <vector>

#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"

namespace {

constexpr size_t FramePixels = 512 * 384;

// The state the loading steps leave behind, from made-up pictures of the right sizes.
struct ComposeState {
    std::vector<uint32_t> background, frame, map, strip, logo, shade, texture, caption;
    std::vector<uint8_t> alpha;
    Image captionImage;

    ComposeState()
        : background(FramePixels), frame(FramePixels), map(FramePixels, 0), strip(256), logo(405 * 59),
          shade(405 * 59), texture(256 * 256), caption(200 * 40), alpha(256 * 292)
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
        for (size_t i = 0; i < shade.size(); i++) shade[i] = uint32_t(i * 7) & 0xFF;
        ColourStrip = strip.data();
        LogoShade = shade.data();
        LogoPixels = logo.data();
        BuildLogoColours();

        for (size_t i = 0; i < texture.size(); i++) texture[i] = uint32_t((i >> 3) * 977u) & 0x00FFFFFF;
        for (size_t i = 0; i < alpha.size(); i++) alpha[i] = uint8_t(i % 256);
        BuildBackdrop(texture.data());
        BackdropAlpha = alpha.data();
    }
};

// The frame as the program composes it, the backdrop rendered by `helpers` helper
// threads (-1: as many as the program takes on this processor; 0: on the frame loop's
// thread).
void BM_ComposeFrame(benchmark::State& state, int helpers)
{
    static ComposeState compose;
    const int programs = BackdropHelpers;
    if (helpers >= 0) BackdropHelpers = helpers;
    for (auto _ : state) {
        Headless.milliseconds += 16;  // the animation moves on as it does between frames
        ComposeFrame(compose.background.data());
        benchmark::DoNotOptimize(FrameBuffer[FramePixels - 1]);
        benchmark::ClobberMemory();
    }
    BackdropHelpers = programs;
    state.SetItemsProcessed(state.iterations());
    state.counters["helpers"] = helpers >= 0 ? helpers : programs;
}
BENCHMARK_CAPTURE(BM_ComposeFrame, , -1)->Name("BM_ComposeFrame");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 0)->Name("BM_ComposeFrameInLine");
BENCHMARK_CAPTURE(BM_ComposeFrame, , 1)->Name("BM_ComposeFrameOneHelper");

// The two animated layers by themselves, to see where a frame's time goes.
void BM_DrawLogo(benchmark::State& state)
{
    static ComposeState compose;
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
    for (auto _ : state) {
        Headless.milliseconds += 16;
        DrawBackdrop(FrameBuffer);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawBackdrop);

}  // namespace
