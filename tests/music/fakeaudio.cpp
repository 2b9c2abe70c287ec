// fakeaudio.cpp: a stand-in audio library for the bridge's tests. It plays nothing;
// every call appends one line to the file named by FAKEAUDIO_LOG, and the words in
// FAKEAUDIO_SWITCHES make calls fail:
//   init-1-fails  init-2-fails  musicload-fails  version=N (0x for hex)  streamplay-error=N
//   stream-ended=N (BASS_ChannelIsActive tells that the streams up to handle N stopped;
//   it logs nothing)  module-ended=N (the same for the modules, from 0x101 on)
//   time=N (BASS_ChannelGetTime tells N ms, unlogged, or the time a seek went to until
//   N changes; without it, that it does not know)
// Byte arguments are logged as an FNV-1a hash, the stream's again at each later call,
// so a test can tell that the bytes were still there.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

static const uint8_t* StreamBytes;
static uint32_t StreamLength;
static uint32_t Loads, Streams;
// The time a seek went to, told until the "time" switch changes (the clock moves on)
// or another module or stream is made; -1: none.
static long SoughtTime = -1, SoughtAtClock = -1;


static void Log(const char* format, ...)
{
    const char* path = getenv("FAKEAUDIO_LOG");
    if (!path) return;
    FILE* file = fopen(path, "ab");  // one \n a line, on every platform
    if (!file) return;
    va_list args;
    va_start(args, format);
    vfprintf(file, format, args);
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

// The number after "word=" in the switches, or -1; 1 for a plain word.
static long Switch(const char* word)
{
    const char* switches = getenv("FAKEAUDIO_SWITCHES");
    if (!switches) return -1;
    const char* found = strstr(switches, word);
    if (!found) return -1;
    found += strlen(word);
    return *found == '=' ? strtol(found + 1, nullptr, 0) : 1;
}

static uint32_t Hash(const void* data, uint32_t length)
{
    uint32_t hash = 2166136261u;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < length; i++) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

EXPORT int32_t BASS_ErrorGetCode(void)
{
    Log("ErrorGetCode");
    long code = Switch("streamplay-error");
    return code < 0 ? 0 : int32_t(code);
}

EXPORT int32_t BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* window)
{
    Log("Init %d %u %u %p", device, freq, flags, window);
    if (device == -1 && Switch("init-1-fails") > 0) return 0;
    if (device == -2 && Switch("init-2-fails") > 0) return 0;
    return 1;
}

EXPORT void BASS_Free(void) { Log("Free"); }

EXPORT int32_t BASS_Start(void)
{
    Log("Start");
    return 1;
}

EXPORT uint32_t BASS_MusicLoad(int32_t mem, const void* ptr, uint32_t offset, uint32_t length, uint32_t flags)
{
    Log("MusicLoad %d %08x %u %u %u", mem, Hash(ptr, length), offset, length, flags);
    SoughtTime = SoughtAtClock = -1;
    if (Switch("musicload-fails") > 0) return 0;
    return 0x100 + ++Loads;
}

EXPORT int32_t BASS_MusicPlay(uint32_t handle)
{
    Log("MusicPlay %u", handle);
    return 1;
}

EXPORT int32_t BASS_MusicPlayEx(uint32_t handle, uint32_t position, int32_t flags, int32_t reset)
{
    Log("MusicPlayEx %u %u %d %d", handle, position, flags, reset);
    return 1;
}

EXPORT uint32_t BASS_StreamCreateFile(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                                      uint32_t flags)
{
    Log("StreamCreateFile %d %08x %u %u %u", mem, Hash(ptr, length), offset, length, flags);
    StreamBytes = static_cast<const uint8_t*>(ptr);
    StreamLength = length;
    SoughtTime = SoughtAtClock = -1;
    return 0x200 + ++Streams;
}

EXPORT int32_t BASS_StreamPlay(uint32_t handle, int32_t flush, uint32_t flags)
{
    Log("StreamPlay %u %d %u %08x", handle, flush, flags, Hash(StreamBytes, StreamLength));
    return Switch("streamplay-error") >= 0 ? 0 : 1;
}

EXPORT int32_t BASS_StreamFree(uint32_t handle)
{
    Log("StreamFree %u %08x", handle, Hash(StreamBytes, StreamLength));
    return 1;
}

EXPORT uint32_t BASS_ChannelGetPosition(uint32_t handle)
{
    Log("ChannelGetPosition %u", handle);
    return 0;
}

EXPORT uint32_t BASS_GetVersion(void)
{
    Log("GetVersion");
    long version = Switch("version");
    return version < 0 ? 0x70000u : uint32_t(version);
}

#ifndef FAKE_WITHOUT_ISACTIVE
EXPORT uint32_t BASS_ChannelIsActive(uint32_t handle)
{
    if (handle > 0x200) return long(handle) <= Switch("stream-ended") ? 0 : 1;
    return long(handle) <= Switch("module-ended") ? 0 : 1;
}
#endif

#ifndef FAKE_WITHOUT_SETVOLUME
EXPORT int32_t BASS_SetVolume(int32_t volume)
{
    Log("SetVolume %d", volume);
    return 1;
}
#endif

// Beyond the program's table too: a library may lack them (fakeaudio_tableonly, and the
// partial one).
#if !defined(FAKE_WITHOUT_SETVOLUME) && !defined(FAKE_WITHOUT_ISACTIVE)
EXPORT int32_t BASS_Pause(void)
{
    Log("Pause");
    return 1;
}

EXPORT int32_t BASS_Resume(void)
{
    Log("Resume");
    return 1;
}

// Modules a minute and a half long; streams do not tell.
EXPORT uint32_t BASS_ChannelGetLength(uint32_t handle)
{
    Log("ChannelGetLength %u", handle);
    return handle >= 0x200 ? 0xFFFFFFFFu : 90000;
}

EXPORT uint32_t BASS_ChannelGetTime(uint32_t)
{
    long time = Switch("time");
    if (time != SoughtAtClock) SoughtTime = -1;
    if (SoughtTime >= 0) return uint32_t(SoughtTime);
    return time < 0 ? 0xFFFFFFFFu : uint32_t(time);
}

// Past a module's minute and a half, or the stream's first, it fails.
EXPORT int32_t BASS_ChannelSetTime(uint32_t handle, uint32_t ms)
{
    Log("ChannelSetTime %u %u", handle, ms);
    if (ms >= (handle >= 0x200 ? 60000u : 90000u)) return 0;
    SoughtTime = long(ms);
    SoughtAtClock = Switch("time");
    return 1;
}

EXPORT int32_t BASS_MusicSetLoop(uint32_t handle, int32_t loop)
{
    Log("MusicSetLoop %u %d", handle, loop);
    return handle < 0x200;
}
#endif
