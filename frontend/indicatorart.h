// indicatorart.h: the player's state on screen (the indicator): where it lies on the
// frame, and the cells of its art, resource "INDICATOR", painted by the data builder
// (tools/makedata/pictures/playerart.cpp), which includes this header so that both sides
// agree. The art is 32-bit pixels 0x00RRGGBB (bytes blue, green, red, 0), added onto the
// frame with saturation (black adds nothing); each cell's rows one after the other, top
// row first, the cells in IndicatorCell's order.
#pragma once

#include <cstddef>
#include <cstdint>

// A place of the screen's design that nothing else uses: right of the footer's line,
// below the menu's panel, left of the backdrop.
constexpr int32_t IndicatorX = 160;
constexpr int32_t IndicatorY = 357;
constexpr int32_t IndicatorWidth = 96;
constexpr int32_t IndicatorHeight = 24;

enum IndicatorCell {
    CellPause,         // paused
    CellStop,          // stopped: by Stop, or at the end of a piece
    CellSpeaker,       // beside the volume bar, just after a volume change
    CellMuted,         // muted
    CellLoopPlaylist,  // the loop setting: the next piece after each
    CellLoopNone,      // each piece once, then silence
    CellLoopTrack,     // the piece over and over (shown just after the setting comes back to it)
    CellBarFrame,      // the volume bar's outline
    CellBarStep,       // one step of its fill, 5 of the volume's 100
    IndicatorCellCount,
};

struct IndicatorCellShape {
    int32_t width, height;
    int32_t x, y;  // where it lies inside the indicator (a step: the first one)
};
constexpr IndicatorCellShape IndicatorCells[IndicatorCellCount] = {
    {16, 16, 0, 4},  {16, 16, 0, 4},  {16, 16, 18, 4}, {16, 16, 18, 4}, {16, 16, 80, 4},
    {16, 16, 80, 4}, {16, 16, 80, 4}, {42, 10, 36, 7}, {2, 6, 37, 9},
};
constexpr int32_t BarSteps = 20;  // step i lies 2 i pixels right of the first

// Pixels of the whole art, and where a cell's begin.
constexpr size_t IndicatorCellOffset(int cell)
{
    size_t offset = 0;
    for (int i = 0; i < cell; i++) offset += size_t(IndicatorCells[i].width) * size_t(IndicatorCells[i].height);
    return offset;
}
constexpr size_t IndicatorArtPixels = IndicatorCellOffset(IndicatorCellCount);
