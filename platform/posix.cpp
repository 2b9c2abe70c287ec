// posix.cpp: files, temporary files and dynamic libraries, shared by both backends.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

bool SysCreateFolder(const char* path)
{
    return mkdir(path, 0777) == 0 || errno == EEXIST;
}

bool SysWritePrivateTempFile(const char* prefix, const void* data, uint32_t size, char* path,
                             size_t capacity)
{
    const char* folder = getenv("TMPDIR");
    if (!folder || !*folder) folder = "/tmp";
    int n = snprintf(path, capacity, "%s/%sXXXXXX", folder, prefix);
    if (n < 0 || size_t(n) >= capacity) {
        if (capacity) path[0] = 0;
        return false;
    }
    // mkstemp makes the file with O_EXCL and mode 0600: a name nobody else can plant
    int fd = mkstemp(path);
    if (fd < 0) {
        path[0] = 0;
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += uint32_t(wrote);
    }
    if (close(fd) != 0 || done != size) {
        unlink(path);
        path[0] = 0;
        return false;
    }
    return true;
}

bool SysDeleteFile(const char* path)
{
    return unlink(path) == 0;
}

bool SysFileReadable(const char* path)
{
    return access(path, R_OK) == 0;
}

bool SysProgramPath(char* path, size_t capacity)
{
    if (capacity == 0) return false;
    ssize_t n = readlink("/proc/self/exe", path, capacity - 1);
    if (n <= 0) {
        path[0] = 0;
        return false;
    }
    path[n] = 0;
    return true;
}

SysLibrary* SysLoadLibrary(const char* path)
{
    return static_cast<SysLibrary*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

void* SysGetProcAddress(SysLibrary* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}
