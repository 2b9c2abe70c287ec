#include "tests/support/testsupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

ScratchFolder::ScratchFolder()
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) throw std::runtime_error("getcwd");
    previous = buffer;
    std::string pattern = std::filesystem::temp_directory_path().string() + "/plenrow-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp");
    path = name.data();
    if (chdir(path.c_str()) != 0) throw std::runtime_error("chdir");
}

ScratchFolder::~ScratchFolder()
{
    if (chdir(previous.c_str()) != 0) perror("chdir");
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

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

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The trees this test program was built from and into; the environment may point
// elsewhere.
static std::string FromEnvironment(const char* name, const char* builtIn, const std::string& relative)
{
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
