// programrun.h: running the whole program in a shell test, following its steps, and
// stopping it at a named step.
#pragma once

#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "shell/shell.h"

inline std::vector<std::string> Steps;  // the steps passed, in order
inline std::string StopAt;              // the step at which the run stops, or ""

struct StopHere {};

inline void Record(const char* step)
{
    Steps.push_back(step);
    if (StopAt == step) throw StopHere{};
}

// A run that stops itself after this many frames has hung in a wait.
constexpr int FrameLimit = 400;

// Runs the program with commandLine until it exits (returns the code), reaches the
// step stopAt (returns -1) or shows more than FrameLimit frames (returns -1 too).
inline int RunProgram(const char* commandLine, const std::string& stopAt = "")
{
    Steps.clear();
    StopAt = stopAt;
    ShellTraceHook = Record;
    auto hook = Headless.presentHook;
    Headless.presentHook = [hook](int frame) {
        if (hook) hook(frame);
        if (frame > FrameLimit) throw StopHere{};
    };
    try {
        ProgramEntry(commandLine);
    } catch (const HeadlessExit& exit) {
        return exit.code;
    } catch (const StopHere&) {
        return -1;
    }
    return -2;
}
