// indicator.cpp: the player's state on screen. While paused or stopped, while muted,
// for a moment after the volume or the loop setting changed, and while the loop setting
// is not the design's own, the indicator shows it in its place (indicatorart.h); in the
// designed state (playing, not muted, nothing just changed, each piece looping) nothing
// is drawn and the frame is the designed frame.
#include <cstring>

#include "frontend/frontend.h"
#include "frontend/indicatorart.h"
#include "music/music.h"
#include "process/process.h"

uint32_t IndicatorPixels[IndicatorWidth * IndicatorHeight];

// The art's cells, the resource's bytes as they lie; nullptr when the program carries
// none of the right size (then nothing is drawn, said once in the log).
static const uint32_t* Art;
static bool ArtLooked;

static void FindArt()
{
    ArtLooked = true;
    uint32_t size = 0;
    const void* bytes = SysFindResource("INDICATOR", &size);
    if (bytes && size == IndicatorArtPixels * sizeof(uint32_t) && reinterpret_cast<uintptr_t>(bytes) % 4 == 0)
        Art = static_cast<const uint32_t*>(bytes);
    else
        LogMessage("no player state on screen: the program carries no art for it of %zu bytes\n",
                   IndicatorArtPixels * sizeof(uint32_t));
}

static void PutCell(int cell, int32_t dx = 0)
{
    const IndicatorCellShape& shape = IndicatorCells[cell];
    const uint32_t* src = Art + IndicatorCellOffset(cell);
    for (int32_t y = 0; y < shape.height; y++)
        memcpy(&IndicatorPixels[size_t(shape.y + y) * IndicatorWidth + size_t(shape.x + dx)], src + size_t(y) * size_t(shape.width),
               size_t(shape.width) * sizeof(uint32_t));
}

// Whether a change made at tick `at` is still shown at `ticks`; once not, never again.
static bool Recent(bool& shown, int32_t at, int32_t ticks)
{
    if (shown && uint32_t(ticks) - uint32_t(at) >= uint32_t(IndicatorShowTicks)) shown = false;
    return shown;
}

static const Image IndicatorImage = {IndicatorWidth, IndicatorHeight, IndicatorPixels};

bool IndicatorLayer(int32_t ticks, FrameLayer* layer)
{
    if (!ComposeIndicator(ticks)) return false;
    *layer = PictureLayer(IndicatorX, IndicatorY, &IndicatorImage);
    return true;
}

bool ComposeIndicator(int32_t ticks)
{
    if (!ArtLooked) FindArt();
    const bool paused = Playback == PlaybackPaused;
    const bool stopped = Playback == PlaybackStopped && CurrentTrack >= 0;
    const bool volume = !MusicMuted && Recent(VolumeChangeShown, VolumeChangedAt, ticks);
    const bool loopChanged = Recent(LoopChangeShown, LoopChangedAt, ticks);
    const bool loop = LoopSetting != LoopTrack || loopChanged;
    if (!Art || !(paused || stopped || MusicMuted || volume || loop)) return false;
    memset(IndicatorPixels, 0, sizeof IndicatorPixels);
    if (paused) PutCell(CellPause);
    if (stopped) PutCell(CellStop);
    if (MusicMuted) PutCell(CellMuted);
    if (volume) {
        PutCell(CellSpeaker);
        PutCell(CellBarFrame);
        for (int32_t step = 0; step < MusicVolume / VolumeStep && step < BarSteps; step++) PutCell(CellBarStep, 2 * step);
    }
    if (loop) PutCell(LoopSetting == LoopPlaylist ? CellLoopPlaylist : LoopSetting == LoopNone ? CellLoopNone : CellLoopTrack);
    return true;
}
