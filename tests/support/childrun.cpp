/*
 * Runs a test body in a forked child and gathers what it sent back and how it ended. Two pipes
 * join the processes: one carries the child's pauses and its report up, the other carries one-byte
 * answers down. RunChild forks, serves messages until the report or the end of the pipe, then
 * reaps the child and fills in the failure text. In the child, BeTheChild runs the body and turns
 * its outcome into an exit code, which HowItEnded later puts into words. PauseForParent works
 * through two descriptors that are set only in the child.
 */
#include "tests/support/childrun.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Each message from the child is a kind ('P' a pause, 'R' the report), its length in 8
// bytes, then its bytes: the parent knows when one is whole even while the child lives on.
int ToParent = -1;    // in the child: its end of the pipe to the parent
int FromParent = -1;  // in the child: the parent's answers to its pauses

// A pipe may take fewer bytes than offered, so this loops until all are written. An interrupted
// call is retried; any other failure gives false.
bool WriteAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Returns false if the pipe closes early: read gives 0 once every write end is closed, as when the
// child dies mid-message. A size of 0 succeeds without reading, so an empty text is a valid
// message.
bool ReadAll(int fd, void* data, size_t size)
{
    char* bytes = static_cast<char*>(data);
    for (size_t done = 0; done < size;) {
        ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool Send(char kind, const std::string& text)
{
    uint64_t size = text.size();
    return WriteAll(ToParent, &kind, 1) && WriteAll(ToParent, &size, sizeof size) &&
           WriteAll(ToParent, text.data(), text.size());
}

bool Receive(int fd, char& kind, std::string& text)
{
    uint64_t size = 0;
    if (!ReadAll(fd, &kind, 1) || !ReadAll(fd, &size, sizeof size)) return false;
    text.resize(size_t(size));
    return ReadAll(fd, text.data(), text.size());
}

[[noreturn]] void BeTheChild(const std::function<std::string()>& body, const ChildOptions& options)
{
    if (options.alarmSeconds) alarm(options.alarmSeconds);
    int code = 0;
    try {
        if (!Send('R', body())) code = 3;
    } catch (const std::exception& e) {
        fprintf(stderr, "child: exception: %s\n", e.what());
        code = 2;
    } catch (...) {
        fprintf(stderr, "child: an exception of no standard type\n");
        code = 2;
    }
    // Assertions that failed in the child are counted only in its own copy of the test state, so
    // the exit code has to carry them to the parent.
    if (code == 0 && ::testing::Test::HasFailure()) code = 1;
    // _exit skips the flushing of stdio buffers, so it is done here by hand.
    fflush(nullptr);
    // Stays alive so that the parent's signal, not an exit, ends the process.
    if (code == 0 && options.signalAfterReport)
        for (;;) pause();
    _exit(code);
}

std::string HowItEnded(const ChildRun& run)
{
    if (!run.exited) return std::string("the child was killed by signal ") + strsignal(run.signal);
    switch (run.exitCode) {
    case 0: return "the child exited with code 0";
    case 1: return "the child exited with code 1: an assertion failed in it";
    case 2: return "the child exited with code 2: an exception left its body";
    case 3: return "the child exited with code 3: its report could not be written";
    case 4: return "the child exited with code 4: the parent did not answer its pause";
    default:
        return "the child exited with code " + std::to_string(run.exitCode) +
               " (a sanitizer report, or an exit the program should not make)";
    }
}

}  // namespace

void PauseForParent(const std::string& text)
{
    // Does nothing in the parent, or in a child run without atPause, where FromParent stays -1.
    if (ToParent < 0 || FromParent < 0) return;
    char answer = 0;
    if (!Send('P', text) || !ReadAll(FromParent, &answer, 1)) {
        fprintf(stderr, "child: the parent did not answer a pause\n");
        fflush(nullptr);
        _exit(4);
    }
}

ChildRun RunChild(const std::function<std::string()>& body, const ChildOptions& options)
{
    ChildRun run;
    int up[2], down[2];
    if (pipe2(up, O_CLOEXEC) != 0) {
        run.failure = std::string("no pipe: ") + strerror(errno);
        return run;
    }
    if (pipe2(down, O_CLOEXEC) != 0) {
        run.failure = std::string("no pipe: ") + strerror(errno);
        close(up[0]);
        close(up[1]);
        return run;
    }
    // Text still buffered at the fork would be printed by both processes.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(up[0]);
        close(down[1]);
        ToParent = up[1];
        FromParent = options.atPause ? down[0] : -1;
        BeTheChild(body, options);
    }
    // While the parent held this write end open, Receive would never see the end of the pipe after
    // the child's death.
    close(up[1]);
    close(down[0]);
    if (child < 0) {
        close(up[0]);
        close(down[1]);
        run.failure = std::string("no fork: ") + strerror(errno);
        return run;
    }

    bool reported = false;
    char kind = 0;
    std::string text;
    while (!reported && Receive(up[0], kind, text)) {
        if (kind == 'R') {
            run.report = text;
            reported = true;
        } else if (kind == 'P') {
            if (options.atPause) options.atPause(text);
            run.pauses++;
            char go = 1;
            if (!WriteAll(down[1], &go, 1)) break;
        }
    }
    if (reported && options.signalAfterReport) kill(child, options.signalAfterReport);
    // Closed before the wait: a child still blocked on a pause then reads the end of the pipe and
    // exits with code 4 instead of hanging both.
    close(up[0]);
    close(down[1]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

    // With signalAfterReport set to SIGKILL, only death by SIGKILL passes; a child that exits with
    // code 0 has run.signal 0 and fails.
    bool asExpected = options.signalAfterReport ? run.signal == options.signalAfterReport
                                                : run.exited && run.exitCode == 0;
    if (!asExpected)
        run.failure = HowItEnded(run);
    else if (!reported)
        run.failure = HowItEnded(run) + " before its report was whole";
    return run;
}
