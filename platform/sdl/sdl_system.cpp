// sdl_system.cpp: the real backend's clock, message box, resources and exit.
#include <unistd.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/sdl/resources.h"

uint32_t SysMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);  // wraps like a 32-bit millisecond counter
}

void SysMessageBox(const char* text, const char* caption)
{
    fputs(text, stderr);
    size_t n = strlen(text);
    if (n == 0 || text[n - 1] != '\n') fputc('\n', stderr);
    fflush(stderr);
    // With no display at all the box cannot be shown; stderr is then all there is.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr);
}

const void* SysFindResource(const char* name, uint32_t* size)
{
    for (int i = 0; i < ProgramResourceCount; i++) {
        if (strcmp(ProgramResources[i].name, name) == 0) {
            *size = ProgramResources[i].size;
            return ProgramResources[i].data;
        }
    }
    return nullptr;
}

void SysExit(int code)
{
    fflush(nullptr);
    _exit(code);
}
