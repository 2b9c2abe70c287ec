// shell.h: the program's entry, switches, timer, frame pump, log and fatal path.
#pragma once

#include <cstdint>

#include "platform/platform.h"

constexpr int CommandLineSize = 1024;  // room for 1023 characters and the terminator

extern char CommandLineCopy[CommandLineSize];   // the switches as given; "unpack", "window", "noeffect"
extern char UpperCommandLine[CommandLineSize];  // the same, a-z upper-cased; searched by HasOption
extern const char* AppCaption;                  // "Voskar - Plenrow": window and extract boxes
extern uint32_t TimerStart;                     // SysMilliseconds() at StartTimer
extern bool ShutdownStarted;                    // set by the first Shutdown, never cleared

// The files the switch "unpack" writes, in order.
constexpr int UnpackCount = 11;
extern const char* const UnpackList[UnpackCount];

// The program's entry: start-up, then the frame loop. commandLine is the text after
// the program's name. Never returns: the process ends in QuitProgram or FatalError.
[[noreturn]] void ProgramEntry(const char* commandLine);

// Joins argument vectors by single spaces into dst, cut safely at dstSize - 1.
void JoinArguments(int argc, char** argv, char* dst, int dstSize);

void InitShell(const char* commandLine);
bool HasOption(const char* name);  // case-insensitive substring test of UpperCommandLine
void StartTimer();
int32_t ElapsedTicks();            // quarter milliseconds since StartTimer, wrapping
void ShowFrame(const uint32_t* pixels);
bool PumpMessages();               // true when it took WM_QUIT

void StartLog();
void LogMessage(const char* format, ...) PRINTF_LIKE(1, 2);
[[noreturn]] void FatalError(const char* format, ...) PRINTF_LIKE(1, 2);
void Shutdown();
[[noreturn]] void QuitProgram();

// Extract mode: writes UnpackList into "unpacked" and quits.
[[noreturn]] void ExtractMusic();

// Tests hook in here to follow the steps of start-up and shutdown; nullptr in the
// program.
extern void (*ShellTraceHook)(const char* step);
void Trace(const char* step);
