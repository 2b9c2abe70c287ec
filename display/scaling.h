// scaling.h: where the frame lies when it is shown larger or smaller than itself, and
// the way back from a point of the window (or the screen) to the frame pixel under it.
// The frame is shown at the largest whole factor that fits the area, nearest pixel,
// centred on black; where it does not fit even once, at the largest size of its own
// aspect that fits, centred. A point maps back to the pixel drawn there, so clicks
// land where they are seen. Plain arithmetic: the presenter, the window procedure and
// the backends that place a frame themselves all ask here.
#pragma once

#include <cstdint>

// A rectangle of the area, in its pixels; w, h 0 when nothing is shown.
struct FramePlace {
    int32_t x, y, w, h;
};

// The largest whole factor at which a frameW x frameH frame fits an areaW x areaH
// area; 0 when it does not fit once.
int32_t WholeFactor(int32_t areaW, int32_t areaH, int32_t frameW, int32_t frameH);

// Where the frame is shown in the area (see above). An empty area, or an empty frame,
// gives an empty place.
FramePlace PlaceFrame(int32_t areaW, int32_t areaH, int32_t frameW, int32_t frameH);

// The frame pixel shown at the area's point (x, y): the pixel whose block (or, scaled
// down, whose sample) covers it, as a nearest-pixel drawing of the frame into place
// takes source pixel (x - place.x) * frameW / place.w. Points off the picture (on the
// bars, or outside the area) land on the nearest pixel of its edge; an empty place
// gives (0, 0).
void FramePixelAt(const FramePlace& place, int32_t frameW, int32_t frameH, int32_t x, int32_t y, int32_t* frameX,
                  int32_t* frameY);

// The desktop's whole scale factor from its dots per inch, 96 being 1: 150 % counts
// as 1, 200 % as 2. Never below 1.
int32_t ScaleFromDpi(int32_t dpi);

// The factor the window opens at: the desktop's scale factor, but no more than lets
// the frame fit a screenW x screenH area (the screen less the window's decoration),
// and never below 1.
int32_t OpeningScale(int32_t desktopScale, int32_t screenW, int32_t screenH, int32_t frameW, int32_t frameH);
