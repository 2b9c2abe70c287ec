// Fuzzes the JPEG loader. LoadJpeg reads by name, so every input is written to a
// file in a folder of the fuzzer's own first (by full path: the fuzzer reads its
// corpus relative to the working directory). A refused file ends in the fatal path,
// which the fuzz backend turns into FuzzExit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/picture_check.h"
#include "images/images.h"
#include "fuzz/backend.h"

static std::string Folder;
static std::string InputPath;

static void RemoveFolder()
{
    unlink(InputPath.c_str());
    rmdir(Folder.c_str());
}

static const char* InputName()
{
    if (InputPath.empty()) {
        char pattern[] = "/tmp/plenrow-fuzz-jpeg-XXXXXX";
        if (!mkdtemp(pattern)) abort();
        Folder = pattern;
        InputPath = Folder + "/input.jpg";
        atexit(RemoveFolder);
    }
    return InputPath.c_str();
}

// The picture size the first frame header declares, or 0 when none is found. A few
// bytes can declare a picture of millions of pixels, each decoded whole: such inputs
// teach the fuzzer nothing new and cost it most of its time.
static uint64_t DeclaredPixels(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 < size; i++) {
        if (data[i] != 0xFF || data[i + 1] < 0xC0 || data[i + 1] > 0xCF) continue;
        uint8_t marker = data[i + 1];
        if (marker == 0xC4 || marker == 0xC8 || marker == 0xCC) continue;  // not frame headers
        uint32_t height = uint32_t(data[i + 5]) << 8 | data[i + 6];
        uint32_t width = uint32_t(data[i + 7]) << 8 | data[i + 8];
        return uint64_t(width) * height;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (DeclaredPixels(data, size) > 1024 * 1024) return 0;
    const char* name = InputName();
    FILE* file = fopen(name, "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    try {
        CheckPicture(LoadJpeg(name));
    } catch (const FuzzExit&) {
    }
    return 0;
}
