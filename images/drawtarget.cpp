/*
 * Holds the size and row offsets of the buffer being drawn into; a switch parks the old values in
 * the caller's own SavedDrawTarget, so nested switches must be undone in reverse order.
 */
#include "images/drawtarget.h"

#include <algorithm>

constinit thread_local int32_t TargetWidth;
constinit thread_local int32_t TargetHeight;
constinit thread_local uint32_t TargetPixelCount;
constinit thread_local int32_t RowOffsets[RowOffsetCount];
uint32_t* FrameBuffer;

void SetDrawTarget(int32_t width, int32_t height, int32_t rows)
{
    TargetWidth = width;
    TargetHeight = height;
    TargetPixelCount = uint32_t(width) * uint32_t(height);
    if (rows > RowOffsetCount) rows = RowOffsetCount;
    for (int32_t y = 0; y < rows; y++) RowOffsets[y] = y * width;
}

void PushDrawTarget(int32_t width, int32_t height, int32_t rows, SavedDrawTarget* saved)
{
    // Clamped before the copy because this count bounds both tables: 2500 becomes 2000.
    rows = std::clamp(rows, 0, RowOffsetCount);
    saved->width = TargetWidth;
    saved->height = TargetHeight;
    saved->pixelCount = TargetPixelCount;
    saved->rows = rows;
    std::copy_n(RowOffsets, rows, saved->rowOffsets);
    SetDrawTarget(width, height, rows);
}

void PopDrawTarget(const SavedDrawTarget& saved)
{
    TargetWidth = saved.width;
    TargetHeight = saved.height;
    TargetPixelCount = saved.pixelCount;
    // After a push with 0 rows this copies nothing, as the outer offsets stayed in place.
    std::copy_n(saved.rowOffsets, saved.rows, RowOffsets);
}
