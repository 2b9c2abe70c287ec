// sdl_playerbus.cpp: the desktop's player controls of the Linux backend (platform/mpris).
#include "platform/mpris/mpris.h"

// Forwards each call straight to its Mpris counterpart and hands back any result unchanged,
// keeping no state here.
bool SysOpenPlayerBus(const PlayerIdentity* identity, PlayerCommandFn command, const char** why)
{
    return MprisOpen(identity, command, why);
}

bool SysServePlayerBus(int room)
{
    return MprisServe(room);
}

const char* SysPlayerBusName()
{
    return MprisBusName();
}

void SysPublishPlayerStatus(const PlayerStatus* status)
{
    MprisPublish(status);
}

// The unnamed string argument is accepted but ignored; only identity is passed on.
bool SysRaiseRunningCopy(const PlayerIdentity* identity, const char*)
{
    return MprisRaiseRunningCopy(identity);
}
