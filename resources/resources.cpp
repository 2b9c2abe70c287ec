// resources.cpp: the program's resource table. "BASS_DLL" holds the bytes of the built
// audio library (audiolib/), assembled in from the file the build names.
#include "platform/sdl/resources.h"

extern "C" const uint8_t BassDllBytes[];
extern "C" const uint32_t BassDllSize;

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".globl BassDllBytes\n"
        "BassDllBytes:\n"
        ".incbin \"" AUDIOLIB_FILE "\"\n"
        "BassDllEnd:\n"
        ".balign 4\n"
        ".globl BassDllSize\n"
        "BassDllSize:\n"
        ".long BassDllEnd - BassDllBytes\n"
        ".previous\n");

const ProgramResource ProgramResources[] = {
    {"BASS_DLL", BassDllBytes, BassDllSize},
};
const int ProgramResourceCount = 1;
