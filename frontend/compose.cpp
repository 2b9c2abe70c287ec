// compose.cpp: the frame as a list of layers, and the helper threads that draw it in
// bands of rows beside the frame loop.
//
// Every frame the frame loop makes the frame's layers, bottom first, and DrawLayers
// draws them: in line, or beside helpers in bands of rows (pieces, below), the top ones
// the frame loop's own and those below them each helper's, each band drawing every
// layer clipped to its rows, bottom layer first. No layer knows who draws which rows;
// since every pixel sees the layers in the same order, any split gives the same bytes.
//
// A band's rows stay in the cache of the core that draws them, frame after frame: the
// background copied under them, the backdrop buffer's rows rendered there and added at
// once. The helpers touch the frame, the layers and what the layers draw from only
// between a frame's post and its last band done, both inside DrawLayers, so that when
// it returns nothing but the frame loop touches anything, and the program may end at
// any other moment without a word to the helpers.
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/pixels.h"
#include "process/process.h"

// ---------------------------------------------------------------------------
// The frame's layers

void ComposeFrame(const uint32_t* background, bool backdrop)
{
    // The cursor, the player's requests and the menu touch no pixel. A switch sets the
    // new track up, which takes a while, so the frame's time is read after it.
    UpdateCursor();
    ServePlayer();
    PickTrack();
    UpdateTrack();
    PublishPlayer();
    const int32_t ticks = ElapsedTicks();
    // Bottom first, in the design's order; the player's state, where the user changed
    // it, goes on top.
    FrameLayer layers[MaxFrameLayers];
    int count = 0;
    layers[count++] = BackgroundLayer(background);
    layers[count++] = CaptionLayer();
    layers[count++] = LogoLayer(ticks);
    if (backdrop) layers[count++] = BackdropLayer(ticks);
    if (IndicatorLayer(ticks, &layers[count])) count++;
    // FrameBuffer is read anew every frame: a fallback to windowed presenting may
    // replace it between two frames.
    DrawLayers(layers, count, FrameBuffer);
}

// Rows first..end - 1 of the background, in one copy. Except where the destination lies
// a few bytes past the source modulo 4 KB: there a C library's memcpy of 4 KB or more
// runs at a twentieth of its speed on some processors, and the rows go one by one
// (a heap's two frame-sized blocks lie at the same place modulo 4 KB, which is fine).
static void CopyBackgroundRows(const FrameLayer& layer, int32_t first, int32_t end, uint32_t* dst)
{
    const uint32_t* background = static_cast<const uint32_t*>(layer.picture);
    const ptrdiff_t at = ptrdiff_t(first) * TargetWidth;
    const size_t rowBytes = size_t(TargetWidth) * 4;
    const uintptr_t apart = (uintptr_t(dst + at) - uintptr_t(background + at)) & 4095;
    if (apart == 0 || apart >= 64) {
        memcpy(dst + at, background + at, size_t(end - first) * rowBytes);
        return;
    }
    for (ptrdiff_t row = 0; row < end - first; row++)
        memcpy(dst + at + row * TargetWidth, background + at + row * TargetWidth, rowBytes);
}

FrameLayer BackgroundLayer(const uint32_t* background)
{
    FrameLayer layer{};
    layer.width = TargetWidth;
    layer.height = TargetHeight;
    layer.picture = background;
    layer.draw = CopyBackgroundRows;
    layer.rowCost = TargetWidth / 19;  // 27 ns for a row of 512
    return layer;
}

static void AddPictureRows(const FrameLayer& layer, int32_t first, int32_t end, uint32_t* dst)
{
    const Image* picture = static_cast<const Image*>(layer.picture);
    const ptrdiff_t skip = ptrdiff_t(first - layer.y) * picture->width;
    BlitAdd(layer.x, first, picture->width, end - first, picture->pixels + skip, dst);
}

FrameLayer PictureLayer(int32_t x, int32_t y, const Image* picture)
{
    FrameLayer layer{};
    layer.x = x;
    layer.y = y;
    layer.width = picture->width;
    layer.height = picture->height;
    layer.picture = picture;
    layer.draw = AddPictureRows;
    layer.rowCost = std::max(1, picture->width / 16);
    return layer;
}

// The frame rows first..end - 1 that a layer draws within rows from..to - 1, in 64 bits
// so that no rectangle's edge can wrap.
static bool LayerRows(const FrameLayer& layer, int32_t from, int32_t to, int32_t* first, int32_t* end)
{
    if (!layer.draw || layer.width <= 0 || layer.height <= 0) return false;
    *first = int32_t(std::max<int64_t>(layer.y, from));
    *end = int32_t(std::min<int64_t>(int64_t(layer.y) + layer.height, to));
    return *first < *end;
}

// ---------------------------------------------------------------------------
// Bands

constexpr int MaxHelpers = 3;
constexpr int MaxBands = MaxHelpers + 1;
// A frame beside helpers is split into this many pieces a thread. Each thread draws its
// own pieces, top first, then takes those that no other thread has taken yet, from the
// frame's bottom up: a helper that starts late (woken from sleep, or its core busy with
// another program) draws fewer, and one that comes after they are all taken draws
// none, so the frame never waits for it to start. Drawn by their own threads, a piece's
// rows stay in that core's cache from frame to frame. Fewer, larger pieces cost less
// (a triangle across two pieces has its edges walked twice).
constexpr int PiecesPerThread = 2;
constexpr int MaxPieces = MaxBands * PiecesPerThread;

int FrameHelpers = -1;
void (*FrameHelperHook)(int band, HelperStep step);

// Row edges of `bands` bands over rows 0..height - 1: band b is rows edges[b] to
// edges[b + 1] - 1. Each takes about an equal share of the frame's time as the layers'
// costs tell it, the first (the frame loop's, which prepares the layers too) that much
// less.
static void SplitRows(const FrameLayer* layers, int count, int32_t height, int bands, int32_t* edges)
{
    int64_t prepare = 0, total = 0;
    for (int i = 0; i < count; i++) {
        int32_t first, end;
        if (!LayerRows(layers[i], 0, height, &first, &end)) continue;
        total += int64_t(layers[i].rowCost) * (end - first);
        if (layers[i].prepare) prepare += layers[i].prepareCost;
    }
    const int64_t share = (total + prepare) / bands;
    edges[0] = 0;
    int band = 1;
    int64_t before = 0;  // the cost of the rows above `top`
    for (int32_t top = 0; top < height && band < bands;) {
        // The rows from top on cost the same up to the next layer's top or bottom.
        int32_t bottom = height;
        int64_t perRow = 0;
        for (int i = 0; i < count; i++) {
            int32_t first, end;
            if (!LayerRows(layers[i], 0, height, &first, &end)) continue;
            if (first > top) {
                bottom = std::min(bottom, first);
            } else if (end > top) {
                bottom = std::min(bottom, end);
                perRow += layers[i].rowCost;
            }
        }
        const int64_t after = before + perRow * (bottom - top);
        for (; band < bands; band++) {
            const int64_t want = band * share - prepare;
            if (want >= after) break;
            // the first row at which the band's share is reached
            const int64_t rows = want > before ? (want - before + perRow - 1) / perRow : 0;
            edges[band] = std::max(edges[band - 1], int32_t(top + rows));
        }
        before = after;
        top = bottom;
    }
    for (; band <= bands; band++) edges[band] = height;
}

// A new figure weighs an eighth.
static void Smooth(double* figure, double value)
{
    *figure = *figure > 0 ? *figure + (value - *figure) / 8 : value;
}

// A failure in a band while other bands are drawn must not end the process there: the
// frame, and everything the layers draw from, would be released under the other
// threads. FatalError hands its message to HandOverFailure instead, which leaves the
// band by throwing BandFailure; once every band is done, the frame loop ends the
// program with the first band's message.
struct BandFailure {};
static char FailureText[MaxBands][800];
static bool BandFailed[MaxBands];
static constinit thread_local int ThisBand;

[[noreturn]] static void HandOverFailure(const char* message)
{
    snprintf(FailureText[ThisBand], sizeof FailureText[ThisBand], "%s", message);
    throw BandFailure{};
}

// Band `band`'s rows of every layer, bottom first. A layer with a prepare is drawn only
// once the frame loop has prepared the frame's layers: `prepared` waits for that and
// tells whether it went well (a failed prepare leaves the rest of the band undrawn).
template <class Prepared>
static void DrawBand(const FrameLayer* layers, int count, int32_t first, int32_t end, uint32_t* dst,
                     Prepared prepared)
{
    bool waited = false;
    for (int i = 0; i < count; i++) {
        const FrameLayer& layer = layers[i];
        int32_t top, bottom;
        if (!LayerRows(layer, first, end, &top, &bottom)) continue;
        if (layer.prepare && !waited) {
            if (!prepared()) return;
            waited = true;
        }
        layer.draw(layer, top, bottom, dst);
    }
}

static void PrepareLayers(const FrameLayer* layers, int count)
{
    for (int i = 0; i < count; i++)
        if (layers[i].prepare) layers[i].prepare(layers[i]);
}

// ---------------------------------------------------------------------------
// The helpers. DrawLayers posts the frame (the layers, dst, the target's size and the
// pieces' edges, then the frame's number), prepares the layers and says so, then takes
// pieces and draws them until none is left, and waits until every piece is done.
// The posted frame and its preparation are each a store of the frame's number with
// release order, read by the other side with acquire order, so each side sees all that
// the other wrote before it. A piece is taken by a compare-exchange of its PieceTaken
// from an earlier frame's number to this frame's. Every piece of a frame is taken
// before the frame is done, and the pieces a frame does not use are given its number
// when it is posted, so every piece holds the last frame's number or a later one: a
// helper that looks late, when its frame is done and the next posted, takes nothing;
// and one that took a piece holds the frame (the frame loop waits for every piece to be
// done, PiecesDone), so that the posted words it reads stay as they are while it draws.
// (Numbers are compared by their difference, so that they may wrap.)

static std::atomic<uint32_t> PostedFrame;                // by the frame loop: a frame is posted
static std::atomic<uint32_t> PreparedFrame;              // by the frame loop: its layers are prepared
static std::atomic<uint32_t> PieceTaken[MaxPieces];      // the number of the frame it was last taken in
static std::atomic<uint32_t> PiecesDone;                 // of the frame posted: set to 0 before its post
static const FrameLayer* PostedLayers;                   // written before PostedFrame
static int PostedCount;                                  // likewise
static uint32_t* PostedFrameBuffer;                      // likewise
static int32_t PostedWidth, PostedHeight;                // the frame loop's DrawTarget, likewise
static int32_t PostedEdges[MaxPieces + 1];               // likewise
static bool PrepareFailed;                               // written before PreparedFrame
static double PostedSpinMicroseconds;                    // written before PostedFrame: how long a wait
                                                         // for the rest of the frame spins
static int HelpersRunning;                               // frame loop only
static uint32_t FrameNumber;                             // frame loop only: the last posted (below)

// A posted frame's number is a count times four plus the number of helpers taking part
// (1 to 3), so that a helper learns from the one word it waits on both that a frame
// came and whether it takes part. A count read from beside that word could already be
// the next frame's: a helper that looked late at a frame drawn without it took part in
// it after all, and waited for good for that frame's preparation.
static_assert(MaxHelpers <= 3, "a frame's helper count is its number's low two bits");

// A helper's wait spins for a few microseconds, for the frame loop usually answers
// within them while frames follow each other closely, then sleeps in the kernel: the
// machine's other programs need the processor more than a helper needs to start a
// little sooner. The frame loop's wait for the bands of its frame spins for as long as
// the whole frame takes it in line, at most: the helpers are drawing then, and a frame
// loop woken from sleep would start the next frame late by a wake-up (tens of
// microseconds here), and the helpers waiting for it with it.
constexpr double HelperSpinMicroseconds = 5;

// Sleeping and waking go through a mutex and condition variables, not the atomics' own
// wait and notify: the C++ library of the Windows build implements those, where the
// system has no futex, with a pool that can miss a wake-up and leave a side asleep for
// good. A Publish takes the mutex between its store and its notify, so a waiter that
// found the old value under the mutex is asleep before the notify comes. The helpers
// sleep on one variable (a frame posted, or prepared), the frame loop on the other (a
// band done), so that no side wakes for the other's words. They live as long as the
// process: a helper may sleep on them while it ends.
static std::mutex& SleepLock = *new std::mutex;
static std::condition_variable& HelpersWake = *new std::condition_variable;
static std::condition_variable& FrameLoopWake = *new std::condition_variable;

using SpinClock = std::chrono::steady_clock;

static SpinClock::time_point MicrosecondsOn(double microseconds)
{
    return SpinClock::now() + std::chrono::duration_cast<SpinClock::duration>(
                                  std::chrono::duration<double, std::micro>(microseconds));
}

// Waits until word holds a value other than `value` (or, with equal, until it holds
// value), spinning until `until` at most, then asleep on `wake`.
static uint32_t WaitFor(const std::atomic<uint32_t>& word, uint32_t value, bool equal, std::condition_variable& wake,
                        SpinClock::time_point until)
{
    for (int spins = 0;; spins++) {
        const uint32_t now = word.load(std::memory_order_acquire);
        if ((now == value) == equal) return now;
        if ((spins & 15) != 15 || SpinClock::now() < until) {
            _mm_pause();
            continue;
        }
        std::unique_lock<std::mutex> lock(SleepLock);
        uint32_t seen;
        wake.wait(lock, [&] {
            seen = word.load(std::memory_order_acquire);
            return (seen == value) == equal;
        });
        return seen;
    }
}

static void Wake(std::condition_variable& wake)
{
    { std::lock_guard<std::mutex> lock(SleepLock); }
    wake.notify_all();
}

static void Publish(std::atomic<uint32_t>& word, uint32_t frame, std::condition_variable& wake)
{
    word.store(frame, std::memory_order_release);
    Wake(wake);
}

// A frame's pieces: PiecesPerThread for the frame loop and each of its helpers.
static int FramePieces(uint32_t frame)
{
    return (int(frame & 3) + 1) * PiecesPerThread;
}

// The next piece of `frame` for thread `band` (0 the frame loop's), taken; -1 when
// every piece of the frame is taken.
static int TakePiece(uint32_t frame, int band)
{
    const int pieces = FramePieces(frame);
    for (int n = 0; n < pieces; n++) {
        const int piece = n < PiecesPerThread ? band * PiecesPerThread + n : pieces - 1 - (n - PiecesPerThread);
        uint32_t seen = PieceTaken[piece].load(std::memory_order_relaxed);
        if (int32_t(frame - seen) > 0 &&
            PieceTaken[piece].compare_exchange_strong(seen, frame, std::memory_order_acq_rel))
            return piece;
    }
    return -1;
}

// A piece taken is drawn: the last one wakes the frame loop, which may be waiting for it.
static void PieceDone(int pieces)
{
    if (int(PiecesDone.fetch_add(1, std::memory_order_acq_rel)) + 1 == pieces) Wake(FrameLoopWake);
}


static void HelperLoop(int band)
{
    ThisBand = band;
    FatalErrorHandOver = HandOverFailure;
    uint32_t seen = 0;
    for (;;) {
        const uint32_t frame = WaitFor(PostedFrame, seen, false, HelpersWake, MicrosecondsOn(HelperSpinMicroseconds));
        seen = frame;
        if (FrameHelperHook) FrameHelperHook(band, HelperSawFrame);
        if (band > int(frame & 3)) continue;  // not one of this frame's helpers
        for (int piece; (piece = TakePiece(frame, band)) >= 0;) {
            // The layers draw with the frame's DrawTarget, made again only when it changed.
            if (TargetWidth != PostedWidth || TargetHeight != PostedHeight)
                SetDrawTarget(PostedWidth, PostedHeight, std::min(PostedHeight, RowOffsetCount));
            try {
                // The frame loop prepares the layers at this moment: no time to sleep.
                DrawBand(PostedLayers, PostedCount, PostedEdges[piece], PostedEdges[piece + 1], PostedFrameBuffer,
                         [&] {
                             WaitFor(PreparedFrame, frame, true, HelpersWake, MicrosecondsOn(PostedSpinMicroseconds));
                             return !PrepareFailed;
                         });
            } catch (const BandFailure&) {
                BandFailed[band] = true;
            }
            PieceDone(FramePieces(frame));
        }
    }
}

int HelpersForProcessors(int processors)
{
    return std::clamp(processors - 1, 0, MaxHelpers);
}

FrameTimes MeasuredFrames;

// Whether composing is measured to take a fair part of the period: only then may the
// helpers pay off, and only then is the choice worth trying the other way.
static bool ComposingCounts(const FrameTimes& times)
{
    return times.inLineUs > 0 && times.periods >= 8 && times.periodUs <= ComposingShare * times.inLineUs;
}

bool HelpersPayOff(const FrameTimes& times)
{
    if (!ComposingCounts(times)) return false;
    return times.helpedUs <= 0 || times.helpedUs < times.inLineUs;
}

// The helpers a frame posted now is drawn by: FrameHelpers when tests or benchmarks set
// it; else none where they do not pay off, and as many as the processors the process
// may use give where they do. Of every 64 frames that could go either way, four go the
// other way, so that both figures stay fresh (DrawLayers does not count the first of
// four frames beside helpers: woken after a long sleep, they start late). The affinity
// is looked at again every 64th frame too (a system call of a fifth of a microsecond):
// a change while the disk plays is followed within a second or two.
static int HelpersThisFrame()
{
    static int processors, framesToLook = 0;
    if (--framesToLook <= 0) {
        processors = int(SysProcessorsAvailable());
        framesToLook = 64;
    }
    int helpers = FrameHelpers;
    if (helpers < 0) {
        bool helped = HelpersPayOff(MeasuredFrames);
        if (ComposingCounts(MeasuredFrames) && framesToLook > 28 && framesToLook <= 32) helped = !helped;
        helpers = helped ? HelpersForProcessors(processors) : 0;
    }
    return std::clamp(std::min(helpers, TargetHeight - 1), 0, MaxHelpers);
}

static void DrawBands(const FrameLayer* layers, int count, uint32_t* dst, int helpers);

void DrawLayers(const FrameLayer* layers, int count, uint32_t* dst)
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point lastStart;
    const Clock::time_point start = Clock::now();
    if (lastStart != Clock::time_point()) {
        Smooth(&MeasuredFrames.periodUs, std::chrono::duration<double, std::micro>(start - lastStart).count());
        MeasuredFrames.periods = std::min(MeasuredFrames.periods + 1, 1 << 30);
    }
    lastStart = start;
    const int helpers = HelpersThisFrame();
    if (helpers == 0) {
        PrepareLayers(layers, count);
        DrawBand(layers, count, 0, TargetHeight, dst, [] { return true; });
    } else {
        DrawBands(layers, count, dst, helpers);
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    static int lastHelpers;
    if (helpers == 0)
        Smooth(&MeasuredFrames.inLineUs, us);
    else if (lastHelpers > 0)
        Smooth(&MeasuredFrames.helpedUs, us);
    lastHelpers = helpers;
}

// The frame in pieces, beside `helpers` helpers.
static void DrawBands(const FrameLayer* layers, int count, uint32_t* dst, int helpers)
{
    for (; HelpersRunning < helpers; HelpersRunning++)
        std::thread(HelperLoop, HelpersRunning + 1).detach();  // asleep between frames, for good

    PostedLayers = layers;
    PostedCount = count;
    PostedFrameBuffer = dst;
    PostedWidth = TargetWidth;
    PostedHeight = TargetHeight;
    PrepareFailed = false;
    // as long as the frame takes in line
    PostedSpinMicroseconds = MeasuredFrames.inLineUs > 0 ? MeasuredFrames.inLineUs : 200;
    FrameNumber = ((FrameNumber >> 2) + 1) << 2 | uint32_t(helpers);
    const int pieces = FramePieces(FrameNumber);
    SplitRows(layers, count, TargetHeight, pieces, PostedEdges);
    PiecesDone.store(0, std::memory_order_relaxed);
    for (int piece = pieces; piece < MaxPieces; piece++) PieceTaken[piece].store(FrameNumber, std::memory_order_relaxed);
    Publish(PostedFrame, FrameNumber, HelpersWake);

    ThisBand = 0;
    FatalErrorHandOver = HandOverFailure;
    try {
        PrepareLayers(layers, count);
    } catch (const BandFailure&) {
        BandFailed[0] = PrepareFailed = true;  // a helper waiting for the layers draws no more
    }
    Publish(PreparedFrame, FrameNumber, HelpersWake);
    if (FrameHelperHook) FrameHelperHook(0, FramePrepared);
    // Every piece no helper took, however late the helpers are.
    for (int piece; (piece = TakePiece(FrameNumber, 0)) >= 0;) {
        try {
            DrawBand(layers, count, PostedEdges[piece], PostedEdges[piece + 1], dst, [] { return !PrepareFailed; });
        } catch (const BandFailure&) {
            BandFailed[0] = true;
        }
        PiecesDone.fetch_add(1, std::memory_order_relaxed);
    }
    FatalErrorHandOver = nullptr;
    // The helpers draw their last pieces at this moment: no time to sleep.
    WaitFor(PiecesDone, uint32_t(pieces), true, FrameLoopWake, MicrosecondsOn(PostedSpinMicroseconds));
    const bool* failed = std::find(BandFailed, BandFailed + MaxBands, true);
    if (failed == BandFailed + MaxBands) return;
    std::fill_n(BandFailed, MaxBands, false);
    FatalError("%s", FailureText[failed - BandFailed]);
}
