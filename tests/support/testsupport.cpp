/*
 * Gives tests a private working directory, whole-file reading and writing, and control of
 * environment variables and data paths. A ScratchFolder changes the current directory of the whole
 * process, so relative names given to the file helpers land inside it while it lives. The path
 * helpers let an environment variable override the root fixed at build time.
 */
#include "tests/support/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

// Makes the folder under the system's temporary directory, then enters it. The old directory is
// noted first, because the destructor has to return there.
ScratchFolder::ScratchFolder()
{
    previous = std::filesystem::current_path().string();
    // A new folder of a random name; create_directory fails for one that exists.
    std::random_device seed;
    std::mt19937_64 random(seed());
    // Ends at the first folder actually created, since that fills path. A name already taken, or
    // any other failure, costs one attempt and a new name is drawn.
    for (int attempt = 0; attempt < 100 && path.empty(); attempt++) {
        char name[40];
        snprintf(name, sizeof name, "plenrow-test-%016llx", static_cast<unsigned long long>(random()));
        std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) path = candidate.generic_string();
    }
    if (path.empty()) throw std::runtime_error("cannot make a scratch folder");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);  // as mkdtemp makes it
    std::filesystem::current_path(path);
}

// Leaves the folder before deleting it, as Windows does not remove a directory that is current.
// The error_code overloads keep a failed clean-up from throwing out of a destructor.
ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
}

// Binary mode keeps Windows from turning each newline byte into CRLF.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at newline bytes alone, so a CR before one stays in the line. "a\nb" gives just "a",
// because text is stored when its newline arrives.
std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::string text;
    for (uint8_t byte : ReadFile(path)) {
        if (byte == '\n') {
            lines.push_back(text);
            text.clear();
        } else {
            text += char(byte);
        }
    }
    return lines;
}

bool FileExists(const std::string& path)
{
    // With an error_code a failed query gives false instead of an exception.
    std::error_code error;
    return std::filesystem::exists(path, error);
}

void SetEnvironment(const char* name, const std::string& value)
{
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    // The 1 lets the new value replace an existing one.
    setenv(name, value.c_str(), 1);
#endif
}

void UnsetEnvironment(const char* name)
{
#ifdef _WIN32
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

void SetTempFolder(const std::string& path)
{
#ifdef _WIN32
    SetEnvironment("TMP", path);  // what GetTempPath reads first
#else
    SetEnvironment("TMPDIR", path);
#endif
}

// The trees this test program was built from and into; the environment may point
// elsewhere.
static std::string FromEnvironment(const char* name, const char* builtIn, const std::string& relative)
{
    // A variable that is set but empty counts as unset, so the built-in root is used.
    const char* root = getenv(name);
    return std::string(root && *root ? root : builtIn) + "/" + relative;
}

std::string SourcePath(const std::string& relative)
{
    return FromEnvironment("PLENROW_SOURCE", PLENROW_SOURCE_DIR, relative);
}
std::string BuildPath(const std::string& relative)
{
    return FromEnvironment("PLENROW_BUILD", PLENROW_BUILD_DIR, relative);
}
std::string DataPath(const std::string& relative)
{
    return FromEnvironment("PLENROW_DATA", PLENROW_DATA_FOLDER, relative);
}
