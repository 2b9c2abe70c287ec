// sdl_art.h: the program's own pictures for the window system, drawn in code:
// icon 101 and cursor 102 (the pointing hand).
#pragma once

#include <SDL.h>

constexpr int HandCursorSize = 32;
constexpr int HandHotX = 7, HandHotY = 0;

// The hand as SDL's monochrome cursor bits (data, mask; rows of size / 8 bytes,
// most significant bit first), every art pixel made a scale x scale block.
// data and mask hold (32 * scale)^2 / 8 bytes each.
void HandCursorBits(int scale, Uint8* data, Uint8* mask);

// A 32 x 32 ARGB surface with the window icon; the caller frees it.
SDL_Surface* MakeWindowIcon();
