// testsupport.h: what every test program shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder made the working directory for the life of the object, removed
// with everything in it afterwards.
struct ScratchFolder {
    ScratchFolder();
    ~ScratchFolder();
    std::string path;
    std::string previous;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The environment of this process and of everything it loads.
void SetEnvironment(const char* name, const std::string& value);
void UnsetEnvironment(const char* name);
// Where the platform's temporary files go from now on.
void SetTempFolder(const std::string& path);

// The file's lines that end in a newline, without it (a last unfinished line is left out).
std::vector<std::string> ReadLines(const std::string& path);

// The source tree and the build tree, as CTest tells the test (or the current folder).
std::string SourcePath(const std::string& relative);
std::string BuildPath(const std::string& relative);
// The disk's data files (plenrow.pak), made by the release build.
std::string DataPath(const std::string& relative);
