// cover.cpp: the disk's cover for the desktop's player controls: a picture the program
// carries (resource "COVER", made by the data builder), written where the desktop can
// read it and named by its bytes, so that a file of another build never stands in.
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/frontend.h"
#include "process/process.h"

// The bytes of the file at path are exactly size bytes of data.
static bool FileHolds(const char* path, const void* data, uint32_t size)
{
    const char* notPlain = nullptr;
    FILE* file = SysOpenPlainFile(path, &notPlain);
    if (!file) return false;
    std::string bytes(size_t(size) + 1, '\0');
    size_t got = fread(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    return got == size && memcmp(bytes.data(), data, size) == 0;
}

// A path as a file URL: every byte but the unreserved ones and '/' percent-encoded.
static std::string FileUrl(const std::string& path)
{
    std::string url = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("-._~/", c);
        if (plain) {
            url += char(c);
        } else {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

const char* CoverUrl()
{
    static std::string url;
    uint32_t size = 0;
    const void* bytes = SysFindResource("COVER", &size);
    char folder[1024];
    if (!bytes || !size || !SysUserFileFolder(folder, sizeof folder)) return "";
    uint32_t hash = 2166136261u;  // FNV-1a
    for (uint32_t i = 0; i < size; i++) hash = (hash ^ static_cast<const uint8_t*>(bytes)[i]) * 16777619u;
    char name[40];
    snprintf(name, sizeof name, "plenrow-cover-%08x.jpg", unsigned(hash));
    std::string path = std::string(folder) + "/" + name;
    const char* why = "";
    if (!FileHolds(path.c_str(), bytes, size) &&
        !SysMakeNewFile(folder, false, name, SysReplacePlainFile, bytes, size, &why)) {
        LogMessage("no cover for the desktop's player controls: cannot write %s: %s\n", path.c_str(), why);
        return "";
    }
    url = FileUrl(path);
    return url.c_str();
}
