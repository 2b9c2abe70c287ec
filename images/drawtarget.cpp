#include "images/drawtarget.h"

int32_t TargetWidth;
int32_t TargetHeight;
uint32_t TargetPixelCount;
int32_t RowOffsets[RowOffsetCount];
uint32_t* FrameBuffer;

void SetDrawTarget(int32_t width, int32_t height, int32_t rows)
{
    TargetWidth = width;
    TargetHeight = height;
    TargetPixelCount = uint32_t(width) * uint32_t(height);
    if (rows > RowOffsetCount) rows = RowOffsetCount;
    for (int32_t y = 0; y < rows; y++) RowOffsets[y] = y * width;
}
