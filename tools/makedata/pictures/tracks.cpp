// tracks.cpp: the titles and notes of the eleven tracks, top menu row first. The same
// list, with the music's side of it, stands in tools/makedata/tracks.txt; a test keeps
// the two alike.
#include "tools/makedata/pictures/paint.h"

const TrackInfo Tracks[TrackCount] = {
    {"tune01.it", "Morning Circuit", "a bright opener: pulsing bass, clean arpeggios, a hopeful lead"},
    {"tune02.it", "Copper Rain", "brisk and metallic, syncopated drums under a minor-key hook"},
    {"tune03.it", "Tidewater", "slow and wide: warm pads rolling like a calm sea at dusk"},
    {"tune04.it", "Night Ferry", "a steady groove through the dark, lights passing on the water"},
    {"tune05.xm", "Paper Satellites", "playful and quick, little square-wave tunes circling above"},
    {"tune06.it", "Glass Orchard", "delicate bells and soft chords in a sunny major key"},
    {"tune07.it", "Cloud Ceiling", "a hazy, half-time drift under a low grey sky"},
    {"tune08.xm", "Lantern Market", "busy and bouncy, a crowd of small melodies in the evening"},
    {"tune09.mp3", "Northbound", "a long road north: driving rhythm and a wide open theme"},
    {"tune10.it", "Quiet Engines", "machines humming in the night, a patient electronic pulse"},
    {"tune11.it", "Homeward", "the closer: a gentle, warm tune to end the evening with"},
};
