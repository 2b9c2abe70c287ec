// resources.cpp: the program's resource table. "BASS_DLL" holds the bytes of the built
// audio library (audiolib/), "INDICATOR" and "COVER" the player's art (tools/makedata),
// each assembled in from the file the build names.
#include "platform/sdl/resources.h"

// The bytes of the file as NAMEBytes, their count as NAMESize.
#define INCLUDE_BYTES(name, file)                                                                  \
    extern "C" const uint8_t name##Bytes[];                                                        \
    extern "C" const uint32_t name##Size;                                                          \
    __asm__(".section .rodata\n"                                                                   \
            ".balign 16\n"                                                                         \
            ".globl " #name "Bytes\n" #name "Bytes:\n"                                             \
            ".incbin \"" file "\"\n" #name "End:\n"                                               \
            ".balign 4\n"                                                                          \
            ".globl " #name "Size\n" #name "Size:\n"                                               \
            ".long " #name "End - " #name "Bytes\n"                                                \
            ".previous\n")

INCLUDE_BYTES(BassDll, AUDIOLIB_FILE);
INCLUDE_BYTES(Indicator, INDICATOR_FILE);
INCLUDE_BYTES(Cover, COVER_FILE);

const ProgramResource ProgramResources[] = {
    {"BASS_DLL", BassDllBytes, BassDllSize},
    {"INDICATOR", IndicatorBytes, IndicatorSize},
    {"COVER", CoverBytes, CoverSize},
};
const int ProgramResourceCount = 3;
