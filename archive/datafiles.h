// datafiles.h: the twenty-nine files the disk asks for by name, with what it relies on.
//
// The one list of them. The data builder makes exactly these files and the build packs
// them into plenrow.pak in this order; the program's own lists (the extract list, the
// track table) are checked against it, and so are the sizes its loaders demand.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/pakformat.h"

enum DataKind { KindPcx, KindJpeg, KindRaw, KindModuleIt, KindModuleXm, KindMp3 };

struct DataFile {
    const char* name;
    DataKind kind;
    int32_t width;      // pictures: exact width, or 0 for any
    int32_t height;     // pictures: exact height, or 0 for any
    uint32_t minPixels; // pictures: at least this many pixels (the colour strip); raw: bytes
    int32_t trackRow;   // music and captions: the menu row they belong to; -1 for the others
    const char* use;
};

inline constexpr DataFile DataFiles[] = {
    {"loading.pcx", KindPcx, 512, 384, 0, -1, "shown while the disk loads and waits for the click"},
    {"bg2.jpg", KindJpeg, 512, 384, 0, -1, "background of every frame, with the menu rows"},
    {"curmap.pcx", KindPcx, 512, 384, 0, -1, "cursor map: 0 outside active zones"},
    {"cap01.pcx", KindPcx, 0, 0, 0, 0, "caption of a track row"},
    {"cap02.pcx", KindPcx, 0, 0, 0, 1, "caption of a track row"},
    {"cap03.pcx", KindPcx, 0, 0, 0, 2, "caption of a track row"},
    {"cap04.pcx", KindPcx, 0, 0, 0, 3, "caption of a track row"},
    {"cap05.pcx", KindPcx, 0, 0, 0, 4, "caption of a track row"},
    {"cap06.pcx", KindPcx, 0, 0, 0, 5, "caption of a track row"},
    {"cap07.pcx", KindPcx, 0, 0, 0, 6, "caption of a track row"},
    {"cap08.pcx", KindPcx, 0, 0, 0, 7, "caption of a track row"},
    {"cap09.pcx", KindPcx, 0, 0, 0, 8, "caption of a track row"},
    {"cap10.pcx", KindPcx, 0, 0, 0, 9, "caption of a track row"},
    {"cap11.pcx", KindPcx, 0, 0, 0, 10, "caption of a track row"},
    {"streep.pcx", KindPcx, 0, 0, 256, -1, "colour strip: pixels 0 to 255 in storage order"},
    {"plenrow.jpg", KindJpeg, 405, 59, 0, -1, "title logo; the blue byte is its grey level"},
    {"tex2.jpg", KindJpeg, 256, 256, 0, -1, "texture of the backdrop grid"},
    {"alpha.raw", KindRaw, 0, 0, 256 * 292, -1, "alpha map of the backdrop, rows of 256"},
    {"tune01.it", KindModuleIt, 0, 0, 0, 0, "music of a track row"},
    {"tune02.it", KindModuleIt, 0, 0, 0, 1, "music of a track row"},
    {"tune03.it", KindModuleIt, 0, 0, 0, 2, "music of a track row"},
    {"tune04.it", KindModuleIt, 0, 0, 0, 3, "music of a track row"},
    {"tune05.xm", KindModuleXm, 0, 0, 0, 4, "music of a track row"},
    {"tune06.it", KindModuleIt, 0, 0, 0, 5, "music of a track row"},
    {"tune07.it", KindModuleIt, 0, 0, 0, 6, "music of a track row"},
    {"tune08.xm", KindModuleXm, 0, 0, 0, 7, "music of a track row"},
    {"tune09.mp3", KindMp3, 0, 0, 0, 8, "music of a track row, played as a stream"},
    {"tune10.it", KindModuleIt, 0, 0, 0, 9, "music of a track row"},
    {"tune11.it", KindModuleIt, 0, 0, 0, 10, "music of a track row"},
};
constexpr int DataFileCount = int(sizeof DataFiles / sizeof DataFiles[0]);
static_assert(DataFileCount == 29);

constexpr bool IsMusicKind(DataKind kind)
{
    return kind == KindModuleIt || kind == KindModuleXm || kind == KindMp3;
}

// Lookups by index, -1 for none, so that compile-time checks compare no address with
// null (which a sanitizer build does not allow in a constant expression).
// The index of the entry of name (compared ignoring ASCII case).
constexpr int DataFileIndex(std::string_view name)
{
    for (int i = 0; i < DataFileCount; i++)
        if (PakNamesEqual(DataFiles[i].name, name)) return i;
    return -1;
}

// The index of the music file (caption false) or the caption picture (caption true)
// of a menu row.
constexpr int TrackDataFileIndex(int row, bool caption)
{
    for (int i = 0; i < DataFileCount; i++)
        if (DataFiles[i].trackRow == row && (caption ? DataFiles[i].kind == KindPcx : IsMusicKind(DataFiles[i].kind)))
            return i;
    return -1;
}

// The same as entries, or nullptr.
inline const DataFile* FindDataFile(std::string_view name)
{
    int i = DataFileIndex(name);
    return i < 0 ? nullptr : &DataFiles[i];
}
inline const DataFile* TrackDataFile(int row, bool caption)
{
    int i = TrackDataFileIndex(row, caption);
    return i < 0 ? nullptr : &DataFiles[i];
}

constexpr int MusicFileCount()
{
    int count = 0;
    for (const DataFile& file : DataFiles) count += IsMusicKind(file.kind);
    return count;
}
