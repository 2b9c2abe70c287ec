// mpris.h: the desktop's player controls on the session bus (the media-player interface
// of the freedesktop desktops), for the Linux backend's SysOpenPlayerBus,
// SysServePlayerBus and SysPublishPlayerStatus, which these are (see platform.h), and
// for the benchmark that times them.
#pragma once

#include "platform/platform.h"

bool MprisOpen(const PlayerIdentity* identity, PlayerCommandFn command, const char** why);
bool MprisServe();
void MprisPublish(const PlayerStatus* status);
