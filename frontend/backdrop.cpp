// backdrop.cpp: the 3D backdrop, a textured grid under a rolling camera, rendered off
// screen and added into the lower right of the frame through an alpha map.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "process/process.h"
#include "renderer/renderer.h"

int32_t BackdropWidth = 256;
int32_t BackdropHeight;
uint32_t* BackdropBuffer;
uint32_t* BackdropTexture;
uint8_t* BackdropAlpha;
Scene* BackdropScene;
Mesh* BackdropGrid;

// Degrees of roll per tick: the float nearest 1/140, the product rounded to float.
static const float RollPerTick = 1.0f / 140.0f;
static constexpr int32_t TextureSize = 256;  // the renderer's textures are 256 x 256
static constexpr int32_t GridCells = 10;
static constexpr float GridSize = 100.0f;
static constexpr float CameraHeight = 50.0f;  // above the grid's centre, looking straight down

void LoadBackdrop()
{
    BackdropTexture = LoadPictureOfSize("tex2.jpg", TextureSize, TextureSize);
    BackdropAlpha = LoadRaw("alpha.raw");
    int64_t alphaBytes = int64_t(LastImageWidth) * LastImageHeight;
    BuildBackdrop(BackdropTexture);
    CheckByteCount("alpha.raw", alphaBytes, int64_t(BackdropWidth) * BackdropHeight);
}

void BuildBackdrop(uint32_t* texture)
{
    BackdropWidth = 256;
    BackdropHeight = TargetHeight - BackdropTop;
    size_t pixels = std::max<size_t>(BackdropReserve, size_t(BackdropWidth) * size_t(BackdropHeight));
    BackdropBuffer = static_cast<uint32_t*>(calloc(pixels, sizeof(uint32_t)));
    BackdropScene = static_cast<Scene*>(calloc(1, sizeof(Scene)));
    if (!BackdropBuffer || !BackdropScene) FatalError("out of memory for the backdrop");
    InitScene(BackdropScene);
    BackdropGrid = AddGridMesh(BackdropScene, GridCells, GridSize, DrawFilled, texture);
}

void PoseBackdrop(Scene* scene, int32_t ticks)
{
    SetRotation(scene->meshes[0], 0, 0, 90);
    SetPosition(scene->camera, 0, CameraHeight, 0);
    SetTarget(scene->camera, 0, 0, 0);
    SetRoll(scene->camera, float(ticks) * RollPerTick);
}

void RenderBackdrop(int32_t ticks)
{
    PoseBackdrop(BackdropScene, ticks);
    SavedDrawTarget display;
    PushDrawTarget(BackdropWidth, BackdropHeight, BackdropHeight, &display);
    RenderScene(BackdropScene, BackdropBuffer);
    PopDrawTarget(display);
}

// ---------------------------------------------------------------------------
// The helpers. StartBackdrop hands them the frame's tick count; FinishBackdrop hands
// them the frame once this thread has drawn everything else into it, and waits. The
// first helper poses and prepares the scene; then each helper draws its own band of the
// buffer's rows, with its own DrawTarget and its own rasterizer scratch, and, once the
// frame is handed over, adds that band into it. A band's rows of the buffer thus stay
// in the cache of the core that draws them, frame after frame: read on the frame
// loop's core instead, every line of them moved between the cores twice a frame, and
// the helpers' stores waited on those moves. Between the hand-over and the take-back
// the helpers alone touch BackdropScene and BackdropBuffer (and the frame, once
// handed over), and the frame loop touches none of them. Every hand-over is a store of
// the frame's number with release order, read by the other side with acquire order,
// so the helpers write exactly the bytes that the frame loop's thread writes for the
// same ticks.

constexpr int MaxBackdropHelpers = 3;

int BackdropHelpers = [] {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : cores <= 3 ? int(cores) - 1 : 3;
}();

static std::atomic<uint32_t> PostedFrame;                       // written by the frame loop
static std::atomic<uint32_t> PreparedFrame;                     // by the first helper
static std::atomic<uint32_t> DrawnFrame;                        // by the frame loop: the frame is ready
static std::atomic<uint32_t> DoneFrame[MaxBackdropHelpers];     // by each helper
static int32_t PostedTicks;                                     // written before PostedFrame
static uint32_t* PostedFrameBuffer;                             // written before DrawnFrame; none: no add
static int32_t PostedWidth, PostedHeight;                       // the frame loop's DrawTarget, likewise
static const uint32_t* PostedBackground;                        // likewise; none: the frame loop copied it all
struct PendingAdd {
    int32_t x, y, w, h;
    const uint32_t* src;
};
static constexpr int MaxPostedAdds = 8;
static PendingAdd PostedAdds[MaxPostedAdds];                    // likewise: BlitAdds left to the helpers
static int PostedAddCount;
static uint32_t* SplitFrame;                                    // frame loop only: the frame of StartBackdropOver
static int HelpersRunning;                                      // frame loop only
static uint32_t FrameNumber;                                    // frame loop only: the last posted (below)
static bool Posted;                                             // frame loop only: not yet taken back
static std::thread::id HelperIds[MaxBackdropHelpers];
void (*BackdropHelperHook)(int band, HelperStep step);

// A posted frame's number is a count times four plus the number of bands it is drawn
// in (1 to 3), so that a helper learns from the one word it waits on both that a frame
// came and whether it takes part. A count read from beside that word could already be
// the next frame's: a helper that looked late at a frame drawn without it took part in
// it after all, and waited for good for that frame's scene to be prepared.
static_assert(MaxBackdropHelpers <= 3, "a frame's band count is its number's low two bits");

// Sleeping and waking go through one mutex and condition variable, not the atomics'
// own wait and notify: the C++ library of the Windows build implements those, where
// the system has no futex, with a pool that can miss a wake-up and leave a side
// asleep for good. A Publish takes the mutex between its store and its notify, so a
// waiter that found the old value under the mutex is asleep before the notify comes.
// Both live as long as the process: a helper may sleep on them while it ends.
static std::mutex& SleepLock = *new std::mutex;
static std::condition_variable& Wakeup = *new std::condition_variable;

// Waits until word holds a value other than `value` (or, with equal, until it holds
// value), spinning for at most spinMicroseconds first, since the other side usually
// answers within a frame's work, then sleeping.
static uint32_t WaitFor(const std::atomic<uint32_t>& word, uint32_t value, bool equal, int spinMicroseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinMicroseconds);
    for (int spins = 0;; spins++) {
        const uint32_t now = word.load(std::memory_order_acquire);
        if ((now == value) == equal) return now;
        if ((spins & 63) != 63 || std::chrono::steady_clock::now() < until) {
            _mm_pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(SleepLock);
        uint32_t seen;
        Wakeup.wait(lock, [&] {
            seen = word.load(std::memory_order_acquire);
            return (seen == value) == equal;
        });
        return seen;
    }
}

static void Publish(std::atomic<uint32_t>& word, uint32_t frame)
{
    word.store(frame, std::memory_order_release);
    { std::lock_guard<std::mutex> lock(SleepLock); }
    Wakeup.notify_all();
}

// Rows first..end of a frame `width` pixels wide, one memcpy a row: this C library's
// memcpy of 4 KB or more, where the destination lies a few bytes past the source
// modulo 4 KB (as two buffers on the heap often do), runs at a twentieth of its speed
// on some processors.
static void CopyRows(const uint32_t* background, uint32_t* dst, int32_t width, int32_t first, int32_t end)
{
    for (int32_t row = first; row < end; row++) {
        const ptrdiff_t at = ptrdiff_t(row) * width;
        memcpy(dst + at, background + at, size_t(width) * 4);
    }
}

// The band's rows of the frame: the background under them, the backdrop added through
// the alpha map, then the BlitAdds the frame loop left, clipped to the band's rows. A
// few rows at a time, so that each is still in this core's first-level cache when it
// is added to. BlitAdd's saturating add of each byte and the backdrop's (of weighted,
// never negative values to blue, green and red, nothing to the top byte) give the same
// bytes in either order.
static void ComposeBand(int32_t first, int32_t end, uint32_t* dst)
{
    const int32_t x = PostedWidth / 2;
    constexpr int32_t StepRows = 8;
    for (int32_t row = first; row < end; row += StepRows) {
        const int32_t rows = std::min(StepRows, end - row);
        if (PostedBackground) CopyRows(PostedBackground, dst, PostedWidth, BackdropTop + row, BackdropTop + row + rows);
        const ptrdiff_t from = ptrdiff_t(row) * BackdropWidth;
        BlitAlphaAdd(x, BackdropTop + row, BackdropWidth, rows, BackdropBuffer + from, BackdropAlpha + from, dst);
    }
    for (int i = 0; i < PostedAddCount; i++) {
        const PendingAdd& add = PostedAdds[i];
        const int32_t top = std::max(add.y, BackdropTop + first);
        const int32_t bottom = int32_t(std::min(int64_t(add.y) + add.h, int64_t(BackdropTop + end)));
        if (top < bottom)
            BlitAdd(add.x, top, add.w, bottom - top, add.src + ptrdiff_t(top - add.y) * add.w, dst);
    }
}

static void HelperLoop(int band)
{
    uint32_t seen = 0;
    for (;;) {
        const uint32_t frame = WaitFor(PostedFrame, seen, false, 50);
        seen = frame;
        if (BackdropHelperHook) BackdropHelperHook(band, HelperSawFrame);
        const int bands = int(frame & 3);
        if (band >= bands) continue;  // the frame loop does not wait for this band
        SavedDrawTarget none;
        PushDrawTarget(BackdropWidth, BackdropHeight, BackdropHeight, &none);
        if (band == 0) {
            PoseBackdrop(BackdropScene, PostedTicks);
            PrepareScene(BackdropScene);
            Publish(PreparedFrame, frame);
            if (BackdropHelperHook) BackdropHelperHook(band, HelperPreparedScene);
        } else {
            WaitFor(PreparedFrame, frame, true, 200);
        }
        const int32_t first = BackdropHeight * band / bands, end = BackdropHeight * (band + 1) / bands;
        DrawSortedFaces(BackdropScene, BackdropBuffer, first, end);
        PopDrawTarget(none);
        WaitFor(DrawnFrame, frame, true, 200);
        if (PostedFrameBuffer) {
            // The blits read the target's sizes only. Their rows are independent, so the
            // bands write what one pass over the whole buffer writes.
            SavedDrawTarget display;
            PushDrawTarget(PostedWidth, PostedHeight, 0, &display);
            ComposeBand(first, end, PostedFrameBuffer);
            PopDrawTarget(display);
        }
        Publish(DoneFrame[band], frame);
    }
}

static void PostBackdrop(int32_t ticks, const uint32_t* background);

// The helpers a frame posted now is drawn by: BackdropHelpers, which tests and
// benchmarks set, within what the frame's number can carry.
static int HelpersThisFrame()
{
    return std::clamp(BackdropHelpers, 0, MaxBackdropHelpers);
}

void StartBackdrop(int32_t ticks)
{
    PostBackdrop(ticks, nullptr);
}

void StartBackdropOver(int32_t ticks, const uint32_t* background, uint32_t* dst)
{
    // Only where the backdrop lies inside the frame are its rows the helpers' to copy.
    const bool split = HelpersThisFrame() > 0 &&
                       TargetWidth / 2 + BackdropWidth <= TargetWidth && BackdropTop + BackdropHeight <= TargetHeight &&
                       TargetPixelCount == uint32_t(TargetWidth) * uint32_t(TargetHeight);
    if (!split) {
        StartBackdrop(ticks);
        CopyPixels(background, dst);
        return;
    }
    PostBackdrop(ticks, background);
    SplitFrame = dst;
    // The rows above and below the backdrop.
    const int32_t bottom = BackdropTop + BackdropHeight;
    CopyRows(background, dst, TargetWidth, 0, BackdropTop);
    CopyRows(background, dst, TargetWidth, bottom, TargetHeight);
}

void BlitAddOverBackdrop(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst)
{
    const bool over = SplitFrame == dst && Posted && w > 0 && int64_t(y) + h > BackdropTop &&
                      y < BackdropTop + BackdropHeight;
    if (!over) {
        BlitAdd(x, y, w, h, src, dst);
        return;
    }
    // Drawn now, it would be lost under the background the helpers copy.
    if (PostedAddCount == MaxPostedAdds) FatalError("more than %d pictures over the backdrop", MaxPostedAdds);
    // The rows above and below the backdrop now, the others by the helpers.
    if (y < BackdropTop) BlitAdd(x, y, w, BackdropTop - y, src, dst);
    const int32_t bottom = BackdropTop + BackdropHeight;
    if (int64_t(y) + h > bottom) BlitAdd(x, bottom, w, int32_t(int64_t(y) + h - bottom), src + ptrdiff_t(bottom - y) * w, dst);
    PostedAdds[PostedAddCount++] = PendingAdd{x, y, w, h, src};
}

static void PostBackdrop(int32_t ticks, const uint32_t* background)
{
    // The first render's light tables, built here, so that a failure is reported on the
    // frame loop's thread.
    if (!LightTablesReady) BuildLightTables();
    const int helpers = HelpersThisFrame();
    if (helpers == 0) {
        RenderBackdrop(ticks);
        return;
    }
    for (; HelpersRunning < helpers; HelpersRunning++) {
        std::thread helper(HelperLoop, HelpersRunning);
        HelperIds[HelpersRunning] = helper.get_id();
        helper.detach();  // it lives as long as the process, asleep between frames
    }
    PostedTicks = ticks;
    PostedBackground = background;
    PostedAddCount = 0;
    Posted = true;
    FrameNumber = ((FrameNumber >> 2) + 1) << 2 | uint32_t(helpers);
    Publish(PostedFrame, FrameNumber);
}

// Hands the frame to the helpers (none: they add nothing) and waits until every band
// is done.
static void TakeBack(uint32_t* dst)
{
    PostedFrameBuffer = dst;
    PostedWidth = TargetWidth;
    PostedHeight = TargetHeight;
    Publish(DrawnFrame, FrameNumber);
    for (int band = 0; band < int(FrameNumber & 3); band++) WaitFor(DoneFrame[band], FrameNumber, true, 200);
    Posted = false;
    SplitFrame = nullptr;
}

void SettleBackdrop()
{
    if (!Posted) return;
    for (const std::thread::id& id : HelperIds)
        if (std::this_thread::get_id() == id) return;  // never a helper waiting for itself
    TakeBack(nullptr);
}

void FinishBackdrop(uint32_t* dst)
{
    if (Posted) {
        TakeBack(dst);
        return;
    }
    BlitAlphaAdd(TargetWidth / 2, BackdropTop, BackdropWidth, BackdropHeight, BackdropBuffer, BackdropAlpha, dst);
}

void DrawBackdrop(uint32_t* dst)
{
    StartBackdrop(ElapsedTicks());
    FinishBackdrop(dst);
}
