// sdl_art.h: the program's own pictures for the window system, drawn in code:
// icon 101 and cursor 102 (the pointing hand, resources/hand.h, in SDL's own layout
// of monochrome cursor bits).
#pragma once

#include <SDL.h>

#include "resources/hand.h"

// A 32 x 32 ARGB surface with the window icon; the caller frees it.
SDL_Surface* MakeWindowIcon();
