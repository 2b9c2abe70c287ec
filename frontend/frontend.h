// frontend.h: the track menu, cursor map, captions, title logo and 3D backdrop.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "images/images.h"
#include "platform/platform.h"
#include "renderer/renderer.h"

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

extern uint32_t* CursorMap;       // 512 x 384 zone values; 0 no zone, else the hand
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
// A picked row or a restart waits for UpdateTrack, which sets the track up (and takes a
// while doing so).
bool TrackSwitchDue();
void UpdateTrack();

// The map value under frame pixel (x, y); 0 for a position outside the map, since the
// mouse position comes from the window system and may be anything 0..65535.
uint32_t CursorMapValue(int32_t x, int32_t y);
// Stamps the zone value of every menu row into a 512-wide map.
void StampMenuZones(uint32_t* map);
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
// StartBackdrop(ElapsedTicks()), then FinishBackdrop(dst).
void DrawBackdrop(uint32_t* dst);

// The backdrop in two halves, so that its render runs on other cores while the frame
// loop copies the background and draws the caption and the logo. StartBackdrop renders
// for `ticks`: on BackdropHelpers helper threads, each drawing a band of the buffer's
// rows, or, with none, at once on the caller's thread. FinishBackdrop adds
// BackdropBuffer into dst through the alpha map, each helper its own band once dst is
// handed to it, and returns when all of it is there. Either way the same bytes reach
// dst.
void StartBackdrop(int32_t ticks);
void FinishBackdrop(uint32_t* dst);
// StartBackdrop(ticks), then CopyPixels(background, dst), except that, with helpers,
// this thread copies only the rows above and below the backdrop: each helper copies
// the frame's rows its band covers (their whole width) itself, once dst is handed
// over, just before it adds the band, so that those lines of the frame stay in its
// core's cache. FinishBackdrop must then get the same dst, and until then pictures
// go over the backdrop's rows only through BlitAddOverBackdrop.
void StartBackdropOver(int32_t ticks, const uint32_t* background, uint32_t* dst);
// BlitAdd(x, y, w, h, src, dst); into a frame of StartBackdropOver, the rows of it over
// the backdrop are added by the helpers after the background under them is there.
void BlitAddOverBackdrop(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* src, uint32_t* dst);
// Waits until a render that StartBackdrop handed to the helpers is done, adding nothing
// to any frame; nothing when none is under way. Shutdown calls it, so that nothing
// draws while the program ends.
void SettleBackdrop();
// The helper threads StartBackdrop hands the render to (0 to 3): none on a processor
// with one core, which renders in line, one with two cores, two with three, else
// three (on more cores, three bands give a shorter frame than two). Tests and
// benchmarks change it.
extern int BackdropHelpers;
// Tests only: when set (while no frame is with the helpers), each helper calls it with
// its band and HelperSawFrame as soon as it has seen a frame posted, and the first
// helper with HelperPreparedScene once it has prepared the frame's scene.
enum HelperStep { HelperSawFrame, HelperPreparedScene };
extern void (*BackdropHelperHook)(int band, HelperStep step);

// ---------------------------------------------------------------------------
// Pictures whose size the drawing relies on. A plain file in the working directory
// replaces the archive's, so each size is checked where it is loaded; a wrong one is
// fatal with a message naming the file, the size it has and the size it needs.

uint32_t* LoadPictureOfSize(const char* name, int32_t width, int32_t height);
void CheckPictureSize(const char* name, int32_t width, int32_t height, int32_t needWidth,
                      int32_t needHeight);
void CheckPixelCount(const char* name, int32_t width, int32_t height, int64_t needPixels);
void CheckByteCount(const char* name, int64_t bytes, int64_t needBytes);
