// childrun.h: a piece of a test run in a child process of its own (POSIX only).
//
// The program keeps its state in globals and ends through its own way out, so a test
// that runs it more than once, or that must survive what it does (a crash, a sanitizer
// report, a hang, a limit set on the process), runs it in a forked child: the child
// starts from the parent's state, its changes stay in it, and however it ends the
// parent is told how, in words, as the case's failure.
#pragma once

#include <functional>
#include <string>
#include <type_traits>

struct ChildOptions {
    unsigned alarmSeconds = 0;  // when not 0: SIGALRM ends a child still running after this long
    int signalAfterReport = 0;  // when not 0: the child, once it has reported, waits; the parent
                                // then sends it this signal, and the run is expected to end by it
    // Run in the parent each time the child calls PauseForParent, with its text; the
    // child goes on once it has returned.
    std::function<void(const std::string& text)> atPause;
};

// In a child's body: hands text to the parent's atPause and waits until it has run,
// for a test whose parent acts while the child is at a known point. (A child run
// without atPause goes straight on.)
void PauseForParent(const std::string& text = "");

struct ChildRun {
    std::string report;   // what the body returned, as the child sent it
    bool exited = false;  // ended by exiting (not by a signal)
    int exitCode = -1;    // when exited: 0 the body returned and no assertion in it failed
    int signal = 0;       // when not exited: the signal that ended it
    std::string failure;  // "" when the child reported and ended as expected; else what went wrong
    int pauses = 0;       // how often the parent's atPause ran
};

// Runs body in a forked child and waits for it. What body returns (a string, or
// nothing) is its report. The child then ends with _exit: no destructors, no exit
// handlers, no test framework's end; its code is 1 when an assertion failed in it, 2
// when body threw. Output is flushed before the fork so that nothing is written twice.
ChildRun RunChild(const std::function<std::string()>& body, const ChildOptions& options = {});

template <typename Body> ChildRun RunInChild(Body&& body, const ChildOptions& options = {})
{
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>)
        return RunChild(
            [&]() -> std::string {
                body();
                return {};
            },
            options);
    else
        return RunChild([&]() -> std::string { return body(); }, options);
}
