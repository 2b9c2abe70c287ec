// resources.cpp: PLACEHOLDER resource table until the audio library is embedded.
#include "platform/sdl/resources.h"

const ProgramResource ProgramResources[] = {{"", nullptr, 0}};
const int ProgramResourceCount = 0;
