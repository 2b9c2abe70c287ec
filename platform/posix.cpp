// posix.cpp: files, temporary files and dynamic libraries, shared by both backends.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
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

bool SysRealPath(const char* path, char* resolved, size_t capacity)
{
    char* real = realpath(path, nullptr);
    bool fits = real && strlen(real) < capacity;
    if (fits) strcpy(resolved, real);
    else if (capacity) resolved[0] = 0;
    free(real);
    return fits;
}

// What stands at path now, links followed or not; false when nothing does.
static bool StatPath(const char* path, bool followLinks, struct stat* info)
{
    return (followLinks ? stat(path, info) : lstat(path, info)) == 0;
}

FILE* SysOpenPlainFile(const char* path, bool* notPlain)
{
    *notPlain = false;
    struct stat info;
    if (!StatPath(path, true, &info)) return nullptr;
    if (!S_ISREG(info.st_mode)) {
        *notPlain = true;  // never opened: opening a FIFO waits, opening a device may act
        return nullptr;
    }
    // Something else may stand there by the time it is opened: O_NONBLOCK keeps a FIFO
    // from waiting, and the open file itself is looked at again.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *notPlain = true;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

static const char NotPlainReason[] = "it is not a plain file";
static const char LinkReason[] = "it is a symbolic link";

// Writes all of size bytes to fd; false (errno set) when that fails.
static bool WriteAll(int fd, const void* data, uint32_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += uint32_t(wrote);
    }
    return true;
}

// After a failed open of a name that was not to be followed: why, in words.
static const char* OpenRefusal(int error)
{
    if (error == ELOOP) return LinkReason;  // O_NOFOLLOW met a link as the last part
    if (error == ENXIO) return NotPlainReason;  // a FIFO nobody reads, a socket
    return strerror(error);
}

bool SysWriteToFile(const char* path, const void* data, uint32_t size, bool fresh, const char** why)
{
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (fresh ? 0 : O_APPEND);
    int fd = open(path, flags, 0666);
    if (fd < 0) {
        *why = OpenRefusal(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *why = NotPlainReason;
        return false;
    }
    // emptied only now that it is known to be a plain file of its own
    bool ok = (!fresh || ftruncate(fd, 0) == 0) && WriteAll(fd, data, size);
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) *why = strerror(error);
    return ok;
}

bool SysReplaceFileInFolder(const char* folder, const char* name, const void* data, uint32_t size,
                            const char** why)
{
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        int error = errno;
        struct stat info;
        *why = StatPath(folder, false, &info) && S_ISLNK(info.st_mode) ? "the folder is a symbolic link"
                                                                        : strerror(error);
        return false;
    }
    struct stat info;
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(info.st_mode)) {
        close(dir);
        *why = S_ISLNK(info.st_mode) ? LinkReason : NotPlainReason;
        return false;
    }
    // A new name of our own beside it: O_EXCL never opens what someone else put there.
    char temporary[NAME_MAX + 1];
    int fd = -1;
    for (unsigned attempt = 0; fd < 0 && attempt < 100; attempt++) {
        int n = snprintf(temporary, sizeof temporary, ".%s.%ld-%u.part", name, long(getpid()), attempt);
        if (n < 0 || size_t(n) >= sizeof temporary) {
            errno = ENAMETOOLONG;
            break;
        }
        fd = openat(dir, temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *why = strerror(errno);
        close(dir);
        return false;
    }
    // fsync: a disk that fills up may say so only when the data goes out
    bool ok = WriteAll(fd, data, size) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // A link put in place of name meanwhile is replaced, never followed.
    if (ok && renameat(dir, temporary, dir, name) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlinkat(dir, temporary, 0);
        *why = strerror(error);
    }
    close(dir);
    return ok;
}

SysLibrary* SysLoadLibrary(const char* path)
{
    return static_cast<SysLibrary*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

void* SysGetProcAddress(SysLibrary* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}
