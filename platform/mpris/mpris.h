// mpris.h: the desktop's player controls on the session bus (the media-player interface
// of the freedesktop desktops), for the Linux backend's SysOpenPlayerBus,
// SysServePlayerBus and SysPublishPlayerStatus, which these are (see platform.h), and
// for the benchmark that times them.
#pragma once

#include "platform/platform.h"

// Called before SDL's video and the bus are set up. Without an address of the session
// bus (DBUS_SESSION_BUS_ADDRESS) and without a socket of ours at $XDG_RUNTIME_DIR/bus,
// there is no session bus to find, and libdbus (SDL's, for the screen saver and input
// methods) would start one of its own on the X display (dbus-launch --autolaunch, where
// it is installed): a daemon that outlives the disk. Then DBUS_SESSION_BUS_ADDRESS is
// set to an address nobody can connect to, and false comes back with the reason in
// *why; true when there is a bus to try.
bool MprisFindSessionBus(const char** why);
bool MprisOpen(const PlayerIdentity* identity, PlayerCommandFn command, const char** why);
bool MprisServe(int room);
const char* MprisBusName();
void MprisPublish(const PlayerStatus* status);
// SysRaiseRunningCopy on Linux: asks the holder of identity->busName, when there is one,
// whether it is a copy of the program (its Identity and DesktopEntry), and if so to
// raise its window. Waits for the answers (a couple of seconds at most each).
bool MprisRaiseRunningCopy(const PlayerIdentity* identity);
