// console.cpp: the backend of the command-line tools. They make no window and hold no
// resources; what the shared code's fatal path asks of the platform, a message and an
// end, goes to stderr and to the process's exit, on every system the tools build for.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

void SysMessageBox(const char* text, const char* caption)
{
    (void)caption;
    fprintf(stderr, "%s\n", text);
}

uint32_t SysMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// A tool carries none of the program's resources.
const void* SysFindResource(const char* name, uint32_t* size)
{
    (void)name;
    *size = 0;
    return nullptr;
}

void SysExit(int code)
{
    fflush(nullptr);
    std::_Exit(code);
}
