// PLACEHOLDER until the pictures are painted.
#include "tools/makedata/makedata.h"

void MakePictures(std::vector<OutputFile>&) {}
