// memfile.h: whole files in memory, and the PAK archive they may come from.
#pragma once

#include <cstdint>

#include "archive/pakformat.h"

struct MemFile {
    uint8_t* data;      // heap buffer holding the whole file; released by CloseMemFile
    uint32_t size;      // bytes in data
    uint32_t position;  // read position, never beyond size
    uint8_t isOpen;     // 1 from opening until CloseMemFile
};

constexpr int ArchivePathSize = 256;

struct PakEntry {
    char name[PakNameSize];
    uint32_t offset;      // bytes from the entry's first packed byte forward to the directory
    uint32_t packedSize;
    uint32_t size;        // bytes after depacking
};

extern PakEntry PakDirectory[PakMaxEntries];
extern int PakEntryCount;                   // N, 0 until OpenArchive
extern char ArchivePath[ArchivePathSize];   // the path given to OpenArchive, reopened per entry

void OpenArchive(const char* path);
// OpenArchive without the fatal end: false, with the message OpenArchive would end
// with, and PakDirectory unchanged, when the archive is missing or invalid. For an
// invalid one, reason (when given) says why in words ("it is a folder", "it has 1025
// entries, ..."), and is empty otherwise; OpenArchive says it on stderr and in the log
// before it ends with the message.
bool TryOpenArchive(const char* path, char* message, int messageSize, char* reason = nullptr, int reasonSize = 0);
MemFile OpenMemFile(const char* name);
uint32_t ReadMemFile(MemFile* file, void* destination, uint32_t count);
void CloseMemFile(MemFile* file);

// Archive lookups. FindPakEntry answers "not there" with -1; GetPakEntry ends the
// program with "file not found [%s]". Names compare whole, ignoring ASCII case; of two
// equal names the later entry wins.
int FindPakEntry(const char* name);
int GetPakEntry(const char* name);

// Reads and expands directory entry index from ArchivePath, ignoring any plain file of
// that name. OpenPakEntry ends the program with a message naming the entry when the
// archive cannot be read again, its range lies outside the file or its stream is
// corrupt; TryOpenPakEntry returns false and writes that message to message instead.
// reason as for TryOpenArchive.
MemFile OpenPakEntry(int index);
bool TryOpenPakEntry(int index, MemFile* file, char* message, int messageSize, char* reason = nullptr,
                     int reasonSize = 0);
