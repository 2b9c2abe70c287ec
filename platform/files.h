// files.h: files, folders and the program's resources.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Files and resources

// Called by the extract mode. An existing folder (or a link to one) is fine. False when
// there is none at path afterwards, with the reason in *why (English, valid until the
// next call) when why is given.
bool SysCreateFolder(const char* path, const char** why = nullptr);

// Called by the audio set-up: the bytes of the program's raw-data resource name
// ("BASS_DLL"), or nullptr when the program has none.
const void* SysFindResource(const char* name, uint32_t* size);

// Deletes the file at path; false when it stays.
bool SysDeleteFile(const char* path);

// Called by start-up: true when a file can be opened for reading at path.
bool SysFileReadable(const char* path);

// Called by start-up: the full path of the running program into path, or false.
bool SysProgramPath(char* path, size_t capacity);

// Called by start-up: path made absolute with every symbolic link resolved, into
// resolved (capacity bytes); false when path does not exist or does not fit.
bool SysRealPath(const char* path, char* resolved, size_t capacity);

// Called by OpenMemFile, OpenArchive and the reads of archive entries: path opened for
// binary reading when it is a plain file (reached through links or not). nullptr when
// there is nothing to open there, and then *notPlain is nullptr, or says what else is
// there ("a folder", "a FIFO", "a socket", "a device"). Never waits, whatever path names.
FILE* SysOpenPlainFile(const char* path, const char** notPlain);

// Called by StartLog before it empties the log: takes the file at path for this
// process, until it ends, among the processes that ask for it this way (a second copy
// of the program started in the same folder). False when another process holds it
// (*heldElsewhere true: the file is then left exactly as it was), or when it cannot be
// asked for (*heldElsewhere false, with the reason in *why).
bool SysHoldFile(const char* path, bool* heldElsewhere, const char** why);

// Called by StartLog (fresh: the file is made anew, emptied when it exists) and
// LogMessage (not fresh: appended to, made when missing): writes size bytes at the end
// of the file at path. Refuses a symbolic link at path, and anything there but a plain
// file, without waiting. False when refused or failing, with the reason in *why (text
// in English, valid until the next call).
bool SysWriteToFile(const char* path, const void* data, uint32_t size, bool fresh, const char** why);

// Called by start-up: the user's own folder for a file the desktop reads from the
// program (the cover the player controls show): $XDG_RUNTIME_DIR, else the user's cache
// folder's plenrow/ ($XDG_CACHE_HOME or ~/.cache), made when missing, the user's alone.
// False where there is none (and on Windows, whose desktop reads no such file).
bool SysUserFileFolder(char* path, size_t capacity);

// ---------------------------------------------------------------------------
// New files in a folder, named only once whole

// What may stand at the name a new file is to take.
enum SysReplace {
    SysNeverReplace,      // nothing at all (not even a link that leads nowhere): else the file is not made
    SysReplacePlainFile,  // a plain file, which is replaced; a link or anything else is refused
    SysReplaceAnything,   // anything but a folder, replaced itself: a link is never followed
};

struct SysNewFile;

// Called by the extract mode and by the archive tool (extract, and the archive that
// create writes): a new file that is to be named name in folder, written with
// SysWriteNewFile and given its name by SysFinishNewFile. Until then it has no name
// (on Linux an unnamed file, O_TMPFILE; on Windows a hidden one of our own pattern,
// .NAME.PID-N.part, that the system deletes when the process ends, however it ends;
// on a Linux file system without unnamed files a name of that pattern), so a write that
// fails (a full disk) or an end of the process part way leaves name as it was, or absent.
// name is a plain name, no path. followFolderLink: folder may be reached through a
// symbolic link (a folder the user named); otherwise a folder that is a link is refused.
// nullptr when refused or failing, with the reason in *why (text in English, valid
// until the next call); *why is SysExistsReason when SysNeverReplace met something.
SysNewFile* SysBeginNewFile(const char* folder, bool followFolderLink, const char* name, SysReplace replace,
                            const char** why);
// Appends size bytes; false (with *why) when they cannot be written.
bool SysWriteNewFile(SysNewFile* file, const void* data, size_t size, const char** why);
// Makes the file's bytes durable and gives it its name, replacing what replace allows.
// False (with *why) when that fails; then name is left as it was. Releases file.
bool SysFinishNewFile(SysNewFile* file, const char** why);
// Drops a file begun and not finished: nothing of it is left. Releases file.
void SysDropNewFile(SysNewFile* file);
// The three steps for bytes all in memory: begun, written and named, or nothing left.
inline bool SysMakeNewFile(const char* folder, bool followFolderLink, const char* name, SysReplace replace,
                           const void* data, size_t size, const char** why)
{
    SysNewFile* file = SysBeginNewFile(folder, followFolderLink, name, replace, why);
    if (!file) return false;
    if (!SysWriteNewFile(file, data, size, why)) {
        SysDropNewFile(file);
        return false;
    }
    return SysFinishNewFile(file, why);
}
// The reason SysBeginNewFile and SysFinishNewFile give when SysNeverReplace met a name
// that exists.
extern const char SysExistsReason[];

// Called before new files are written into folder: removes the temporary files of our
// own pattern (.NAME.PID-N.part, plain files) that processes which have ended left there
// (where files could not be unnamed, or at the instant a file takes its name). Those of
// a process that still runs are left. followFolderLink as for SysBeginNewFile.
void SysRemoveLeftovers(const char* folder, bool followFolderLink);
