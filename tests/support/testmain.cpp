// testmain.cpp: the entry of every test program. Like the program's entry it installs
// what Shutdown releases, so a test that ends the program, or calls Shutdown itself,
// sees the audio, the display and the library file released as the program does.
#include <gtest/gtest.h>

#include "shell/shell.h"

int main(int argc, char** argv)
{
    ShutdownHook = ReleaseProgram;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
