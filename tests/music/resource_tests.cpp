// The program carries the built audio library as its resource "BASS_DLL", and the
// player's art that the data builder painted as "INDICATOR" and "COVER".
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/indicatorart.h"
#include "platform/sdl/resources.h"
#include "tests/support/testsupport.h"

TEST(Resources, EachHoldsItsBuiltFileByteForByte)
{
    struct Case {
        const char* name;
        std::string file;
        std::string begins;  // what the bytes start with
        size_t size;         // 0: any
    } cases[] = {
        {"BASS_DLL", AUDIOLIB_FILE, "\x7f" "ELF", 0},
        {"INDICATOR", BuildPath("art/indicator.raw"), "", IndicatorArtPixels * 4},
        {"COVER", BuildPath("art/cover.jpg"), "\xff\xd8\xff", 0},
    };
    ASSERT_EQ(ProgramResourceCount, int(std::size(cases)));
    for (int i = 0; i < ProgramResourceCount; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(ProgramResources[i].name, c.name);
        std::vector<uint8_t> bytes = ReadFile(c.file);
        ASSERT_GT(bytes.size(), 4u);
        ASSERT_EQ(ProgramResources[i].size, bytes.size());
        if (c.size) {
            EXPECT_EQ(bytes.size(), c.size);
        }
        EXPECT_EQ(memcmp(ProgramResources[i].data, bytes.data(), bytes.size()), 0);
        EXPECT_EQ(memcmp(ProgramResources[i].data, c.begins.data(), c.begins.size()), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(ProgramResources[i].data) % 4, 0u);  // read as 32-bit pixels
    }
}
