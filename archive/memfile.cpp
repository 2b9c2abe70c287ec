// memfile.cpp: whole files in memory, the PAK directory, and entries taken from it.
#include "archive/memfile.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/depack.h"
#include "platform/files.h"
#include "process/process.h"

PakEntry PakDirectory[PakMaxEntries];
int PakEntryCount;
char ArchivePath[ArchivePathSize];

// The length of an open file, or -1 when it has none (a folder, a pipe).
static long long FileLength(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    long length = ftell(file);
    return length;
}

static bool ReadAt(FILE* file, long long position, void* buffer, size_t count)
{
    if (position < 0 || fseek(file, long(position), SEEK_SET) != 0) return false;
    return count == 0 || fread(buffer, 1, count, file) == count;
}

// Fills the message from a format with one string argument; gives false.
static bool Refuse(char* message, int messageSize, const char* format, const char* argument)
{
    snprintf(message, size_t(messageSize), format, argument);
    return false;
}

// Why an archive is not a valid PAK file, in words, for the user beside the message.
struct Reason {
    char* text;
    int size;
};

static bool Invalid(char* message, int messageSize, const char* path, Reason reason, const char* format, ...)
    PRINTF_LIKE(5, 6);

static bool Invalid(char* message, int messageSize, const char* path, Reason reason, const char* format, ...)
{
    if (reason.text && reason.size > 0) {
        va_list args;
        va_start(args, format);
        vsnprintf(reason.text, size_t(reason.size), format, args);
        va_end(args);
    }
    return Refuse(message, messageSize, "%s is not a valid PAK file", path);
}

bool TryOpenArchive(const char* path, char* message, int messageSize, char* reasonText, int reasonSize)
{
    Reason reason{reasonText, reasonSize};
    if (reasonText && reasonSize > 0) reasonText[0] = 0;
    if (strlen(path) >= size_t(ArchivePathSize))
        return Refuse(message, messageSize, "archive path too long [%.200s...]", path);
    const char* notPlain;
    FILE* file = SysOpenPlainFile(path, &notPlain);
    if (!file && notPlain) return Invalid(message, messageSize, path, reason, "it is %s", notPlain);
    if (!file) return Refuse(message, messageSize, "file not found [%s]", path);

    long long length = FileLength(file);
    uint8_t trailer[PakTrailerSize];
    if (length < PakTrailerSize) {
        fclose(file);
        return Invalid(message, messageSize, path, reason,
                       "it holds %lld bytes, too few to end in an entry count and the signature", length);
    }
    if (!ReadAt(file, length - PakTrailerSize, trailer, PakTrailerSize)) {
        fclose(file);
        return Invalid(message, messageSize, path, reason, "its end cannot be read");
    }
    if (!PakNamesEqual(std::string_view(reinterpret_cast<const char*>(trailer) + PakCountSize, PakSignatureSize),
                       PakSignature)) {
        fclose(file);
        return Invalid(message, messageSize, path, reason, "it does not end in the signature %s", PakSignature);
    }
    int count = trailer[0] | trailer[1] << 8;
    long long directoryStart = length - PakTrailerSize - (long long)PakRecordSize * count;
    if (count > PakMaxEntries) {
        fclose(file);
        return Invalid(message, messageSize, path, reason, "it has %d entries, more than the %d a directory holds",
                       count, PakMaxEntries);
    }
    if (directoryStart < 0) {
        fclose(file);
        return Invalid(message, messageSize, path, reason,
                       "its directory of %d entries would begin before the file (%lld bytes) does", count, length);
    }

    // Room for the largest directory; filled completely before PakDirectory changes.
    static uint8_t records[PakMaxEntries * PakRecordSize];
    static PakEntry entries[PakMaxEntries];
    bool read = ReadAt(file, directoryStart, records, size_t(count) * PakRecordSize);
    fclose(file);
    if (!read) return Invalid(message, messageSize, path, reason, "its directory cannot be read");
    for (int i = 0; i < count; i++) {
        const uint8_t* record = records + i * PakRecordSize;
        if (!memchr(record, 0, PakNameSize))
            return Invalid(message, messageSize, path, reason, "the name of entry %d does not end within %d bytes",
                           i + 1, PakNameSize);
        PakEntry& entry = entries[i];
        memset(entry.name, 0, PakNameSize);
        strcpy(entry.name, reinterpret_cast<const char*>(record));
        entry.offset = PakReadLe32(record + PakFieldOffset);
        entry.packedSize = PakReadLe32(record + PakFieldPackedSize);
        entry.size = PakReadLe32(record + PakFieldSize);
        // The packed bytes run from directoryStart - offset for packedSize bytes and
        // must end at or before the directory.
        if (entry.offset > directoryStart || entry.packedSize > entry.offset)
            return Invalid(message, messageSize, path, reason, "the packed bytes of entry %d lie outside the file",
                           i + 1);
    }
    memcpy(PakDirectory, entries, sizeof(PakEntry) * size_t(count));
    PakEntryCount = count;
    strcpy(ArchivePath, path);
    return true;
}

// The message as the end of the program, the reason said beside it first.
[[noreturn]] static void EndWith(const char* message, const char* reason)
{
    if (reason[0]) SayMessage("%s: %s\n", message, reason);
    FatalError("%s", message);
}

void OpenArchive(const char* path)
{
    char message[600], reason[300];
    if (!TryOpenArchive(path, message, sizeof message, reason, sizeof reason)) EndWith(message, reason);
}

void Depack(const uint8_t* src, uint32_t packedSize, uint8_t* dst, uint32_t size, const char* entryName)
{
    const char* why;
    if (!DepackChecked(src, packedSize, dst, size, &why)) FatalError("entry %s is corrupt: %s", entryName, why);
}

int FindPakEntry(const char* name)
{
    int found = -1;
    for (int i = 0; i < PakEntryCount; i++)  // no early stop: the later entry wins
        if (PakNamesEqual(name, PakDirectory[i].name)) found = i;
    return found;
}

int GetPakEntry(const char* name)
{
    int index = FindPakEntry(name);
    if (index < 0) FatalError("file not found [%s]", name);
    return index;
}

enum LoadResult { LoadDone, LoadNoArchive, LoadFailed };

// Room beyond the larger of an entry's two sizes, for a stream whose output runs ahead
// of its input by more than its end does (a packed start before incompressible bytes).
constexpr size_t InPlaceRoom = 16384;

// Reads and expands entry index into *file. On LoadFailed, message says why, naming
// the entry, and reason adds what a bare "not a valid PAK file" leaves out; nothing
// stays allocated or open.
static LoadResult LoadPakEntry(int index, MemFile* file, char* message, int messageSize, Reason reason)
{
    if (reason.text && reason.size > 0) reason.text[0] = 0;
    const PakEntry& entry = PakDirectory[index];
    const char* notPlain;
    FILE* archive = SysOpenPlainFile(ArchivePath, &notPlain);
    if (!archive && notPlain) {
        Invalid(message, messageSize, ArchivePath, reason, "it is %s now", notPlain);
        return LoadFailed;
    }
    if (!archive) return LoadNoArchive;
    // Positions count back from the length the file has now.
    long long directoryStart = FileLength(archive) - PakTrailerSize - (long long)PakRecordSize * PakEntryCount;
    if (directoryStart < 0 || entry.offset > directoryStart || entry.packedSize > entry.offset) {
        fclose(archive);
        Invalid(message, messageSize, ArchivePath, reason, "it has changed since it was opened: entry %d lies outside it",
                index + 1);
        return LoadFailed;
    }
    // The packed bytes are read into the end of the entry's own buffer and expanded over
    // themselves where the stream allows it (DepackLead), so that an entry costs about
    // its size at its load and not its size and its packed size at once (the MP3: 4.6
    // and 4.9 MB). Otherwise they are expanded into a buffer of their own.
    size_t room = size_t(entry.size > entry.packedSize ? entry.size : entry.packedSize) + InPlaceRoom;
    uint8_t* buffer = static_cast<uint8_t*>(malloc(room));
    if (!buffer) {
        fclose(archive);
        snprintf(message, size_t(messageSize), "out of memory for entry %s of %s", entry.name, ArchivePath);
        return LoadFailed;
    }
    bool read = ReadAt(archive, directoryStart - entry.offset, buffer + room - entry.packedSize, entry.packedSize);
    fclose(archive);
    if (!read) {
        free(buffer);
        Invalid(message, messageSize, ArchivePath, reason, "the packed bytes of entry %d cannot be read", index + 1);
        return LoadFailed;
    }
    uint32_t lead;
    uint8_t* data = nullptr;
    if (DepackLead(buffer + room - entry.packedSize, entry.packedSize, entry.size, &lead)) {
        size_t start = size_t(lead) + DepackInPlaceSlack;
        if (start > room - entry.packedSize) {  // the stream runs further ahead: more room
            uint8_t* larger = static_cast<uint8_t*>(realloc(buffer, start + entry.packedSize));
            if (larger) {
                memmove(larger + start, larger + room - entry.packedSize, entry.packedSize);
                buffer = larger;
                room = start + entry.packedSize;
            }
        }
        if (start <= room - entry.packedSize) data = buffer;
    }
    uint8_t* packed = buffer + room - entry.packedSize;
    if (!data) data = static_cast<uint8_t*>(malloc(entry.size ? entry.size : 1));
    if (!data) {
        free(buffer);
        snprintf(message, size_t(messageSize), "out of memory for entry %s of %s", entry.name, ArchivePath);
        return LoadFailed;
    }
    const char* why;
    bool expanded = DepackChecked(packed, entry.packedSize, data, entry.size, &why);
    if (data != buffer) {
        free(buffer);
    } else if (uint8_t* fitted = static_cast<uint8_t*>(realloc(buffer, entry.size ? entry.size : 1))) {
        data = fitted;  // the packed bytes' room given back
    }
    if (!expanded) {
        free(data);
        snprintf(message, size_t(messageSize), "entry %s of %s is corrupt: %s", entry.name, ArchivePath, why);
        return LoadFailed;
    }
    *file = MemFile{data, entry.size, 0, 1};
    return LoadDone;
}

bool TryOpenPakEntry(int index, MemFile* file, char* message, int messageSize, char* reason, int reasonSize)
{
    LoadResult result = LoadPakEntry(index, file, message, messageSize, Reason{reason, reasonSize});
    if (result == LoadNoArchive) snprintf(message, size_t(messageSize), "file not found [%s]", ArchivePath);
    return result == LoadDone;
}

MemFile OpenPakEntry(int index)
{
    MemFile file{};
    char message[600], reason[300];
    if (!TryOpenPakEntry(index, &file, message, sizeof message, reason, sizeof reason)) EndWith(message, reason);
    return file;
}

// A plain file in the working directory, or false when there is none of that name.
// Anything else of that name (a folder, a FIFO, a socket, a device) is no plain file.
static bool OpenPlainFile(const char* name, MemFile* result)
{
    const char* notPlain;
    FILE* file = SysOpenPlainFile(name, &notPlain);
    if (!file) return false;
    long long length = FileLength(file);
    uint32_t size = length < 0 || length > 0xFFFFFFFFll ? 0 : uint32_t(length);
    uint8_t* data = static_cast<uint8_t*>(length == size ? malloc(size ? size : 1) : nullptr);
    bool read = data && ReadAt(file, 0, data, size);
    fclose(file);  // before any fatal end: a FILE holds heap memory
    if (!read) {
        free(data);
        FatalError(length == size && !data ? "out of memory for [%s]" : "cannot read [%s]", name);
    }
    *result = MemFile{data, size, 0, 1};
    return true;
}

MemFile OpenMemFile(const char* name)
{
    MemFile file{};
    if (OpenPlainFile(name, &file)) return file;
    if (PakEntryCount == 0) FatalError("file not found [%s]", name);
    int index = GetPakEntry(name);
    char message[600], reason[300];
    LoadResult result = LoadPakEntry(index, &file, message, sizeof message, Reason{reason, sizeof reason});
    // An archive gone since start-up is an error like any other: an empty file here
    // would be written out by the extract mode as if it were the track.
    if (result == LoadNoArchive) FatalError("file not found [%s]", ArchivePath);
    if (result == LoadFailed) EndWith(message, reason);
    return file;
}

uint32_t ReadMemFile(MemFile* file, void* destination, uint32_t count)
{
    if (file->isOpen != 1) FatalError("file not opened!");
    // In 64 bits: position + count must not wrap round to a small number.
    if (uint64_t(file->position) + count > file->size)
        count = file->position < file->size ? file->size - file->position : 0;
    if (count) memcpy(destination, file->data + file->position, count);
    file->position += count;
    return count;
}

void CloseMemFile(MemFile* file)
{
    free(file->data);
    file->data = nullptr;
    file->isOpen = 0;
}
