// Fuzzes the JPEG loader. LoadJpeg reads by name, so every input is written to a
// file in a folder of the fuzzer's own first (by full path: the fuzzer reads its
// corpus relative to the working directory). A refused file ends in the fatal path,
// which the headless backend turns into HeadlessExit.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "images/images.h"
#include "platform/headless/headless.h"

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* name = InputName();
    FILE* file = fopen(name, "wb");
    if (!file) abort();
    if (size && fwrite(data, 1, size, file) != size) abort();
    fclose(file);
    try {
        uint32_t* pixels = LoadJpeg(name);
        size_t count = size_t(LastImageWidth) * size_t(LastImageHeight);
        if (count == 0 || !pixels) abort();
        volatile uint32_t last = pixels[count - 1];
        (void)last;
        free(pixels);
    } catch (const HeadlessExit&) {
        Headless.boxes.clear();
    }
    return 0;
}
