// menu.cpp: the track table, the cursor map with its zones, track switching and the
// captions.
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "music/music.h"
#include "process/process.h"

TrackRow TrackTable[TrackCount] = {
    {"tune01.it", "cap01.pcx", nullptr},  {"tune02.it", "cap02.pcx", nullptr},
    {"tune03.it", "cap03.pcx", nullptr},  {"tune04.it", "cap04.pcx", nullptr},
    {"tune05.xm", "cap05.pcx", nullptr},  {"tune06.it", "cap06.pcx", nullptr},
    {"tune07.it", "cap07.pcx", nullptr},  {"tune08.xm", "cap08.pcx", nullptr},
    {"tune09.mp3", "cap09.pcx", nullptr}, {"tune10.it", "cap10.pcx", nullptr},
    {"tune11.it", "cap11.pcx", nullptr},
};

int32_t MenuX = 8;
int32_t MenuY = 104;
int32_t ZoneRight = 256;

uint8_t* CursorMap;
CursorHandle HandCursor;
CursorHandle ArrowCursor;
int32_t CursorShape = -1;
int32_t SelectedTrack = 0;
int32_t CurrentTrack = -1;
bool RestartTrack;
const Image* ShownCaption;

constexpr int32_t ZoneLeftInset = 14;  // zones start this far right of MenuX
constexpr int32_t RowPitch = 22;       // pixel rows from one menu row to the next
constexpr int32_t ZoneHeight = 20;
constexpr int32_t CaptionX = 221;
constexpr int32_t CaptionY = 91;
constexpr int CaptionFadeRow = 64;     // about half brightness

void LoadCursorMap()
{
    HandCursor = SysLoadCursorResource(102);
    ArrowCursor = SysLoadSystemCursor(CursorArrow);
    CursorShape = -1;
    uint32_t* picture = LoadPcx("curmap.pcx");
    // The stamping and the look-ups index the map as 512 x 384.
    CheckPictureSize("curmap.pcx", LastImageWidth, LastImageHeight, CursorMapWidth, CursorMapHeight);
    // A byte a value: a quarter of the picture's pixels, which the disk keeps as long as
    // it runs. Zones ask only for 0, the track values and anything else.
    static_assert(TrackZoneBase + TrackCount <= 255);
    constexpr size_t count = size_t(CursorMapWidth) * CursorMapHeight;
    uint8_t* map = static_cast<uint8_t*>(malloc(count));
    if (!map) FatalError("out of memory for the cursor map");
    for (size_t i = 0; i < count; i++) map[i] = uint8_t(picture[i] > 255 ? 255 : picture[i]);
    free(picture);
    CursorMap = map;
}

// The map's rows are 512 long whatever the DrawTarget is.
static void StampMenuZone(uint8_t* map, int32_t r)
{
    int32_t top = MenuY + RowPitch * r;
    for (int32_t y = top; y < top + ZoneHeight; y++)
        for (int32_t x = MenuX + ZoneLeftInset; x < ZoneRight; x++)
            map[y * CursorMapWidth + x] = uint8_t(TrackZoneBase + uint32_t(r));
}

void StampMenuZones(uint8_t* map)
{
    for (int32_t r = 0; r < TrackCount; r++) StampMenuZone(map, r);
}

void LoadMenuRows()
{
    if (!CursorMap) FatalError("the menu rows need the cursor map: LoadCursorMap comes first");
    ZoneRight = 256;
    for (int32_t r = 0; r < TrackCount; r++) {
        TrackRow& row = TrackTable[r];
        StampMenuZone(CursorMap, r);
        uint32_t* pixels = LoadImage(row.captionFile);
        row.caption = new Image{LastImageWidth, LastImageHeight, pixels};

        // FadePixels covers TargetPixelCount pixels: make that the caption's size.
        SavedDrawTarget display;
        PushDrawTarget(row.caption->width, row.caption->height, 0, &display);
        FadePixels(row.caption->pixels, CaptionFadeRow);
        PopDrawTarget(display);
    }
}

uint32_t CursorMapValue(int32_t x, int32_t y)
{
    if (!CursorMap) return 0;
    if (x < 0 || y < 0 || x >= CursorMapWidth || y >= CursorMapHeight) return 0;
    if (x >= TargetWidth || y >= TargetHeight) return 0;
    int64_t index = int64_t(RowOffsets[y]) + x;  // y < 384, well inside RowOffsets
    if (index < 0 || index >= int64_t(CursorMapWidth) * CursorMapHeight) return 0;
    return CursorMap[index];
}

void UpdateCursor()
{
    uint32_t v = CursorMapValue(InputState.MouseX, InputState.MouseY);
    if (v != 0 && CursorShape != 1) {
        SysSetCursor(HandCursor);
        CursorShape = 1;
    }
    if (v == 0 && CursorShape != 0) {
        SysSetCursor(ArrowCursor);
        CursorShape = 0;
    }
}

// Row r when the map value v is the zone of a row other than the playing one, or of
// the playing one when that has stopped by itself (the stream played to its end), else -1.
static int32_t RowToStart(uint32_t v)
{
    if (v < TrackZoneBase || v >= TrackZoneBase + TrackCount) return -1;
    int32_t row = int32_t(v - TrackZoneBase);
    if (row == CurrentTrack && TrackStillSounds() && Playback != PlaybackStopped) return -1;
    return row;
}

// SelectedTrack = row; the playing row when it has stopped is started again. A click
// plays the row it picks, paused or stopped as the player may be.
static void Select(int32_t row)
{
    if (row < 0) return;
    SelectedTrack = row;
    KeepPlayback = false;
    SwitchCause = "click";
    if (row == CurrentTrack) RestartTrack = true;
}

void PickTrack()
{
    // A press with the left button alone since the last frame selects the row it was
    // made on, even when released since (a tap). Then the held state, not a click
    // event: every frame with the left button alone down over another row selects it,
    // so a drag over the rows switches to each.
    if (InputState.PressButtons == MK_LBUTTON) Select(RowToStart(CursorMapValue(InputState.PressX, InputState.PressY)));
    if (InputState.MouseButtons != MK_LBUTTON) return;
    Select(RowToStart(CursorMapValue(InputState.MouseX, InputState.MouseY)));
}

bool IsStreamTrack(const char* musicFile)
{
    return strstr(musicFile, "mp3") != nullptr;
}

bool TrackSwitchDue()
{
    return SelectedTrack != CurrentTrack || RestartTrack;
}

void UpdateTrack()
{
    if (TrackSwitchDue()) {
        CursorHandle before = SysSetCursor(SysLoadSystemCursor(CursorWait));
        PlayerTrackSwitch();
        if (CurrentTrack != -1) {
            if (IsStreamTrack(TrackTable[CurrentTrack].musicFile))
                ReleaseStream();
            else
                ReleaseAudio();
        }
        CurrentTrack = SelectedTrack;
        const char* musicFile = TrackTable[CurrentTrack].musicFile;
        if (IsStreamTrack(musicFile)) {
            LoadStream(musicFile);
            PlayStream();
        } else {
            LoadModule(musicFile);
            PlayModule();
        }
        SysSetCursor(before);
    }
    ShownCaption = TrackTable[CurrentTrack].caption;
}

FrameLayer CaptionLayer()
{
    if (!ShownCaption) return FrameLayer{};
    return PictureLayer(CaptionX, CaptionY, ShownCaption);
}
