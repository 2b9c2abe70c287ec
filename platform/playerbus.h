// playerbus.h: the desktop's player controls.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// The desktop's player controls (its media-player interface on the session bus, where
// the desktop has one: the panel's player widget, media keys, remote controls)

// What the controls ask for; value is used where noted.
enum PlayerCommand : uint32_t {
    PlayerNext = 1,
    PlayerPrevious,
    PlayerPlay,
    PlayerPause,
    PlayerPlayPause,
    PlayerStop,
    PlayerSetVolume,  // value: 0..100
    PlayerQuit,
    PlayerSeek,         // value: milliseconds on from where the track stands (back when negative)
    PlayerSetPosition,  // value: milliseconds from the track's start
    PlayerSetLoop,      // value: LoopMode
    PlayerRaise,        // the program's window to the front
};
enum PlaybackState : int32_t { PlaybackStopped, PlaybackPlaying, PlaybackPaused };
// What comes after a piece: LoopTrack, the design's (a module plays round and round, the
// MP3 once); LoopPlaylist, each piece once and then the next, round the menu; LoopNone,
// each piece once, then silence.
enum LoopMode : int32_t { LoopTrack, LoopPlaylist, LoopNone };

// What the controls show. The texts live as long as the program.
struct PlayerStatus {
    int32_t playback;      // PlaybackState
    int32_t volume;        // 0..100 as heard: 0 while muted
    int32_t trackNumber;   // 1.. in the menu's order; 0 while no track is chosen
    const char* title;     // the playing track's title
    int64_t lengthUs;      // its length in microseconds; -1 unknown
    int64_t positionUs;    // where it stands; not signalled as it moves on
    bool canPause;
    bool canSeek;
    int32_t loop;          // LoopMode
    const char* comment;   // a line about the track
    const char* artUrl;    // file:// URL of the track's picture (the disk's cover); "" none
    uint32_t jumps;        // counts every jump of the position (a seek, a module looping back):
                           // each change is signalled with the position then
};

struct PlayerIdentity {
    const char* busName;       // "org.mpris.MediaPlayer2.<name>"
    const char* identity;      // the program's name for people
    const char* desktopEntry;  // its desktop file, without ".desktop"
    const char* album;         // the disk, the album of every track
    const char* artist;
};

typedef void (*PlayerCommandFn)(uint32_t command, int32_t value);

// Called at start-up: offers the controls on the session bus under identity->busName
// (where another program holds that, under a name of its own beside it). Nothing waits
// for the bus. False when there is no session bus to offer them on, with the reason in
// *why; the two calls below then do nothing.
bool SysOpenPlayerBus(const PlayerIdentity* identity, PlayerCommandFn command, const char** why);
// Called every frame: handles what has come from the bus, without ever waiting; each
// request of the controls becomes one call of command, before this returns, and is
// answered as done. At most room requests are handed over: the rest wait, unanswered,
// for a later call. False once the bus connection is lost (then nothing more is
// served), else true.
bool SysServePlayerBus(int room);
// Called every frame until it answers: the name the controls are offered under once the
// bus has given one (identity->busName, or the instance name beside it when another
// program holds that); "" when the bus gave none; nullptr while it has not answered.
const char* SysPlayerBusName();
// Called every frame: the status the controls read from now on; a change of any field
// but positionUs is signalled to them.
void SysPublishPlayerStatus(const PlayerStatus* status);

// Called by start-up before anything is opened, the log included: finds a copy of the
// program already running for this user (Linux: the one that offers the controls under
// identity->busName and says it is identity->identity; Windows: a window of the class
// windowClass), asks it to raise its window and returns true: this copy is then to end.
// False when there is none, or no way to ask (no session bus).
bool SysRaiseRunningCopy(const PlayerIdentity* identity, const char* windowClass);

