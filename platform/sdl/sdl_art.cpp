// sdl_art.cpp: the window icon and the pointing-hand cursor, drawn from code.
#include "platform/sdl/sdl_art.h"

#include <cmath>
#include <cstring>

// '#' black, '.' white, anything else transparent. The tip of the index finger is
// the hot spot (7, 0).
static const char* const HandArt[HandCursorSize] = {
    "       ##",
    "      #..#",
    "      #..#",
    "      #..#",
    "      #..#",
    "      #..###",
    "      #..#..###",
    "      #..#..#..##",
    "      #..#..#..#.#",
    "  ### #..#..#..#..#",
    "  #..##........#..#",
    "  #...#...........#",
    "   #..............#",
    "    #.............#",
    "    #.............#",
    "     #............#",
    "     #...........#",
    "      #..........#",
    "      #..........#",
    "       #........#",
    "       ##########",
};

void HandCursorBits(int scale, Uint8* data, Uint8* mask)
{
    int size = HandCursorSize * scale;
    int rowBytes = size / 8;
    memset(data, 0, size_t(rowBytes) * size_t(size));
    memset(mask, 0, size_t(rowBytes) * size_t(size));
    for (int y = 0; y < size; y++) {
        const char* row = HandArt[y / scale];
        int length = row ? int(strlen(row)) : 0;
        for (int x = 0; x < size; x++) {
            int ax = x / scale;
            char c = ax < length ? row[ax] : ' ';
            Uint8 bit = Uint8(0x80 >> (x & 7));
            if (c == '#') {
                data[y * rowBytes + x / 8] |= bit;
                mask[y * rowBytes + x / 8] |= bit;
            } else if (c == '.') {
                mask[y * rowBytes + x / 8] |= bit;
            }
        }
    }
}

// A record seen from above: dark grooves, a warm label, a bright hole.
SDL_Surface* MakeWindowIcon()
{
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return nullptr;
    Uint32* pixels = static_cast<Uint32*>(icon->pixels);
    int stride = icon->pitch / 4;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            Uint32 argb = 0;
            if (r < 1.6f) argb = 0xFFF0F0F0;
            else if (r < 6.0f) argb = (dx + dy < 0) ? 0xFFE8702A : 0xFFC9501C;
            else if (r < 15.5f) {
                int groove = int(r * 1.5f) & 1;
                Uint32 level = groove ? 0x30 : 0x20;
                if (dx < 0 && dy < 0 && r > 9.0f && r < 12.0f) level += 0x50;  // a highlight
                argb = 0xFF000000u | (level << 16) | (level << 8) | (level + 0x08);
            }
            pixels[y * stride + x] = argb;
        }
    }
    return icon;
}
