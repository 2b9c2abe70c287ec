// The program carries the built audio library as its resource "BASS_DLL".
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sdl/resources.h"
#include "tests/support/testsupport.h"

TEST(Resources, BassDllHoldsTheBuiltLibraryByteForByte)
{
    // Fatal, since entry 0 is read next.
    ASSERT_EQ(ProgramResourceCount, 1);
    EXPECT_STREQ(ProgramResources[0].name, "BASS_DLL");
    std::vector<uint8_t> library = ReadFile(AUDIOLIB_FILE);
    ASSERT_GT(library.size(), 4u);
    // Must stop the test on a mismatch: the memcmp below reads library.size() bytes from both
    // buffers.
    ASSERT_EQ(ProgramResources[0].size, library.size());
    EXPECT_EQ(memcmp(ProgramResources[0].data, library.data(), library.size()), 0);
    // The literal is split because E is a hex digit and would extend the \x7f escape.
    EXPECT_EQ(memcmp(ProgramResources[0].data, "\x7f" "ELF", 4), 0);
}
