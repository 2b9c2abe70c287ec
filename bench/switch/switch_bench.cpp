// switch_bench: what a click on a row costs the disk, the same program on Linux and on
// Windows (under Wine), so the two platforms' figures come from one benchmark: release,
// set-up, load and play through the bridge and the platform's own audio library (the
// built one, given as "BASS_DLL"), switching between the disk's tune01.it and tune02.it
// from the archive, with a different part of an output buffer passing before each
// switch, as a user's clicks fall; beside it its anchor, libopenmpt making and freeing
// the same module by itself in the same run. Prints the medians and maxima.
//     switch_bench LIBRARY ARCHIVE [SWITCHES]
// The output is whatever device -1 opens (on Linux SDL's driver, under Wine its sound
// driver); scripts/switch-bench.sh runs both against one PulseAudio null sink.
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "archive/memfile.h"
#include "music/music.h"
#include "platform/headless/headless.h"

namespace {

std::vector<uint8_t> ReadAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double Ms(std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void Report(const char* what, std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    printf("%-42s median %7.3f ms  max %7.3f ms  (%zu)\n", what, times[times.size() / 2], times.back(), times.size());
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: switch_bench LIBRARY ARCHIVE [SWITCHES]\n");
        return 2;
    }
    const int switches = argc > 3 ? atoi(argv[3]) : 60;
    HeadlessReset();
    Headless.resources["BASS_DLL"] = ReadAll(argv[1]);
    if (Headless.resources["BASS_DLL"].empty()) {
        fprintf(stderr, "switch_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    OpenArchive(argv[2]);
    const char* names[2] = {"tune01.it", "tune02.it"};
    LoadModule(names[0]);
    PlayModule();
    std::vector<double> times;
    for (int step = 0; step < switches; step++) {
        std::this_thread::sleep_for(std::chrono::microseconds(30000 + (step * 7919) % 23000));
        auto begin = std::chrono::steady_clock::now();
        ReleaseAudio();
        LoadModule(names[(step + 1) % 2]);
        PlayModule();
        times.push_back(Ms(begin));
    }
    ReleaseAudio();
    Report("switch (release, set-up, load, play)", times);

    std::vector<double> anchor, opening;
    for (int step = 0; step < switches; step++) {
        auto opened = std::chrono::steady_clock::now();
        MemFile file = OpenMemFile(names[(step + 1) % 2]);
        opening.push_back(Ms(opened));
        auto begin = std::chrono::steady_clock::now();
        openmpt_module* module = openmpt_module_create_from_memory2(file.data, file.size, nullptr, nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr);
        if (module) openmpt_module_destroy(module);
        anchor.push_back(Ms(begin));
        CloseMemFile(&file);
    }
    Report("anchor: libopenmpt load and free", anchor);
    Report("of the switch: the file from the archive", opening);
    std::vector<double> stream;
    for (int step = 0; step < 5; step++) {
        auto opened = std::chrono::steady_clock::now();
        MemFile file = OpenMemFile("tune09.mp3");
        stream.push_back(Ms(opened));
        CloseMemFile(&file);
    }
    Report("the MP3's file from the archive", stream);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the parked output closes
    DeleteAudioLibraryFile();
    return 0;
}
