// exit_fault.exe: a test program whose one test passes and which then faults while it
// ends, in a static object's destructor (the stack overflowed): the faults of a
// program's end come after GoogleTest's summary says it passed. Not a test of the
// suite: tests/windows/wine_run.sh runs it and wants a failure every time.
#include <gtest/gtest.h>

namespace {

volatile int Depth;
volatile bool Bottom;  // never set: the compiler cannot see that the recursion has no end

__attribute__((noinline)) int Deeper(int n)
{
    volatile char frame[4096];
    frame[0] = char(n);
    Depth = n;
    if (Bottom) return n;
    return Deeper(n + 1) + frame[0];  // no tail call: every level keeps its frame
}

struct FaultsAtEnd {
    ~FaultsAtEnd() { Deeper(1); }
} AtEnd;

TEST(ExitFault, Passes)
{
    EXPECT_EQ(Depth, 0);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
