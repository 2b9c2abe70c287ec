// win32_files.cpp: files, temporary files, dynamic libraries and the processors the
// process may use on Windows, shared by the Windows backend and the test backend built
// for Windows (posix.cpp's sibling).
// Paths are UTF-8 here and UTF-16 for the system.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "platform/partname.h"
#include "platform/win32/win32_internal.h"

static std::wstring Widen(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
    wide.resize(size_t(n) - 1);
    return wide;
}

// text as UTF-8 into out; false when it does not fit.
static bool Narrow(const wchar_t* text, char* out, size_t capacity)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0 || size_t(n) > capacity) return false;
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, nullptr, nullptr);
    return true;
}

static const char* Reason(DWORD error);

bool SysCreateFolder(const char* path, const char** why)
{
    std::wstring wide = Widen(path);
    if (CreateDirectoryW(wide.c_str(), nullptr)) return true;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    if (why) *why = error == ERROR_ALREADY_EXISTS ? "it exists and is not a folder" : Reason(error);
    return false;
}

uint32_t SysProcessorsAvailable()
{
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
    uint32_t count = 0;
    for (; process; process &= process - 1) count++;
    return count;
}

bool SysDeleteFile(const char* path)
{
    return DeleteFileW(Widen(path).c_str()) != 0;
}

bool SysFileReadable(const char* path)
{
    HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool SysProgramPath(char* path, size_t capacity)
{
    wchar_t name[32768];
    DWORD n = GetModuleFileNameW(nullptr, name, 32768);
    if (n == 0 || n >= 32768 || !Narrow(name, path, capacity)) {
        if (capacity) path[0] = 0;
        return false;
    }
    return true;
}

bool SysRealPath(const char* path, char* resolved, size_t capacity)
{
    if (capacity) resolved[0] = 0;
    HANDLE file = CreateFileW(Widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);  // a folder too
    if (file == INVALID_HANDLE_VALUE) return false;
    wchar_t name[32768];
    DWORD n = GetFinalPathNameByHandleW(file, name, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    if (n == 0 || n >= 32768) return false;
    const wchar_t* shown = name;
    if (wcsncmp(name, L"\\\\?\\", 4) == 0) shown += 4;  // the long-path prefix the call adds
    if (Narrow(shown, resolved, capacity)) return true;
    if (capacity) resolved[0] = 0;
    return false;
}

static const char NotPlainReason[] = "it is not a plain file";
static const char LinkReason[] = "it is a symbolic link";

// The system's own words for error, valid until the next call.
static const char* Reason(DWORD error)
{
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                             MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), text, sizeof text, nullptr);
    if (n == 0) n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   text, sizeof text, nullptr);
    if (n == 0) snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(error));
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) text[--n] = 0;
    return text;
}

// A plain file on a disk: not a folder, a link, a pipe or a device (CON, NUL, COM1).
static bool IsPlain(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

static bool IsLink(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

FILE* SysOpenPlainFile(const char* path, const char** notPlain)
{
    *notPlain = nullptr;
    std::wstring wide = Widen(path);
    // Opening a device (a console, a port) may wait or act: what is there is looked at
    // through a handle that reads nothing, then opened for reading only when plain.
    HANDLE probe = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    DWORD type = GetFileType(probe);
    bool plain = type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info) &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(probe);
    if (!plain) {
        *notPlain = type == FILE_TYPE_DISK ? "a folder" : type == FILE_TYPE_PIPE ? "a pipe" : "a device";
        return nullptr;
    }
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    if (GetFileType(file) != FILE_TYPE_DISK) {  // something else stands there by now
        CloseHandle(file);
        *notPlain = "a device";
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    FILE* stream = _fdopen(fd, "rb");
    if (!stream) _close(fd);
    return stream;
}

// Writes all of size bytes to file; false when that fails (the error in GetLastError).
static bool WriteAll(HANDLE file, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        DWORD wrote = 0;
        DWORD piece = DWORD(size - done < 0x40000000u ? size - done : 0x40000000u);  // WriteFile takes 32 bits
        if (!WriteFile(file, bytes + done, piece, &wrote, nullptr)) return false;
        if (wrote == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += wrote;
    }
    return true;
}

bool SysWriteToFile(const char* path, const void* data, uint32_t size, bool fresh, const char** why)
{
    std::wstring wide = Widen(path);
    // The link itself is opened, never followed, and then refused.
    DWORD access = fresh ? GENERIC_WRITE : FILE_APPEND_DATA;
    HANDLE file = CreateFileW(wide.c_str(), access, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        DWORD attributes = GetFileAttributesW(wide.c_str());
        bool known = attributes != INVALID_FILE_ATTRIBUTES;
        if (known && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) *why = LinkReason;
        else if (known && (attributes & FILE_ATTRIBUTE_DIRECTORY)) *why = NotPlainReason;
        else *why = Reason(error);
        return false;
    }
    if (!IsPlain(file)) {
        *why = IsLink(wide) ? LinkReason : NotPlainReason;
        CloseHandle(file);
        return false;
    }
    // emptied only now that it is known to be a plain file of its own
    bool ok = (!fresh || SetEndOfFile(file)) && WriteAll(file, data, size);
    DWORD error = GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok) *why = Reason(error);
    return ok;
}

bool SysHoldFile(const char* path, bool* heldElsewhere, const char** why)
{
    *heldElsewhere = false;
    // A mutex named after the file's full path, held until the process ends (the system
    // lets it go then, however the process ends): a byte-range lock on the file itself
    // would stand in the way of the log's own writes and of its emptying.
    wchar_t full[32768];
    DWORD n = GetFullPathNameW(Widen(path).c_str(), DWORD(std::size(full)), full, nullptr);
    if (n == 0 || n >= std::size(full)) {
        *why = Reason(GetLastError());
        return false;
    }
    CharLowerBuffW(full, n);  // names that differ in case are one file
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
    for (DWORD i = 0; i < n; i++) hash = (hash ^ uint16_t(full[i])) * 1099511628211ull;
    wchar_t name[64];
    swprintf(name, std::size(name), L"Local\\plenrow-hold-%016llx", (unsigned long long)hash);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
    if (!mutex) {
        *why = Reason(GetLastError());
        return false;
    }
    DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) return true;  // abandoned: its holder has ended
    CloseHandle(mutex);
    *heldElsewhere = true;
    *why = "another process holds it";
    return false;
}

// The desktop reads no cover from the program here.
bool SysUserFileFolder(char* path, size_t capacity)
{
    if (capacity) path[0] = 0;
    return false;
}

const char SysExistsReason[] = "it exists";
static const char FolderLinkReason[] = "the folder is a symbolic link";
static const char FolderReason[] = "it is a folder";

struct SysNewFile {
    HANDLE file;
    SysReplace replace;
    std::wstring target;     // folder\name
    std::wstring temporary;  // folder\.NAME.PID-N.part, deleted by the system when the handle closes
};

// The folder's path for the system, or empty with the reason.
static std::wstring CheckFolder(const char* folder, bool followFolderLink, const char** why)
{
    std::wstring wide = Widen(folder);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) *why = Reason(GetLastError());
    else if (!followFolderLink && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) *why = FolderLinkReason;
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) *why = Reason(ERROR_DIRECTORY);
    else return wide;
    return std::wstring();
}

// Marks the open file for deletion when its last handle closes (on), or no longer (off).
static bool DeleteOnClose(HANDLE file, bool on)
{
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = on;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

SysNewFile* SysBeginNewFile(const char* folder, bool followFolderLink, const char* name, SysReplace replace,
                            const char** why)
{
    std::wstring wideFolder = CheckFolder(folder, followFolderLink, why);
    if (wideFolder.empty()) return nullptr;
    std::wstring target = wideFolder + L"\\" + Widen(name);
    DWORD there = GetFileAttributesW(target.c_str());
    if (there != INVALID_FILE_ATTRIBUTES) {
        bool link = there & FILE_ATTRIBUTE_REPARSE_POINT;
        const char* refusal = replace == SysNeverReplace                                  ? SysExistsReason
                              : (there & FILE_ATTRIBUTE_DIRECTORY) && !link               ? FolderReason
                              : replace == SysReplacePlainFile && link                    ? LinkReason
                              : replace == SysReplacePlainFile && (there & FILE_ATTRIBUTE_DIRECTORY) ? NotPlainReason
                                                                                          : nullptr;
        if (refusal) {
            *why = refusal;
            return nullptr;
        }
    }
    // A new name of our own beside it: CREATE_NEW never opens what someone else put
    // there. Marked for deletion at once, so that no end of the process leaves it.
    SysNewFile* file = new SysNewFile{INVALID_HANDLE_VALUE, replace, target, std::wstring()};
    for (unsigned attempt = 0; file->file == INVALID_HANDLE_VALUE && attempt < 100; attempt++) {
        file->temporary = wideFolder + L"\\." + Widen(name) + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(attempt) + L".part";
        file->file = CreateFileW(file->temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file->file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (file->file == INVALID_HANDLE_VALUE || !DeleteOnClose(file->file, true)) {
        *why = Reason(GetLastError());
        if (file->file != INVALID_HANDLE_VALUE) {
            CloseHandle(file->file);
            DeleteFileW(file->temporary.c_str());
        }
        delete file;
        return nullptr;
    }
    return file;
}

bool SysWriteNewFile(SysNewFile* file, const void* data, size_t size, const char** why)
{
    if (WriteAll(file->file, data, size)) return true;
    *why = Reason(GetLastError());
    return false;
}

// Renames the open file to its target; ReplaceIfExists replaces a file or a link there
// (the link itself), never a folder.
static bool RenameTo(SysNewFile* file)
{
    size_t bytes = file->target.size() * sizeof(wchar_t);
    std::vector<uint8_t> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = file->replace != SysNeverReplace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = DWORD(bytes);
    memcpy(rename->FileName, file->target.data(), bytes);
    return SetFileInformationByHandle(file->file, FileRenameInfo, rename, DWORD(buffer.size())) != 0;
}

bool SysFinishNewFile(SysNewFile* file, const char** why)
{
    // FlushFileBuffers: a disk that fills up may say so only when the data goes out
    bool ok = FlushFileBuffers(file->file) && DeleteOnClose(file->file, false);
    if (ok && !RenameTo(file)) {
        DWORD error = GetLastError();
        // A link to a folder is no folder of ours: it goes (the link, never what it
        // leads to), and the file takes its place.
        DWORD there = GetFileAttributesW(file->target.c_str());
        bool folderLink = there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) &&
                          (there & FILE_ATTRIBUTE_REPARSE_POINT);
        ok = file->replace == SysReplaceAnything && folderLink && RemoveDirectoryW(file->target.c_str()) &&
             RenameTo(file);
        if (!ok) {
            DeleteOnClose(file->file, true);
            SetLastError(error);
        }
    }
    if (!ok) {
        DWORD error = GetLastError();
        DWORD there = GetFileAttributesW(file->target.c_str());
        *why = (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) && file->replace == SysNeverReplace
                   ? SysExistsReason
               : there != INVALID_FILE_ATTRIBUTES && (there & FILE_ATTRIBUTE_DIRECTORY) ? FolderReason
                                                                                        : Reason(error);
    }
    CloseHandle(file->file);
    delete file;
    return ok;
}

void SysDropNewFile(SysNewFile* file)
{
    CloseHandle(file->file);  // marked for deletion: gone with the handle
    delete file;
}

void SysRemoveLeftovers(const char* folder, bool followFolderLink)
{
    const char* why;
    std::wstring wideFolder = CheckFolder(folder, followFolderLink, &why);
    if (wideFolder.empty()) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((wideFolder + L"\\.*.part").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        unsigned long pid = PartNamePid(found.cFileName);
        if (pid == 0 || pid == GetCurrentProcessId()) continue;
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
        if (process) {
            CloseHandle(process);  // its process runs
            continue;
        }
        if (GetLastError() != ERROR_INVALID_PARAMETER) continue;  // there, but not ours to ask
        DeleteFileW((wideFolder + L"\\" + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The temporary folder, with its closing backslash; false when there is none that fits.
static bool TempFolder(wchar_t (&folder)[MAX_PATH + 1])
{
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return n > 0 && n <= MAX_PATH;
}

// A new file in the temporary folder holding the size bytes of data, its name in *name.
// It is made with CREATE_NEW, so never a file that someone put there first. Returned is
// a handle that reads it and, not sharing deletion, keeps it from being deleted until
// it is closed: a copy of the program that starts meanwhile removes the files of our
// pattern that it can delete. INVALID_HANDLE_VALUE on failure (the error in
// GetLastError), with nothing left behind.
static HANDLE WritePrivateTempFile(const char* prefix, const void* data, uint32_t size, std::wstring* name)
{
    wchar_t folder[MAX_PATH + 1], made[MAX_PATH + 1];
    if (!TempFolder(folder)) return INVALID_HANDLE_VALUE;
    std::wstring widePrefix = Widen(prefix);
    // The names GetTempFileNameW gives (prefix, a number in hex, ".tmp"), made here:
    // it would make the file itself and close it.
    UINT start = UINT(GetTickCount() ^ GetCurrentProcessId());
    HANDLE file = INVALID_HANDLE_VALUE;
    for (UINT i = 0; i < 0x10000 && file == INVALID_HANDLE_VALUE; i++) {
        UINT unique = (start + i) & 0xFFFF;
        int n = swprintf(made, MAX_PATH + 1, L"%ls%ls%04X.tmp", folder, widePrefix.c_str(), unique);
        if (n < 0 || n >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return INVALID_HANDLE_VALUE;
        }
        file = CreateFileW(made, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
    bool ok = WriteAll(file, data, size);
    // The reading handle is opened while the writing one still holds the file.
    HANDLE guard = ok ? CreateFileW(made, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE;
    DWORD error = GetLastError();
    if (!CloseHandle(file) && ok) {
        ok = false;
        error = GetLastError();
    }
    if (!ok || guard == INVALID_HANDLE_VALUE) {
        if (guard != INVALID_HANDLE_VALUE) CloseHandle(guard);
        DeleteFileW(made);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    *name = made;
    return guard;
}

SysLibrary* SysLoadLibraryFromBytes(const char* prefix, const void* data, uint32_t size, char* path,
                                    size_t capacity, const char** why)
{
    static char reason[MAX_PATH * 3 + 64];
    *why = reason;
    if (capacity) path[0] = 0;
    std::wstring name;
    HANDLE guard = WritePrivateTempFile(prefix, data, size, &name);
    if (guard == INVALID_HANDLE_VALUE) {
        snprintf(reason, sizeof reason, "temporary file: cannot be written (error %lu)", GetLastError());
        return nullptr;
    }
    // Loaded, the file cannot be deleted while the library is mapped; the guard can go.
    HMODULE library = LoadLibraryW(name.c_str());
    DWORD error = GetLastError();
    CloseHandle(guard);
    bool named = Narrow(name.c_str(), path, capacity);
    if (!library || !named) {
        char shown[MAX_PATH * 3 + 1];
        if (!Narrow(name.c_str(), shown, sizeof shown)) snprintf(shown, sizeof shown, "temporary file");
        snprintf(reason, sizeof reason, "%s: cannot be loaded (error %lu)", shown,
                 library ? DWORD(ERROR_FILENAME_EXCED_RANGE) : error);
        if (library) FreeLibrary(library);
        DeleteFileW(name.c_str());
        if (capacity) path[0] = 0;
        return nullptr;
    }
    return reinterpret_cast<SysLibrary*>(library);  // the caller deletes the file at its end
}

// prefix, one to four hexadecimal digits, ".tmp", in any case: the names that
// GetTempFileNameW gives (four digits on Windows, as few as needed under Wine), which
// the program's earlier versions used, and those of WritePrivateTempFile.
static bool IsLibraryFileName(const wchar_t* name, const std::wstring& prefix)
{
    size_t n = prefix.size(), length = wcslen(name);
    if (length < n + 5 || length > n + 8 || _wcsnicmp(name, prefix.c_str(), n) != 0) return false;
    size_t digits = length - n - 4;
    for (size_t i = n; i < n + digits; i++) {
        wchar_t c = name[i];
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
    }
    return _wcsicmp(name + n + digits, L".tmp") == 0;
}

int SysRemoveLeftLibraryFiles(const char* prefix)
{
    wchar_t folder[MAX_PATH + 1];
    if (!TempFolder(folder)) return 0;
    std::wstring widePrefix = Widen(prefix);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + widePrefix + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        // (the search also matches short 8.3 names: the long one is looked at)
        if (!IsLibraryFileName(found.cFileName, widePrefix) ||
            (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        // Refused for a library that is loaded, and for a file still being written.
        if (DeleteFileW((folder + std::wstring(found.cFileName)).c_str())) removed++;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

SysLibrary* SysLoadLibrary(const char* path)
{
    return reinterpret_cast<SysLibrary*>(LoadLibraryW(Widen(path).c_str()));
}

bool SysDeleteLibraryFile(SysLibrary* library, const char* path)
{
    if (library) FreeLibrary(reinterpret_cast<HMODULE>(library));
    std::wstring name = Widen(path);
    for (int attempt = 0; attempt < 200; attempt++) {
        if (DeleteFileW(name.c_str())) return true;
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) return false;
        Sleep(10);  // still mapped: the library's last thread has not ended yet
    }
    return false;
}

void* SysGetProcAddress(SysLibrary* library, const char* name)
{
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
