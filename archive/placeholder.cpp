// PLACEHOLDER until the archive lands: plain files only, no PAK reading.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/memfile.h"
#include "shell/shell.h"

// Reads named files whole into memory and serves them piece by piece from there. OpenMemFile
// allocates the buffer, ReadMemFile copies from it and advances the position, and CloseMemFile
// frees it, after which a read ends in FatalError.
PakEntry PakDirectory[PakMaxEntries];
int PakEntryCount;
char ArchivePath[ArchivePathSize];

void OpenArchive(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (!file) FatalError("file not found [%s]", path);
    fclose(file);
    snprintf(ArchivePath, sizeof ArchivePath, "%s", path);
}

MemFile OpenMemFile(const char* name)
{
    FILE* file = fopen(name, "rb");
    if (!file) FatalError("file not found [%s]", name);
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    MemFile result{};
    // The extra byte keeps the request above zero for an empty file.
    result.data = static_cast<uint8_t*>(malloc(size_t(size) + 1));
    result.size = uint32_t(fread(result.data, 1, size_t(size), file));
    result.isOpen = 1;
    fclose(file);
    return result;
}

uint32_t ReadMemFile(MemFile* file, void* destination, uint32_t count)
{
    if (file->isOpen != 1) FatalError("file not opened!");
    // Cuts a read at the end: size 10, position 8 and count 5 give 2. The sum is 64-bit so a huge
    // count cannot wrap.
    if (uint64_t(file->position) + count > file->size) count = file->size - file->position;
    memcpy(destination, file->data + file->position, count);
    file->position += count;
    return count;
}

void CloseMemFile(MemFile* file)
{
    free(file->data);
    file->data = nullptr;
    file->isOpen = 0;
}
