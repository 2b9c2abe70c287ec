/*
 * Holds a read-only table of data files with the kind, size demands and use of each, and a linear
 * search that turns a name into a pointer to its table row.
 */
#include "archive/datafiles.h"

#include <strings.h>

// Captions and music follow row order: row r has its caption at index 3 + r and its music at 18 +
// r, so row 4 pairs cap05.pcx (7) with tune05.xm (22). The raw file has no width or height, so its
// size is given as 256 * 292 = 74752 bytes. With fewer rows than DataFileCount, the leftover
// entries would have null names, which the search below would pass to strcasecmp.
const DataFile DataFiles[DataFileCount] = {
    {"loading.pcx", KindPcx, 512, 384, 0, "shown while the disk loads and waits for the click"},
    {"bg2.jpg", KindJpeg, 512, 384, 0, "background of every frame, with the menu rows"},
    {"curmap.pcx", KindPcx, 512, 384, 0, "cursor map: 0 outside active zones"},
    {"cap01.pcx", KindPcx, 0, 0, 0, "caption of track row 0"},
    {"cap02.pcx", KindPcx, 0, 0, 0, "caption of track row 1"},
    {"cap03.pcx", KindPcx, 0, 0, 0, "caption of track row 2"},
    {"cap04.pcx", KindPcx, 0, 0, 0, "caption of track row 3"},
    {"cap05.pcx", KindPcx, 0, 0, 0, "caption of track row 4"},
    {"cap06.pcx", KindPcx, 0, 0, 0, "caption of track row 5"},
    {"cap07.pcx", KindPcx, 0, 0, 0, "caption of track row 6"},
    {"cap08.pcx", KindPcx, 0, 0, 0, "caption of track row 7"},
    {"cap09.pcx", KindPcx, 0, 0, 0, "caption of track row 8"},
    {"cap10.pcx", KindPcx, 0, 0, 0, "caption of track row 9"},
    {"cap11.pcx", KindPcx, 0, 0, 0, "caption of track row 10"},
    {"streep.pcx", KindPcx, 0, 0, 256, "colour strip: pixels 0 to 255 in storage order"},
    {"plenrow.jpg", KindJpeg, 405, 59, 0, "title logo; the blue byte is its grey level"},
    {"tex2.jpg", KindJpeg, 256, 256, 0, "texture of the backdrop grid"},
    {"alpha.raw", KindRaw, 0, 0, 256 * 292, "alpha map of the backdrop, rows of 256"},
    {"tune01.it", KindModuleIt, 0, 0, 0, "track row 0"},
    {"tune02.it", KindModuleIt, 0, 0, 0, "track row 1"},
    {"tune03.it", KindModuleIt, 0, 0, 0, "track row 2"},
    {"tune04.it", KindModuleIt, 0, 0, 0, "track row 3"},
    {"tune05.xm", KindModuleXm, 0, 0, 0, "track row 4"},
    {"tune06.it", KindModuleIt, 0, 0, 0, "track row 5"},
    {"tune07.it", KindModuleIt, 0, 0, 0, "track row 6"},
    {"tune08.xm", KindModuleXm, 0, 0, 0, "track row 7"},
    {"tune09.mp3", KindMp3, 0, 0, 0, "track row 8, played as a stream"},
    {"tune10.it", KindModuleIt, 0, 0, 0, "track row 9"},
    {"tune11.it", KindModuleIt, 0, 0, 0, "track row 10"},
};

// Compares whole names ignoring case, so "BG2.JPG" finds entry 1 but a name with a folder in front
// does not match. The name must not be null. The result points into the static table: it stays
// valid for the whole run and is not to be freed.
const DataFile* FindDataFile(const char* name)
{
    // Taken by reference because the address is returned; a copy would be gone after the return.
    // The first match wins.
    for (const DataFile& file : DataFiles)
        if (strcasecmp(file.name, name) == 0) return &file;
    // An unknown name is no fatal error here, so callers must test for null.
    return nullptr;
}
