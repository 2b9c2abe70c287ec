// scaling.cpp: the frame's place in a larger or smaller area, and the way back.
#include "display/scaling.h"

#include <algorithm>

int32_t WholeFactor(int32_t areaW, int32_t areaH, int32_t frameW, int32_t frameH)
{
    if (areaW <= 0 || areaH <= 0 || frameW <= 0 || frameH <= 0) return 0;
    return std::min(areaW / frameW, areaH / frameH);
}

FramePlace PlaceFrame(int32_t areaW, int32_t areaH, int32_t frameW, int32_t frameH)
{
    if (areaW <= 0 || areaH <= 0 || frameW <= 0 || frameH <= 0) return FramePlace{0, 0, 0, 0};
    int32_t factor = WholeFactor(areaW, areaH, frameW, frameH);
    int32_t w, h;
    if (factor >= 1) {
        w = frameW * factor;
        h = frameH * factor;
    } else if (int64_t(areaW) * frameH <= int64_t(areaH) * frameW) {
        // the width is the tighter side: the full width, the height of the frame's aspect
        w = areaW;
        h = int32_t(int64_t(frameH) * areaW / frameW);
    } else {
        h = areaH;
        w = int32_t(int64_t(frameW) * areaH / frameH);
    }
    return FramePlace{(areaW - w) / 2, (areaH - h) / 2, w, h};
}

// One axis of FramePixelAt: floor division, then clamped to the frame's pixels.
static int32_t BackAlong(int32_t at, int32_t placeAt, int32_t placeSize, int32_t frameSize)
{
    int64_t offset = int64_t(at) - placeAt;
    if (offset < 0) return 0;
    int64_t pixel = offset * frameSize / placeSize;
    return int32_t(std::min<int64_t>(pixel, frameSize - 1));
}

void FramePixelAt(const FramePlace& place, int32_t frameW, int32_t frameH, int32_t x, int32_t y, int32_t* frameX,
                  int32_t* frameY)
{
    if (place.w <= 0 || place.h <= 0 || frameW <= 0 || frameH <= 0) {
        *frameX = *frameY = 0;
        return;
    }
    *frameX = BackAlong(x, place.x, place.w, frameW);
    *frameY = BackAlong(y, place.y, place.h, frameH);
}

int32_t ScaleFromDpi(int32_t dpi)
{
    return std::max(1, dpi / 96);
}

int32_t OpeningScale(int32_t desktopScale, int32_t screenW, int32_t screenH, int32_t frameW, int32_t frameH)
{
    return std::max(1, std::min(desktopScale, WholeFactor(screenW, screenH, frameW, frameH)));
}
