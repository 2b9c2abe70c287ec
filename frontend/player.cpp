// player.cpp: what the keys, the wheel and the desktop's player controls do: pick a
// track as a click on its row would, set the volume, mute, pause, stop, seek, and what
// comes after a piece; and what the player tells the controls and the log.
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "frontend/frontend.h"
#include "music/music.h"
#include "process/process.h"

int32_t Playback = PlaybackStopped;
bool RestartOnPlay;
bool KeepPlayback;
bool PlayerBusOpen;
int32_t LoopSetting = LoopTrack;
const char* SwitchCause = "click";
int32_t VolumeChangedAt;
bool VolumeChangeShown;
int32_t LoopChangedAt;
bool LoopChangeShown;

struct TitleRow {
    const char* musicFile;
    const char* title;
    const char* line;
};
static const TitleRow TrackTitles[] = {
#include "tracktitles.inc"
};

// The desktop entry is named by the disk's ID, as installed from dist/.
static const PlayerIdentity Identity = {"org.mpris.MediaPlayer2.plenrow", "Plenrow", "invalid.voskar.plenrow",
                                        "Plenrow", "Voskar"};
static const char* ArtUrl = "";  // the cover's, once the controls are offered

// How far the track has played, where the library does not tell: the time before the
// last pause or resume, and the tick it last went on at.
static int64_t PlayedUs;
static int32_t RunningSince;
static bool LengthDue;  // read from the library after the next switch
static int64_t LengthMs = -1;
static int32_t EndCheckedAt;
constexpr int32_t EndCheckTicks = 4 * 100;  // the library is asked every 100 ms whether the track has ended
static uint32_t Jumps;         // every jump of the position: seeks, and a module looping back
static int64_t LastTimeMs = -1;  // the library's time of the track at the frame before
constexpr int64_t SeekStepMs = 10000;  // Shift+Left, Shift+Right

static const TitleRow* TitleRowOf(int32_t row)
{
    if (row < 0 || row >= TrackCount) return nullptr;
    for (const TitleRow& entry : TrackTitles)
        if (strcmp(entry.musicFile, TrackTable[row].musicFile) == 0) return &entry;
    return nullptr;
}

const char* TrackTitle(int32_t row)
{
    if (row < 0 || row >= TrackCount) return "";
    const TitleRow* entry = TitleRowOf(row);
    return entry ? entry->title : TrackTable[row].musicFile;
}

const char* TrackLine(int32_t row)
{
    const TitleRow* entry = TitleRowOf(row);
    return entry ? entry->line : "";
}

PlayerAction PlayerActions[PlayerActionCapacity];
int PlayerActionCount;

void QueuePlayerAction(uint32_t code, int32_t value, bool fromBus)
{
    if (PlayerActionCount < PlayerActionCapacity) PlayerActions[PlayerActionCount++] = PlayerAction{code, value, fromBus};
}

bool PlayerKeyAction(uintptr_t key, PlayerAction* action)
{
    uint32_t code;
    int32_t value = 0;
    switch (key) {
    case VK_DOWN: case VK_RIGHT: case VK_NEXT: case VK_MEDIA_NEXT_TRACK: code = PlayerNext; break;
    case VK_UP: case VK_LEFT: case VK_PRIOR: case VK_MEDIA_PREV_TRACK: code = PlayerPrevious; break;
    case VK_HOME: code = ActionFirst; break;
    case VK_END: code = ActionLast; break;
    case VK_OEM_PLUS: case VK_ADD: code = ActionVolumeStep; value = 1; break;
    case VK_OEM_MINUS: case VK_SUBTRACT: code = ActionVolumeStep; value = -1; break;
    case 'M': case VK_VOLUME_MUTE: code = ActionMute; break;
    case 'L': code = ActionLoopCycle; break;
    case VK_SPACE: case VK_MEDIA_PLAY_PAUSE: code = PlayerPlayPause; break;
    case VK_MEDIA_STOP: code = PlayerStop; break;
    default:
        // 1..9 are the tracks 1 to 9, 0 the tenth; on the keypad too
        if (key >= '0' && key <= '9') value = int32_t(key - '0');
        else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) value = int32_t(key - VK_NUMPAD0);
        else return false;
        code = ActionTrack;
        value = value == 0 ? 9 : value - 1;
        break;
    }
    *action = PlayerAction{code, value, false};
    return true;
}

// A key's name for the log.
static const char* KeyName(uintptr_t key, char* buffer, size_t size)
{
    switch (key) {
    case VK_DOWN: return "Down";
    case VK_RIGHT: return "Right";
    case VK_NEXT: return "PgDn";
    case VK_UP: return "Up";
    case VK_LEFT: return "Left";
    case VK_PRIOR: return "PgUp";
    case VK_HOME: return "Home";
    case VK_END: return "End";
    case VK_OEM_PLUS: return "+";
    case VK_ADD: return "keypad +";
    case VK_OEM_MINUS: return "-";
    case VK_SUBTRACT: return "keypad -";
    case VK_SPACE: return "Space";
    case VK_MEDIA_NEXT_TRACK: return "next track";
    case VK_MEDIA_PREV_TRACK: return "previous track";
    case VK_MEDIA_PLAY_PAUSE: return "play/pause";
    case VK_MEDIA_STOP: return "stop";
    case VK_VOLUME_MUTE: return "mute";
    default: break;
    }
    if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) snprintf(buffer, size, "keypad %c", char('0' + (key - VK_NUMPAD0)));
    else snprintf(buffer, size, "%c", char(key));
    return buffer;
}

// What the window hands on: the player's keys, Shift+Left and Shift+Right, the media
// keys of play alone and of pause alone, and the wheel (a notch away from the user is
// a step up). Each key acted on is said in the log.
static bool TakeKeyInput(const KeyInput& input)
{
    PlayerAction action;
    if (input.notches) {
        QueuePlayerAction(ActionVolumeStep, input.notches, false);
        return true;
    }
    if (input.appCommand) {
        uint32_t code = input.appCommand == APPCOMMAND_MEDIA_PLAY    ? PlayerPlay
                        : input.appCommand == APPCOMMAND_MEDIA_PAUSE ? uint32_t(PlayerPause)
                                                                     : 0;
        if (!code) return false;  // the others come as keys too (VK_MEDIA_PLAY_PAUSE...)
        LogMessage("key %s\n", code == PlayerPlay ? "play" : "pause");
        QueuePlayerAction(code, 0, false);
        return true;
    }
    char buffer[16];
    if (input.shift && (input.key == VK_LEFT || input.key == VK_RIGHT)) {
        LogMessage("key Shift+%s\n", KeyName(input.key, buffer, sizeof buffer));
        QueuePlayerAction(ActionSeekBy, int32_t(input.key == VK_LEFT ? -SeekStepMs : SeekStepMs), false);
        return true;
    }
    if (!PlayerKeyAction(input.key, &action)) return false;
    LogMessage("key %s\n", KeyName(input.key, buffer, sizeof buffer));
    QueuePlayerAction(action.code, action.value, false);
    return true;
}

void InstallPlayerKeys()
{
    SetKeyInputHook(TakeKeyInput);
}

static void OnBusCommand(uint32_t command, int32_t value)
{
    QueuePlayerAction(command, value, true);
}

void OpenPlayerControls()
{
    const char* why = "";
    PlayerBusOpen = SysOpenPlayerBus(&Identity, OnBusCommand, &why);
    if (!PlayerBusOpen) LogMessage("no desktop player controls: %s\n", why);
    // the cover is written out only for controls that show it
    if (PlayerBusOpen) ArtUrl = CoverUrl();
}

bool RaiseRunningCopy()
{
    return SysRaiseRunningCopy(&Identity, WindowClassName);
}

static void Pick(int32_t row, bool fromBus, const char* cause)
{
    row = ((row % TrackCount) + TrackCount) % TrackCount;
    if (row == CurrentTrack && row == SelectedTrack) {
        // the playing row: as a click on it, nothing; when it has stopped, it starts again
        if (Playback == PlaybackStopped && !fromBus) {
            RestartTrack = true;
            KeepPlayback = false;
            SwitchCause = cause;
        }
        return;
    }
    SelectedTrack = row;
    KeepPlayback = fromBus;
    SwitchCause = cause;
}

static int32_t PlayedNow()
{
    int64_t us = PlayedUs;
    if (Playback == PlaybackPlaying) us += int64_t(uint32_t(ElapsedTicks()) - uint32_t(RunningSince)) * 250;
    return us > 0 ? int32_t(us / 1000) : 0;
}

static bool PlayingStream()
{
    return CurrentTrack >= 0 && IsStreamTrack(TrackTable[CurrentTrack].musicFile);
}

// Where the track stands, in milliseconds: as the library tells, else by the clock since
// it started (round its length, as a module plays round and round).
static int64_t TrackTimeMs()
{
    if (CurrentTrack < 0 || Playback == PlaybackStopped) return 0;
    int64_t ms = MusicTimeMs(PlayingStream());
    if (ms >= 0) return ms;
    ms = PlayedNow();
    return LengthMs > 0 ? ms % LengthMs : ms;
}

static void Hold(int32_t state)
{
    PlayedUs = int64_t(PlayedNow()) * 1000;
    Playback = state;
}

static void Play()
{
    if (Playback == PlaybackPlaying) return;
    if (RestartOnPlay) {
        RestartTrack = true;  // UpdateTrack sets it up anew and plays it
        KeepPlayback = false;
        SwitchCause = "play";
        return;
    }
    SetMusicPaused(false);
    Playback = PlaybackPlaying;
    RunningSince = ElapsedTicks();
}

static void Pause()
{
    if (Playback != PlaybackPlaying || !MusicCanPause()) return;
    SetMusicPaused(true);
    Hold(PlaybackPaused);
}

// Stopped: held (or released, by a library that cannot pause), and started anew by Play.
static void Stopped()
{
    Playback = PlaybackStopped;
    RestartOnPlay = true;
    PlayedUs = 0;
    LastTimeMs = -1;
}

static void Stop()
{
    if (Playback == PlaybackStopped || CurrentTrack < 0) return;
    if (MusicCanPause()) {
        SetMusicPaused(true);
    } else if (PlayingStream()) {
        ReleaseStream();  // a library that cannot pause is stopped for good
    } else {
        ReleaseAudio();
    }
    Stopped();
}

// Goes on from ms into the track; one past its end: the next track, when asked so (a
// seek by an offset), else nothing (a position set).
static void SeekTo(int64_t ms, bool pastEndIsNext, bool fromBus)
{
    if (CurrentTrack < 0 || Playback == PlaybackStopped) return;
    if (ms < 0) ms = 0;
    if (LengthMs >= 0 && ms >= LengthMs) {
        if (pastEndIsNext) Pick(SelectedTrack + 1, fromBus, fromBus ? "bus" : "key");
        return;
    }
    if (!SeekMusic(PlayingStream(), ms)) return;
    Jumps++;
    LastTimeMs = ms;
    PlayedUs = ms * 1000;
    RunningSince = ElapsedTicks();
    LogMessage("track %d goes on from %lld.%03lld s\n", int(CurrentTrack + 1), (long long)(ms / 1000),
               (long long)(ms % 1000));
}

static void SetLoop(int32_t loop)
{
    if (loop < LoopTrack || loop > LoopNone || loop == LoopSetting) return;
    LoopSetting = loop;
    SetMusicLooping(loop == LoopTrack);  // the others play each piece once
    LoopChangedAt = ElapsedTicks();
    LoopChangeShown = true;
    static const char* const names[] = {"track", "playlist", "none"};
    LogMessage("loop: %s\n", names[loop]);
}

static void StepVolume(int32_t volume)
{
    // a volume set unmutes; the library hears of it once
    MusicMuted = false;
    SetMusicVolume(volume);
    VolumeChangedAt = ElapsedTicks();
    VolumeChangeShown = true;
}

void DoPlayerAction(const PlayerAction& action)
{
    const char* cause = action.fromBus ? "bus" : "key";
    switch (action.code) {
    case PlayerNext: Pick(SelectedTrack + 1, action.fromBus, cause); break;
    case PlayerPrevious: Pick(SelectedTrack - 1, action.fromBus, cause); break;
    case ActionFirst: Pick(0, action.fromBus, cause); break;
    case ActionLast: Pick(TrackCount - 1, action.fromBus, cause); break;
    case ActionTrack:
        if (action.value >= 0 && action.value < TrackCount) Pick(action.value, action.fromBus, cause);
        break;
    case PlayerPlay: Play(); break;
    case PlayerPause: Pause(); break;
    case PlayerPlayPause: Playback == PlaybackPlaying ? Pause() : Play(); break;
    case PlayerStop: Stop(); break;
    case PlayerSetVolume: StepVolume(action.value); break;
    case ActionVolumeStep: StepVolume(MusicVolume + action.value * VolumeStep); break;
    case ActionMute: SetMusicMuted(!MusicMuted); break;
    case PlayerSeek:
    case ActionSeekBy: SeekTo(TrackTimeMs() + action.value, true, action.fromBus); break;
    case PlayerSetPosition: SeekTo(action.value, false, action.fromBus); break;
    case PlayerSetLoop: SetLoop(action.value); break;
    case ActionLoopCycle: SetLoop((LoopSetting + 1) % 3); break;
    case PlayerRaise: SysRaiseWindow(MainWindow); break;
    case PlayerQuit: QuitProgram();
    default: break;
    }
}

// The name the controls are offered under, said once the bus has given it.
static void TellBusName()
{
    static bool told;
    const char* name = told ? nullptr : SysPlayerBusName();
    if (!name) return;
    told = true;
    if (!*name)
        LogMessage("desktop player controls: the session bus gave them no name\n");
    else if (strcmp(name, Identity.busName) != 0)
        LogMessage("desktop player controls as %s: %s is held by another program\n", name, Identity.busName);
    else
        LogMessage("desktop player controls as %s\n", name);
}

// What the controls asked since the last frame, into the queue: no more requests than
// it has room for, since each one is answered as done and none may be dropped.
static void ServeBus()
{
    if (PlayerBusOpen && !SysServePlayerBus(PlayerActionCapacity - PlayerActionCount)) {
        PlayerBusOpen = false;
        LogMessage("desktop player controls gone: the session bus connection was lost\n");
    }
    if (PlayerBusOpen) TellBusName();
}

// The queue, taken out first: what an action does may queue nothing, but stays in order.
static int TakeActions(PlayerAction* actions)
{
    int count = PlayerActionCount;
    memcpy(actions, PlayerActions, sizeof(PlayerAction) * size_t(count));
    PlayerActionCount = 0;
    return count;
}

bool ServeLoadingPicture()
{
    ServeBus();
    PlayerAction actions[PlayerActionCapacity];
    int count = TakeActions(actions);
    bool start = false;
    int i = 0;
    for (; i < count && !start; i++) {
        const PlayerAction& action = actions[i];
        switch (action.code) {
        case PlayerPlay:
        case PlayerPlayPause:
            start = true;  // as the click: the first track
            SwitchCause = action.fromBus ? "bus" : "key";
            break;
        case PlayerNext:
        case PlayerPrevious:
        case ActionFirst:
        case ActionLast:
        case ActionTrack:
            // a key that picks a track starts it; the controls' skips wait for a track
            if (action.fromBus) break;
            DoPlayerAction(action);
            start = true;
            break;
        case PlayerSetVolume:
        case ActionVolumeStep:
        case ActionMute:
        case PlayerSetLoop:
        case ActionLoopCycle:
        case PlayerRaise:
        case PlayerQuit:
            DoPlayerAction(action);
            break;
        default:
            break;  // pause, stop, seeks: nothing plays yet
        }
    }
    // what came after the start is done in the first frames, as it would be then
    for (; i < count; i++) QueuePlayerAction(actions[i].code, actions[i].value, actions[i].fromBus);
    PublishPlayer();
    return start;
}

// The track has played to its end (the MP3, or a module that plays once): what comes
// next is the loop setting's.
static void TrackEnded()
{
    if (LoopSetting == LoopPlaylist) {
        LogMessage("track %d has ended\n", int(CurrentTrack + 1));
        Pick(CurrentTrack + 1, false, "end");
        return;
    }
    SetMusicPaused(true);  // so that a switch by the desktop's controls stays stopped
    Stopped();
    LogMessage("track %d has ended: stopped\n", int(CurrentTrack + 1));
}

void ServePlayer()
{
    ServeBus();
    PlayerAction actions[PlayerActionCapacity];
    int count = TakeActions(actions);
    for (int i = 0; i < count; i++) DoPlayerAction(actions[i]);

    int32_t now = ElapsedTicks();
    bool checkDue = uint32_t(now) - uint32_t(EndCheckedAt) >= uint32_t(EndCheckTicks);
    if (Playback == PlaybackPlaying && CurrentTrack >= 0 && checkDue && !TrackSwitchDue()) {
        EndCheckedAt = now;
        if (!TrackStillSounds()) TrackEnded();
    }
}

// Called by UpdateTrack as it switches: whether the new track plays at once.
void PlayerTrackSwitch()
{
    if (!(KeepPlayback && MusicPaused)) {
        MusicPaused = false;  // the release right after frees the paused output
        Playback = PlaybackPlaying;
    }
    if (SelectedTrack == CurrentTrack)
        LogMessage("track %d (%s) again, by %s\n", int(SelectedTrack + 1), TrackTitle(SelectedTrack), SwitchCause);
    else
        LogMessage("track %d (%s), by %s\n", int(SelectedTrack + 1), TrackTitle(SelectedTrack), SwitchCause);
    SwitchCause = "click";  // until something else asks for the next one
    KeepPlayback = false;
    RestartTrack = false;
    RestartOnPlay = false;
    PlayedUs = 0;
    RunningSince = ElapsedTicks();
    LengthDue = true;
    LastTimeMs = -1;
}

void PublishPlayer()
{
    if (CurrentTrack >= 0 && LengthDue) {
        LengthMs = MusicLengthMs(PlayingStream());
        LengthDue = false;
    }
    // A module looping back: its time falls back with no seek asked for.
    int64_t time = CurrentTrack >= 0 && Playback != PlaybackStopped ? MusicTimeMs(PlayingStream()) : -1;
    if (time >= 0 && LastTimeMs >= 0 && time + 1000 < LastTimeMs) Jumps++;
    LastTimeMs = time;
    if (!PlayerBusOpen) return;
    PlayerStatus status{};
    status.playback = Playback;
    status.volume = MusicMuted ? 0 : MusicVolume;
    status.canPause = MusicCanPause();
    status.loop = LoopSetting;
    status.jumps = Jumps;
    if (CurrentTrack >= 0) {
        status.trackNumber = CurrentTrack + 1;
        status.title = TrackTitle(CurrentTrack);
        status.comment = TrackLine(CurrentTrack);
        status.artUrl = ArtUrl;
        status.lengthUs = LengthMs < 0 ? -1 : LengthMs * 1000;
        status.positionUs = TrackTimeMs() * 1000;
        status.canSeek = MusicCanSeek() && Playback != PlaybackStopped;
    } else {
        status.title = "";
        status.comment = "";
        status.artUrl = "";
        status.lengthUs = -1;
    }
    SysPublishPlayerStatus(&status);
}
