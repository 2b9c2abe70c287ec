// tracks.cpp: the titles and lines of the eleven tracks, top menu row first, as
// tools/makedata/tracks.txt gives them (the build turns each of its lines into a row
// here, see tracks.cmake). Each row's file must be the music the data file list gives
// that menu row.
#include <string_view>

#include "archive/datafiles.h"
#include "tools/makedata/pictures/paint.h"

constexpr TrackInfo Tracks[TrackCount] = {
#include "tracks.inc"
};

static constexpr bool TracksAreTheMenuRows()
{
    if (TrackCount != MusicFileCount()) return false;
    for (int r = 0; r < TrackCount; r++) {
        const DataFile* music = TrackDataFile(r, false);
        if (!Tracks[r].musicFile || !music || std::string_view(Tracks[r].musicFile) != music->name) return false;
        if (!Tracks[r].title || !*Tracks[r].title || !Tracks[r].about) return false;
    }
    return true;
}
static_assert(TracksAreTheMenuRows(),
              "tools/makedata/tracks.txt: one line per menu row, top first, each with the row's music file as "
              "archive/datafiles.h lists it, a title and a line");
