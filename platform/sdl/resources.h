// resources.h: the raw-data resources compiled into the program ("BASS_DLL").
#pragma once

#include <cstdint>

struct ProgramResource {
    const char* name;
    const uint8_t* data;
    uint32_t size;
};

// Defined by the program's resource table (resources/), one entry per resource.
extern const ProgramResource ProgramResources[];
extern const int ProgramResourceCount;
