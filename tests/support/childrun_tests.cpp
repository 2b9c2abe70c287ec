// The child runner tells every way a child can end apart: a crash, a hang, a failed
// assertion or an exit in the child is the case's failure, never a pass, and a report
// comes back whole however long it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/childrun.h"
#include "tests/support/testsupport.h"

namespace {

TEST(ChildRun, EveryEndIsToldApart)
{
    struct Case {
        const char* what;
        std::function<std::string()> body;
        unsigned alarmSeconds;
        int signalAfterReport;
        std::string failure;  // the start of the failure, or "" for a pass
        int signal;
    } cases[] = {
        {"a body that returns", [] { return std::string("done"); }, 0, 0, "", 0},
        {"a crash",
         []() -> std::string {
             abort();  // (a segmentation fault would be the sanitizers' to report)
         },
         0, 0, "the child was killed by signal Aborted", SIGABRT},
        {"an exit of its own",
         []() -> std::string {
             _exit(7);
         },
         0, 0, "the child exited with code 7", 0},
        {"an exception",
         []() -> std::string { throw std::runtime_error("thrown in the child"); },
         0, 0, "the child exited with code 2", 0},
        {"a failed assertion",
         [] {
             ADD_FAILURE() << "(expected: the runner's own test fails an assertion in a child)";
             return std::string("reported anyway");
         },
         0, 0, "the child exited with code 1", 0},
        {"a hang",
         []() -> std::string {
             for (;;) pause();
         },
         1, 0, "the child was killed by signal Alarm clock", SIGALRM},
        {"killed once reported", [] { return std::string("ready"); }, 0, SIGKILL, "", SIGKILL},
        {"ended before the report it was to be killed after",
         []() -> std::string {
             _exit(0);
         },
         0, SIGKILL, "the child exited with code 0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChildOptions options;
        options.alarmSeconds = c.alarmSeconds;
        options.signalAfterReport = c.signalAfterReport;
        ChildRun run = RunChild(c.body, options);
        EXPECT_EQ(run.failure.substr(0, c.failure.size()), c.failure) << run.failure;
        if (c.failure.empty()) {
            EXPECT_EQ(run.failure, "");
        }
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.exited, c.signal == 0);
    }
}

TEST(ChildRun, ReportsComeBackWhole)
{
    // more than a pipe holds, so the parent must read while the child writes
    std::string big(3 << 20, '\0');
    for (size_t i = 0; i < big.size(); i++) big[i] = char(i * 7 + i / 4096);
    for (const std::string& report : {std::string(), std::string("a\0b\n", 4), big}) {
        ChildRun run = RunInChild([&] { return report; });
        EXPECT_EQ(run.failure, "");
        EXPECT_TRUE(run.report == report) << run.report.size() << " bytes of " << report.size();
    }
    ChildRun quiet = RunInChild([] {});
    EXPECT_EQ(quiet.failure, "");
    EXPECT_EQ(quiet.report, "");
}

// Each pause hands the parent its text while the child waits, and the child goes on
// only once the parent has acted: what each side sees is the other's last step.
TEST(ChildRun, APauseLetsTheParentActWhileTheChildWaits)
{
    ScratchFolder folder;
    auto text = [](const char* path) {
        std::vector<uint8_t> bytes = ReadFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    std::vector<std::string> seen;
    ChildOptions options;
    options.atPause = [&](const std::string& said) {
        seen.push_back(said + ": " + text("step"));
        WriteFile("step", "the parent's " + std::to_string(seen.size()));
    };
    ChildRun run = RunInChild(
        [&] {
            WriteFile("step", std::string("the child's 1"));
            PauseForParent("first");
            std::string after = text("step");
            WriteFile("step", std::string("the child's 2"));
            PauseForParent("second");
            return after + ", " + text("step");
        },
        options);
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.pauses, 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"first: the child's 1", "second: the child's 2"}));
    EXPECT_EQ(run.report, "the parent's 1, the parent's 2");
}

// What the child does stays in the child.
TEST(ChildRun, TheParentKeepsItsState)
{
    static int shared = 1;
    ChildRun run = RunInChild([] {
        shared = 2;
        return std::to_string(shared);
    });
    EXPECT_EQ(run.report, "2");
    EXPECT_EQ(shared, 1);
}

}  // namespace
