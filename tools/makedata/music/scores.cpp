// scores.cpp: the eleven scores, read from scores/*.txt when the builder is compiled.
#include "tools/makedata/music/song.h"

const std::vector<Score>& AllScores()
{
    static const std::vector<Score> scores = {
        {"tune01.it",
#include "scores/tune01.inc"
        },
    };
    return scores;
}
