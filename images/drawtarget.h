// drawtarget.h: the current drawing target. Every pixel operation, the renderer and
// the cursor look-ups take sizes, clipping bounds and row addresses from here.
// Code that draws into a buffer of another size switches to it with PushDrawTarget
// and puts the display back with PopDrawTarget.
//
// Each thread has a target of its own: the frame loop's is the display; a band helper
// (frontend/compose.cpp) takes the frame's for its own, and a layer that draws into a
// buffer of its own (the backdrop) switches to it and back while other threads go on
// drawing into the frame. A new thread starts with a target of no size.
#pragma once

#include <cstdint>

constexpr int RowOffsetCount = 2000;  // no drawing target has more rows

extern constinit thread_local int32_t TargetWidth;                 // pixels per row
extern constinit thread_local int32_t TargetHeight;                // rows
extern constinit thread_local uint32_t TargetPixelCount;           // TargetWidth * TargetHeight
extern constinit thread_local int32_t RowOffsets[RowOffsetCount];  // entry y = y * TargetWidth
extern uint32_t* FrameBuffer;  // the frame being composed; owned by the display, one for all threads

// Sets TargetWidth, TargetHeight, TargetPixelCount and the first `rows` RowOffsets.
void SetDrawTarget(int32_t width, int32_t height, int32_t rows);

// What PushDrawTarget replaced: the sizes, and the RowOffsets entries it rebuilt.
struct SavedDrawTarget {
    int32_t width, height;
    uint32_t pixelCount;
    int32_t rows;
    int32_t rowOffsets[RowOffsetCount];
};

// SetDrawTarget(width, height, rows), keeping in *saved what it overwrites.
void PushDrawTarget(int32_t width, int32_t height, int32_t rows, SavedDrawTarget* saved);
// Puts back exactly what the matching PushDrawTarget replaced; RowOffsets entries
// from saved->rows on were never touched.
void PopDrawTarget(const SavedDrawTarget& saved);
