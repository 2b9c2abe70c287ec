// scores.cpp: the eleven scores, read from scores/*.txt when the builder is compiled.
#include "tools/makedata/music/song.h"

// Builds one table of output names and score texts on the first call and hands every caller the
// same read-only copy.
const std::vector<Score>& AllScores()
{
    // Each include lands inside a Score's braces, so it must expand to an initializer for text,
    // not a declaration.
    static const std::vector<Score> scores = {
        {"tune01.it",
#include "scores/tune01.inc"
        },
        {"tune02.it",
#include "scores/tune02.inc"
        },
        {"tune03.it",
#include "scores/tune03.inc"
        },
        {"tune04.it",
#include "scores/tune04.inc"
        },
        {"tune05.xm",
#include "scores/tune05.inc"
        },
        {"tune06.it",
#include "scores/tune06.inc"
        },
        {"tune07.it",
#include "scores/tune07.inc"
        },
        {"tune08.xm",
#include "scores/tune08.inc"
        },
        {"tune09.mp3",
#include "scores/tune09.inc"
        },
        {"tune10.it",
#include "scores/tune10.inc"
        },
        {"tune11.it",
#include "scores/tune11.inc"
        },
    };
    // The static outlives the call, so references stay valid until program exit.
    return scores;
}
