// process.h: what every part of the program may call, from below all of them: the
// switch test, the program's caption, the clock, the log and the one way out. Built on
// platform/platform.h alone; what Shutdown releases is the program's, installed by its
// entry through ShutdownHook.
#pragma once

#include <cstdint>

#include "platform/system.h"

constexpr int CommandLineSize = 1024;  // room for 1023 characters and the terminator

extern char UpperCommandLine[CommandLineSize];  // the command line, a-z upper-cased; written by InitShell
extern const char* AppCaption;                  // window and extract boxes; ProgramEntry sets ProgramCaption
extern uint32_t TimerStart;                     // SysMilliseconds() at StartTimer
extern bool ShutdownStarted;                    // set by the first Shutdown, never cleared
// Shutdown's work, in order: audio, display, the temporary library file. Installed by
// the program's entry before anything can fail; nullptr releases nothing.
extern void (*ShutdownHook)();

bool HasOption(const char* name);  // case-insensitive substring test of UpperCommandLine
void StartTimer();
int32_t ElapsedTicks();            // quarter milliseconds since StartTimer, wrapping

void StartLog();
void LogMessage(const char* format, ...) PRINTF_LIKE(1, 2);
// A line for the user beside a fatal message: on stderr, and in the log when it is on.
// For the reasons a box leaves out, which keeps the program's own short text.
void SayMessage(const char* format, ...) PRINTF_LIKE(1, 2);
[[noreturn]] void FatalError(const char* format, ...) PRINTF_LIKE(1, 2);
// Set by a thread for itself while a failure must not end the process there (a band of
// the frame, drawn beside other threads that use what Shutdown releases): FatalError
// hands it the message, before it logs anything, and the hook does not return.
using FatalHandOver = void (*)(const char* message);
extern constinit thread_local FatalHandOver FatalErrorHandOver;
void Shutdown();                   // runs ShutdownHook, once
[[noreturn]] void QuitProgram();
