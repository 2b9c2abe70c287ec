// makedata.h: the data builder. It paints every picture and composes every piece of
// music of the disk, deterministically, from the code and scores in this folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct OutputFile {
    std::string name;            // the name the program asks for, e.g. "bg2.jpg"
    std::vector<uint8_t> bytes;
    double seconds = 0;          // a piece of music: how long it plays before it loops or ends
};

// pictures/: the eighteen pictures and the alpha map. Each caption gives its track's
// length: trackSeconds[r] is the length of menu row r's piece.
void MakePictures(std::vector<OutputFile>& out, const std::vector<double>& trackSeconds);
// music/: the ten modules and the MP3.
void MakeMusic(std::vector<OutputFile>& out);
// The length of each menu row's piece, top row first, as MakeMusic's pieces play: read
// from the scores, without levelling or encoding them.
std::vector<double> TrackSeconds();

// pictures/playerart.cpp: what the program itself carries for the player, not the
// archive: "indicator.raw", the cells of its state on screen (frontend/indicatorart.h),
// and "cover.jpg", the disk's cover for the desktop's player controls.
void MakePlayerArt(std::vector<OutputFile>& out);
