// system.h: the millisecond timer, the processors, the end of the process, and the
// check of printf-style formats.
// Part of the operating-system services that the portable code calls (platform.h
// gathers them all); each backend implements it.
#pragma once

#include <cstdint>

// A printf-style function's format, checked by the compiler. On Windows the build uses
// mingw-w64's own printf, which follows C99 as glibc's does (GCC's "gnu_printf").
#ifdef __MINGW32__
#define PRINTF_LIKE(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

// ---------------------------------------------------------------------------
// Millisecond timer

// Called by StartTimer and ElapsedTicks: milliseconds since some fixed point,
// unsigned 32-bit, wrapping.
uint32_t SysMilliseconds();

// ---------------------------------------------------------------------------
// Processors

// Called by the packer and, now and then, by the frame's composition to fit their
// threads to the machine: the processors this process may run on now (its affinity, as
// the system or the user set it), at least 1. (posix.cpp and win32_files.cpp, shared by
// the backends.)
uint32_t SysProcessorsAvailable();

// ---------------------------------------------------------------------------
// Process exit

// Called by QuitProgram and FatalError: ends the process at once with code; no exit
// handlers run. (The headless backend throws HeadlessExit so that a test sees it.)
[[noreturn]] void SysExit(int code);
