// posix.cpp: files, temporary files, dynamic libraries and the processors the process
// may use, shared by both backends.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/partname.h"
#include "platform/platform.h"

bool SysCreateFolder(const char* path, const char** why)
{
    if (mkdir(path, 0777) == 0) return true;
    int error = errno;
    struct stat info;
    if (error == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return true;
    if (why) *why = error == EEXIST ? "it exists and is not a folder" : strerror(error);
    return false;
}

uint32_t SysProcessorsAvailable()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return uint32_t(CPU_COUNT(&set));
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? uint32_t(online) : 1;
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

// What stands there, when it is no plain file.
static const char* Kind(const struct stat& info)
{
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    return "a device";
}

FILE* SysOpenPlainFile(const char* path, const char** notPlain)
{
    *notPlain = nullptr;
    struct stat info;
    if (!StatPath(path, true, &info)) return nullptr;
    if (!S_ISREG(info.st_mode)) {
        *notPlain = Kind(info);  // never opened: opening a FIFO waits, opening a device may act
        return nullptr;
    }
    // Something else may stand there by the time it is opened: O_NONBLOCK keeps a FIFO
    // from waiting, and the open file itself is looked at again.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *notPlain = Kind(info);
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
static bool WriteAll(int fd, const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = write(fd, bytes + done, size - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        if (wrote == 0) {
            errno = EIO;
            return false;
        }
        done += size_t(wrote);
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

const char SysExistsReason[] = "it exists";
static const char FolderLinkReason[] = "the folder is a symbolic link";
static const char FolderReason[] = "it is a folder";

struct SysNewFile {
    int folder;               // the folder, opened once: every name below is relative to it
    int fd;                   // the file's bytes
    bool unnamed;             // made with O_TMPFILE: no name until it is linked in
    SysReplace replace;
    char name[NAME_MAX + 1];
    char temporary[NAME_MAX + 1];  // the name of our own pattern it has, or may take, meanwhile
};

static int OpenFolder(const char* folder, bool followFolderLink, const char** why)
{
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followFolderLink ? 0 : O_NOFOLLOW));
    if (dir < 0) {
        int error = errno;
        struct stat info;
        *why = !followFolderLink && StatPath(folder, false, &info) && S_ISLNK(info.st_mode) ? FolderLinkReason
                                                                                            : strerror(error);
    }
    return dir;
}

// Whether what stands at name in dir (nothing, or anything) may be replaced; the
// reason when not.
static bool MayReplace(int dir, const char* name, SysReplace replace, const char** why)
{
    struct stat info;
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (replace == SysNeverReplace) *why = SysExistsReason;
    else if (S_ISDIR(info.st_mode)) *why = FolderReason;
    else if (replace == SysReplaceAnything || S_ISREG(info.st_mode)) return true;
    else *why = S_ISLNK(info.st_mode) ? LinkReason : NotPlainReason;
    return false;
}

// A temporary name of our pattern, ".NAME.PID-N.part", new in dir, made as a file (O_EXCL:
// never what someone else put there) when make is set. false with errno set.
static bool TemporaryName(SysNewFile* file, bool make)
{
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        int n = snprintf(file->temporary, sizeof file->temporary, ".%s.%ld-%u.part", file->name, long(getpid()), attempt);
        if (n < 0 || size_t(n) >= sizeof file->temporary) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (!make) {
            struct stat info;
            if (fstatat(file->folder, file->temporary, &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
            continue;
        }
        file->fd = openat(file->folder, file->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file->fd >= 0) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

static void ReleaseNewFile(SysNewFile* file)
{
    if (file->fd >= 0) close(file->fd);
    if (!file->unnamed && file->temporary[0]) unlinkat(file->folder, file->temporary, 0);
    close(file->folder);
    delete file;
}

SysNewFile* SysBeginNewFile(const char* folder, bool followFolderLink, const char* name, SysReplace replace,
                            const char** why)
{
    if (strlen(name) > NAME_MAX) {
        *why = strerror(ENAMETOOLONG);
        return nullptr;
    }
    int dir = OpenFolder(folder, followFolderLink, why);
    if (dir < 0) return nullptr;
    if (!MayReplace(dir, name, replace, why)) {
        close(dir);
        return nullptr;
    }
    SysNewFile* file = new SysNewFile{dir, -1, false, replace, {}, {}};
    strcpy(file->name, name);
    // Unnamed, where the file system has such files and /proc can name them later.
    if (faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0) {
        file->fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        file->unnamed = file->fd >= 0;
    }
    if (!file->unnamed && !TemporaryName(file, true)) {
        *why = strerror(errno);
        file->temporary[0] = 0;
        ReleaseNewFile(file);
        return nullptr;
    }
    return file;
}

bool SysWriteNewFile(SysNewFile* file, const void* data, size_t size, const char** why)
{
    if (WriteAll(file->fd, data, size)) return true;
    *why = strerror(errno);
    return false;
}

// Links the unnamed file in as target; errno set when that fails.
static bool LinkUnnamed(SysNewFile* file, const char* target)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", file->fd);
    if (linkat(AT_FDCWD, path, file->folder, target, AT_SYMLINK_FOLLOW) == 0) return true;
    return errno == ENOENT && linkat(file->fd, "", file->folder, target, AT_EMPTY_PATH) == 0;
}

// The named temporary file becomes name where nothing stands there: renameat2's
// no-replace, or a second link where the file system lacks it.
static bool RenameNoReplace(SysNewFile* file)
{
    if (renameat2(file->folder, file->temporary, file->folder, file->name, RENAME_NOREPLACE) == 0) {
        file->temporary[0] = 0;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) return false;
    return linkat(file->folder, file->temporary, file->folder, file->name, 0) == 0;  // the temporary name goes at release
}

bool SysFinishNewFile(SysNewFile* file, const char** why)
{
    // fsync: a disk that fills up may say so only when the data goes out
    bool ok = fsync(file->fd) == 0;
    if (ok && file->unnamed) {
        ok = LinkUnnamed(file, file->name);
        // Something stands at the name: a temporary name first, then renamed over it.
        if (!ok && errno == EEXIST && file->replace != SysNeverReplace) {
            ok = TemporaryName(file, false) && LinkUnnamed(file, file->temporary);
            if (ok) file->unnamed = false;  // it has a name to be removed should the rename fail
            if (ok && renameat(file->folder, file->temporary, file->folder, file->name) != 0) ok = false;
            else if (ok) file->temporary[0] = 0;
        }
    } else if (ok) {
        if (file->replace == SysNeverReplace) {
            ok = RenameNoReplace(file);
        } else {
            ok = renameat(file->folder, file->temporary, file->folder, file->name) == 0;
            if (ok) file->temporary[0] = 0;
        }
    }
    // A link or a plain file put at the name meanwhile is replaced, never followed; a
    // folder there now stays.
    if (!ok) *why = errno == EEXIST && file->replace == SysNeverReplace ? SysExistsReason
                    : errno == EISDIR || errno == ENOTEMPTY                 ? FolderReason
                                                                            : strerror(errno);
    ReleaseNewFile(file);
    return ok;
}

void SysDropNewFile(SysNewFile* file)
{
    ReleaseNewFile(file);
}

void SysRemoveLeftovers(const char* folder, bool followFolderLink)
{
    const char* why;
    int dir = OpenFolder(folder, followFolderLink, &why);
    if (dir < 0) return;
    DIR* listing = fdopendir(dup(dir));
    if (listing) {
        while (dirent* entry = readdir(listing)) {
            long pid = PartNamePid(entry->d_name);
            if (pid <= 0 || pid == long(getpid())) continue;
            if (kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its process runs (or is not ours to ask)
            struct stat info;
            if (fstatat(dir, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                unlinkat(dir, entry->d_name, 0);
        }
        closedir(listing);
    }
    close(dir);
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
