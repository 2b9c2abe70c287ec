// makedata OUTDIR: writes every data file of the disk into OUTDIR.
#include <cstdio>
#include <string>

#include "tools/makedata/makedata.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: makedata OUTDIR\n");
        return 2;
    }
    std::vector<OutputFile> files;
    MakePictures(files);
    MakeMusic(files);
    for (const OutputFile& file : files) {
        std::string path = std::string(argv[1]) + "/" + file.name;
        FILE* out = fopen(path.c_str(), "wb");
        if (!out || fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size() ||
            fclose(out) != 0) {
            fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
