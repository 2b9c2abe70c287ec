// sdl_art.cpp: the window icon as an SDL surface.
#include "platform/sdl/sdl_art.h"

#include "resources/icon.h"

// Computes the icon pixel by pixel into a new surface; returns null when SDL cannot make one.
SDL_Surface* MakeWindowIcon()
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    Uint32* pixels = static_cast<Uint32*>(icon->pixels);
    // Pitch is in bytes, four per pixel: 128 gives a stride of 32.
    int stride = icon->pitch / 4;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) pixels[y * stride + x] = IconPixel(x, y, 32);
    return icon;
}
