// The audio library's temporary file on Windows: the name it is written under, and the
// removal at start-up of the files that runs which ended without their Shutdown left
// behind, which keeps every file that a running copy holds.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/library.h"
#include "tests/support/testsupport.h"

namespace {

constexpr const char* Prefix = "qox";  // the bridge's

std::wstring Wide(const std::string& path)
{
    return std::filesystem::path(path).wstring();
}

struct LibraryFile : ::testing::Test {
    ScratchFolder folder;
    std::string temp = folder.path + "/tmp";

    void SetUp() override
    {
        std::filesystem::create_directory(temp);
        SetTempFolder(temp);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LibraryFile, WhatEndedRunsLeftGoesAndWhatIsHeldStays)
{
    enum Kind {
        Left,    // a plain file nobody holds, as a killed run leaves its library
        Loaded,  // a library a running copy has loaded from it
        Held,    // open for writing, as while a starting copy writes its library
        Folder,
    };
    struct Case {
        const char* name;
        Kind kind;
        bool goes;
    };
    const Case cases[] = {
        {"qox1A2B.tmp", Left, true},
        {"qoxffff.TMP", Left, true},  // the system's names are of any case
        {"QOX0c0d.tmp", Left, true},
        {"qox2f3.tmp", Left, true},  // as few digits as needed: Wine's names
        {"qox9.tmp", Left, true},
        {"qox0001.tmp", Loaded, false},
        {"qox0002.tmp", Held, false},
        {"qox0003.tmp", Folder, false},
        // not our names: left alone whatever they hold
        {"qox12345.tmp", Left, false},
        {"qox.tmp", Left, false},
        {"qox12g4.tmp", Left, false},
        {"qox1234.tmpx", Left, false},  // which "*.tmp" matches through its short name
        {"qox1234.tmp.old", Left, false},
        {"qox1234.dll", Left, false},
        {"aqox1234.tmp", Left, false},
        {"qo1234.tmp", Left, false},
    };
    std::vector<uint8_t> library = ReadFile(FAKEAUDIO_FILE);
    ASSERT_FALSE(library.empty());
    std::vector<HMODULE> loaded;
    std::vector<HANDLE> held;
    for (const Case& c : cases) {
        std::string path = temp + "/" + c.name;
        switch (c.kind) {
        case Left:
            WriteFile(path, library);
            break;
        case Loaded:
            WriteFile(path, library);
            loaded.push_back(LoadLibraryW(Wide(path).c_str()));
            ASSERT_NE(loaded.back(), nullptr) << c.name;
            break;
        case Held:
            held.push_back(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_TEMPORARY, nullptr));
            ASSERT_NE(held.back(), INVALID_HANDLE_VALUE) << c.name;
            break;
        case Folder:
            std::filesystem::create_directory(path);
            break;
        }
    }

    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 5);
    for (const Case& c : cases) EXPECT_EQ(FileExists(temp + "/" + c.name), !c.goes) << c.name;

    // Once the copies that held them have ended, theirs are left files too.
    for (HMODULE module : loaded) FreeLibrary(module);
    for (HANDLE file : held) CloseHandle(file);
    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 2);
    EXPECT_FALSE(FileExists(temp + "/qox0001.tmp"));
    EXPECT_FALSE(FileExists(temp + "/qox0002.tmp"));
    EXPECT_TRUE(FileExists(temp + "/qox0003.tmp"));
    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 0);

    SetTempFolder(temp + "/missing");
    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 0);
}

// The loader's file is one of the names the removal knows, kept while the library is
// loaded, and removed once a run that did not delete it has let it go.
TEST_F(LibraryFile, TheLoadersFileIsKeptWhileLoadedAndRemovedWhenLeft)
{
    std::vector<uint8_t> library = ReadFile(FAKEAUDIO_FILE);
    char path[1024];
    const char* why = "";
    SysLibrary* first = SysLoadLibraryFromBytes(Prefix, library.data(), uint32_t(library.size()), path, sizeof path, &why);
    ASSERT_NE(first, nullptr) << why;
    std::string firstPath = path;
    SysLibrary* second = SysLoadLibraryFromBytes(Prefix, library.data(), uint32_t(library.size()), path, sizeof path, &why);
    ASSERT_NE(second, nullptr) << why;
    std::string secondPath = path;
    EXPECT_NE(firstPath, secondPath);  // every load a file of its own

    std::vector<std::string> names = Names();
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names) {
        EXPECT_TRUE(std::regex_match(name, std::regex("qox[0-9A-F]{4}\\.tmp"))) << name;
        EXPECT_EQ(ReadFile(temp + "/" + name), library) << name;
    }
    EXPECT_NE(SysGetProcAddress(first, "BASS_GetVersion"), nullptr);

    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 0);
    EXPECT_EQ(Names(), names);

    // The first as a killed run leaves it; the second deleted by its own Shutdown.
    FreeLibrary(reinterpret_cast<HMODULE>(first));
    EXPECT_EQ(SysRemoveLeftLibraryFiles(Prefix), 1);
    EXPECT_FALSE(FileExists(firstPath));
    EXPECT_TRUE(SysDeleteLibraryFile(second, secondPath.c_str()));
    EXPECT_TRUE(Names().empty());
}

}  // namespace
