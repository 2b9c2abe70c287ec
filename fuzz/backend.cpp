// backend.cpp: the platform calls of the fatal path, for the fuzz targets. The
// message is dropped (a fuzz run refuses millions of inputs) and the exit is thrown.
#include "fuzz/backend.h"

#include "platform/platform.h"

void SysMessageBox(const char* text, const char* caption)
{
    (void)text;
    (void)caption;
}

// No fuzzed parser reads the clock or a resource.
uint32_t SysMilliseconds()
{
    return 0;
}

const void* SysFindResource(const char*, uint32_t* size)
{
    *size = 0;
    return nullptr;
}

void SysExit(int code)
{
    throw FuzzExit{code};
}
