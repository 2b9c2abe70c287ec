// frontend.h: the track menu, cursor map, captions, title logo and 3D backdrop.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "images/images.h"
#include "platform/platform.h"
#include "renderer/renderer.h"

// ---------------------------------------------------------------------------
// The frame as layers (compose.cpp)

// One layer of the frame: what it draws and where. A layer changes only the frame rows
// of its rectangle, and only through its draw, which may be asked for any run of those
// rows, on any thread, beside other threads drawing other rows of the same frame: it
// writes no pixel outside the rows it is given (of dst, or of a buffer of its own), and
// gives the same bytes whether its rows come at once or a few at a time.
struct FrameLayer {
    int32_t x, y, width, height;  // the frame rectangle it draws in; rows outside the target are not asked for
    const void* picture;          // what it draws from (a picture, the background); its draw's to read
    int32_t value;                // a number its draw reads: the logo's phase, the backdrop's ticks
    // Once a frame, on the frame loop's thread, before any band draws the layer; reads no
    // pixel of the frame. May be null.
    void (*prepare)(const FrameLayer& layer);
    // Rows first..end - 1 of the layer into dst, a frame of the DrawTarget's size; the
    // rows lie within the rectangle and the target.
    void (*draw)(const FrameLayer& layer, int32_t first, int32_t end, uint32_t* dst);
    // What a row of it and its prepare take, in nanoseconds on a core of today (only the
    // ratios count): the frame's rows are split into bands of about equal time by them.
    int32_t rowCost, prepareCost;
};
constexpr int MaxFrameLayers = 8;  // of the frame loop's list

// One frame of the frame loop composed into FrameBuffer, not yet presented: the cursor,
// the player's requests, the menu (a switch sets up the new track's music), then the
// frame's layers, bottom first: the background, the caption, the logo and, when
// `backdrop` (the switch "noeffect" was not given), the 3D backdrop, and the player's
// state where the user changed it.
void ComposeFrame(const uint32_t* background, bool backdrop);
// Draws the layers into dst, bottom first, as one band of rows on this thread or as
// several: this thread's at the top, a helper thread's each below it. Either way the
// same bytes reach dst, and when it returns no helper touches anything.
void DrawLayers(const FrameLayer* layers, int count, uint32_t* dst);
// The whole target's rows copied from a picture of the target's size.
FrameLayer BackgroundLayer(const uint32_t* background);
// A picture added into the frame at (x, y), clipped, with saturation (BlitAdd).
FrameLayer PictureLayer(int32_t x, int32_t y, const Image* picture);

// The helper threads that draw a band each beside the frame loop (0 to 3): -1, as the
// program runs, for as many as HelpersForProcessors gives for the processors the
// process may use; tests and benchmarks set a count of their own between frames.
extern int FrameHelpers;
// One helper for each processor beside the frame loop's, at most three: none on one
// processor, which draws the frame in line, one on two, two on three, three on four or
// more.
int HelpersForProcessors(int processors);
// What the frames drawn so far took, each figure in microseconds, smoothed over the last
// frames; 0 until measured. DrawLayers keeps them.
struct FrameTimes {
    double periodUs;  // from one frame's start to the next's: presenting, pumping and all
    double inLineUs;  // a frame drawn on the frame loop's thread alone
    double helpedUs;  // a frame drawn beside helpers
    int32_t periods;  // periods measured (the first few, after a track's set-up, say little)
};
extern FrameTimes MeasuredFrames;
// A period of more than this many in-line frames leaves the frame loop waiting (for the
// display) most of the time: a shorter frame gains nothing there.
constexpr double ComposingShare = 4;
// Whether the frames are drawn beside helpers: only once a few periods are known, where
// composing takes a fair part of the period (else the helpers' wake-ups cost more than the time they save, which
// nobody waits for), and where frames beside them were measured shorter than in line
// (a busy machine may run them late), or are yet to be measured.
bool HelpersPayOff(const FrameTimes& times);
// Tests only: when set (while no frame is with the helpers), each helper calls it with
// its band (1 to 3) and HelperSawFrame as soon as it has seen a frame posted, and the
// frame loop with band 0 and FramePrepared once it has prepared the frame's layers.
enum HelperStep { HelperSawFrame, FramePrepared };
extern void (*FrameHelperHook)(int band, HelperStep step);

// ---------------------------------------------------------------------------
// Track menu and cursor map

constexpr int TrackCount = 11;

struct TrackRow {
    const char* musicFile;    // looked up in the working directory, then the archive
    const char* captionFile;
    Image* caption;           // filled by LoadMenuRows, never freed
};
extern TrackRow TrackTable[TrackCount];  // menu order, top row first

extern int32_t MenuX;      // 8: left edge of the menu; zones start 14 pixels further right
extern int32_t MenuY;      // 104: top of row 0; one row every 22 pixels, 20 high
extern int32_t ZoneRight;  // 256: first column right of every zone

constexpr int32_t CursorMapWidth = 512;   // the map covers the frame, one value per pixel
constexpr int32_t CursorMapHeight = 384;
constexpr uint32_t TrackZoneBase = 100;   // zone value 100 + r selects row r

// 512 x 384 zone values, a byte each; 0 no zone, else the hand. The picture's values
// above 255 (no track's, all showing the hand) are kept as 255.
extern uint8_t* CursorMap;
extern CursorHandle HandCursor;   // the program's pointing hand, cursor resource 102
extern CursorHandle ArrowCursor;  // the system arrow
extern int32_t CursorShape;       // cursor set last: -1 none yet, 0 arrow, 1 hand
extern int32_t SelectedTrack;     // the row asked for; 0 at start
extern int32_t CurrentTrack;      // the row whose music plays; -1 while none does
extern bool RestartTrack;         // UpdateTrack sets the playing row up anew, from its start: set by
                                  // PickTrack when that row has stopped, and by Play after a stop

void LoadCursorMap();
// Stamps every row's zone into CursorMap and loads the captions: after LoadCursorMap,
// else a fatal error says so.
void LoadMenuRows();
void UpdateCursor();
void PickTrack();
// A picked row or a restart waits for UpdateTrack.
bool TrackSwitchDue();
// Sets the music up when a switch is due (and takes a while doing so), and chooses the
// caption the frame shows.
void UpdateTrack();
extern const Image* ShownCaption;  // the playing row's caption, chosen by UpdateTrack; none before
// The caption UpdateTrack chose, added at (221, 91); a layer that draws nothing when none.
FrameLayer CaptionLayer();

// The map value under frame pixel (x, y); 0 for a position outside the map, since the
// mouse position comes from the window system and may be anything 0..65535.
uint32_t CursorMapValue(int32_t x, int32_t y);
// Stamps the zone value of every menu row into a 512-wide map.
void StampMenuZones(uint8_t* map);
// True when musicFile is played as a stream (its name holds "mp3", case-sensitive)
// rather than as a module.
bool IsStreamTrack(const char* musicFile);

// ---------------------------------------------------------------------------
// The player's controls: the keys, the wheel and the desktop's player controls

extern int32_t Playback;     // PlaybackState of the track: playing from the first frame
extern bool RestartOnPlay;   // stopped, or played to its end: Play starts it anew
extern bool KeepPlayback;    // the switch pending was asked by the desktop's controls: a
                             // paused or stopped player stays so (a click or key plays)
extern bool PlayerBusOpen;   // the desktop's controls are offered on the session bus
extern int32_t LoopSetting;  // LoopMode: what comes after a piece; LoopTrack at start
// Why the switch pending comes, for the log: "click", "key", "bus", "play" (after a
// stop), "end" (the piece before ended). Set with SelectedTrack or RestartTrack.
extern const char* SwitchCause;
// ElapsedTicks() of the last change of the volume (a key, the wheel, the controls) and
// of the loop setting; the Shown flags are set with them, for the state on screen.
extern int32_t VolumeChangedAt;
extern bool VolumeChangeShown;
extern int32_t LoopChangedAt;
extern bool LoopChangeShown;
constexpr int32_t VolumeStep = 5;  // of 0..100, one key press or wheel notch

// What the keys, the wheel and the desktop's controls ask of the player: queued as
// they come (the keys and the wheel inside the pump, as the window hands them on; the
// desktop's controls as the frame loop serves the bus) and done by the frame loop in
// the next frame, in order. The codes go on from playerbus.h's PlayerCommand.
enum PlayerActionCode : uint32_t {
    ActionFirst = 0x100,  // the first track
    ActionLast,           // the last track
    ActionTrack,          // value: the row, 0..10
    ActionVolumeStep,     // value: steps up, or down when negative
    ActionMute,           // mutes, or unmutes
    ActionLoopCycle,      // the next loop setting: track, playlist, none, track...
    ActionSeekBy,         // value: milliseconds on, or back when negative
};
struct PlayerAction {
    uint32_t code;  // PlayerCommand or PlayerActionCode
    int32_t value;
    bool fromBus;   // asked by the desktop's controls, not by a key or the wheel
};
constexpr int PlayerActionCapacity = 64;
extern PlayerAction PlayerActions[PlayerActionCapacity];
extern int PlayerActionCount;
void QueuePlayerAction(uint32_t code, int32_t value, bool fromBus);  // dropped when the queue is full
// The player's key: what is queued for WM_KEYDOWN of this virtual key; false for a key
// that is not the player's.
bool PlayerKeyAction(uintptr_t key, PlayerAction* action);
// Called by start-up before the display opens: from then on the window hands its keys
// and wheel notches to the player (SetKeyInputHook), which queues what they ask.
void InstallPlayerKeys();

// At start-up, before the loading picture: offers the desktop's controls on the session
// bus, and the disk's cover to them (CoverUrl); without a bus the disk runs as ever and
// says so in the log, and writes no cover.
void OpenPlayerControls();
// At start-up: the file:// URL of the disk's cover (resource "COVER") for the desktop's
// player controls, written into the user's own folder (SysUserFileFolder) unless it is
// there already; "" when the program carries none or it cannot be written (said in the
// log). Valid to the end.
const char* CoverUrl();
// At start-up, before anything is opened: a copy of the disk that already runs is asked
// to raise its window; true when there is one (this one then ends).
bool RaiseRunningCopy();
// Every frame of the click wait on the loading picture: the controls are served and the
// queue taken. Play and PlayPause from the controls, and the keys that play or pick a
// track, end the wait (a key that picks a track picks it); the volume, mute and loop
// settings are done; what has nothing to act on yet (pause, stop, seeks, the controls'
// skips) is dropped. The status ("Stopped", no track) is published. True when the wait
// is to end.
bool ServeLoadingPicture();
// Every frame before PickTrack: what the desktop's controls asked since the last frame
// is queued, as much as the queue has room for (the rest is served in the next frames),
// and every queued action done (a track picked becomes SelectedTrack, as a click on its
// row does); a track that played to its end is stopped. The bus name the controls got
// is said in the log once known.
void ServePlayer();
// Every frame after UpdateTrack: the desktop's controls are told what plays now.
void PublishPlayer();
void DoPlayerAction(const PlayerAction& action);
// Called by UpdateTrack as it switches, before the release: whether the new track plays
// at once or is held (KeepPlayback while paused or stopped).
void PlayerTrackSwitch();
// The title of a row's track, as the menu shows it, and its line about the piece.
const char* TrackTitle(int32_t row);
const char* TrackLine(int32_t row);

// ---------------------------------------------------------------------------
// The player's state on screen (its place and art: indicatorart.h)

constexpr int32_t IndicatorShowTicks = 4 * 1500;  // a change of the volume or the loop setting shows 1.5 s
extern uint32_t IndicatorPixels[];  // 96 x 24, as ComposeIndicator made them last, added onto the frame
// The indicator for the state now (ticks: ElapsedTicks()) into IndicatorPixels; false,
// and nothing made, in the designed state: then nothing is to be drawn.
bool ComposeIndicator(int32_t ticks);
// The frame's top layer: the indicator added in its place (indicatorart.h), when
// ComposeIndicator made one; false, and no layer, in the designed state.
bool IndicatorLayer(int32_t ticks, FrameLayer* layer);

// ---------------------------------------------------------------------------
// Title logo

constexpr int32_t LogoWidth = 405;
constexpr int32_t LogoHeight = 59;
constexpr int32_t ColourStripLength = 256;  // strip entries used

extern uint32_t* ColourStrip;  // pixels of "streep.pcx"; entries 0..255 colour the logo rows
extern uint32_t* LogoPixels;   // "plenrow.jpg", 405 x 59, as loaded
extern uint8_t* LogoShade;     // 405 x 59 grey levels 0..255: the blue byte of the picture

void LoadLogo();
// The logo at the frame's tick count: DrawLogoAtPhase(LogoPhase(ElapsedTicks()), dst).
void DrawLogo(uint32_t* dst);
// The colour-cycle phase at a tick count (-768..768; 256 at tick 0).
int32_t LogoPhase(int32_t ticks);
// The strip colour of each of the LogoHeight logo rows at a phase: row i takes entry
// (i + phase) & 255.
void LogoRowColours(int32_t phase, uint32_t* rows);
// Adds the logo to dst, centred on the target's width with its middle row at 50: each
// row's strip colour faded by each pixel's grey level (BlitAddFaded).
void DrawLogoAtPhase(int32_t phase, uint32_t* dst);
// The logo as a layer of the frame at a tick count: DrawLogoAtPhase's rows.
FrameLayer LogoLayer(int32_t ticks);

// ---------------------------------------------------------------------------
// 3D backdrop

constexpr int32_t BackdropTop = 92;        // frame row of the backdrop's top edge
constexpr int32_t BackdropReserve = 124160;  // pixels reserved for the off-screen buffer

extern int32_t BackdropWidth;       // 256
extern int32_t BackdropHeight;      // TargetHeight at load - 92: 292 on the display
extern uint32_t* BackdropBuffer;    // BackdropWidth x BackdropHeight, never cleared
extern uint32_t* BackdropTexture;   // "tex2.jpg", 256 x 256
extern uint8_t* BackdropAlpha;      // "alpha.raw": one weight per backdrop pixel, rows of 256
extern Scene* BackdropScene;        // the grid mesh and the rolling camera
extern Mesh* BackdropGrid;          // the scene's first mesh

// Loads "tex2.jpg" and "alpha.raw", then BuildBackdrop with the texture.
void LoadBackdrop();
// Sizes the backdrop for the DrawTarget (the display), allocates BackdropBuffer and
// BackdropScene and adds the grid mesh with texture. Tests and benchmarks build the
// program's scene with it from pictures of their own.
void BuildBackdrop(uint32_t* texture);
// The pose at a tick count: the grid (the scene's first mesh) turned 90 degrees in
// the screen plane, the camera straight above its centre looking down, rolled by
// the ticks.
void PoseBackdrop(Scene* scene, int32_t ticks);
// PoseBackdrop(BackdropScene, ticks) and RenderScene into BackdropBuffer, with the
// DrawTarget switched to the buffer and back.
void RenderBackdrop(int32_t ticks);
// The backdrop layer alone, at the frame's tick count, drawn into dst.
void DrawBackdrop(uint32_t* dst);
// The backdrop as a layer of the frame at a tick count: posed and its faces sorted once
// (its prepare), then each band renders the buffer's rows it covers and adds them
// through the alpha map into the frame's rectangle x TargetWidth / 2, y 92, 256 x
// BackdropHeight. Builds the renderer's light tables when they are not yet there.
FrameLayer BackdropLayer(int32_t ticks);

// ---------------------------------------------------------------------------
// Pictures whose size the drawing relies on. A plain file in the working directory
// replaces the archive's, so each size is checked where it is loaded; a wrong one is
// fatal with a message naming the file, the size it has and the size it needs.

uint32_t* LoadPictureOfSize(const char* name, int32_t width, int32_t height);
void CheckPictureSize(const char* name, int32_t width, int32_t height, int32_t needWidth,
                      int32_t needHeight);
void CheckPixelCount(const char* name, int32_t width, int32_t height, int64_t needPixels);
void CheckByteCount(const char* name, int64_t bytes, int64_t needBytes);
