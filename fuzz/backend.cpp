// backend.cpp: the platform calls of the fatal path, for the fuzz targets. The
// message is dropped (a fuzz run refuses millions of inputs) and the exit is thrown.
#include "fuzz/backend.h"

#include <chrono>

#include "platform/platform.h"

void SysMessageBox(const char* text, const char* caption)
{
    (void)text;
    (void)caption;
}

uint32_t SysMilliseconds()
{
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

const void* SysFindResource(const char* name, uint32_t* size)
{
    (void)name;
    *size = 0;
    return nullptr;
}

void SysExit(int code)
{
    throw FuzzExit{code};
}
