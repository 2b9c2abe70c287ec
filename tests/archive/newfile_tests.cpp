// New files in a folder (platform/files.h), as the extract mode and the archive tool
// write them: named only once whole, replacing only what they are allowed to; each
// test also runs where the file system has no unnamed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/archive/unnamed.h"
#include "tests/support/testsupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The names in folder, sorted.
std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Standing {
    const char* what;
    std::function<void()> make;  // puts it at out/name
};

const Standing Nothing{"nothing", [] {}};
const Standing PlainFile{"a plain file", [] { WriteFile("out/name", std::string("old")); }};
const Standing Folder{"a folder", [] { std::filesystem::create_directory("out/name"); }};

// Every way of replacing against what may stand at the name: the file is written
// whole or not at all, and what stood there stays as it was when it is not replaced.
TEST(NewFile, ReplacesOnlyWhatItMay)
{
    EXPECT_TRUE(WithAndWithoutUnnamedFiles([&] {
        struct Case {
            const Standing& standing;
            SysReplace replace;
            const char* refused;  // the reason, or nullptr when the file is made
        } cases[] = {
            {Nothing, SysNeverReplace, nullptr},       {Nothing, SysReplacePlainFile, nullptr},
            {Nothing, SysReplaceAnything, nullptr},    {PlainFile, SysNeverReplace, SysExistsReason},
            {PlainFile, SysReplacePlainFile, nullptr}, {PlainFile, SysReplaceAnything, nullptr},
            {Folder, SysNeverReplace, SysExistsReason}, {Folder, SysReplacePlainFile, "it is a folder"},
            {Folder, SysReplaceAnything, "it is a folder"},
        };
        const Bytes data = {'n', 'e', 'w', 0, 1, 2};
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.standing.what) + ", replace mode " + std::to_string(int(c.replace)));
            ScratchFolder folder;
            std::filesystem::create_directory("out");
            c.standing.make();
            std::vector<std::string> before = Names("out");

            const char* why = "";
            bool made = SysMakeNewFile("out", false, "name", c.replace, data.data(), data.size(), &why);

            EXPECT_EQ(made, c.refused == nullptr) << why;
            if (c.refused) {
                EXPECT_STREQ(why, c.refused);
                if (c.refused == SysExistsReason) {
                    EXPECT_EQ(why, SysExistsReason) << "callers compare the pointer";
                }
                EXPECT_EQ(Names("out"), before);
                if (&c.standing == &PlainFile) {
                    EXPECT_TRUE(ReadFile("out/name") == Bytes({'o', 'l', 'd'}));
                }
                if (&c.standing == &Folder) {
                    EXPECT_TRUE(std::filesystem::is_directory("out/name"));
                }
            } else {
                EXPECT_EQ(Names("out"), std::vector<std::string>{"name"});
                EXPECT_TRUE(ReadFile("out/name") == data);
            }
        }
    })) << "without unnamed files";
}

// While it is written the file has not its name: what stood there is still there, and
// a file dropped (as by an end of the process part way) leaves nothing behind.
TEST(NewFile, HasItsNameOnlyOnceFinished)
{
    EXPECT_TRUE(WithAndWithoutUnnamedFiles([&] {
        for (bool finish : {true, false}) {
            SCOPED_TRACE(finish ? "finished" : "dropped");
            ScratchFolder folder;
            std::filesystem::create_directory("out");
            WriteFile("out/name", std::string("old"));
            const char* why = "";
            SysNewFile* file = SysBeginNewFile("out", false, "name", SysReplacePlainFile, &why);
            ASSERT_NE(file, nullptr) << why;
            const Bytes half(5000, 'a');
            ASSERT_TRUE(SysWriteNewFile(file, half.data(), half.size(), &why)) << why;
            EXPECT_TRUE(ReadFile("out/name") == Bytes({'o', 'l', 'd'}));
            ASSERT_TRUE(SysWriteNewFile(file, half.data(), half.size(), &why)) << why;
            if (finish) {
                ASSERT_TRUE(SysFinishNewFile(file, &why)) << why;
                EXPECT_TRUE(ReadFile("out/name") == Bytes(10000, 'a'));
            } else {
                SysDropNewFile(file);
                EXPECT_TRUE(ReadFile("out/name") == Bytes({'o', 'l', 'd'}));
            }
            EXPECT_EQ(Names("out"), std::vector<std::string>{"name"});
        }
    })) << "without unnamed files";
}

// A file that appears at the name while the new one is written: kept without leave to
// replace it, replaced with it.
TEST(NewFile, ANameTakenMeanwhileIsReplacedOnlyWithLeave)
{
    EXPECT_TRUE(WithAndWithoutUnnamedFiles([&] {
        for (SysReplace replace : {SysNeverReplace, SysReplaceAnything}) {
            SCOPED_TRACE(replace == SysNeverReplace ? "never" : "anything");
            ScratchFolder folder;
            std::filesystem::create_directory("out");
            const char* why = "";
            SysNewFile* file = SysBeginNewFile("out", false, "name", replace, &why);
            ASSERT_NE(file, nullptr) << why;
            ASSERT_TRUE(SysWriteNewFile(file, "new", 3, &why)) << why;
            WriteFile("out/name", std::string("someone else's"));
            bool finished = SysFinishNewFile(file, &why);
            EXPECT_EQ(finished, replace != SysNeverReplace) << why;
            if (!finished) {
                EXPECT_EQ(why, SysExistsReason);
            }
            const std::string expected = finished ? "new" : "someone else's";
            EXPECT_TRUE(ReadFile("out/name") == Bytes(expected.begin(), expected.end()));
            EXPECT_EQ(Names("out"), std::vector<std::string>{"name"});
        }
    })) << "without unnamed files";
}

#ifndef _WIN32  // links made with POSIX calls: Wine makes none
// A link at the name is never followed: refused (or, without leave to replace, taken as
// a name that exists) or replaced itself; a folder reached through a link is refused
// unless the caller names it so.
TEST(NewFile, NeverWritesThroughALink)
{
    EXPECT_TRUE(WithAndWithoutUnnamedFiles([&] {
        struct Case {
            const char* what;
            std::function<void()> make;
            SysReplace replace;
            const char* refused;
        } cases[] = {
            {"a link to a file", [] { std::filesystem::create_symlink("../victim", "out/name"); }, SysNeverReplace,
             SysExistsReason},
            {"a link to a file", [] { std::filesystem::create_symlink("../victim", "out/name"); }, SysReplacePlainFile,
             "it is a symbolic link"},
            {"a link to a file", [] { std::filesystem::create_symlink("../victim", "out/name"); }, SysReplaceAnything,
             nullptr},
            {"a link to nowhere", [] { std::filesystem::create_symlink("../elsewhere/made", "out/name"); }, SysNeverReplace,
             SysExistsReason},
            {"a link to nowhere", [] { std::filesystem::create_symlink("../elsewhere/made", "out/name"); },
             SysReplaceAnything, nullptr},
            {"a link to a folder", [] { std::filesystem::create_directory_symlink("../elsewhere", "out/name"); },
             SysReplacePlainFile, "it is a symbolic link"},
            {"a link to a folder", [] { std::filesystem::create_directory_symlink("../elsewhere", "out/name"); },
             SysReplaceAnything, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", replace mode " + std::to_string(int(c.replace)));
            ScratchFolder folder;
            std::filesystem::create_directory("out");
            std::filesystem::create_directory("elsewhere");
            WriteFile("victim", std::string("victim"));
            c.make();
            const char* why = "";
            bool made = SysMakeNewFile("out", false, "name", c.replace, "new", 3, &why);
            EXPECT_EQ(made, c.refused == nullptr) << why;
            if (c.refused) {
                EXPECT_STREQ(why, c.refused);
            }
            EXPECT_EQ(std::filesystem::is_symlink("out/name"), !made);
            if (made) {
                EXPECT_TRUE(ReadFile("out/name") == Bytes({'n', 'e', 'w'}));
            }
            EXPECT_TRUE(ReadFile("victim") == Bytes({'v', 'i', 'c', 't', 'i', 'm'}));
            EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
            EXPECT_EQ(Names("out"), std::vector<std::string>{"name"});
        }

        ScratchFolder folder;
        std::filesystem::create_directory("real");
        std::filesystem::create_directory_symlink("real", "linked");
        const char* why = "";
        EXPECT_FALSE(SysMakeNewFile("linked", false, "name", SysReplaceAnything, "new", 3, &why));
        EXPECT_STREQ(why, "the folder is a symbolic link");
        EXPECT_TRUE(std::filesystem::is_empty("real"));
        EXPECT_TRUE(SysMakeNewFile("linked", true, "name", SysReplaceAnything, "new", 3, &why)) << why;
        EXPECT_TRUE(ReadFile("real/name") == Bytes({'n', 'e', 'w'}));
    })) << "without unnamed files";
}
#endif

}  // namespace
