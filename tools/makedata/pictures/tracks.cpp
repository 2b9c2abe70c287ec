// tracks.cpp: the titles and notes of the eleven tracks, top menu row first. The same
// list, with the music's side of it, stands in tools/makedata/tracks.txt; a test keeps
// the two alike.
#include "tools/makedata/pictures/paint.h"

const TrackInfo Tracks[TrackCount] = {
    {"tune01.it", "Neon Avenue", "upbeat synth-pop in A minor: saw bass, pluck arpeggios, a square lead"},
    {"tune02.it", "Slow Orbit", "chill and swung at 86 BPM: electric piano, bell melody, deep sub bass"},
    {"tune03.it", "Iron Circuit", "driving techno in F minor: sliding bass, saw stabs and a pulse lead"},
    {"tune04.it", "Glass Garden", "ambient in E major: slow pads, strings and echoing bells"},
    {"tune05.xm", "Pocket Funk", "swung funk in E dorian: ghost-note snare, sliding bass, organ"},
    {"tune06.it", "Paper Lanterns", "a ballad in G major: broken piano chords, strings, a gentle lead"},
    {"tune07.it", "Turbo Nights", "chiptune at 150 BPM: pulse arpeggios and a square lead with echo"},
    {"tune08.xm", "Sunset Drift", "house in G minor: offbeat bass, piano stabs and a plucked hook"},
    {"tune09.mp3", "Northern Lights", "trance in B minor: rolling bass and a gliding supersaw lead"},
    {"tune10.it", "Velvet Hour", "lounge, swung: walking bass, comping piano and a mellow horn"},
    {"tune11.it", "Final Ascent", "the closing anthem in D major: pumping bass, strings, saw lead"},
};
