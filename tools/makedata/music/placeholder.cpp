// PLACEHOLDER until the music is composed.
#include "tools/makedata/makedata.h"

void MakeMusic(std::vector<OutputFile>&) {}
