// nomemfd.cpp: memfd_create as a system without memory files has it (ENOSYS) while
// NOMEMFD is set in the environment, the real call otherwise. Linked into a test it
// takes the place of the C library's; preloaded (libnomemfd.so) it does so in the
// real program.
#include <errno.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int memfd_create(const char* name, unsigned int flags)
{
    if (getenv("NOMEMFD")) {
        errno = ENOSYS;
        return -1;
    }
    return int(syscall(SYS_memfd_create, name, flags));
}
