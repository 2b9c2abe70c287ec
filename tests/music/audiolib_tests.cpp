// The real audio library: rendered offline (no-sound device, pulled with
// AudiolibRender) against libopenmpt's own rendering, and played out through SDL's disk
// driver by the bridge, the way the program plays it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "music/music.h"
#include "platform/headless/headless.h"
#include "shell/shell.h"
#include "tests/music/soundmatch.h"
#include "tests/music/testmodules.h"
#include "tests/support/testsupport.h"

namespace {

constexpr int Rate = 44100;
constexpr int Chunk = 1024;  // what the output asks for at a time

typedef std::vector<float> Sound;  // interleaved stereo

// libopenmpt's own rendering with the settings the library promises.
Sound Reference(const std::vector<uint8_t>& bytes, double seconds, bool loop = true, int row = 0)
{
    openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(module, nullptr);
    if (!module) return {};
    openmpt_module_select_subsong(module, 0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    openmpt_module_set_repeat_count(module, loop ? -1 : 0);
    if (row) openmpt_module_set_position_order_row(module, 0, row);
    size_t frames = size_t(seconds * Rate);
    Sound out(frames * 2, 0.0f);
    for (size_t done = 0; done < frames;) {
        size_t count = std::min<size_t>(Chunk, frames - done);
        size_t made = openmpt_module_read_interleaved_float_stereo(module, Rate, count, out.data() + done * 2);
        if (made == 0) break;
        done += made;
    }
    openmpt_module_destroy(module);
    return out;
}

double Rms(const Sound& sound, size_t from, size_t frames)
{
    double sum = 0;
    for (size_t i = from * 2; i < (from + frames) * 2 && i < sound.size(); i++) sum += double(sound[i]) * sound[i];
    return sqrt(sum / double(frames * 2));
}

double Peak(const Sound& sound, size_t from, size_t frames)
{
    double peak = 0;
    for (size_t i = from * 2; i < (from + frames) * 2 && i < sound.size(); i++) peak = std::max(peak, double(fabs(sound[i])));
    return peak;
}

// Normalised correlation of a (from aFrom) with b (from bFrom) over frames, left channel.
double Correlation(const Sound& a, size_t aFrom, const Sound& b, size_t bFrom, size_t frames)
{
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < frames; i++) {
        size_t ai = (aFrom + i) * 2, bi = (bFrom + i) * 2;
        if (ai >= a.size() || bi >= b.size()) break;
        ab += double(a[ai]) * b[bi];
        aa += double(a[ai]) * a[ai];
        bb += double(b[bi]) * b[bi];
    }
    return aa > 0 && bb > 0 ? ab / sqrt(aa * bb) : 0;
}

size_t FirstSound(const Sound& sound, float threshold = 1e-4f)
{
    for (size_t i = 0; i < sound.size(); i++)
        if (fabs(sound[i]) > threshold) return i / 2;
    return sound.size() / 2;
}

size_t LastSound(const Sound& sound, float threshold = 1e-4f)
{
    for (size_t i = sound.size(); i-- > 0;)
        if (fabs(sound[i]) > threshold) return i / 2;
    return 0;
}

// Where reference's start lies in capture, within its first quarter second: by what is
// heard, since the sound before it may run on into it. A second of reference past its
// fade-in holds a change of note, so the test tunes' periodic tones match once only.
size_t Align(const Sound& capture, const Sound& reference)
{
    return FindSound(capture, reference, 0, Rate / 4, Rate / 100, Rate).start;
}

// Zero crossings of the left channel per second, halved: the pitch of a plain tone.
double Pitch(const Sound& sound, size_t from, size_t frames)
{
    int crossings = 0;
    for (size_t i = from + 1; i < from + frames && i * 2 < sound.size(); i++)
        if ((sound[(i - 1) * 2] < 0) != (sound[i * 2] < 0)) crossings++;
    return crossings / 2.0 * Rate / double(frames);
}

TestSong SongA()
{
    TestSong song;
    song.name = "song a";
    return song;
}

// Another tune and another sound: a shorter wave (higher pitch), other notes.
TestSong SongB()
{
    TestSong song;
    song.name = "song b";
    song.period = 32;
    song.notes = {{0, 0, 55, 64}, {4, 1, 62, 50}, {12, 0, 58, 60}, {20, 1, 50, 64}};
    return song;
}

// ---------------------------------------------------------------------------
// The library by itself

struct Library : ::testing::Test {
    void* handle = nullptr;
    BassEntryPoints api{};
    AudiolibRenderFn render = nullptr;
    BassChannelIsActiveFn isActive = nullptr;

    void SetUp() override
    {
        handle = dlopen(AUDIOLIB_FILE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        // The program's own table: every name it binds is there.
        for (const BassEntryPointName& entry : BassEntryPointTable)
            ASSERT_NE(dlsym(handle, entry.name), nullptr) << entry.name;
        ASSERT_TRUE(BindEntryPoints(&api, dlsym, handle));
        Bind(render, "AudiolibRender");
        Bind(isActive, "BASS_ChannelIsActive");
    }

    void TearDown() override
    {
        if (api.Free) api.Free();
    }

    template <typename Fn> void Bind(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        ASSERT_NE(fn, nullptr) << name;
    }

    // Pulls seconds of the mix, a buffer at a time as the output would.
    Sound Render(double seconds)
    {
        size_t frames = size_t(seconds * Rate);
        Sound out(frames * 2);
        for (size_t done = 0; done < frames; done += Chunk) {
            uint32_t count = uint32_t(std::min<size_t>(Chunk, frames - done));
            EXPECT_TRUE(render(out.data() + done * 2, count));
        }
        return out;
    }
};

TEST_F(Library, TestModulesLoadWithoutWarnings)
{
    for (const auto& [type, bytes] : {std::pair{"it", MakeItModule(SongA())}, std::pair{"xm", MakeXmModule(SongA())}}) {
        SCOPED_TRACE(type);
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(module, nullptr);
        const char* warnings = openmpt_module_get_metadata(module, "warnings");
        const char* kind = openmpt_module_get_metadata(module, "type");
        EXPECT_STREQ(warnings, "");
        EXPECT_STREQ(kind, type);
        EXPECT_NEAR(openmpt_module_get_duration_seconds(module), 32 * 6 * 2.5 / 125, 0.01);
        openmpt_free_string(warnings);
        openmpt_free_string(kind);
        openmpt_module_destroy(module);
    }
}

TEST_F(Library, RendersModulesExactlyAsLibopenmptDoesAfterTheFadeIn)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    EXPECT_EQ(api.GetVersion(), 0x70000u);
    for (const auto& [type, bytes] : {std::pair{"it", MakeItModule(SongA())}, std::pair{"xm", MakeXmModule(SongB())}}) {
        SCOPED_TRACE(type);
        uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), BASS_MUSIC_RAMP | BASS_MUSIC_LOOP);
        ASSERT_NE(music, 0u);
        ASSERT_TRUE(api.MusicPlay(music));
        Sound ours = Render(1.0), theirs = Reference(bytes, 1.0);
        ASSERT_EQ(ours.size(), theirs.size());
        const size_t fade = Rate * 5 / 1000;
        double worst = 0;
        for (size_t i = 0; i < ours.size(); i++) {
            if (i < fade * 2) EXPECT_LE(fabs(ours[i]), fabs(theirs[i]) + 1e-6f);
            else worst = std::max(worst, double(fabs(ours[i] - theirs[i])));
        }
        EXPECT_LT(worst, 1e-6);
        EXPECT_GT(Rms(ours, 0, Rate), 0.05);
        api.Free();  // the next one plays alone
        ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    }
}

TEST_F(Library, LoopFlagKeepsTheModulePlayingPastItsEnd)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> bytes = MakeItModule(SongA());  // 3.84 s long
    struct Case {
        uint32_t flags;
        bool soundAtFiveSeconds;
    } cases[] = {{BASS_MUSIC_RAMP | BASS_MUSIC_LOOP, true}, {BASS_MUSIC_RAMP, false}, {BASS_MUSIC_LOOP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), c.flags);
        ASSERT_TRUE(api.MusicPlayEx(music, 0, -1, 1));
        Sound sound = Render(5.0);
        EXPECT_GT(Rms(sound, Rate * 3, Rate / 2), 0.05);
        EXPECT_EQ(Rms(sound, size_t(Rate * 4.5), Rate / 2) > 0.01, c.soundAtFiveSeconds);
        uint32_t position = api.ChannelGetPosition(music);
        if (c.soundAtFiveSeconds) {
            EXPECT_EQ(position & 0xFFFF, 0u);  // the order, back at 0
        }
        EXPECT_NE(position, 0xFFFFFFFFu);
    }
}

TEST_F(Library, PlayExStartsAtAPositionAndResetStopsTheOthers)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> a = MakeItModule(SongA()), b = MakeXmModule(SongB());
    uint32_t first = api.MusicLoad(1, a.data(), 0, uint32_t(a.size()), 6);
    uint32_t second = api.MusicLoad(1, b.data(), 0, uint32_t(b.size()), 6);
    ASSERT_TRUE(api.MusicPlay(first));
    Render(0.5);
    uint32_t firstAt = api.ChannelGetPosition(first);
    EXPECT_EQ(firstAt, 4u << 16);  // row 4 of order 0 after half a second (0.12 s a row)

    // Together: the mix holds both.
    ASSERT_TRUE(api.MusicPlayEx(second, 20u << 16, -1, 0));
    EXPECT_EQ(api.ChannelGetPosition(second), 20u << 16);
    Render(0.25);
    EXPECT_EQ(api.ChannelGetPosition(first), 6u << 16);
    EXPECT_EQ(api.ChannelGetPosition(second), 22u << 16);

    // reset: the first stops where it is, the second plays on alone from row 8.
    ASSERT_TRUE(api.MusicPlayEx(second, 8u << 16, -1, 1));
    Sound alone = Render(1.0);
    EXPECT_EQ(api.ChannelGetPosition(first), 6u << 16);
    Sound expected = Reference(b, 1.0, true, 8);
    EXPECT_GT(Correlation(alone, Rate / 100, expected, Rate / 100, Rate), 0.99999);
}

TEST_F(Library, Mp3PlaysFromMemoryToItsEndAtTheOutputRate)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    struct Case {
        int rate, channels;
    } cases[] = {{44100, 2}, {32000, 1}, {22050, 2}, {48000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> mp3 = MakeMp3Tone(440, 0.5, c.rate, c.channels);
        uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
        ASSERT_NE(stream, 0u) << api.ErrorGetCode();
        ASSERT_TRUE(api.StreamPlay(stream, 1, 0));
        Sound sound = Render(1.0);
        size_t first = FirstSound(sound, 0.01f), last = LastSound(sound, 0.01f);
        EXPECT_LT(first, size_t(Rate / 100));                    // starts at once
        EXPECT_NEAR(double(last - first) / Rate, 0.5, 0.01);     // and lasts as long as encoded
        EXPECT_NEAR(Pitch(sound, first + 2000, Rate / 4), 440, 4);  // resampled, not sped up
        EXPECT_NEAR(Rms(sound, first + 2000, Rate / 4), 16000 / 32768.0 / sqrt(2), 0.03);
        EXPECT_LT(Peak(sound, last + 10, Rate / 4), 1e-3);      // then silence
        EXPECT_NEAR(double(api.ChannelGetPosition(stream)), 0.5 * c.rate, c.rate / 100.0);
        EXPECT_EQ(isActive(stream), uint32_t(BASS_ACTIVE_STOPPED));  // it has ended
        // Played again from its start.
        ASSERT_TRUE(api.StreamPlay(stream, 1, 0));
        EXPECT_EQ(isActive(stream), uint32_t(BASS_ACTIVE_PLAYING));
        Sound again = Render(0.25);
        EXPECT_LT(FirstSound(again, 0.01f), size_t(Rate / 100));
        EXPECT_EQ(isActive(stream), uint32_t(BASS_ACTIVE_PLAYING));
        EXPECT_TRUE(api.StreamFree(stream));
        EXPECT_EQ(isActive(stream), uint32_t(BASS_ACTIVE_STOPPED));
        EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
    }
}

TEST_F(Library, CallsFailWithTheirErrorCode)
{
    std::vector<uint8_t> module = MakeItModule(SongA()), mp3 = MakeMp3Tone(440, 0.2, 44100, 1);
    std::vector<uint8_t> garbage(4000, 0x55);
    EXPECT_EQ(api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6), 0u);
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_FALSE(api.Start());
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);

    struct Case {
        const char* what;
        std::function<bool()> call;
        int32_t error;
    };
    EXPECT_FALSE(api.Init(BASS_DEVICE_NOSOUND, 44100, 1, nullptr));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_FLAGS);
    EXPECT_FALSE(api.Init(BASS_DEVICE_NOSOUND, 1000, 0, nullptr));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_FORMAT);
    EXPECT_FALSE(api.Init(-3, 44100, 0, nullptr));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_DEVICE);
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr));
    EXPECT_EQ(api.ErrorGetCode(), BASS_OK);
    uint32_t music = api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6);
    uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
    ASSERT_NE(music, 0u);
    ASSERT_NE(stream, 0u);
    const Case cases[] = {
        {"init twice", [&] { return api.Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr) != 0; }, BASS_ERROR_ALREADY},
        {"module of unknown length", [&] { return api.MusicLoad(1, module.data(), 0, 0, 6) != 0; }, BASS_ERROR_ILLPARAM},
        {"module cut short", [&] { return api.MusicLoad(1, module.data(), 0, 100, 6) != 0; }, BASS_ERROR_FILEFORM},
        {"not a module", [&] { return api.MusicLoad(1, garbage.data(), 0, 4000, 6) != 0; }, BASS_ERROR_FILEFORM},
        {"unknown module flag", [&] { return api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 8) != 0; },
         BASS_ERROR_FLAGS},
        {"module file missing", [&] { return api.MusicLoad(0, "/nonexistent/x.it", 0, 0, 6) != 0; }, BASS_ERROR_FILEOPEN},
        {"no pointer", [&] { return api.MusicLoad(1, nullptr, 0, 10, 6) != 0; }, BASS_ERROR_ILLPARAM},
        {"not an mp3", [&] { return api.StreamCreateFile(1, garbage.data(), 0, 4000, 0) != 0; }, BASS_ERROR_FILEFORM},
        {"stream of unknown length", [&] { return api.StreamCreateFile(1, mp3.data(), 0, 0, 0) != 0; }, BASS_ERROR_ILLPARAM},
        {"stream flag", [&] { return api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 4) != 0; },
         BASS_ERROR_FLAGS},
        {"play no stream", [&] { return api.StreamPlay(0, 1, 0) != 0; }, BASS_ERROR_HANDLE},
        {"play a module as a stream", [&] { return api.StreamPlay(music, 1, 0) != 0; }, BASS_ERROR_HANDLE},
        {"play a stream as a module", [&] { return api.MusicPlay(stream) != 0; }, BASS_ERROR_HANDLE},
        {"position past the orders", [&] { return api.MusicPlayEx(music, 5, -1, 0) != 0; }, BASS_ERROR_POSITION},
        {"position of nothing", [&] { return api.ChannelGetPosition(12345) != 0xFFFFFFFFu; }, BASS_ERROR_HANDLE},
        {"volume out of range", [&] { return api.SetVolume(101) != 0; }, BASS_ERROR_ILLPARAM},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(api.ErrorGetCode(), c.error) << c.what;
    }

    // BASS_Free drops everything; after a new BASS_Init the old handles are gone.
    api.Free();
    EXPECT_FALSE(api.MusicPlay(music));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, 44100, 0, nullptr));
    EXPECT_FALSE(api.MusicPlay(music));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
    EXPECT_FALSE(api.StreamFree(stream));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(Library, ModuleBytesAreCopiedAtLoad)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> bytes = MakeItModule(SongA());
    Sound expected = Reference(bytes, 0.5);
    std::vector<uint8_t> copy = bytes;
    uint32_t music = api.MusicLoad(1, copy.data(), 0, uint32_t(copy.size()), 6);
    std::fill(copy.begin(), copy.end(), 0xCC);
    copy.clear();
    copy.shrink_to_fit();
    ASSERT_TRUE(api.MusicPlay(music));
    Sound sound = Render(0.5);
    EXPECT_GT(Correlation(sound, Rate / 100, expected, Rate / 100, Rate / 2), 0.99999);
}

TEST_F(Library, VolumeScalesTheMix)
{
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> bytes = MakeItModule(SongA());
    uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 6);
    ASSERT_TRUE(api.SetVolume(50));
    ASSERT_TRUE(api.MusicPlay(music));
    Sound sound = Render(1.0), full = Reference(bytes, 1.0);
    EXPECT_NEAR(Rms(sound, Rate / 2, Rate / 2) / Rms(full, Rate / 2, Rate / 2), 0.5, 0.001);
}

// A pause fades out and holds every sound where it stands; the resume goes on from
// there. Volume and pause made before the start hold at once: nothing of the full
// level is heard first.
TEST_F(Library, PauseHoldsTheSoundAndResumeGoesOnFromThere)
{
    BassPauseFn pause = nullptr;
    BassResumeFn resume = nullptr;
    Bind(pause, "BASS_Pause");
    Bind(resume, "BASS_Resume");
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> bytes = MakeItModule(SongA());
    uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 6);
    ASSERT_TRUE(api.MusicPlay(music));
    Sound before = Render(0.3);
    ASSERT_TRUE(pause());
    Sound paused = Render(0.2);
    EXPECT_GT(Peak(paused, 0, Rate / 200), 0.01);                  // fading out
    EXPECT_EQ(Peak(paused, Rate / 100, Rate / 5 - Rate / 100), 0.0);  // then held
    EXPECT_EQ(isActive(music), uint32_t(BASS_ACTIVE_PLAYING));
    ASSERT_TRUE(resume());
    Sound after = Render(0.5);
    // The buffer the fade-out began in was the last to move on: the song goes on there.
    size_t from = size_t(0.3 * Rate) + Chunk;
    Sound expected = Reference(bytes, 1.0);
    EXPECT_GT(Correlation(after, Rate / 50, expected, from + Rate / 50, Rate / 4), 0.9999);
    EXPECT_GT(Correlation(before, Rate / 100, expected, Rate / 100, Rate / 4), 0.99999);

    // Set up anew, paused and at half volume before the start: silence, then half.
    api.Free();
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 6);
    ASSERT_TRUE(api.SetVolume(50));
    ASSERT_TRUE(pause());
    ASSERT_TRUE(api.Start());
    ASSERT_TRUE(api.MusicPlay(music));
    EXPECT_EQ(Peak(Render(0.1), 0, Rate / 10), 0.0);
    ASSERT_TRUE(resume());
    Sound half = Render(1.0);
    EXPECT_GT(Correlation(half, Rate / 50, expected, Rate / 50, Rate / 2), 0.9999);
    EXPECT_NEAR(Rms(half, Rate / 2, Rate / 2) / Rms(expected, Rate / 2, Rate / 2), 0.5, 0.001);
    // A new set-up is not paused.
    api.Free();
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 6);
    ASSERT_TRUE(api.MusicPlay(music));
    EXPECT_GT(Peak(Render(0.1), 0, Rate / 10), 0.01);
    api.Free();
    EXPECT_FALSE(pause());
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);
}

TEST_F(Library, LengthOfAModuleAndAStream)
{
    BassChannelGetLengthFn length = nullptr;
    Bind(length, "BASS_ChannelGetLength");
    ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    std::vector<uint8_t> it = MakeItModule(SongA());
    uint32_t music = api.MusicLoad(1, it.data(), 0, uint32_t(it.size()), 6);
    EXPECT_NEAR(double(length(music)), 32 * 6 * 2.5 / 125 * 1000, 10);
    std::vector<uint8_t> mp3 = MakeMp3Tone(440, 2.0, 44100, 2);
    uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
    EXPECT_NEAR(double(length(stream)), 2000, 30);
    EXPECT_EQ(length(stream + 100), 0xFFFFFFFFu);
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
}

// The calls of time: where a module or stream stands, a seek, a module's loop.
struct Times : Library {
    BassChannelGetTimeFn getTime = nullptr;
    BassChannelSetTimeFn setTime = nullptr;
    BassMusicSetLoopFn setLoop = nullptr;
    void SetUp() override
    {
        Library::SetUp();
        Bind(getTime, "BASS_ChannelGetTime");
        Bind(setTime, "BASS_ChannelSetTime");
        Bind(setLoop, "BASS_MusicSetLoop");
        ASSERT_TRUE(api.Init(BASS_DEVICE_NOSOUND, Rate, 0, nullptr));
    }
};

// Seeking a module: it goes on from the row the time falls in, playing as it was; the
// time follows what is given out; a time past the end changes nothing.
TEST_F(Times, AModuleGoesOnFromTheTimeItIsSetTo)
{
    std::vector<uint8_t> bytes = MakeXmModule(SongB());  // 3.84 s, 0.12 s a row
    uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), 6);
    EXPECT_EQ(getTime(music), 0u);
    ASSERT_TRUE(api.MusicPlay(music));
    Render(0.5);
    EXPECT_NEAR(double(getTime(music)), 500, 25);
    struct Case {
        uint32_t ms;
        int row;  // where it goes on from: the first at or after that time
    } cases[] = {{1200, 10}, {250, 3}, {3000, 25}};
    // the module played from its start, straight through, to compare with
    Sound straight = Reference(bytes, 3.84);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_TRUE(setTime(music, c.ms));
        EXPECT_NEAR(double(getTime(music)), c.row * 120.0, 1);
        EXPECT_EQ(isActive(music), uint32_t(BASS_ACTIVE_PLAYING));
        Sound heard = Render(0.5);
        // past the old sound's fade-out and the new one's fade-in
        size_t from = size_t(c.row) * Rate * 12 / 100;
        EXPECT_GT(Correlation(heard, Rate / 50, straight, from + Rate / 50, Rate / 4), 0.999);
        EXPECT_NEAR(double(getTime(music)), c.row * 120.0 + 500, 25);
    }
    uint32_t before = getTime(music);
    EXPECT_FALSE(setTime(music, 3840));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_POSITION);
    EXPECT_EQ(getTime(music), before);
    EXPECT_FALSE(setTime(music + 100, 0));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Seeking the MP3 on its feed: it goes on from that sample, so what is left of it is
// what lies after that time.
TEST_F(Times, AStreamGoesOnFromTheTimeItIsSetTo)
{
    struct Case {
        int rate;
        uint32_t ms;
    } cases[] = {{44100, 1500}, {32000, 700}, {48000, 1750}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        std::vector<uint8_t> mp3 = MakeMp3Tone(440, 2.0, c.rate, 2);
        uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(api.StreamPlay(stream, 1, 0));
        Render(0.3);
        EXPECT_NEAR(double(getTime(stream)), 300, 30);
        ASSERT_TRUE(setTime(stream, c.ms));
        EXPECT_NEAR(double(getTime(stream)), c.ms, 30);
        Sound rest = Render(2.5);
        size_t last = LastSound(rest, 0.01f);
        EXPECT_NEAR(double(last) / Rate, (2000.0 - c.ms) / 1000, 0.03);
        EXPECT_NEAR(Pitch(rest, Rate / 50, Rate / 10), 440, 4);
        EXPECT_EQ(isActive(stream), uint32_t(BASS_ACTIVE_STOPPED));
        EXPECT_FALSE(setTime(stream, 2100));
        EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_POSITION);
        // an ended stream set back plays on from there when played again
        ASSERT_TRUE(setTime(stream, 1000));
        ASSERT_TRUE(api.StreamPlay(stream, 0, 0));
        EXPECT_NEAR(double(LastSound(Render(1.5), 0.01f)) / Rate, 1.0, 0.03);
        api.StreamFree(stream);
    }
}

// The MP3's time after a seek is the time asked for, also where the decoder has given
// nothing out yet (a seek in the first moment of the first track, before the output has
// asked for sound) or the time lies in the stream's first frame: what is heard and what
// the time says stay together.
TEST_F(Times, AStreamTellsTheTimeItWasSetToBeforeAndAfterItPlayed)
{
    struct Case {
        double playedBefore;  // seconds mixed between play and the seek
        uint32_t ms;
    } cases[] = {{0, 1200}, {0, 600}, {0, 13}, {0.1, 13}, {0.1, 1234}};
    std::vector<uint8_t> mp3 = MakeMp3Tone(440, 2.0, 44100, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playedBefore << " s played, then " << c.ms << " ms");
        uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
        ASSERT_NE(stream, 0u);
        ASSERT_TRUE(api.StreamPlay(stream, 1, 0));
        if (c.playedBefore > 0) Render(c.playedBefore);
        ASSERT_TRUE(setTime(stream, c.ms));
        EXPECT_NEAR(double(getTime(stream)), c.ms, 2);
        Sound first = Render(0.5);
        EXPECT_NEAR(double(getTime(stream)), c.ms + 500.0, 30);
        Sound rest = Render(2.0);
        EXPECT_NEAR(double(LastSound(rest, 0.01f)) / Rate, (2000.0 - c.ms) / 1000 - 0.5, 0.03);
        api.StreamFree(stream);
    }
}

// The loop flag changed as a module plays: with it the module plays on past its end,
// its time falling back; without it the module ends there.
TEST_F(Times, TheLoopIsSetAsTheModulePlays)
{
    std::vector<uint8_t> bytes = MakeItModule(SongA());  // 3.84 s long
    struct Case {
        uint32_t loadFlags;
        bool loop;  // set after a second of playing
    } cases[] = {{BASS_MUSIC_RAMP | BASS_MUSIC_LOOP, false}, {BASS_MUSIC_RAMP, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        uint32_t music = api.MusicLoad(1, bytes.data(), 0, uint32_t(bytes.size()), c.loadFlags);
        ASSERT_TRUE(api.MusicPlayEx(music, 0, -1, 1));
        Sound first = Render(1.0);
        ASSERT_TRUE(setLoop(music, c.loop));
        Sound rest = Render(4.0);
        EXPECT_GT(Rms(rest, Rate * 2, Rate / 2), 0.05);
        EXPECT_EQ(Rms(rest, size_t(Rate * 3.5), Rate / 2) > 0.01, c.loop);
        EXPECT_EQ(isActive(music), uint32_t(c.loop ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED));
        if (c.loop) {
            EXPECT_LT(getTime(music), 1500u);  // back near the start, 5 s in
        }
    }
    uint32_t stream = 0;
    std::vector<uint8_t> mp3 = MakeMp3Tone(440, 0.5, 44100, 2);
    stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
    EXPECT_FALSE(setLoop(stream, 1));
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(Library, FreeDropsWhatPlaysOnARealOutput)
{
    ScratchFolder scratch;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (scratch.path + "/out.raw").c_str(), 1);
    std::vector<uint8_t> module = MakeItModule(SongA()), mp3 = MakeMp3Tone(440, 2, 48000, 2);
    for (int round = 0; round < 2; round++) {
        ASSERT_TRUE(api.Init(BASS_DEVICE_DEFAULT, Rate, 0, nullptr));
        EXPECT_FALSE(render(nullptr, 0));  // an output thread pulls the mix here
        EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_DEVICE);
        uint32_t stream = api.StreamCreateFile(1, mp3.data(), 0, uint32_t(mp3.size()), 0);
        uint32_t music = api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6);
        ASSERT_TRUE(api.Start());
        ASSERT_TRUE(api.StreamPlay(stream, 1, 0));
        ASSERT_TRUE(api.MusicPlay(music));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_GT(api.ChannelGetPosition(stream), 0u);
        api.Free();  // with the stream and the module still playing
    }
}

// What the disk driver has written: it starts its file anew whenever a device opens,
// and writes in real time while one is open (silence while paused), so the file shows
// whether an output was opened again, is still open, or was closed.
struct OutputFile {
    std::string path;
    size_t Size() { return ReadFile(path).size(); }
    // Whether the file stops growing within the time (an output is closed).
    bool Stops(int withinMs)
    {
        for (int waited = 0; waited < withinMs; waited += 100) {
            size_t before = Size();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Size() == before) return true;
        }
        return false;
    }
    bool Grows()
    {
        size_t before = Size();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Size() > before;
    }
};

TEST_F(Library, FreedOutputIsTakenBackByTheNextInitOrClosed)
{
    ScratchFolder scratch;
    OutputFile file{scratch.path + "/out.raw"};
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.path.c_str(), 1);
    setenv("AUDIOLIB_PARK_MS", "1000", 1);  // time enough for the checks on a loaded machine
    std::vector<uint8_t> module = MakeItModule(SongA());
    auto play = [&](uint32_t rate) {
        ASSERT_TRUE(api.Init(BASS_DEVICE_DEFAULT, rate, 0, nullptr));
        ASSERT_TRUE(api.Start());
        ASSERT_TRUE(api.MusicPlay(api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6)));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };

    play(Rate);
    api.Free();
    // Freed, whatever the output does meanwhile: nothing works before the next Init.
    EXPECT_FALSE(api.Start());
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);
    EXPECT_EQ(api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6), 0u);
    EXPECT_EQ(api.ErrorGetCode(), BASS_ERROR_INIT);
    size_t first = file.Size();
    EXPECT_TRUE(file.Grows());  // parked, not closed
    // The same device and rate at once: the same output goes on, the file is not begun anew.
    play(Rate);
    EXPECT_GT(file.Size(), first);
    api.Free();
    // Not taken back: closed after a short while.
    EXPECT_TRUE(file.Stops(5000));

    struct Case {
        const char* what;
        int32_t device;
        uint32_t rate;
        bool newFile;  // the next output is a device opened anew
    } cases[] = {
        {"another rate", BASS_DEVICE_DEFAULT, 48000, true},
        {"no sound", BASS_DEVICE_NOSOUND, Rate, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(Rate);
        api.Free();
        size_t before = file.Size();
        ASSERT_TRUE(api.Init(c.device, c.rate, 0, nullptr));
        if (c.newFile) {
            EXPECT_LT(file.Size(), before);
            EXPECT_TRUE(file.Grows());
        } else {
            EXPECT_TRUE(file.Stops(100));  // the parked output was closed by that Init
        }
        api.Free();
        EXPECT_TRUE(file.Stops(5000));
    }
}

TEST_F(Library, ProcessEndsCleanlyWithAnOutputOpenOrParked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchFolder scratch;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (scratch.path + "/out.raw").c_str(), 1);
    std::vector<uint8_t> module = MakeItModule(SongA());
    for (bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "parked" : "open");
        EXPECT_EXIT(
            {
                api.Init(BASS_DEVICE_DEFAULT, Rate, 0, nullptr);
                api.Start();
                api.MusicPlay(api.MusicLoad(1, module.data(), 0, uint32_t(module.size()), 6));
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (freed) api.Free();
                int code = api.ErrorGetCode() == BASS_OK ? 7 : 8;
                std::filesystem::remove_all(scratch.path);  // the child's own: exit runs no destructor
                exit(code);
            },
            ::testing::ExitedWithCode(7), "");
    }
}

// ---------------------------------------------------------------------------
// Through the bridge and SDL's disk driver, as the program plays

// The disk driver writes the output's file from the start when a device opens. A switch
// takes the output back without opening it again, so one file holds every track played
// in a test; mark is where the current one's part begins (frames).
struct Playback : ::testing::Test {
    ScratchFolder scratch;
    std::string capture = scratch.path + "/out.raw";
    size_t mark = 0;

    void SetUp() override
    {
        HeadlessReset();
        setenv("TMPDIR", scratch.path.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        // The output must be taken back at each switch, however slow the machine is.
        setenv("AUDIOLIB_PARK_MS", "10000", 1);
        Headless.resources["BASS_DLL"] = ReadFile(AUDIOLIB_FILE);
    }

    size_t CapturedFrames() { return ReadFile(capture).size() / (2 * sizeof(float)); }

    // Waits until the disk driver has written seconds of sound past mark (it writes in
    // real time), and returns what lies past mark.
    Sound Capture(double seconds)
    {
        size_t frames = mark + size_t(seconds * Rate);
        for (int i = 0; i < 1000 && CapturedFrames() < frames; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Sound sound = ReadCapture();
        sound.erase(sound.begin(), sound.begin() + std::min(sound.size(), mark * 2));
        return sound;
    }

    Sound ReadCapture()
    {
        std::vector<uint8_t> raw = ReadFile(capture);
        Sound sound(raw.size() / sizeof(float));
        memcpy(sound.data(), raw.data(), sound.size() * sizeof(float));
        return sound;
    }

    // After a release: lets the parked output write 50 ms (the rest of the track before,
    // which plays on until the next one starts) and marks the end: the next track is
    // then found past the mark by its sound.
    void MarkAfterRelease()
    {
        size_t frames = CapturedFrames() + Rate / 20;
        for (int i = 0; i < 100 && CapturedFrames() < frames; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        mark = CapturedFrames();
    }

    // The captured module matches libopenmpt's rendering of the file over a second.
    void ExpectModule(const Sound& sound, const std::vector<uint8_t>& bytes)
    {
        Sound reference = Reference(bytes, 1.2);
        size_t start = Align(sound, reference);
        EXPECT_GT(Correlation(sound, start + Rate / 100, reference, Rate / 100, Rate), 0.9999);
        EXPECT_NEAR(Rms(sound, start + Rate / 100, Rate) / Rms(reference, Rate / 100, Rate), 1.0, 0.001);
    }
};

TEST_F(Playback, ModulesSoundAsLibopenmptRendersThem)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"tune01.it", MakeItModule(SongA())}, {"tune02.xm", MakeXmModule(SongB())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(c.name, c.bytes);
        LoadModule(c.name);
        PlayModule();
        Sound sound = Capture(1.6);
        ReleaseAudio();
        ExpectModule(sound, c.bytes);
        MarkAfterRelease();
    }
}

TEST_F(Playback, Mp3PlaysToItsEnd)
{
    WriteFile("tune09.mp3", MakeMp3Tone(440, 0.5, 32000, 1));
    LoadStream("tune09.mp3");
    PlayStream();
    Sound sound = Capture(1.2);
    ReleaseStream();
    size_t first = FirstSound(sound, 0.01f), last = LastSound(sound, 0.01f);
    EXPECT_NEAR(double(last - first) / Rate, 0.5, 0.01);
    EXPECT_NEAR(Pitch(sound, first + 2000, Rate / 4), 440, 4);
    EXPECT_LT(Peak(sound, last + 10, Rate / 4), 1e-3);
}

// A switch as the menu makes it: release, then load and play at once. The second track
// is found in the capture by its own sound; taken away, it leaves the first one, which
// fades out under the second one's start instead of stopping dead.
TEST_F(Playback, SwitchIsHeardAsThatSwitchWithoutAClick)
{
    std::vector<uint8_t> a = MakeItModule(SongA()), b = MakeXmModule(SongB());
    WriteFile("tune01.it", a);
    WriteFile("tune02.xm", b);
    LoadModule("tune01.it");
    PlayModule();
    Sound first = Capture(1.3);
    size_t click = mark = CapturedFrames();
    ReleaseAudio();
    LoadModule("tune02.xm");
    PlayModule();
    Capture(1.5);
    ReleaseAudio();
    Sound whole = ReadCapture();  // one file through the switch: it still begins with the first
    ASSERT_GE(whole.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), whole.begin()));

    Sound referenceB = Reference(b, 1.3);
    SoundMatch found = FindSound(whole, referenceB, click - Rate / 10, click + Rate / 2, Rate / 100, Rate);
    ASSERT_GT(found.correlation, 0.9999) << "the second track is not heard after the click";
    Sound second(whole.begin() + ptrdiff_t(found.start * 2), whole.end());
    ExpectModule(first, a);
    ExpectModule(second, b);
    EXPECT_LT(Correlation(second, Align(second, Reference(a, 1.2)), Reference(a, 1.2), 0, Rate), 0.5);

    // The first track fades out over a few milliseconds instead of stopping dead.
    Sound rest(whole.begin(), whole.begin() + ptrdiff_t(found.start + Rate / 2) * 2);  // before the end's fade
    const double fadeIn = double(Rate * 5 / 1000);
    for (size_t i = 0; i < referenceB.size() && found.start * 2 + i < rest.size(); i++)
        rest[found.start * 2 + i] -= referenceB[i] * float(std::min(1.0, double(i / 2 + 1) / fadeIn));
    size_t end = LastSound(rest);
    double level = Peak(rest, end - Rate / 20, Rate / 40);
    EXPECT_GT(level, 0.05);
    EXPECT_LT(Peak(rest, end - Rate / 1000, Rate / 1000), level * 0.25);
    EXPECT_GT(Peak(rest, end - Rate * 12 / 1000, Rate / 1000), level * 0.25);  // not cut early
    // ...under the second one's start: one buffer holds the end of one and the start of the other.
    EXPECT_GE(end, found.start);
    EXPECT_LE(end, found.start + size_t(Rate * 9 / 1000));
}

// Clicks at moments spread over the output's buffers: the new track is heard in the
// buffer after the click, the median within 20 ms of it. Noise tracks, so that each
// start is found in the capture at one place only.
TEST_F(Playback, SwitchesAreHeardAtOnce)
{
    TestSong songs[2] = {SongA(), SongB()};
    const char* names[2] = {"tune01.it", "tune02.xm"};
    std::vector<uint8_t> bytes[2];
    Sound references[2];
    for (int i = 0; i < 2; i++) {
        songs[i].noiseSeed = uint32_t(i + 1);
        songs[i].cycles = 800;  // over a second before the noise repeats
        bytes[i] = i == 0 ? MakeItModule(songs[i]) : MakeXmModule(songs[i]);
        WriteFile(names[i], bytes[i]);
        references[i] = Reference(bytes[i], 0.2);
    }
    LoadModule(names[1]);
    PlayModule();
    Capture(0.3);
    std::vector<size_t> clicks;
    for (int step = 0; step < 9; step++) {
        std::this_thread::sleep_for(std::chrono::microseconds(150000 + step * 7919));
        clicks.push_back(CapturedFrames());
        ReleaseAudio();
        LoadModule(names[step % 2]);
        PlayModule();
    }
    mark = clicks.back();
    Capture(0.3);
    ReleaseAudio();
    Sound whole = ReadCapture();
    std::vector<double> delays;
    for (size_t step = 0; step < clicks.size(); step++) {
        SCOPED_TRACE(step);
        SoundMatch found = FindSound(whole, references[step % 2], clicks[step], clicks[step] + Rate / 5, Rate / 100,
                                     Rate / 20);
        EXPECT_GT(found.correlation, 0.9999) << "not heard";
        delays.push_back(double(found.start - clicks[step]) * 1000 / Rate);
    }
    std::sort(delays.begin(), delays.end());
    EXPECT_LT(delays[delays.size() / 2], 20.0) << "ms from the click to the new track, median";
}

TEST_F(Playback, BrokenTrackFilesEndTheProgramWithAMessage)
{
    std::vector<uint8_t> module = MakeItModule(SongA()), mp3 = MakeMp3Tone(440, 0.3, 44100, 2);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {
        {"tune01.it", std::vector<uint8_t>(module.begin(), module.begin() + 150), "error: file not found: tune01.it\n"},
        {"tune02.xm", std::vector<uint8_t>(3000, 0), "error: file not found: tune02.xm\n"},
        {"tune09.mp3", std::vector<uint8_t>(3000, 0x41), "error: stream error! [5]\n"},  // no stream: a bad handle
        {"tune09.mp3", {}, "error: stream error! [5]\n"},
    };
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessReset();
        ShutdownStarted = false;
        Headless.resources["BASS_DLL"] = ReadFile(AUDIOLIB_FILE);
        WriteFile(c.name, c.bytes);
        try {
            if (std::string(c.name).find("mp3") != std::string::npos) {
                LoadStream(c.name);
                PlayStream();
            } else {
                LoadModule(c.name);
                PlayModule();
            }
            ADD_FAILURE() << "played";
        } catch (const HeadlessExit& exit) {
            EXPECT_EQ(exit.code, 1);
        }
        ASSERT_EQ(Headless.boxes.size(), 1u);
        EXPECT_EQ(Headless.boxes[0].text, c.text);
        EXPECT_FALSE(AudioLoaded);
        EXPECT_EQ(StreamFile.isOpen, 0);
    }
}

TEST_F(Playback, NoSoundDeviceWhenNoOutputCanBeOpened)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    WriteFile("tune01.it", MakeItModule(SongA()));
    LoadModule("tune01.it");
    PlayModule();
    EXPECT_TRUE(AudioLoaded);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ReleaseAudio();
    EXPECT_TRUE(Headless.boxes.empty());
    EXPECT_FALSE(FileExists(capture));
}

}  // namespace
