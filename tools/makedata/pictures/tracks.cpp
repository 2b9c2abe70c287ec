// tracks.cpp: the titles and lines of the eleven tracks, top menu row first, as
// tools/makedata/tracks.txt gives them (the build turns each of its lines into a row
// here, see tracks.cmake). Each row's file must be the music the data file list gives
// that menu row.
#include <string_view>

#include "archive/datafiles.h"
#include "tools/makedata/pictures/paint.h"

// A list of more than TrackCount rows does not fit; one of fewer leaves empty rows,
// which stop the check below.
constexpr TrackInfo Tracks[TrackCount] = {
#include "tracks.inc"
};

static constexpr bool TracksAreTheMenuRows()
{
    if (TrackCount != MusicFileCount()) return false;
    for (int r = 0; r < TrackCount; r++) {
        int music = TrackDataFileIndex(r, false);
        if (music < 0 || std::string_view(Tracks[r].musicFile) != DataFiles[music].name) return false;
        if (std::string_view(Tracks[r].title).empty()) return false;
    }
    return true;
}
static_assert(TracksAreTheMenuRows(),
              "tools/makedata/tracks.txt: each menu row's line, top first, must name the row's music file "
              "as archive/datafiles.h lists it, and a title");
