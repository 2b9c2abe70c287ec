// mpris.cpp: the desktop's player controls, the media-player interface of the
// freedesktop desktops (MPRIS 2) on the session bus, through sd-bus. Its connection is
// a non-blocking socket served from the frame loop: every serve handles what has
// come and returns, and nothing here ever waits for an answer from the bus (the name
// is asked for asynchronously, signals and replies are queued on the socket).
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/mpris/mpris.h"

namespace {

constexpr const char* ObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* RootInterface = "org.mpris.MediaPlayer2";
constexpr const char* PlayerInterface = "org.mpris.MediaPlayer2.Player";
// An address of a transport that neither libdbus nor sd-bus knows: a client given it
// fails at once and starts nothing.
constexpr const char* NoBusAddress = "disabled:";
// The bound keeps a flood of bus traffic from holding up a frame.
constexpr int ServeLimit = 256;  // messages handled in one frame at most; the rest wait for the next

sd_bus* Bus;
PlayerIdentity Identity;
PlayerCommandFn Command;
int CommandsGiven;  // calls of Command in this serve
PlayerStatus Status{PlaybackStopped, 100, 0, "", -1, 0, false, false, LoopTrack, "", "", 0};
bool Published;
char InstanceName[128];
// The name the controls hold: nullptr until the bus has answered, "" when it gave none.
const char* HeldName;

void Give(uint32_t command, int32_t value)
{
    CommandsGiven++;
    if (Command) Command(command, value);
}

int Ask(sd_bus_message* message, uint32_t command, int32_t value = 0)
{
    Give(command, value);
    return sd_bus_reply_method_return(message, "");
}

int Next(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerNext); }
int Previous(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerPrevious); }
int Play(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerPlay); }
int Pause(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerPause); }
int PlayPause(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerPlayPause); }
int Stop(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerStop); }
int Quit(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerQuit); }
int Raise(sd_bus_message* m, void*, sd_bus_error*) { return Ask(m, PlayerRaise); }

// Microseconds on the bus, milliseconds for the player: rounded, and held within what
// the player's value holds.
int32_t Milliseconds(int64_t us)
{
    int64_t ms = us / 1000 + (us % 1000 >= 500) - (us % 1000 <= -500);
    return int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX));
}

int Seek(sd_bus_message* m, void*, sd_bus_error*)
{
    int64_t offset = 0;
    int r = sd_bus_message_read(m, "x", &offset);
    if (r < 0) return r;
    return Ask(m, PlayerSeek, Milliseconds(offset));
}

char TrackId[64];  // the object path of the track playing, as Metadata gives it

// A position for another track than the one playing is ignored, as the interface has
// it; so is one before the start.
int SetPosition(sd_bus_message* m, void*, sd_bus_error*)
{
    const char* track = nullptr;
    int64_t position = 0;
    int r = sd_bus_message_read(m, "ox", &track, &position);
    if (r < 0) return r;
    if (strcmp(track, TrackId) != 0 || position < 0 || Status.trackNumber <= 0) return sd_bus_reply_method_return(m, "");
    return Ask(m, PlayerSetPosition, Milliseconds(position));
}
int OpenUri(sd_bus_message*, void*, sd_bus_error* error)
{
    return sd_bus_error_set_const(error, SD_BUS_ERROR_NOT_SUPPORTED, "the disk plays its own tracks only");
}

#define GETTER(name)                                                                                   \
    int name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)

GETTER(True) { return sd_bus_message_append(reply, "b", 1); }
GETTER(False) { return sd_bus_message_append(reply, "b", 0); }
GETTER(One) { return sd_bus_message_append(reply, "d", 1.0); }
GETTER(NoStrings) { return sd_bus_message_append(reply, "as", 0); }
GETTER(IdentityName) { return sd_bus_message_append(reply, "s", Identity.identity); }
GETTER(DesktopEntry) { return sd_bus_message_append(reply, "s", Identity.desktopEntry); }
GETTER(CanPause) { return sd_bus_message_append(reply, "b", int(Status.canPause)); }
GETTER(Volume) { return sd_bus_message_append(reply, "d", Status.volume / 100.0); }
GETTER(Position) { return sd_bus_message_append(reply, "x", int64_t(Status.positionUs)); }
GETTER(CanSeek) { return sd_bus_message_append(reply, "b", int(Status.canSeek)); }

const char* const LoopNames[] = {"Track", "Playlist", "None"};
GETTER(LoopStatus)
{
    int32_t loop = Status.loop >= LoopTrack && Status.loop <= LoopNone ? Status.loop : LoopTrack;
    return sd_bus_message_append(reply, "s", LoopNames[loop]);
}

int SetLoopStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* error)
{
    const char* name = nullptr;
    int r = sd_bus_message_read(value, "s", &name);
    if (r < 0) return r;
    for (int32_t loop = LoopTrack; loop <= LoopNone; loop++)
        if (strcmp(name, LoopNames[loop]) == 0) {
            Give(PlayerSetLoop, loop);
            return 1;
        }
    return sd_bus_error_set_const(error, SD_BUS_ERROR_INVALID_ARGS, "the loop status is None, Track or Playlist");
}

const char* PlaybackName(int32_t playback)
{
    // Any value other than playing or paused reads as stopped.
    return playback == PlaybackPlaying ? "Playing" : playback == PlaybackPaused ? "Paused" : "Stopped";
}
GETTER(PlaybackStatus) { return sd_bus_message_append(reply, "s", PlaybackName(Status.playback)); }

void MakeTrackId()
{
    if (Status.trackNumber > 0) snprintf(TrackId, sizeof TrackId, "/org/plenrow/track/%d", int(Status.trackNumber));
    else snprintf(TrackId, sizeof TrackId, "/org/mpris/MediaPlayer2/TrackList/NoTrack");
}

GETTER(Metadata)
{
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", TrackId);
    if (r >= 0 && Status.trackNumber > 0) {
        r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", Status.title);
        if (r >= 0 && Status.comment[0]) r = sd_bus_message_append(reply, "{sv}", "xesam:comment", "as", 1, Status.comment);
        if (r >= 0 && Status.artUrl[0]) r = sd_bus_message_append(reply, "{sv}", "mpris:artUrl", "s", Status.artUrl);
        if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:trackNumber", "i", int(Status.trackNumber));
        if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:album", "s", Identity.album);
        if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, Identity.artist);
        if (r >= 0 && Status.lengthUs >= 0)
            r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", int64_t(Status.lengthUs));
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int SetVolume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* error)
{
    double volume = 0;
    int r = sd_bus_message_read(value, "d", &volume);
    if (r < 0) return r;
    if (std::isnan(volume)) return sd_bus_error_set_const(error, SD_BUS_ERROR_INVALID_ARGS, "the volume is not a number");
    volume = volume < 0 ? 0 : volume > 1 ? 1 : volume;  // the interface clamps: below 0 is 0
    Give(PlayerSetVolume, int32_t(std::lround(volume * 100)));
    return 1;
}

const sd_bus_vtable RootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", Quit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", False, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", IdentityName, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", DesktopEntry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", NoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", NoStrings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable PlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", Next, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", Previous, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", Pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", PlayPause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", Stop, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", Play, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", Seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", SetPosition, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", OpenUri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", PlaybackStatus, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinimumRate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", One, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Metadata", "a{sv}", Metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", Volume, SetVolume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", Position, 0, 0),  // read when wanted, never signalled
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", LoopStatus, SetLoopStatus, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanGoNext", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoPrevious", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPlay", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPause", "b", CanPause, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanSeek", "b", CanSeek, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanControl", "b", True, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

void Close()
{
    // Closes the connection and drops the reference; clearing the pointer then turns later serves
    // and publishes into no-ops.
    if (Bus) sd_bus_close_unref(Bus);
    Bus = nullptr;
}

// RequestName's answer: 1 the name is ours now, 4 it was already; 3 another
// connection holds it (sd-bus asks not to be queued, so 2 never comes).
bool NameGranted(sd_bus_message* reply)
{
    uint32_t code = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "u", &code) < 0) return false;
    return code == 1 || code == 4;
}

int InstanceNameReply(sd_bus_message* reply, void*, sd_bus_error*)
{
    HeldName = NameGranted(reply) ? InstanceName : "";
    return 0;
}

// The name is held by another program (or a copy of this one that goes on beside it):
// this one takes a name of its own beside it, as the interface asks of a second
// instance.
int NameReply(sd_bus_message* reply, void*, sd_bus_error*)
{
    if (NameGranted(reply)) {
        HeldName = Identity.busName;
        return 0;
    }
    snprintf(InstanceName, sizeof InstanceName, "%s.instance%ld", Identity.busName, long(getpid()));
    if (!Bus || sd_bus_request_name_async(Bus, nullptr, InstanceName, 0, InstanceNameReply, nullptr) < 0) HeldName = "";
    return 0;
}

}  // namespace

bool MprisFindSessionBus(const char** why)
{
    static char reason[160] = "no session bus (DBUS_SESSION_BUS_ADDRESS is disabled:)";
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) {
        if (strcmp(address, NoBusAddress) != 0) return true;
        *why = reason;  // as the first call found, or as the user set it
        return false;
    }
    // where libdbus and sd-bus look without an address: our own socket in the runtime folder
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    if (runtime && *runtime) {
        char socketPath[PATH_MAX];
        int n = snprintf(socketPath, sizeof socketPath, "%s/bus", runtime);
        if (n > 0 && size_t(n) < sizeof socketPath && stat(socketPath, &info) == 0 && S_ISSOCK(info.st_mode) &&
            info.st_uid == getuid())
            return true;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", NoBusAddress, 1);
    snprintf(reason, sizeof reason, "no session bus (DBUS_SESSION_BUS_ADDRESS is not set, and there is no %s)",
             runtime && *runtime ? "$XDG_RUNTIME_DIR/bus" : "XDG_RUNTIME_DIR");
    *why = reason;
    return false;
}

bool MprisOpen(const PlayerIdentity* identity, PlayerCommandFn command, const char** why)
{
    static char reason[160];
    Identity = *identity;
    Command = command;
    MakeTrackId();
    if (!MprisFindSessionBus(why)) return false;
    int r = sd_bus_open_user(&Bus);
    if (r >= 0) r = sd_bus_add_object_vtable(Bus, nullptr, ObjectPath, RootInterface, RootVtable, nullptr);
    if (r >= 0) r = sd_bus_add_object_vtable(Bus, nullptr, ObjectPath, PlayerInterface, PlayerVtable, nullptr);
    if (r >= 0) r = sd_bus_request_name_async(Bus, nullptr, Identity.busName, 0, NameReply, nullptr);
    if (r < 0) {
        snprintf(reason, sizeof reason, "no session bus to offer them on (%s)", strerror(-r));
        *why = reason;
        Close();
        return false;
    }
    return true;
}

bool MprisServe(int room)
{
    if (!Bus) return false;
    // One message a step, and a message asks for one command at most: the next waits,
    // unread, once room commands are given.
    CommandsGiven = 0;
    for (int i = 0; i < ServeLimit && CommandsGiven < room; i++) {
        int r = sd_bus_process(Bus, nullptr);
        if (r < 0) {
            Close();
            return false;
        }
        if (r == 0) break;
    }
    return true;
}

const char* MprisBusName()
{
    return Bus ? HeldName : "";
}

void MprisPublish(const PlayerStatus* status)
{
    if (!Bus) return;
    PlayerStatus before = Status;
    Status = *status;
    MakeTrackId();
    if (!Published) {
        Published = true;
        return;  // the first: nobody has read anything yet
    }
    std::vector<char*> changed;
    if (before.playback != Status.playback) changed.push_back(const_cast<char*>("PlaybackStatus"));
    if (before.trackNumber != Status.trackNumber || before.lengthUs != Status.lengthUs ||
        strcmp(before.title, Status.title) != 0 || strcmp(before.comment, Status.comment) != 0 ||
        strcmp(before.artUrl, Status.artUrl) != 0)
        changed.push_back(const_cast<char*>("Metadata"));
    if (before.volume != Status.volume) changed.push_back(const_cast<char*>("Volume"));
    if (before.canPause != Status.canPause) changed.push_back(const_cast<char*>("CanPause"));
    if (before.canSeek != Status.canSeek) changed.push_back(const_cast<char*>("CanSeek"));
    if (before.loop != Status.loop) changed.push_back(const_cast<char*>("LoopStatus"));
    // queued on the socket; the next serve writes what did not fit at once
    if (before.jumps != Status.jumps)
        sd_bus_emit_signal(Bus, ObjectPath, PlayerInterface, "Seeked", "x", int64_t(Status.positionUs));
    if (changed.empty()) return;
    changed.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(Bus, ObjectPath, PlayerInterface, changed.data());
}

bool MprisRaiseRunningCopy(const PlayerIdentity* identity)
{
    const char* why = "";
    sd_bus* bus = nullptr;
    if (!MprisFindSessionBus(&why) || sd_bus_open_user(&bus) < 0) return false;
    // Each call waits a little at most: a first copy busy loading answers within a
    // frame or two of its loading picture; a program that holds the name and never
    // answers is no copy of ours.
    constexpr uint64_t WaitUs = 2000000;
    sd_bus_set_method_call_timeout(bus, WaitUs);
    bool ours = false;
    for (const char* property : {"Identity", "DesktopEntry"}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        char* value = nullptr;
        int r = sd_bus_get_property_string(bus, identity->busName, ObjectPath, RootInterface, property, &error, &value);
        const char* want = strcmp(property, "Identity") == 0 ? identity->identity : identity->desktopEntry;
        ours = r >= 0 && value && strcmp(value, want) == 0;
        free(value);
        sd_bus_error_free(&error);
        if (!ours) break;
    }
    if (ours) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_call_method(bus, identity->busName, ObjectPath, RootInterface, "Raise", &error, nullptr, "");
        sd_bus_error_free(&error);  // raised or not, that copy runs: this one ends
    }
    sd_bus_flush_close_unref(bus);
    return ours;
}
