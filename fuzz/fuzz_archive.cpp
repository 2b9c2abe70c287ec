// Fuzz target: the archive reader on any file. The input is written as the archive;
// OpenArchive reads its directory and every entry is opened. Bad archives and entries
// end through FatalError, which the headless backend turns into HeadlessExit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "archive/memfile.h"
#include "platform/headless/headless.h"

static std::string ArchiveFile()
{
    static std::string path = "/tmp/fuzz_archive_" + std::to_string(getpid()) + ".pak";
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = ArchiveFile();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    HeadlessReset();
    PakEntryCount = 0;
    try {
        OpenArchive(path.c_str());
        for (int i = 0; i < PakEntryCount; i++) {
            // Sizes come from the directory unchecked (no format bound exists); keep the
            // run's memory small by skipping claims beyond 16 MB.
            if (PakDirectory[i].size > (16u << 20)) continue;
            HeadlessReset();
            try {
                MemFile entry = OpenMemFile(PakDirectory[i].name);
                uint8_t buffer[64];
                while (ReadMemFile(&entry, buffer, sizeof buffer) != 0) {
                }
                CloseMemFile(&entry);
            } catch (const HeadlessExit&) {
            }
        }
    } catch (const HeadlessExit&) {
    }
    return 0;
}
