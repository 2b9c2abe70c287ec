// pakwriter.cpp: PAK archives from whole files: pack, check, then write.
#include "archive/pakwriter.h"

#include <cstring>

#include "archive/depack.h"
#include "archive/packer.h"
#include "archive/pakformat.h"
#include "platform/files.h"

// The folder of path ("." for a bare name) and the name in it.
static void SplitPath(const std::string& path, std::string* folder, std::string* name)
{
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.find_last_of('/');
#endif
    *folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WritePakFile(const char* path, const std::vector<PakInput>& entries, std::string* error,
                  const PakWriteOptions& options)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (entries.size() > size_t(PakMaxEntries)) return fail(std::string("more than ") + std::to_string(PakMaxEntries) + " entries");
    for (const PakInput& entry : entries) {
        if (entry.name.empty()) return fail("an entry has an empty name");
        if (entry.name.size() > size_t(PakNameSize - 1))
            return fail("entry name longer than " + std::to_string(PakNameSize - 1) + " characters: " + entry.name);
        if (entry.name.find('\0') != std::string::npos) return fail("entry name holds a zero byte");
        if (entry.data.size() > 0xFFFFFFFFu) return fail("entry of 4 GB or more: " + entry.name);
    }

    std::vector<std::vector<uint8_t>> streams;
    uint64_t streamBytes = 0;
    for (size_t k = 0; k < entries.size(); k++) {
        const PakInput& entry = entries[k];
        PackProgress progress;
        if (options.progress) progress = [&](size_t done) { options.progress(k, done); };
        std::vector<uint8_t> packed = Pack(entry.data.data(), entry.data.size(), progress);
        // The archive is the one copy of the data: check every stream before it goes out.
        std::vector<uint8_t> check(entry.data.size());
        const char* why = nullptr;
        if (!DepackChecked(packed.data(), uint32_t(packed.size()), check.data(), uint32_t(check.size()), &why) ||
            check != entry.data)
            return fail("packer self-check failed on " + entry.name + (why ? std::string(": ") + why : ""));
        streamBytes += packed.size();
        if (streamBytes + uint64_t(PakRecordSize) * entries.size() + PakTrailerSize > 0xFFFFFFFFu)
            return fail("archive would reach 4 GB");
        streams.push_back(std::move(packed));
    }

    // The directory: each entry's distance forward to it, its packed and its full size.
    std::vector<uint8_t> tail(entries.size() * PakRecordSize + PakTrailerSize, 0);
    uint64_t start = 0;
    for (size_t k = 0; k < entries.size(); k++) {
        uint8_t* record = tail.data() + k * PakRecordSize;
        memcpy(record, entries[k].name.data(), entries[k].name.size());
        PakWriteLe32(record + PakFieldOffset, uint32_t(streamBytes - start));
        PakWriteLe32(record + PakFieldPackedSize, uint32_t(streams[k].size()));
        PakWriteLe32(record + PakFieldSize, uint32_t(entries[k].data.size()));
        start += streams[k].size();
    }
    uint8_t* trailer = tail.data() + entries.size() * PakRecordSize;
    trailer[0] = uint8_t(entries.size());
    trailer[1] = uint8_t(entries.size() >> 8);
    memcpy(trailer + PakCountSize, PakSignature, PakSignatureSize);

    // Named only once whole: a full disk or an end part way leaves what stood at the path
    // as it was, and without options.replace nothing that stands there is touched. What
    // stands there is replaced itself, never followed.
    std::string folder, name;
    SplitPath(path, &folder, &name);
    const char* why = "";
    SysNewFile* file = SysBeginNewFile(folder.c_str(), true, name.c_str(),
                                       options.replace ? SysReplaceAnything : SysNeverReplace, &why);
    if (!file && why == SysExistsReason) return fail(std::string(path) + " exists");
    if (!file) return fail(std::string("cannot create ") + path + ": " + why);
    bool written = true;
    for (const std::vector<uint8_t>& stream : streams)
        if (written) written = SysWriteNewFile(file, stream.data(), stream.size(), &why);
    if (written) written = SysWriteNewFile(file, tail.data(), tail.size(), &why);
    if (!written) {
        SysDropNewFile(file);
        return fail(std::string("cannot write ") + path + ": " + why);
    }
    if (!SysFinishNewFile(file, &why))
        return fail(why == SysExistsReason ? std::string(path) + " exists" : std::string("cannot write ") + path + ": " + why);
    return true;
}
