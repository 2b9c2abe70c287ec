// player.cpp: what the keys, the wheel and the desktop's player controls do: pick a
// track as a click on its row would, set the volume, mute, pause, stop.
#include <cstring>

#include "display/display.h"
#include "frontend/frontend.h"
#include "music/music.h"
#include "process/process.h"

int32_t Playback = PlaybackPlaying;
bool RestartOnPlay;
bool KeepPlayback;
bool PlayerBusOpen;

struct TitleRow {
    const char* musicFile;
    const char* title;
};
static const TitleRow TrackTitles[] = {
#include "tracktitles.inc"
};

// The desktop entry is named by the disk's ID, as installed from dist/.
static const PlayerIdentity Identity = {"org.mpris.MediaPlayer2.plenrow", "Plenrow", "invalid.voskar.plenrow",
                                        "Plenrow", "Voskar"};

// How far the track has played: the time before the last pause or resume, and the
// tick it last went on at.
static int64_t PlayedUs;
static int32_t RunningSince;
static bool LengthDue;  // read from the library after the next switch
static int32_t EndCheckedAt;
constexpr int32_t EndCheckTicks = 4 * 100;  // the library is asked every 100 ms whether the track has ended

const char* TrackTitle(int32_t row)
{
    if (row < 0 || row >= TrackCount) return "";
    for (const TitleRow& entry : TrackTitles)
        if (strcmp(entry.musicFile, TrackTable[row].musicFile) == 0) return entry.title;
    return TrackTable[row].musicFile;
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

// A wheel notch away from the user is a step up.
static void TakeKeyInput(const KeyInput& input)
{
    PlayerAction action;
    if (input.notches)
        QueuePlayerAction(ActionVolumeStep, input.notches, false);
    else if (PlayerKeyAction(input.key, &action))
        QueuePlayerAction(action.code, action.value, false);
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
}

static void Pick(int32_t row, bool fromBus)
{
    row = ((row % TrackCount) + TrackCount) % TrackCount;
    if (row == CurrentTrack && row == SelectedTrack) {
        // the playing row: as a click on it, nothing; when it has stopped, it starts again
        if (Playback == PlaybackStopped && !fromBus) {
            RestartTrack = true;
            KeepPlayback = false;
        }
        return;
    }
    SelectedTrack = row;
    KeepPlayback = fromBus;
}

static int32_t PlayedNow()
{
    int64_t us = PlayedUs;
    if (Playback == PlaybackPlaying) us += int64_t(uint32_t(ElapsedTicks()) - uint32_t(RunningSince)) * 250;
    return us > 0 ? int32_t(us / 1000) : 0;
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

static void Stop()
{
    if (Playback == PlaybackStopped || CurrentTrack < 0) return;
    if (MusicCanPause()) {
        SetMusicPaused(true);
    } else if (IsStreamTrack(TrackTable[CurrentTrack].musicFile)) {
        ReleaseStream();  // a library that cannot pause is stopped for good
    } else {
        ReleaseAudio();
    }
    Playback = PlaybackStopped;
    RestartOnPlay = true;
    PlayedUs = 0;
}

void DoPlayerAction(const PlayerAction& action)
{
    switch (action.code) {
    case PlayerNext: Pick(SelectedTrack + 1, action.fromBus); break;
    case PlayerPrevious: Pick(SelectedTrack - 1, action.fromBus); break;
    case ActionFirst: Pick(0, action.fromBus); break;
    case ActionLast: Pick(TrackCount - 1, action.fromBus); break;
    case ActionTrack:
        if (action.value >= 0 && action.value < TrackCount) Pick(action.value, action.fromBus);
        break;
    case PlayerPlay: Play(); break;
    case PlayerPause: Pause(); break;
    case PlayerPlayPause: Playback == PlaybackPlaying ? Pause() : Play(); break;
    case PlayerStop: Stop(); break;
    case PlayerSetVolume:
    case ActionVolumeStep:
        // a volume set unmutes; the library hears of it once
        MusicMuted = false;
        SetMusicVolume(action.code == PlayerSetVolume ? action.value : MusicVolume + action.value * VolumeStep);
        break;
    case ActionMute: SetMusicMuted(!MusicMuted); break;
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

void ServePlayer()
{
    // No more requests are taken than the queue has room for: each one is answered as
    // done, so none may be dropped.
    if (PlayerBusOpen && !SysServePlayerBus(PlayerActionCapacity - PlayerActionCount)) {
        PlayerBusOpen = false;
        LogMessage("desktop player controls gone: the session bus connection was lost\n");
    }
    if (PlayerBusOpen) TellBusName();
    // Taken out first: what an action does may queue nothing, but stays in order.
    int count = PlayerActionCount;
    PlayerAction actions[PlayerActionCapacity];
    memcpy(actions, PlayerActions, sizeof(PlayerAction) * size_t(count));
    PlayerActionCount = 0;
    for (int i = 0; i < count; i++) DoPlayerAction(actions[i]);

    // A track that ends by itself (the stream plays once) stops the player.
    int32_t now = ElapsedTicks();
    bool checkDue = uint32_t(now) - uint32_t(EndCheckedAt) >= uint32_t(EndCheckTicks);
    if (Playback == PlaybackPlaying && CurrentTrack >= 0 && checkDue) {
        EndCheckedAt = now;
        if (!TrackStillSounds()) {
            SetMusicPaused(true);  // so that a switch by the desktop's controls stays stopped
            Playback = PlaybackStopped;
            RestartOnPlay = true;
            PlayedUs = 0;
        }
    }
}

// Called by UpdateTrack as it switches: whether the new track plays at once.
void PlayerTrackSwitch()
{
    if (!(KeepPlayback && MusicPaused)) {
        MusicPaused = false;  // the release right after frees the paused output
        Playback = PlaybackPlaying;
    }
    KeepPlayback = false;
    RestartTrack = false;
    RestartOnPlay = false;
    PlayedUs = 0;
    RunningSince = ElapsedTicks();
    LengthDue = true;
}

void PublishPlayer()
{
    if (!PlayerBusOpen) return;
    PlayerStatus status{};
    status.playback = Playback;
    status.volume = MusicMuted ? 0 : MusicVolume;
    status.canPause = MusicCanPause();
    if (CurrentTrack >= 0) {
        bool stream = IsStreamTrack(TrackTable[CurrentTrack].musicFile);
        static int64_t lengthMs = -1;
        if (LengthDue) lengthMs = MusicLengthMs(stream);
        LengthDue = false;
        status.trackNumber = CurrentTrack + 1;
        status.title = TrackTitle(CurrentTrack);
        status.lengthUs = lengthMs < 0 ? -1 : lengthMs * 1000;
        int64_t played = int64_t(PlayedNow()) * 1000;
        if (status.lengthUs > 0) played %= status.lengthUs;  // a module plays its song round and round
        status.positionUs = played;
    } else {
        status.title = "";
        status.lengthUs = -1;
    }
    SysPublishPlayerStatus(&status);
}
