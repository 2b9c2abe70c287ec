// makedata.h: the data builder. It paints every picture and composes every piece of
// music of the disk, deterministically, from the code and scores in this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    std::string name;            // the name the program asks for, e.g. "bg2.jpg"
    std::vector<uint8_t> bytes;
};

// pictures/: the eighteen pictures and the alpha map.
void MakePictures(std::vector<OutputFile>& out);
// music/: the ten modules and the MP3.
void MakeMusic(std::vector<OutputFile>& out);
