// hand.cpp: cursor 102, the pointing hand, drawn from text art.
#include "resources/hand.h"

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

void HandCursorBits(int scale, uint8_t* data, uint8_t* mask)
{
    // A multiple of 32, so size / 8 has no remainder and each row starts on a whole byte.
    int size = HandCursorSize * scale;
    int rowBytes = size / 8;
    // The loop only sets bits, so both planes must start at zero; what it leaves untouched stays
    // transparent.
    memset(data, 0, size_t(rowBytes) * size_t(size));
    memset(mask, 0, size_t(rowBytes) * size_t(size));
    for (int y = 0; y < size; y++) {
        const char* row = HandArt[y / scale];
        // The art has fewer rows than HandCursorSize; the remaining entries are null pointers and
        // count as empty rows.
        int length = row ? int(strlen(row)) : 0;
        for (int x = 0; x < size; x++) {
            int ax = x / scale;
            char c = ax < length ? row[ax] : ' ';
            // At scale 2, x = 14 falls on art column 7, the first '#' of the top row: bit 0x80 >>
            // 6 = 0x02 of byte 1.
            uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (c == '#') {
                data[y * rowBytes + x / 8] |= bit;
                mask[y * rowBytes + x / 8] |= bit;
            } else if (c == '.') {
                mask[y * rowBytes + x / 8] |= bit;
            }
        }
    }
}
