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

// The report travels as its length in 8 bytes, then its bytes: the parent knows when it
// is whole even while the child lives on.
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

[[noreturn]] void BeTheChild(int out, const std::function<std::string()>& body, const ChildOptions& options)
{
    if (options.alarmSeconds) alarm(options.alarmSeconds);
    int code = 0;
    try {
        std::string report = body();
        uint64_t size = report.size();
        if (!WriteAll(out, &size, sizeof size) || !WriteAll(out, report.data(), report.size())) code = 3;
    } catch (const std::exception& e) {
        fprintf(stderr, "child: exception: %s\n", e.what());
        code = 2;
    } catch (...) {
        fprintf(stderr, "child: an exception of no standard type\n");
        code = 2;
    }
    if (code == 0 && ::testing::Test::HasFailure()) code = 1;
    fflush(nullptr);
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
    default:
        return "the child exited with code " + std::to_string(run.exitCode) +
               " (a sanitizer report, or an exit the program should not make)";
    }
}

}  // namespace

ChildRun RunChild(const std::function<std::string()>& body, const ChildOptions& options)
{
    ChildRun run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        run.failure = std::string("no pipe: ") + strerror(errno);
        return run;
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        BeTheChild(ends[1], body, options);
    }
    close(ends[1]);
    if (child < 0) {
        close(ends[0]);
        run.failure = std::string("no fork: ") + strerror(errno);
        return run;
    }

    uint64_t size = 0;
    bool reported = ReadAll(ends[0], &size, sizeof size);
    if (reported) {
        run.report.resize(size_t(size));
        reported = ReadAll(ends[0], run.report.data(), run.report.size());
    }
    if (reported && options.signalAfterReport) kill(child, options.signalAfterReport);
    close(ends[0]);

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    run.exited = WIFEXITED(status);
    run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;

    bool asExpected = options.signalAfterReport ? run.signal == options.signalAfterReport
                                                : run.exited && run.exitCode == 0;
    if (!asExpected)
        run.failure = HowItEnded(run);
    else if (!reported)
        run.failure = HowItEnded(run) + " before its report was whole";
    return run;
}
