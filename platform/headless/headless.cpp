// headless.cpp: the test backend's record, boxes, clock, resources and exit.
#include "platform/headless/headless.h"

#include <cstdio>

// Answers platform calls from one global record and writes what the program did back into it. A
// test calls HeadlessReset, sets fields such as resources, milliseconds or playerRequests, runs
// the code and then reads the lists. Nothing here waits or reaches a real desktop.
HeadlessRecord Headless;

// The windows made since the last reset die with it (earlier ones died at theirs), but
// stay in memory: headless_window.cpp owns them.
void HeadlessReset()
{
    // Runs before the record is replaced, since that empties the list through which the windows
    // are reached.
    for (SysWindow* window : Headless.windows) window->alive = false;
    Headless = HeadlessRecord();
}

void SysMessageBox(const char* text, const char* caption)
{
    Headless.boxes.push_back(HeadlessBox{text, caption});
    fprintf(stderr, "%s\n", text);
}

uint32_t SysMilliseconds()
{
    return Headless.milliseconds;
}

const void* SysFindResource(const char* name, uint32_t* size)
{
    auto found = Headless.resources.find(name);
    // A missing name leaves *size untouched, so the caller's own starting value stands.
    if (found == Headless.resources.end()) return nullptr;
    *size = uint32_t(found->second.size());
    return found->second.data();
}

void SysExit(int code)
{
    // Control leaves the caller as with a real exit, but the stack unwinds and the test goes on.
    throw HeadlessExit{code};
}

bool SysOpenPlayerBus(const PlayerIdentity* identity, PlayerCommandFn command, const char** why)
{
    if (!Headless.playerBus) {
        *why = "no session bus (headless)";
        return false;
    }
    Headless.playerIdentity = *identity;
    Headless.playerCommand = command;
    return true;
}

bool SysServePlayerBus(int room)
{
    // The count and the room are recorded even when the bus is lost.
    Headless.playerServes++;
    Headless.playerServeRooms.push_back(room);
    if (Headless.playerBusLost) return false;
    for (int given = 0; given < room && !Headless.playerRequests.empty(); given++) {
        auto [command, value] = Headless.playerRequests.front();
        // Removed before the command runs, so a command that throws does not leave its request
        // queued. With room 2 and three requests, one stays for the next serve.
        Headless.playerRequests.pop_front();
        if (Headless.playerCommand) Headless.playerCommand(command, value);
    }
    return true;
}

bool SysRaiseRunningCopy(const PlayerIdentity*, const char* windowClass)
{
    if (Headless.runningCopy) Headless.raisedCopies.push_back(windowClass);
    return Headless.runningCopy;
}

const char* SysPlayerBusName()
{
    return Headless.playerBusName;
}

void SysPublishPlayerStatus(const PlayerStatus* status)
{
    if (!Headless.playerStatuses.empty()) {
        // Compares with the last entry only, so a status that returns after a different one is
        // recorded again.
        const PlayerStatus& last = Headless.playerStatuses.back();
        if (last.playback == status->playback && last.volume == status->volume &&
            last.trackNumber == status->trackNumber && last.title == status->title &&
            last.lengthUs == status->lengthUs && last.canPause == status->canPause &&
            last.canSeek == status->canSeek && last.loop == status->loop && last.jumps == status->jumps &&
            std::string(last.comment) == status->comment && std::string(last.artUrl) == status->artUrl)
            return;
    }
    Headless.playerStatuses.push_back(*status);
}
