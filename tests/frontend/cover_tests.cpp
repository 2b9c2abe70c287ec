// The disk's cover for the desktop's player controls: written once into the user's own
// folder, named by its bytes, never through a link, and given as a file URL.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "platform/headless/headless.h"
#include "tests/support/testsupport.h"

namespace {

const std::vector<uint8_t> Cover = {0xFF, 0xD8, 0xFF, 0xE0, 'c', 'o', 'v', 'e', 'r', 0xFF, 0xD9};
const std::string CoverName = [] {
    uint32_t hash = 2166136261u;
    for (uint8_t byte : Cover) hash = (hash ^ byte) * 16777619u;
    char name[40];
    snprintf(name, sizeof name, "plenrow-cover-%08x.jpg", unsigned(hash));
    return std::string(name);
}();

}  // namespace

#ifndef _WIN32
TEST(Cover, IsWrittenIntoTheUsersOwnFolderOnceAndNamedByItsBytes)
{
    struct Case {
        const char* what;
        const char* runtime;         // XDG_RUNTIME_DIR under the scratch folder, nullptr: unset
        const char* cache;           // XDG_CACHE_HOME under it
        const char* folder;          // where the cover goes, under it
        std::string before;          // what stands at its name before: "" nothing, "link", or bytes
    } cases[] = {
        {"the runtime folder", "run time", nullptr, "run time", ""},
        {"no runtime folder: the cache's", nullptr, "cache", "cache/plenrow", ""},
        {"a runtime folder others may write in: the cache's", "open", "cache", "cache/plenrow", ""},
        {"there already", "run time", nullptr, "run time", std::string(Cover.begin(), Cover.end())},
        {"another file under its name", "run time", nullptr, "run time", "not the cover"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        HeadlessReset();
        Headless.resources["COVER"] = Cover;
        std::filesystem::create_directory("run time");
        chmod("run time", 0700);
        std::filesystem::create_directory("open");
        chmod("open", 0777);
        if (c.runtime) SetEnvironment("XDG_RUNTIME_DIR", scratch.path + "/" + c.runtime);
        else UnsetEnvironment("XDG_RUNTIME_DIR");
        if (c.cache) SetEnvironment("XDG_CACHE_HOME", scratch.path + "/" + c.cache);
        else UnsetEnvironment("XDG_CACHE_HOME");
        std::string path = scratch.path + "/" + c.folder + "/" + CoverName;
        if (!c.before.empty()) WriteFile(path, c.before);
        struct stat before {};
        stat(path.c_str(), &before);

        std::string url = CoverUrl();
        EXPECT_EQ(ReadFile(path), Cover);
        std::string encoded = path;  // the space is the one byte to escape here
        for (size_t at; (at = encoded.find(' ')) != std::string::npos;) encoded.replace(at, 1, "%20");
        EXPECT_EQ(url, "file://" + encoded);
        struct stat after {};
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        if (c.before == std::string(Cover.begin(), Cover.end())) {
            EXPECT_EQ(after.st_ino, before.st_ino);  // left as it was
        }
        struct stat folder {};
        ASSERT_EQ(stat((scratch.path + "/" + c.folder).c_str(), &folder), 0);
        EXPECT_EQ(folder.st_mode & 077, 0u);
    }
}

// A link planted under the cover's name is not written through: no cover then, and the
// log says why.
TEST(Cover, ALinkUnderItsNameIsNotWrittenThrough)
{
    ScratchFolder scratch;
    HeadlessReset();
    Headless.resources["COVER"] = Cover;
    std::filesystem::create_directory("run");
    chmod("run", 0700);
    SetEnvironment("XDG_RUNTIME_DIR", scratch.path + "/run");
    WriteFile("victim", std::string("not a cover"));
    std::filesystem::create_symlink(scratch.path + "/victim", "run/" + CoverName);
    EXPECT_STREQ(CoverUrl(), "");
    EXPECT_EQ(ReadFile("victim"), std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'v', 'e', 'r'}));
    EXPECT_TRUE(std::filesystem::is_symlink("run/" + CoverName));
}
#endif

TEST(Cover, NoneWhenTheProgramCarriesNone)
{
    ScratchFolder scratch;
    HeadlessReset();
    EXPECT_STREQ(CoverUrl(), "");
}
