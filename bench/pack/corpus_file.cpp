// corpus_file KIND SIZE OUT: writes SIZE bytes of the archive tests' sample data of KIND
// (text, noise) to OUT, for bench/pack.sh: the same bytes on every run.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/archive/corpus.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: corpus_file text|noise SIZE OUT\n");
        return 2;
    }
    size_t size = size_t(strtoull(argv[2], nullptr, 10));
    std::vector<uint8_t> data;
    if (strcmp(argv[1], "text") == 0) data = CorpusText(size);
    else if (strcmp(argv[1], "noise") == 0) data = CorpusNoise(size);
    else return 2;
    FILE* out = fopen(argv[3], "wb");
    if (!out || (size && fwrite(data.data(), 1, size, out) != size) || fclose(out) != 0) {
        fprintf(stderr, "corpus_file: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
