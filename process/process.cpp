// process.cpp: the switch test, the program's caption and the clock.
#include <cstring>

#include "process/process.h"

char UpperCommandLine[CommandLineSize];
const char* AppCaption = "";
uint32_t TimerStart;

bool HasOption(const char* name)
{
    char upper[CommandLineSize];
    int i = 0;
    for (; name[i] && i < CommandLineSize - 1; i++) {
        char c = name[i];
        upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    upper[i] = 0;
    return strstr(UpperCommandLine, upper) != nullptr;
}

void StartTimer()
{
    TimerStart = SysMilliseconds();
}

int32_t ElapsedTicks()
{
    // modulo 2^32, read as signed: the count turns negative after about 6.2 days
    return int32_t((SysMilliseconds() - TimerStart) * 4u);
}
