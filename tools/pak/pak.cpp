// pak: create, list, extract and verify PAK archives. The usage text below is the
// manual in short; dist/pak.1 is the long one.
//
// The archive code's own checks are used throughout, through the forms that return a
// message instead of ending the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/memfile.h"
#include "archive/pakwriter.h"
#include "platform/files.h"

static const char Usage[] =
    "usage: pak create [-f] OUT.pak FILE... [-T LIST]\n"
    "       pak list PAK\n"
    "       pak extract [-f] PAK DIR [NAME...]\n"
    "       pak verify PAK\n"
    "       pak --help | --version\n"
    "\n"
    "  create   pack the files into OUT.pak; each entry is named by its file's base name\n"
    "           (12 characters at most); -T LIST adds the files named in LIST, one a line\n"
    "  list     name, size, packed size and ratio of every entry (other than printable\n"
    "           ASCII, a name's bytes show as \\xHH)\n"
    "  extract  write every entry, or the named ones, into DIR (made when missing)\n"
    "  verify   check the directory, the names extract would refuse, and every stream\n"
    "  -f       replace what stands at a name (a link itself, never what it leads to);\n"
    "           without it create and extract leave existing files alone\n"
    "\n"
    "exit codes: 0 done; 1 a file, archive or entry that cannot be read or written, or a\n"
    "file that exists (the message names it); 2 a wrong command line\n";

static std::string WithoutControls(const std::string& text);

static int Fail(const std::string& message)
{
    fprintf(stderr, "pak: %s\n", WithoutControls(message).c_str());
    return 1;
}

// An empty why prints the usage text alone. Exit code 2 keeps a mistyped command apart from a
// failure on a file.
static int WrongCommandLine(const std::string& why)
{
    if (!why.empty()) fprintf(stderr, "pak: %s\n", why.c_str());
    fputs(Usage, stderr);
    return 2;
}

// Anything at path, a link that leads nowhere included.
static bool Exists(const std::string& path)
{
    // A path whose status cannot be read counts as absent here, since the error is dropped. The
    // later attempt to open or create it reports the trouble.
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The whole of a plain file; "" when read, else why not (as "cannot write" says it).
// Never waits: a FIFO or a device named is refused unopened.
static std::string ReadWholeFile(const char* path, std::vector<uint8_t>* out)
{
    const char* notPlain = nullptr;
    errno = 0;
    FILE* file = SysOpenPlainFile(path, &notPlain);
    if (!file) {
        if (notPlain) return std::string("it is ") + notPlain;
        if (errno) return strerror(errno);
        return Exists(path) ? "it cannot be opened" : strerror(ENOENT);  // Windows' calls leave errno alone
    }
    struct stat info;
    std::string why;
    if (fstat(fileno(file), &info) != 0) {
        why = strerror(errno);
    } else {
        out->resize(size_t(info.st_size));
        if (!out->empty() && fread(out->data(), 1, out->size(), file) != out->size())
            why = ferror(file) ? strerror(errno) : "it ended before its size";
    }
    fclose(file);
    return why;
}

// The path of name inside folder, with one separator between them.
static std::string InFolder(const std::string& folder, const char* name)
{
#ifdef _WIN32
    const char* separators = "/\\";
#else
    const char* separators = "/";
#endif
    bool separated = !folder.empty() && strchr(separators, folder.back());
    return separated ? folder + name : folder + "/" + name;
}

// "music/a.bin" gives "a.bin", and a path without a slash is returned whole. A path that ends in a
// slash gives an empty string, which Create refuses.
static std::string BaseName(const std::string& path)
{
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name as it is shown: every byte that is not printable ASCII as \xHH, and the
// backslash doubled, so that an archive's names can never act on the terminal.
static std::string Shown(const char* name)
{
    std::string shown;
    for (const char* p = name; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\\') {
            shown += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            shown += char(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            shown += hex;
        }
    }
    return shown;
}

// The length of the character at p, a UTF-8 sequence or a byte of its own, and whether
// it is a control character in any reading of the bytes: C0 and DEL; C1 (0x80 to 0x9F)
// as a byte of its own, which a terminal reading Latin-1 acts on, or in UTF-8.
static int Character(const unsigned char* p, bool* control)
{
    *control = *p < 0x20 || *p == 0x7F;
    if (*p < 0x80) return 1;
    // A UTF-8 sequence: its length from the lead byte, every other byte 10xxxxxx.
    int length = *p >= 0xF0 && *p < 0xF5 ? 4 : *p >= 0xE0 && *p < 0xF0 ? 3 : *p >= 0xC2 && *p < 0xE0 ? 2 : 0;
    int k = 1;
    while (length && k < length && (p[k] & 0xC0) == 0x80) k++;
    if (length && k == length) {
        *control = *p == 0xC2 && p[1] < 0xA0;  // U+0080 to U+009F
        return length;
    }
    *control = *p < 0xA0;
    return 1;
}

static bool HasControlCharacter(const char* text)
{
    bool control = false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p && !control;)
        p += Character(p, &control);
    return control;
}

// text with the bytes of every control character as \xHH: a message that holds an
// entry's name (a corrupt entry's) never acts on the terminal.
static std::string WithoutControls(const std::string& text)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str()); *p;) {
        bool control;
        int length = Character(p, &control);
        for (int k = 0; k < length; k++) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", p[k]);
            out += control ? std::string(hex) : std::string(1, char(p[k]));
        }
        p += length;
    }
    return out;
}

// Entry names come from a file anyone may replace: only plain names are written out.
static bool SafeName(const char* name)
{
    return name[0] && strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && !strchr(name, '/') &&
           !strchr(name, '\\') && !HasControlCharacter(name);
}

static std::string UnsafeNameMessage(const char* path, const char* name)
{
    return std::string("entry with an unsafe name in ") + path + ": " + Shown(name);
}

// The message of a Try form, with its reason after it when it gave one.
static std::string WithReason(const char* message, const char* reason)
{
    return reason[0] ? std::string(message) + ": " + reason : std::string(message);
}

static int OpenOrFail(const char* path)
{
    char message[600], reason[300];
    if (!TryOpenArchive(path, message, sizeof message, reason, sizeof reason)) return Fail(WithReason(message, reason));
    return 0;
}

static int List(const char* path)
{
    if (int failed = OpenOrFail(path)) return failed;
    uint64_t total = 0, packed = 0;
    printf("%-12s %10s %10s %7s\n", "name", "size", "packed", "ratio");
    for (int i = 0; i < PakEntryCount; i++) {
        const PakEntry& e = PakDirectory[i];
        printf("%-12s %10u %10u %6.1f%%\n", Shown(e.name).c_str(), e.size, e.packedSize,
               e.size ? 100.0 * e.packedSize / e.size : 0.0);
        total += e.size;
        packed += e.packedSize;
    }
    printf("%-12s %10llu %10llu %6.1f%%\n", "total", (unsigned long long)total, (unsigned long long)packed,
           total ? 100.0 * double(packed) / double(total) : 0.0);
    return 0;
}

// One line on stderr, rewritten in place, for an entry that takes more than a second
// to pack; only when stderr is a terminal.
struct ProgressLine {
    bool terminal = isatty(STDERR_FILENO) == 1;
    // SIZE_MAX matches no entry, so the first Update starts the clock.
    size_t entry = SIZE_MAX;
    std::chrono::steady_clock::time_point started;
    bool shown = false;

    void Update(const std::string& name, size_t size, size_t index, size_t done)
    {
        auto now = std::chrono::steady_clock::now();
        if (index != entry) {
            End();
            entry = index;
            started = now;
        }
        if (!terminal || now - started < std::chrono::seconds(1)) return;
        double mb = 1024.0 * 1024.0;
        fprintf(stderr, "\rpak: packing %s: %3d%% (%.1f of %.1f MB)", name.c_str(), int(100.0 * double(done) / double(size)),
                double(done) / mb, double(size) / mb);
        shown = true;
    }
    void End()
    {
        if (shown) fputc('\n', stderr);
        shown = false;
    }
};

static int Create(const char* out, const std::vector<std::string>& files, bool force)
{
    if (!force && Exists(out)) return Fail(std::string(out) + " exists (give -f to replace it)");
    std::vector<PakInput> inputs;
    for (const std::string& path : files) {
        PakInput input;
        input.name = BaseName(path);
        if (input.name.empty()) return Fail("no file name in " + path);
        if (input.name.size() > size_t(PakNameSize - 1))
            return Fail("entry name longer than 12 characters: " + input.name + " (from " + path + ")");
        for (const PakInput& earlier : inputs)
            if (PakNamesEqual(earlier.name, input.name)) return Fail("two files named " + input.name);
        std::string why = ReadWholeFile(path.c_str(), &input.data);
        if (!why.empty()) return Fail("cannot read " + path + ": " + why);
        inputs.push_back(std::move(input));
    }
    ProgressLine line;
    PakWriteOptions options;
    options.replace = force;
    std::vector<std::string> names;
    std::vector<size_t> sizes;
    for (const PakInput& input : inputs) {
        names.push_back(input.name);
        sizes.push_back(input.data.size());
    }
    options.progress = [&](size_t index, size_t done) { line.Update(names[index], sizes[index], index, done); };
    std::string error;
    bool written = WritePakFile(out, std::move(inputs), &error, options);
    line.End();
    if (!written) return Fail(error == std::string(out) + " exists" ? error + " (give -f to replace it)" : error);
    return List(out);
}

// mkdir -p: every missing folder of path, ending in a folder.
static bool MakeFolders(const std::string& path)
{
    std::error_code error;
    std::filesystem::create_directories(path, error);
    // The answer comes from looking at the path afterwards: a folder that was already there is a
    // success, a plain file of that name is not.
    return std::filesystem::is_directory(path, error);
}

static int Extract(const char* path, const std::string& folder, const std::vector<std::string>& names, bool force)
{
    if (int failed = OpenOrFail(path)) return failed;
    // Each name once: the entry that a lookup of it finds (the later of two equal ones).
    std::vector<int> chosen;
    auto choose = [&](int index) {
        for (int earlier : chosen)
            if (earlier == index) return;
        chosen.push_back(index);
    };
    if (names.empty()) {
        for (int i = 0; i < PakEntryCount; i++) choose(FindPakEntry(PakDirectory[i].name));
    } else {
        for (const std::string& name : names) {
            int index = FindPakEntry(name.c_str());
            if (index < 0) return Fail("no entry " + name + " in " + path);
            choose(index);
        }
    }
    // Everything that could stop the extraction is found before anything is written.
    for (int index : chosen) {
        const char* name = PakDirectory[index].name;
        if (!SafeName(name)) return Fail(UnsafeNameMessage(path, name));
        std::string target = InFolder(folder, name);
        if (!force && Exists(target)) return Fail(target + " exists (give -f to replace it)");
        std::error_code error;
        if (force && std::filesystem::is_directory(std::filesystem::symlink_status(target, error)))
            return Fail("cannot write " + target + ": it is a folder");
    }
    if (!MakeFolders(folder)) return Fail("cannot create " + folder);
    SysRemoveLeftovers(folder.c_str(), true);
    for (int index : chosen) {
        const char* name = PakDirectory[index].name;
        MemFile file{};
        char message[600], reason[300];
        if (!TryOpenPakEntry(index, &file, message, sizeof message, reason, sizeof reason))
            return Fail(WithReason(message, reason));
        std::string target = InFolder(folder, name);
        // Named only once whole: a full disk or an end part way leaves the name as it
        // was. What stands there is replaced itself (-f), never followed, or left alone;
        // the folder is the one the user named, links and all.
        const char* why = "";
        bool written = SysMakeNewFile(folder.c_str(), true, name, force ? SysReplaceAnything : SysNeverReplace,
                                      file.data, file.size, &why);
        CloseMemFile(&file);
        if (!written && why == SysExistsReason) return Fail(target + " exists (give -f to replace it)");
        if (!written) return Fail("cannot write " + target + ": " + why);
    }
    return 0;
}

// Every entry is looked at, and every fault said, one a line.
static int Verify(const char* path)
{
    if (int failed = OpenOrFail(path)) return failed;
    int faults = 0;
    for (int i = 0; i < PakEntryCount; i++) {
        if (!SafeName(PakDirectory[i].name)) {
            Fail(UnsafeNameMessage(path, PakDirectory[i].name));
            faults++;
        }
        MemFile file{};
        char message[600], reason[300];
        if (!TryOpenPakEntry(i, &file, message, sizeof message, reason, sizeof reason)) {
            Fail(WithReason(message, reason));
            faults++;
        }
        CloseMemFile(&file);
    }
    if (faults) return 1;
    printf("%s: %d %s; the directory and every stream are sound\n", path, PakEntryCount,
           PakEntryCount == 1 ? "entry" : "entries");
    printf("(structure only: the format has no checksum, so bytes changed inside a stream may pass)\n");
    return 0;
}

// The file names of a list, one a line, empty lines skipped; "" when read, else why not.
static std::string ReadList(const char* path, std::vector<std::string>* files)
{
    std::vector<uint8_t> bytes;
    std::string why = ReadWholeFile(path, &bytes);
    if (!why.empty()) return why;
    std::string line;
    for (size_t i = 0; i <= bytes.size(); i++) {
        if (i < bytes.size() && bytes[i] != '\n') {
            line += char(bytes[i]);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) files->push_back(line);
        line.clear();
    }
    return "";
}

static int Run(int argc, char** argv)
{
    std::vector<std::string> words;
    bool force = false;
    const char* list = nullptr;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (options && (arg == "-h" || arg == "--help")) {
            fputs(Usage, stdout);
            return 0;
        }
        if (options && arg == "--version") {
            puts("pak " PLENROW_VERSION);
            return 0;
        }
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "-f") {
            force = true;
        } else if (options && arg == "-T") {
            if (i + 1 == argc) return WrongCommandLine("-T needs a file list");
            list = argv[++i];
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            return WrongCommandLine("unknown option " + arg);
        } else {
            words.push_back(arg);
        }
    }
    std::string command = words.empty() ? "" : words[0];
    size_t count = words.size();
    if (list && command != "create") return WrongCommandLine("-T is for create");
    if (force && command != "create" && command != "extract") return WrongCommandLine("-f is for create and extract");
    if (command == "create" && count >= 2) {
        std::vector<std::string> files(words.begin() + 2, words.end());
        if (list) {
            std::string why = ReadList(list, &files);
            if (!why.empty()) return Fail(std::string("cannot read ") + list + ": " + why);
        }
        if (files.empty()) return WrongCommandLine(list ? std::string(list) + " names no file" : "");
        return Create(words[1].c_str(), files, force);
    }
    if (command == "list" && count == 2) return List(words[1].c_str());
    if (command == "extract" && count >= 3)
        return Extract(words[1].c_str(), words[2], std::vector<std::string>(words.begin() + 3, words.end()), force);
    if (command == "verify" && count == 2) return Verify(words[1].c_str());
    return WrongCommandLine("");
}

int main(int argc, char** argv)
{
    return Run(argc, argv);
}
