// files.h: files, folders and the program's resources.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Files and resources

// Called by the extract mode. An existing folder is fine. False on failure.
bool SysCreateFolder(const char* path);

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
// there is nothing to open there, and then *notPlain tells whether something else is
// (a folder, a FIFO, a socket, a device). Never waits, whatever path names.
FILE* SysOpenPlainFile(const char* path, bool* notPlain);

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

// Called by the extract mode: the file name in folder gets exactly the size bytes of
// data. They are written under a new temporary name in folder, which is renamed to name
// only once complete, so a failing write (a full disk) leaves name as it was, or absent,
// and no piece behind. Refuses a folder that is a symbolic link, and a name there that
// is a symbolic link or anything but a plain file. False when refused or failing, with
// the reason in *why (as for SysWriteToFile).
bool SysReplaceFileInFolder(const char* folder, const char* name, const void* data, uint32_t size,
                            const char** why);

