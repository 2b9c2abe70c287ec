// makedata OUTDIR: writes every data file of the disk into OUTDIR, and OUTDIR/plenrow.list,
// the files to pack in the archive's order (pak create -T reads it).
#include <cstdio>
#include <string>

#include "archive/datafiles.h"
#include "tools/makedata/makedata.h"

static bool WriteWhole(const std::string& path, const void* bytes, size_t size)
{
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = size == 0 || fwrite(bytes, 1, size, out) == size;
    return fclose(out) == 0 && ok;
}

// makedata --player-art OUTDIR: the art the program carries (MakePlayerArt), into OUTDIR.
static int WritePlayerArt(const std::string& folder)
{
    std::vector<OutputFile> files;
    MakePlayerArt(files);
    for (const OutputFile& file : files)
        if (!WriteWhole(folder + "/" + file.name, file.bytes.data(), file.bytes.size())) {
            fprintf(stderr, "makedata: cannot write %s/%s\n", folder.c_str(), file.name.c_str());
            return 1;
        }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--player-art") return WritePlayerArt(argv[2]);
    if (argc != 2) {
        fprintf(stderr, "usage: makedata OUTDIR | makedata --player-art OUTDIR\n");
        return 2;
    }
    std::vector<OutputFile> files;
    MakeMusic(files);
    // The captions give the lengths of the pieces just made.
    std::vector<double> seconds;
    for (int row = 0; row < MusicFileCount(); row++)
        for (const OutputFile& file : files)
            if (file.name == TrackDataFile(row, false)->name) seconds.push_back(file.seconds);
    if (int(seconds.size()) != MusicFileCount()) {
        fprintf(stderr, "makedata: a menu row's piece was not made\n");
        return 1;
    }
    MakePictures(files, seconds);

    // Exactly the files of the program's list, each once; written in its order.
    const OutputFile* made[DataFileCount] = {};
    for (const OutputFile& file : files) {
        const DataFile* entry = FindDataFile(file.name);
        if (!entry || entry->name != file.name) {
            fprintf(stderr, "makedata: %s is no data file of archive/datafiles.h\n", file.name.c_str());
            return 1;
        }
        const OutputFile*& slot = made[entry - DataFiles];
        if (slot) {
            fprintf(stderr, "makedata: %s made twice\n", file.name.c_str());
            return 1;
        }
        slot = &file;
    }
    std::string list;
    for (int i = 0; i < DataFileCount; i++) {
        if (!made[i]) {
            fprintf(stderr, "makedata: nothing makes %s (archive/datafiles.h)\n", DataFiles[i].name);
            return 1;
        }
        std::string path = std::string(argv[1]) + "/" + made[i]->name;
        if (!WriteWhole(path, made[i]->bytes.data(), made[i]->bytes.size())) {
            fprintf(stderr, "makedata: cannot write %s\n", path.c_str());
            return 1;
        }
        list += path + "\n";
    }
    std::string listPath = std::string(argv[1]) + "/plenrow.list";
    if (!WriteWhole(listPath, list.data(), list.size())) {
        fprintf(stderr, "makedata: cannot write %s\n", listPath.c_str());
        return 1;
    }
    return 0;
}
