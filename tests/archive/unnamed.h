// unnamed.h: a file system without unnamed files (O_TMPFILE), for the tests of what
// is written where the platform must fall back to names of its own pattern.
#pragma once

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "tests/support/childrun.h"

// Makes this process's opens of unnamed files (O_TMPFILE) fail as on a file system
// without them; false where the filter cannot be set.
inline bool RefuseUnnamedFiles()
{
#if defined(__x86_64__)
    const uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    const uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const uint32_t tmpfile = uint32_t(O_TMPFILE & ~O_DIRECTORY);  // the flag bit O_TMPFILE adds
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),  // the flags' low half
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfile, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{uint16_t(std::size(filter)), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
#endif
}

// Whether the file system here has unnamed files (O_TMPFILE).
inline bool HasUnnamedFiles()
{
    int fd = open(".", O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// Runs body here, then again in a child process that has no unnamed files; false when
// the child could not be made to lack them, or its body failed (its failures are
// printed by the child).
template <typename Body> bool WithAndWithoutUnnamedFiles(Body body)
{
    body();
    ChildRun run = RunInChild([&] {
        if (!RefuseUnnamedFiles() || HasUnnamedFiles()) {
            ADD_FAILURE() << "unnamed files could not be taken away";
            return;
        }
        body();
    });
    return run.exited && run.exitCode == 0;
}
#else
template <typename Body> bool WithAndWithoutUnnamedFiles(Body body)
{
    body();
    return true;
}
#endif
