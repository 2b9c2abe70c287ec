// bench_entries.cpp: an entry taken out of an archive on disk as the program takes it
// (read into the end of its own buffer and expanded there), beside the same read into a
// buffer of its own and expanded into another, which costs both sizes at once. Entries
// as large and as incompressible as the disk's MP3 and as one of its modules. The label
// gives the bytes each way holds at its most. Each round starts from memory given back
// to the system, as in the program, whose blocks of 128 KB and more are mapped each on
// their own (the first touch of every page is part of the cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/depack.h"
#include "archive/memfile.h"
#include "archive/pakwriter.h"
#include "tests/archive/corpus.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::vector<PakInput>& Entries()
{
    static const std::vector<PakInput> entries = {
        {"tune09.mp3", CorpusNoise(4611761)},  // the size of the disk's MP3
        {"tune06.it", [] {
             Bytes module;
             while (module.size() < 1587460) {
                 Bytes part = CorpusModule();
                 module.insert(module.end(), part.begin(), part.end());
             }
             module.resize(1587460);
             return module;
         }()},
    };
    return entries;
}

char Folder[] = "/tmp/plenrow-bench-entries-XXXXXX";
char File[sizeof Folder + 16];

// The archive of the entries, written once into a folder of the run's own.
const char* ArchiveFile()
{
    if (!File[0]) {
        if (!mkdtemp(Folder)) abort();
        snprintf(File, sizeof File, "%s/plenrow.pak", Folder);
        std::string error;
        if (!WritePakFile(File, Entries(), &error)) abort();
        atexit([] {
            unlink(File);
            rmdir(Folder);
        });
    }
    return File;
}

std::string Megabytes(double bytes)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f MB", bytes / 1e6);
    return text;
}

void BM_PakEntryOut(benchmark::State& state)
{
    OpenArchive(ArchiveFile());
    const int index = int(state.range(0));
    const PakEntry& entry = PakDirectory[index];
    for (auto _ : state) {
        MemFile file = OpenPakEntry(index);
        benchmark::DoNotOptimize(file.data);
        CloseMemFile(&file);
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * entry.size);
    state.SetLabel(std::string(entry.name) + ", at most " +
                   Megabytes(double(entry.size > entry.packedSize ? entry.size : entry.packedSize)));
}

// The anchor: the packed bytes read into a buffer of their own and expanded into another.
void BM_PakEntryOutTwoBuffers(benchmark::State& state)
{
    OpenArchive(ArchiveFile());
    const int index = int(state.range(0));
    const PakEntry& entry = PakDirectory[index];
    for (auto _ : state) {
        FILE* archive = fopen(ArchivePath, "rb");
        fseek(archive, 0, SEEK_END);
        long directory = ftell(archive) - PakTrailerSize - PakRecordSize * PakEntryCount;
        fseek(archive, directory - long(entry.offset), SEEK_SET);
        uint8_t* packed = static_cast<uint8_t*>(malloc(entry.packedSize));
        uint8_t* data = static_cast<uint8_t*>(malloc(entry.size));
        if (fread(packed, 1, entry.packedSize, archive) != entry.packedSize) abort();
        fclose(archive);
        const char* error;
        if (!DepackChecked(packed, entry.packedSize, data, entry.size, &error)) abort();
        free(packed);
        benchmark::DoNotOptimize(data);
        free(data);
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * entry.size);
    state.SetLabel(std::string(entry.name) + ", at most " + Megabytes(double(entry.size) + entry.packedSize));
}

}  // namespace

BENCHMARK(BM_PakEntryOut)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PakEntryOutTwoBuffers)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
