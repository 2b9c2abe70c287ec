// Fuzz target: the archive reader on any file. The input is written as the archive;
// OpenArchive reads its directory and every entry is opened and read. Bad archives and entries
// end through FatalError, which the fuzz backend turns into FuzzExit.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "archive/memfile.h"
#include "fuzz/backend.h"

// The archive lives in an anonymous memory file, reached by path through /proc, so
// that runs leave nothing behind.
static int ArchiveDescriptor()
{
    static int fd = memfd_create("fuzz_archive", 0);
    return fd;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = ArchiveDescriptor();
    if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
    if (size && pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    PakEntryCount = 0;
    try {
        OpenArchive(path.c_str());
        for (int i = 0; i < PakEntryCount; i++) {
            // Sizes come from the directory unchecked (no format bound exists); keep the
            // run's memory small by skipping claims beyond 16 MB.
            if (PakDirectory[i].size > (16u << 20)) continue;
                    try {
                // By index and through the lookup, never as a plain file: the names are
                // arbitrary and must not reach the file system.
                if (FindPakEntry(PakDirectory[i].name) < i) abort();
                MemFile entry = OpenPakEntry(i);
                uint8_t buffer[64];
                while (ReadMemFile(&entry, buffer, sizeof buffer) != 0) {
                }
                CloseMemFile(&entry);
            } catch (const FuzzExit&) {
            }
        }
    } catch (const FuzzExit&) {
    }
    return 0;
}
