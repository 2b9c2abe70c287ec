// sdl_mouse.cpp: the cursors: the system's arrow and wait cursor, and the program's
// own pointing hand (resource 102), grown with the picture in fullscreen.
#include <vector>

#include "platform/sdl/sdl_art.h"
#include "platform/sdl/sdl_video.h"

// Two shared values, the shown cursor and the hand's size factor, decide what SDL displays, and
// ApplyCursor brings SDL in line when either is set. The load functions return pointers to static
// records, so a handle lasts for the whole run and loading again gives the same one. A scale set
// before any cursor is shown is kept until SysSetCursor.
constexpr int HandResource = 102;

struct SysCursor {
    SDL_Cursor* base;
    bool hand;                 // ours: scaled with the picture in fullscreen
    SDL_Cursor* scaled;
    int scaledFactor;
};

static CursorHandle ShownCursor;
static int CursorScale = 1;  // the hand's size factor, follows the fullscreen picture

static void ApplyCursor()
{
    // With no cursor chosen, SDL's present one stays.
    if (!ShownCursor) return;
    SDL_Cursor* cursor = ShownCursor->base;
    if (ShownCursor->hand && CursorScale > 1) {
        if (!ShownCursor->scaled || ShownCursor->scaledFactor != CursorScale) {
            int size = HandCursorSize * CursorScale;
            // One bit a pixel: a side of 32 would take 128 bytes for each array.
            std::vector<Uint8> data(size_t(size) * size / 8), mask(size_t(size) * size / 8);
            HandCursorBits(CursorScale, data.data(), mask.data());
            SDL_Cursor* scaled =
                SDL_CreateCursor(data.data(), mask.data(), size, size, HandHotX * CursorScale, HandHotY * CursorScale);
            if (scaled) {
                // The old copy is freed only once the new one exists. If creation fails, the
                // factor test below falls back to the unscaled hand.
                if (ShownCursor->scaled) SDL_FreeCursor(ShownCursor->scaled);
                ShownCursor->scaled = scaled;
                ShownCursor->scaledFactor = CursorScale;
            }
        }
        if (ShownCursor->scaled && ShownCursor->scaledFactor == CursorScale) cursor = ShownCursor->scaled;
    }
    if (cursor && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);
}

void SetCursorScale(int scale)
{
    if (scale < 1) scale = 1;
    // SysFlip calls this for every frame, so an unchanged factor must cost nothing.
    if (scale == CursorScale) return;
    CursorScale = scale;
    ApplyCursor();
}

CursorHandle SysLoadSystemCursor(SystemCursor which)
{
    EnsureVideo();
    static SysCursor arrow, wait;
    SysCursor* cursor = which == CursorWait ? &wait : &arrow;
    if (!cursor->base)
        cursor->base = SDL_CreateSystemCursor(which == CursorWait ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
    if (!cursor->base) cursor->base = SDL_GetDefaultCursor();
    return cursor;
}

CursorHandle SysLoadCursorResource(int resource)
{
    if (resource != HandResource) return nullptr;
    EnsureVideo();
    static SysCursor hand;
    if (!hand.base) {
        Uint8 data[HandCursorSize * HandCursorSize / 8], mask[HandCursorSize * HandCursorSize / 8];
        HandCursorBits(1, data, mask);
        hand.base = SDL_CreateCursor(data, mask, HandCursorSize, HandCursorSize, HandHotX, HandHotY);
        hand.hand = true;
        // base stays null, so the next call tries again.
        if (!hand.base) return nullptr;
    }
    return &hand;
}

CursorHandle SysSetCursor(CursorHandle cursor)
{
    CursorHandle before = ShownCursor;
    ShownCursor = cursor;
    ApplyCursor();
    return before;
}
