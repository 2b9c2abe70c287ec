// picture_preview OUTDIR [ROW PHASE ROLL]: composes the screen from the built pictures
// as the disk draws it and writes screen.png, with each picture as a PNG beside it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/content/contentsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: picture_preview OUTDIR [ROW PHASE ROLL]\n");
        return 2;
    }
    std::string dir = argv[1];
    int row = argc > 2 ? atoi(argv[2]) : 0;
    int phase = argc > 3 ? atoi(argv[3]) : 256;
    double roll = argc > 4 ? atof(argv[4]) : 0.0;
    std::vector<OutputFile> files = MakeAllPictures();
    if (!WritePng(ComposeScreen(files, row, phase, roll), dir + "/screen.png")) return 1;
    for (const OutputFile& f : files) {
        Decoded picture;
        std::string error;
        bool pcx = f.name.ends_with(".pcx"), jpeg = f.name.ends_with(".jpg");
        if (!pcx && !jpeg) continue;
        if (!(pcx ? DecodeTestPcx(f.bytes, picture, error) : DecodeTestJpeg(f.bytes, picture, error))) {
            fprintf(stderr, "%s: %s\n", f.name.c_str(), error.c_str());
            return 1;
        }
        if (!WritePng(picture, dir + "/" + f.name + ".png")) return 1;
    }
    return 0;
}
