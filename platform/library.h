// library.h: loading dynamic libraries.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Dynamic libraries

struct SysLibrary;
// Called by the audio set-up: loads the library whose file is the size bytes of data,
// so that no other process can put a library of its own in its place or find a file of
// it left behind. The file a caller must delete at its end goes to path (capacity
// bytes), "" when none is left (on Linux: none). nullptr when every way fails; then
// *why gives the reason of each way tried, in the order tried, "; " between them, on one
// line (English, valid until the next call). prefix names the file where the system
// shows a name.
SysLibrary* SysLoadLibraryFromBytes(const char* prefix, const void* data, uint32_t size, char* path,
                                    size_t capacity, const char** why);
// Called by start-up: deletes the files that SysLoadLibraryFromBytes made with prefix
// and that no process holds, which runs ended without their Shutdown left behind (a
// kill, the session or the display gone). A file that a running copy has loaded, or is
// still writing, cannot be deleted and stays: the delete itself tells. Returns how many
// went. Where no file is ever left (Linux), does nothing.
int SysRemoveLeftLibraryFiles(const char* prefix);
// Loads the library at path; nullptr on failure.
// A library already loaded from the same path comes back as the same library.
SysLibrary* SysLoadLibrary(const char* path);
// Called by the audio set-up for each name of its entry-point table; nullptr when
// the library lacks the name.
void* SysGetProcAddress(SysLibrary* library, const char* name);
// Called by Shutdown: deletes the file at path that library (nullptr: none) was loaded
// from. Windows keeps a loaded library's file from being deleted, so there the library
// is unloaded first and the delete is tried again for up to 2 s, while threads of the
// library's own that hold it (its audio output playing out) end; elsewhere the file goes
// at once and the library stays (the process ends next). False when the file stays.
bool SysDeleteLibraryFile(SysLibrary* library, const char* path);

