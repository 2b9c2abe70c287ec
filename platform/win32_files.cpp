// win32_files.cpp: files, temporary files and dynamic libraries on Windows, shared by
// the Windows backend and the test backend built for Windows (posix.cpp's sibling).
// Paths are UTF-8 here and UTF-16 for the system.
#include <cstring>
#include <string>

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

bool SysCreateFolder(const char* path)
{
    return CreateDirectoryW(Widen(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool SysWritePrivateTempFile(const char* prefix, const void* data, uint32_t size, char* path,
                             size_t capacity)
{
    if (capacity) path[0] = 0;
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    if (n == 0 || n > MAX_PATH) return false;
    // With the unique number 0 the call picks a name and creates the file itself,
    // failing rather than taking one that exists: nobody can plant a file under it.
    if (!GetTempFileNameW(folder, Widen(prefix).c_str(), 0, name)) return false;
    HANDLE file = CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    bool ok = file != INVALID_HANDLE_VALUE;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (ok && done < size) {
        DWORD wrote = 0;
        ok = WriteFile(file, bytes + done, size - done, &wrote, nullptr) && wrote > 0;
        done += wrote;
    }
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file)) ok = false;
    if (!ok || !Narrow(name, path, capacity)) {
        DeleteFileW(name);
        if (capacity) path[0] = 0;
        return false;
    }
    return true;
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

SysLibrary* SysLoadLibrary(const char* path)
{
    return reinterpret_cast<SysLibrary*>(LoadLibraryW(Widen(path).c_str()));
}

void* SysGetProcAddress(SysLibrary* library, const char* name)
{
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
