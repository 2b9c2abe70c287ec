// pak: create, list, extract and verify PAK archives.
//
//   pak create OUT.pak FILE...     entries named by the files' base names
//   pak list PAK                   name, size, packed size, ratio
//   pak extract PAK DIR [NAME...]  every entry (or the named ones) into DIR
//   pak verify PAK                 depacks every entry
//
// Exit codes: 0 done, 1 a bad file, archive or entry (with a message naming it), 2 bad
// arguments. The archive code's own checks are used throughout, through the forms that
// return a message instead of ending the program.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "archive/packer.h"
#include "platform/platform.h"
#include "platform/headless/headless.h"

static const char Usage[] =
    "usage: pak create OUT.pak FILE...\n"
    "       pak list PAK\n"
    "       pak extract PAK DIR [NAME...]\n"
    "       pak verify PAK\n";

static int Fail(const std::string& message)
{
    fprintf(stderr, "pak: %s\n", message.c_str());
    return 1;
}

static bool ReadWholeFile(const char* path, std::vector<uint8_t>* out)
{
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
    if (ok) {
        out->resize(size_t(info.st_size));
        ok = out->empty() || fread(out->data(), 1, out->size(), file) == out->size();
    }
    fclose(file);
    return ok;
}

static std::string BaseName(const std::string& path)
{
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

static bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

static int OpenOrFail(const char* path)
{
    char message[600];
    if (!TryOpenArchive(path, message, sizeof message)) return Fail(message);
    return 0;
}

static int List(const char* path)
{
    if (int failed = OpenOrFail(path)) return failed;
    uint64_t total = 0, packed = 0;
    printf("%-12s %10s %10s %7s\n", "name", "size", "packed", "ratio");
    for (int i = 0; i < PakEntryCount; i++) {
        const PakEntry& e = PakDirectory[i];
        printf("%-12s %10u %10u %6.1f%%\n", e.name, e.size, e.packedSize,
               e.size ? 100.0 * e.packedSize / e.size : 0.0);
        total += e.size;
        packed += e.packedSize;
    }
    printf("%-12s %10llu %10llu %6.1f%%\n", "total", (unsigned long long)total, (unsigned long long)packed,
           total ? 100.0 * double(packed) / double(total) : 0.0);
    return 0;
}

static int Create(const char* out, int count, char** files)
{
    std::vector<PakInput> inputs;
    for (int i = 0; i < count; i++) {
        PakInput input;
        input.name = BaseName(files[i]);
        if (input.name.empty()) return Fail(std::string("no file name in ") + files[i]);
        if (input.name.size() > 12)
            return Fail("entry name longer than 12 characters: " + input.name + " (from " + files[i] + ")");
        for (const PakInput& earlier : inputs)
            if (SameName(earlier.name, input.name)) return Fail("two files named " + input.name);
        if (!ReadWholeFile(files[i], &input.data)) return Fail(std::string("cannot read ") + files[i]);
        inputs.push_back(std::move(input));
    }
    std::string error;
    if (!WritePakFile(out, inputs, &error)) return Fail(error);
    return List(out);
}

// Entry names come from a file anyone may replace: only plain names are written out.
static bool SafeName(const char* name)
{
    return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/') && !strchr(name, '\\');
}

static int Extract(const char* path, const char* folder, int count, char** names)
{
    if (int failed = OpenOrFail(path)) return failed;
    std::vector<int> chosen;
    if (count == 0) {
        for (int i = 0; i < PakEntryCount; i++) chosen.push_back(i);  // a later duplicate overwrites
    } else {
        for (int i = 0; i < count; i++) {
            int index = FindPakEntry(names[i]);
            if (index < 0) return Fail(std::string("no entry ") + names[i] + " in " + path);
            chosen.push_back(index);
        }
    }
    if (!SysCreateFolder(folder)) return Fail(std::string("cannot create ") + folder);
    for (int index : chosen) {
        const char* name = PakDirectory[index].name;
        if (!SafeName(name)) return Fail(std::string("entry with an unsafe name in ") + path + ": " + name);
        MemFile file{};
        char message[600];
        if (!TryOpenPakEntry(index, &file, message, sizeof message)) return Fail(message);
        std::string target = std::string(folder) + "/" + name;
        FILE* output = fopen(target.c_str(), "wb");
        bool ok = output && (file.size == 0 || fwrite(file.data, 1, file.size, output) == file.size);
        if (output && fclose(output) != 0) ok = false;
        CloseMemFile(&file);
        if (!ok) return Fail("cannot write " + target);
    }
    return 0;
}

static int Verify(const char* path)
{
    if (int failed = OpenOrFail(path)) return failed;
    for (int i = 0; i < PakEntryCount; i++) {
        MemFile file{};
        char message[600];
        if (!TryOpenPakEntry(i, &file, message, sizeof message)) return Fail(message);
        CloseMemFile(&file);
    }
    printf("%s: %d entries, all good\n", path, PakEntryCount);
    return 0;
}

static int Run(int argc, char** argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "create" && argc >= 4) return Create(argv[2], argc - 3, argv + 3);
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "extract" && argc >= 4) return Extract(argv[2], argv[3], argc - 4, argv + 4);
    if (command == "verify" && argc == 3) return Verify(argv[2]);
    fputs(Usage, stderr);
    return 2;
}

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const HeadlessExit& e) {
        // Not reached through the Try forms above; kept so that any fatal path of the
        // shared code still ends the tool with its message (printed by the box) and 1.
        return e.code ? e.code : 1;
    }
}
