// posix.cpp: files, temporary files and dynamic libraries, shared by both backends.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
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

bool SysHoldFile(const char* path, bool* heldElsewhere, const char** why)
{
    *heldElsewhere = false;
    // Made when missing, never emptied here; kept open (and so held) until the process ends.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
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
    // flock, not fcntl: an fcntl lock would go whenever any descriptor of the file is
    // closed, and every log message opens and closes one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        *heldElsewhere = error == EWOULDBLOCK;
        *why = strerror(error);
        return false;
    }
    return true;
}

// A folder of the user's own: a folder (not a link), owned by the user, that nobody else
// may write in.
static bool OwnFolder(const char* path)
{
    struct stat info;
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && !(info.st_mode & 022);
}

bool SysUserFileFolder(char* path, size_t capacity)
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && OwnFolder(runtime)) {
        int n = snprintf(path, capacity, "%s", runtime);
        return n > 0 && size_t(n) < capacity;
    }
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    char base[PATH_MAX];
    int n = cache && *cache == '/' ? snprintf(base, sizeof base, "%s", cache)
            : home && *home == '/' ? snprintf(base, sizeof base, "%s/.cache", home)
                                   : -1;
    if (n <= 0 || size_t(n) >= sizeof base) return false;
    mkdir(base, 0700);  // the cache folder itself may be missing
    n = snprintf(path, capacity, "%s/plenrow", base);
    if (n <= 0 || size_t(n) >= capacity) return false;
    mkdir(path, 0700);
    return OwnFolder(path);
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

// The library is loaded through a descriptor (/proc/self/fd/N) of a file that has no
// name anyone else can open, rename or replace: first an anonymous memory file, sealed
// once written (and on no mount that could be noexec); where that is not there, a file
// in a private folder, unnamed from the start (O_TMPFILE) or unlinked right after it
// was made, so even a killed process leaves nothing behind. The descriptor of a loaded
// library stays open: the loader knows the library by the name /proc/self/fd/N, and a
// later load through the same number would be given the first library again.
static char LoadReasons[1024];

static void AddReason(const char* way, const char* reason)
{
    size_t used = strlen(LoadReasons);
    snprintf(LoadReasons + used, sizeof LoadReasons - used, "%s%s: %s", used ? "; " : "", way, reason);
}

// Writes data to fd and loads the library through it; the reason goes to LoadReasons.
static SysLibrary* LoadThroughDescriptor(int fd, const char* way, const void* data, uint32_t size, bool seal)
{
    if (!WriteAll(fd, data, size)) {
        AddReason(way, strerror(errno));
        return nullptr;
    }
    // Sealed: nobody holding the descriptor (a child, a debugger) can change it now.
    if (seal && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        AddReason(way, strerror(errno));
        return nullptr;
    }
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* error = dlerror();
        if (!error) error = "cannot be loaded";
        size_t length = strlen(path);  // the loader's text begins with the name it was given
        if (strncmp(error, path, length) == 0 && strncmp(error + length, ": ", 2) == 0) error += length + 2;
        AddReason(way, error);
    }
    return static_cast<SysLibrary*>(library);
}

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // systems that make memory files not executable by default
#endif

static SysLibrary* LoadFromMemoryFile(const char* prefix, const void* data, uint32_t size)
{
    int fd = memfd_create(prefix, MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (fd < 0 && errno == EINVAL) fd = memfd_create(prefix, MFD_CLOEXEC | MFD_ALLOW_SEALING);  // an older kernel
    if (fd < 0) {
        AddReason("memory file", strerror(errno));
        return nullptr;
    }
    SysLibrary* library = LoadThroughDescriptor(fd, "memory file", data, size, true);
    if (!library) close(fd);
    return library;
}

static SysLibrary* LoadFromFolder(const char* folder, const char* prefix, const void* data, uint32_t size)
{
    int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && errno != ENOENT && errno != EACCES && errno != ENOTDIR) {
        // A file system without unnamed files: a new name nobody could have planted
        // (O_EXCL, 0600), gone again at once.
        char name[PATH_MAX];
        int n = snprintf(name, sizeof name, "%s/%sXXXXXX", folder, prefix);
        if (n < 0 || size_t(n) >= sizeof name) {
            AddReason(folder, strerror(ENAMETOOLONG));
            return nullptr;
        }
        fd = mkostemp(name, O_CLOEXEC);
        if (fd >= 0) unlink(name);
    }
    if (fd < 0) {
        AddReason(folder, strerror(errno));
        return nullptr;
    }
    SysLibrary* library = LoadThroughDescriptor(fd, folder, data, size, false);
    if (!library) close(fd);
    return library;
}

SysLibrary* SysLoadLibraryFromBytes(const char* prefix, const void* data, uint32_t size, char* path,
                                    size_t capacity, const char** why)
{
    if (capacity) path[0] = 0;  // nothing is ever left to delete
    LoadReasons[0] = 0;
    *why = LoadReasons;
    if (SysLibrary* library = LoadFromMemoryFile(prefix, data, size)) return library;
    // The user's own runtime folder (owner only, in memory), then the temporary folder.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        if (SysLibrary* library = LoadFromFolder(runtime, prefix, data, size)) return library;
    const char* temporary = getenv("TMPDIR");
    if (!temporary || !*temporary) temporary = "/tmp";
    return LoadFromFolder(temporary, prefix, data, size);
}

// Every way above leaves no name behind, not even after a kill.
int SysRemoveLeftLibraryFiles(const char*)
{
    return 0;
}

SysLibrary* SysLoadLibrary(const char* path)
{
    return static_cast<SysLibrary*>(dlopen(path, RTLD_NOW | RTLD_LOCAL));
}

bool SysDeleteLibraryFile(SysLibrary*, const char* path)
{
    return unlink(path) == 0;
}

void* SysGetProcAddress(SysLibrary* library, const char* name)
{
    return library ? dlsym(library, name) : nullptr;
}
