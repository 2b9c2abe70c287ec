// pakwriter.cpp: PAK archives from whole files: each packed, checked and written in turn.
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

// A 64-bit digest of the bytes: whether a stream gave them back.
static uint64_t Digest(const uint8_t* bytes, size_t size)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        memcpy(&word, bytes + i, 8);
        h ^= word * 0xC2B2AE3D27D4EB4Full;
        h = (h << 31 | h >> 33) * 0x9E3779B97F4A7C15ull;
    }
    for (; i < size; i++) h = (h ^ bytes[i]) * 0x100000001B3ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

bool WritePakFile(const char* path, std::vector<PakInput> entries, std::string* error, const PakWriteOptions& options)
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
    auto drop = [&](const std::string& reason) {
        SysDropNewFile(file);
        return fail(reason);
    };

    // Each entry is packed, checked and written out before the next, and its bytes let
    // go: the archive is the one copy of the data, so every stream is depacked again,
    // over the entry's own bytes (which it gives back unchanged when sound: no second
    // copy of the entry is made), and must give back bytes of the same digest.
    std::vector<uint32_t> packedSizes(entries.size()), sizes(entries.size());
    uint64_t streamBytes = 0;
    for (size_t k = 0; k < entries.size(); k++) {
        PakInput& entry = entries[k];
        PackProgress progress;
        if (options.progress) progress = [&](size_t done) { options.progress(k, done); };
        const uint64_t digest = Digest(entry.data.data(), entry.data.size());
        std::vector<uint8_t> packed = Pack(entry.data.data(), entry.data.size(), progress);
        const char* broken = nullptr;
        if (!DepackChecked(packed.data(), uint32_t(packed.size()), entry.data.data(), uint32_t(entry.data.size()),
                           &broken) ||
            Digest(entry.data.data(), entry.data.size()) != digest)
            return drop("packer self-check failed on " + entry.name + (broken ? std::string(": ") + broken : ""));
        streamBytes += packed.size();
        if (streamBytes + uint64_t(PakRecordSize) * entries.size() + PakTrailerSize > 0xFFFFFFFFu)
            return drop("archive would reach 4 GB");
        if (!SysWriteNewFile(file, packed.data(), packed.size(), &why))
            return drop(std::string("cannot write ") + path + ": " + why);
        packedSizes[k] = uint32_t(packed.size());
        sizes[k] = uint32_t(entry.data.size());
        std::vector<uint8_t>().swap(entry.data);
    }

    // The directory: each entry's distance forward to it, its packed and its full size.
    std::vector<uint8_t> tail(entries.size() * PakRecordSize + PakTrailerSize, 0);
    uint64_t start = 0;
    for (size_t k = 0; k < entries.size(); k++) {
        uint8_t* record = tail.data() + k * PakRecordSize;
        memcpy(record, entries[k].name.data(), entries[k].name.size());
        PakWriteLe32(record + PakFieldOffset, uint32_t(streamBytes - start));
        PakWriteLe32(record + PakFieldPackedSize, packedSizes[k]);
        PakWriteLe32(record + PakFieldSize, sizes[k]);
        start += packedSizes[k];
    }
    uint8_t* trailer = tail.data() + entries.size() * PakRecordSize;
    trailer[0] = uint8_t(entries.size());
    trailer[1] = uint8_t(entries.size() >> 8);
    memcpy(trailer + PakCountSize, PakSignature, PakSignatureSize);
    if (!SysWriteNewFile(file, tail.data(), tail.size(), &why)) return drop(std::string("cannot write ") + path + ": " + why);
    if (!SysFinishNewFile(file, &why))
        return fail(why == SysExistsReason ? std::string(path) + " exists" : std::string("cannot write ") + path + ": " + why);
    return true;
}
