// shell.h: the program's entry, switches, start-up, frame loop and extract mode. The
// switch test, the clock, the log and the fatal path lie below every subsystem, in
// process/.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "process/process.h"

// The caption of the window and of the program's own boxes (not of the "error" box).
constexpr char ProgramCaption[] = "Voskar - Plenrow";

extern char CommandLineCopy[CommandLineSize];   // the switches as given; "unpack", "window", "noeffect"

// The files the switch "unpack" writes, in order.
constexpr int UnpackCount = 11;
extern const char* const UnpackList[UnpackCount];

// The program's entry: start-up, then the frame loop. commandLine is the text after
// the program's name. Never returns: the process ends in QuitProgram or FatalError.
[[noreturn]] void ProgramEntry(const char* commandLine);

// Joins argument vectors by single spaces into dst, cut safely at dstSize - 1.
void JoinArguments(int argc, char** argv, char* dst, int dstSize);

void InitShell(const char* commandLine);

// What Shutdown releases, in this order: the audio, the display, the temporary library
// file. ProgramEntry installs it as ShutdownHook.
void ReleaseProgram();

// Extract mode: writes UnpackList into "unpacked" and quits.
[[noreturn]] void ExtractMusic();

// Tests hook in here to follow the steps of start-up and shutdown; nullptr in the
// program.
extern void (*ShellTraceHook)(const char* step);
void Trace(const char* step);
