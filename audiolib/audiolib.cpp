// audiolib.cpp: modules through libopenmpt, the MP3 stream through libmpg123, out
// through SDL2 audio. See audiolib.h for the call contract.
//
// Threads: the calls run on the caller's thread under ApiLock; the mix runs in SDL's
// audio thread under the device lock. A channel enters or leaves Channels only while
// both are held, and libopenmpt / libmpg123 objects are made and destroyed outside the
// device lock, so loading never holds up the output.
//
// Closing an SDL output takes a few buffers' time (SDL lets the device drain before its
// thread ends), too long for a track switch, which frees the library and sets it up
// again at once. So BASS_Free parks the output instead: paused (SDL plays silence), out
// of the library's state. A BASS_Init of the same device and rate takes it back at
// once; the parking thread closes one left longer than ParkMs, and unloading the
// library closes whatever is still open.
#include "audiolib/audiolib.h"

#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum ChannelKind { KindModule = 1, KindStream = 2 };

constexpr int FadeInMs = 5;
constexpr int FadeOutMs = 8;
constexpr int BufferFrames = 1024;   // about 23 ms at 44.1 kHz: a click is heard at once
constexpr int ChunkFrames = 1024;    // the mix works in pieces of at most this many frames
constexpr uint32_t FeedBytes = 8192; // MP3 bytes handed to the decoder at a time
constexpr int DecodeBytes = 32768;   // room for one mpg123_read
constexpr int DefaultParkMs = 250;   // how long a freed output waits to be taken back
// How far past a leading ID3v2 tag the first MPEG frame may start: the decoder's own
// default resync limit. Fed piece by piece, the decoder searches on without end and
// finds chance frame headers deep inside any large file (a module, say).
constexpr uint32_t FirstFrameSlack = 1024;

struct Channel {
    BassHandle handle;
    ChannelKind kind;
    uint32_t flags;

    openmpt_module* module;

    mpg123_handle* decoder;
    SDL_AudioStream* resampler;  // source rate and channels -> output rate, stereo float
    const uint8_t* data;         // the MP3 bytes: the caller's, or owned below
    uint32_t size;
    uint32_t fed;                // bytes of data handed to the decoder
    std::vector<uint8_t> owned;  // the file's bytes when read from a file
    std::vector<uint8_t> decoded;
    long sourceRate;
    int sourceChannels;
    int encoding;
    bool drained;                // all data decoded and the resampler flushed
    bool touched;                // something was decoded since the last restart
    uint64_t framesOut;          // source frames handed to the output

    // Mix state: written by the calls under the device lock, by the mix in it.
    bool playing;
    bool ended;                  // played to its end
    float gain;                  // current fade gain, 0..1
    float target;                // 1 while playing, 0 once asked to stop
};

std::recursive_mutex ApiLock;              // held by every call and the parking thread
std::atomic<int32_t> LastError{BASS_OK};   // what BASS_ErrorGetCode reports; set by every call

bool Initialised;                // from a successful BASS_Init to BASS_Free
int32_t DeviceNumber;            // the device BASS_Init opened: -1 default, -2 no sound, 0.. SDL's
uint32_t Rate;                   // the output rate BASS_Init was given, Hz; modules render at it
SDL_AudioDeviceID Output;        // 0 without an output (no sound)
bool Started;                    // BASS_Start since BASS_Init
std::vector<Channel*> Channels;  // live modules and streams; changed under both locks, mixed in order
BassHandle NextHandle = 1;       // the next handle to hand out; skips 0 when it wraps
float Volume = 1, VolumeGain = 1;  // BASS_SetVolume's 0..1, and the gain the mix glides towards it
std::vector<float> Scratch;       // one chunk of a channel's frames: sized by BASS_Init, used by the mix
bool DecoderLibraryReady;         // mpg123_init done, at the first stream

// The output BASS_Free left paused, with the device and rate it was opened with.
SDL_AudioDeviceID Parked;         // 0 when nothing is parked
int32_t ParkedDevice;
uint32_t ParkedRate;
std::chrono::steady_clock::time_point ParkedSince;  // when Park ran; the close is due ParkMs later
int ParkMs = -1;                  // -1 until the first park reads AUDIOLIB_PARK_MS
std::thread Parking;              // closes a parked output after ParkMs; started at the first park
std::condition_variable_any ParkingWake;  // wakes the parking thread: a new park, or unloading
bool ParkingQuit;                 // set at unload: the parking thread ends

bool Fail(int32_t code)
{
    LastError = code;
    return false;
}

bool Succeed()
{
    LastError = BASS_OK;
    return true;
}

void LockOutput()
{
    if (Output) SDL_LockAudioDevice(Output);
}

void UnlockOutput()
{
    if (Output) SDL_UnlockAudioDevice(Output);
}

Channel* FindChannel(BassHandle handle, ChannelKind kind)
{
    for (Channel* channel : Channels)
        if (channel->handle == handle && channel->kind == kind) return channel;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Rendering one channel (audio thread, device lock held; or AudiolibRender)

// Returns the frames written to out, fewer than frames once the source has ended.
int RenderModule(Channel* channel, float* out, int frames)
{
    return int(openmpt_module_read_interleaved_float_stereo(channel->module, int32_t(Rate),
                                                            size_t(frames), out));
}

void FeedDecoder(Channel* channel)
{
    uint32_t count = std::min(FeedBytes, channel->size - channel->fed);
    mpg123_feed(channel->decoder, channel->data + channel->fed, count);
    channel->fed += count;
}

// The decoder has given everything: the resampler gives out what it holds. Some
// silence goes in first, since the resampler keeps back a filter's length of input.
void EndStream(Channel* channel)
{
    int bytes = channel->sourceChannels * (channel->encoding == MPG123_ENC_FLOAT_32 ? 4 : 2) * 2048;
    std::fill(channel->decoded.begin(), channel->decoded.begin() + bytes, 0);
    SDL_AudioStreamPut(channel->resampler, channel->decoded.data(), bytes);
    SDL_AudioStreamFlush(channel->resampler);
    channel->drained = true;
}

int RenderStream(Channel* channel, float* out, int frames)
{
    const int want = frames * 2 * int(sizeof(float));
    const int sourceFrameBytes = channel->sourceChannels * (channel->encoding == MPG123_ENC_FLOAT_32 ? 4 : 2);
    while (!channel->drained && SDL_AudioStreamAvailable(channel->resampler) < want) {
        size_t done = 0;
        int result = mpg123_read(channel->decoder, channel->decoded.data(), channel->decoded.size(), &done);
        if (done) {
            SDL_AudioStreamPut(channel->resampler, channel->decoded.data(), int(done));
            channel->framesOut += done / size_t(sourceFrameBytes);
            channel->touched = true;
        }
        if (result == MPG123_NEED_MORE && channel->fed < channel->size) {
            FeedDecoder(channel);
        } else if (result == MPG123_NEW_FORMAT) {
            long rate;
            int channels, encoding;
            mpg123_getformat(channel->decoder, &rate, &channels, &encoding);
            // A stream that changes its format midway ends there: the resampler is
            // built for the first format.
            if (rate != channel->sourceRate || channels != channel->sourceChannels ||
                encoding != channel->encoding)
                EndStream(channel);
        } else if (result != MPG123_OK) {
            EndStream(channel);  // MPG123_DONE, MPG123_NEED_MORE with nothing left, or an error
        }
    }
    int got = SDL_AudioStreamGet(channel->resampler, out, want);
    return got > 0 ? got / int(2 * sizeof(float)) : 0;
}

// Adds every playing channel into out (frames stereo float), with fades and volume.
void Mix(float* out, int frames)
{
    memset(out, 0, size_t(frames) * 2 * sizeof(float));
    const float fadeIn = 1.0f / float(Rate * FadeInMs / 1000);
    const float fadeOut = 1.0f / float(Rate * FadeOutMs / 1000);
    for (int start = 0; start < frames; start += ChunkFrames) {
        int count = std::min(ChunkFrames, frames - start);
        float* target = out + size_t(start) * 2;
        for (Channel* channel : Channels) {
            if (!channel->playing) continue;
            int made = channel->kind == KindModule ? RenderModule(channel, Scratch.data(), count)
                                                   : RenderStream(channel, Scratch.data(), count);
            float gain = channel->gain;
            for (int i = 0; i < made; i++) {
                if (gain < channel->target) gain = std::min(channel->target, gain + fadeIn);
                else if (gain > channel->target) gain = std::max(channel->target, gain - fadeOut);
                target[2 * i] += Scratch[2 * size_t(i)] * gain;
                target[2 * i + 1] += Scratch[2 * size_t(i) + 1] * gain;
            }
            channel->gain = gain;
            if (channel->target == 0 && gain == 0) {
                channel->playing = false;
            } else if (made < count) {
                channel->playing = false;
                channel->ended = true;
            }
        }
    }
    float gain = VolumeGain;
    const float step = fadeOut;
    for (int i = 0; i < frames; i++) {
        if (gain < Volume) gain = std::min(Volume, gain + step);
        else if (gain > Volume) gain = std::max(Volume, gain - step);
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
    VolumeGain = gain;
}

void AudioCallback(void*, Uint8* stream, int length)
{
    Mix(reinterpret_cast<float*>(stream), length / int(2 * sizeof(float)));
}

// ---------------------------------------------------------------------------
// Stopping without a click

// Fades the channels out and returns once the mix has rendered the fade to silence
// (seen under the device lock, so that pass has ended and its buffer goes out; closing
// the device lets SDL play what it holds), or after a time-out should the output have
// stalled. Without a running output they just stop.
void FadeOut(const std::vector<Channel*>& channels)
{
    bool waiting = false;
    LockOutput();
    for (Channel* channel : channels) {
        if (!channel->playing) continue;
        if (Output && Started) {
            channel->target = 0;
            waiting = true;
        } else {
            channel->playing = false;
        }
    }
    UnlockOutput();
    if (!waiting) return;
    uint32_t begin = SDL_GetTicks();
    for (;;) {
        bool silent = true;
        LockOutput();
        for (Channel* channel : channels)
            if (channel->playing) silent = false;
        UnlockOutput();
        if (silent) break;
        if (SDL_GetTicks() - begin > 250) break;  // the output stalled: stop anyway
        SDL_Delay(1);
    }
    LockOutput();
    for (Channel* channel : channels) channel->playing = false;
    UnlockOutput();
}

// Starts a channel playing, fading in from silence.
void StartChannel(Channel* channel)
{
    LockOutput();
    channel->ended = false;
    channel->gain = 0;
    channel->target = 1;
    channel->playing = true;
    UnlockOutput();
}

void DestroyChannel(Channel* channel)
{
    if (channel->module) openmpt_module_destroy(channel->module);
    if (channel->decoder) mpg123_delete(channel->decoder);
    if (channel->resampler) SDL_FreeAudioStream(channel->resampler);
    delete channel;
}

// ---------------------------------------------------------------------------
// The parked output (ApiLock held in all of these)

void CloseParked()
{
    if (!Parked) return;
    SDL_CloseAudioDevice(Parked);  // waits out SDL's drain
    Parked = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void ParkingMain()
{
    std::unique_lock<std::recursive_mutex> lock(ApiLock);
    while (!ParkingQuit) {
        auto deadline = ParkedSince + std::chrono::milliseconds(ParkMs);
        if (!Parked) ParkingWake.wait(lock);
        else if (std::chrono::steady_clock::now() >= deadline) CloseParked();
        else ParkingWake.wait_until(lock, deadline);
    }
}

// Output leaves the library's state, paused: from here SDL plays silence and never
// calls the mix.
void Park()
{
    if (ParkMs < 0) {
        const char* text = getenv("AUDIOLIB_PARK_MS");
        char* end = nullptr;
        long wanted = text ? strtol(text, &end, 10) : -1;
        ParkMs = text && *text && *end == 0 && wanted >= 0 && wanted <= 60000 ? int(wanted) : DefaultParkMs;
    }
    SDL_PauseAudioDevice(Output, 1);
    Parked = Output;
    ParkedDevice = DeviceNumber;
    ParkedRate = Rate;
    ParkedSince = std::chrono::steady_clock::now();
    Output = 0;
    if (!Parking.joinable()) Parking = std::thread(ParkingMain);
    ParkingWake.notify_all();
}

// Makes the parked output Output again when it was opened for device at freq and is
// still there (paused, not lost); otherwise closes it. Comes back paused, as a new one.
bool Unpark(int32_t device, uint32_t freq)
{
    if (!Parked) return false;
    if (device == ParkedDevice && freq == ParkedRate && SDL_GetAudioDeviceStatus(Parked) == SDL_AUDIO_PAUSED) {
        Output = Parked;
        Parked = 0;
        return true;
    }
    CloseParked();
    return false;
}

void RemoveChannel(Channel* channel)
{
    FadeOut({channel});
    LockOutput();
    Channels.erase(std::remove(Channels.begin(), Channels.end(), channel), Channels.end());
    UnlockOutput();
    DestroyChannel(channel);
}

BassHandle AddChannel(Channel* channel)
{
    channel->handle = NextHandle++;
    if (NextHandle == 0) NextHandle = 1;
    LockOutput();
    Channels.push_back(channel);
    UnlockOutput();
    return channel->handle;
}

// The bytes a load call names: memory (mem != 0) or a file. false with the error set.
bool ReadSource(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                const uint8_t** data, uint32_t* size, std::vector<uint8_t>* owned)
{
    if (!ptr) return Fail(BASS_ERROR_ILLPARAM);
    if (mem) {
        if (length == 0) return Fail(BASS_ERROR_ILLPARAM);  // memory of unknown length
        *data = static_cast<const uint8_t*>(ptr) + offset;
        *size = length;
        return true;
    }
    FILE* file = fopen(static_cast<const char*>(ptr), "rb");
    if (!file) return Fail(BASS_ERROR_FILEOPEN);
    bool ok = fseek(file, 0, SEEK_END) == 0;
    long end = ok ? ftell(file) : -1;
    if (end < 0 || uint64_t(offset) > uint64_t(end)) {
        fclose(file);
        return Fail(end < 0 ? BASS_ERROR_FILEOPEN : BASS_ERROR_ILLPARAM);
    }
    uint64_t available = uint64_t(end) - offset;
    uint64_t count = length ? std::min<uint64_t>(length, available) : available;
    if (count == 0 || count > 0x7FFFFFFF) {
        fclose(file);
        return Fail(BASS_ERROR_ILLPARAM);
    }
    owned->resize(size_t(count));
    ok = fseek(file, long(offset), SEEK_SET) == 0 && fread(owned->data(), 1, size_t(count), file) == count;
    fclose(file);
    if (!ok) return Fail(BASS_ERROR_FILEOPEN);
    *data = owned->data();
    *size = uint32_t(count);
    return true;
}

void ApplyModuleFlags(Channel* channel, uint32_t flags)
{
    channel->flags = flags;
    openmpt_module_set_repeat_count(channel->module, (flags & BASS_MUSIC_LOOP) ? -1 : 0);
    openmpt_module_set_render_param(channel->module, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH,
                                    (flags & BASS_MUSIC_RAMP) ? -1 : 0);
}

// The bytes of an ID3v2 tag at the start of data (header, body and footer), or 0.
uint32_t LeadingTagBytes(const uint8_t* data, uint32_t size)
{
    if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
    uint32_t body = uint32_t(data[6] & 0x7F) << 21 | uint32_t(data[7] & 0x7F) << 14 |
                    uint32_t(data[8] & 0x7F) << 7 | uint32_t(data[9] & 0x7F);
    return 10 + body + ((data[5] & 0x10) ? 10 : 0);
}

// Makes a new decoder on the stream's bytes, from their start, and reads up to the
// first format. false when the bytes hold no MPEG audio the decoder takes, or when
// its first frame starts further in than a tag and a little junk explain.
bool OpenDecoder(Channel* channel)
{
    if (channel->decoder) mpg123_delete(channel->decoder);
    int error = MPG123_OK;
    channel->decoder = mpg123_new(nullptr, &error);
    if (!channel->decoder) return false;
    mpg123_param(channel->decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Every rate at the decoder's own rate (the resampler does the rest, properly),
    // float where the build decodes to float, else 16-bit.
    const long* rates;
    size_t rateCount;
    mpg123_rates(&rates, &rateCount);
    mpg123_format_none(channel->decoder);
    bool floats = true;
    for (size_t i = 0; i < rateCount; i++)
        if (mpg123_format(channel->decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) !=
            MPG123_OK)
            floats = false;
    if (!floats) {
        mpg123_format_none(channel->decoder);
        for (size_t i = 0; i < rateCount; i++)
            mpg123_format(channel->decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (mpg123_open_feed(channel->decoder) != MPG123_OK) return false;
    channel->fed = 0;
    channel->drained = false;
    channel->touched = false;
    channel->framesOut = 0;
    for (;;) {
        size_t done = 0;
        int result = mpg123_read(channel->decoder, channel->decoded.data(), channel->decoded.size(), &done);
        if (result == MPG123_NEW_FORMAT) {
            off_t first = mpg123_framepos(channel->decoder);
            uint64_t latest = uint64_t(LeadingTagBytes(channel->data, channel->size)) + FirstFrameSlack;
            if (first < 0 || uint64_t(first) > latest) return false;
            return mpg123_getformat(channel->decoder, &channel->sourceRate, &channel->sourceChannels,
                                    &channel->encoding) == MPG123_OK &&
                   channel->sourceChannels >= 1 && channel->sourceChannels <= 2;
        }
        if (result == MPG123_NEED_MORE && channel->fed < channel->size) {
            FeedDecoder(channel);
            continue;
        }
        if (result == MPG123_OK && done == 0) continue;
        return false;
    }
}

bool DecoderLibrary()
{
    if (!DecoderLibraryReady) DecoderLibraryReady = mpg123_init() == MPG123_OK;
    return DecoderLibraryReady;
}

// At unload (or the end of the process) no output may go on calling into this code:
// the parking thread ends and every output still open is closed. Defined after the
// state it uses, so it is destroyed before that state.
struct Unloading {
    ~Unloading()
    {
        {
            std::lock_guard<std::recursive_mutex> guard(ApiLock);
            ParkingQuit = true;
        }
        ParkingWake.notify_all();
        if (Parking.joinable()) Parking.join();
        std::lock_guard<std::recursive_mutex> guard(ApiLock);
        CloseParked();
        if (Output) SDL_CloseAudioDevice(Output);  // no fade: the process is ending
        for (Channel* channel : Channels) DestroyChannel(channel);
        Channels.clear();
        if (Output) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        Output = 0;
        Initialised = false;
    }
} TheUnloading;

}  // namespace

// ---------------------------------------------------------------------------
// The entry points

EXPORT int32_t BASS_ErrorGetCode(void)
{
    return LastError;
}

EXPORT BassBool BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* window)
{
    (void)window;
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (Initialised) return Fail(BASS_ERROR_ALREADY);
    if (flags) return Fail(BASS_ERROR_FLAGS);
    if (freq < 8000 || freq > 192000) return Fail(BASS_ERROR_FORMAT);
    if (device < BASS_DEVICE_NOSOUND) return Fail(BASS_ERROR_DEVICE);
    // Set before SDL opens anything: the conversion to the hardware's rate and the
    // MP3's resampler both read it.
    SDL_SetHint(SDL_HINT_AUDIO_RESAMPLING_MODE, "best");
    Output = 0;
    if (device == BASS_DEVICE_NOSOUND) CloseParked();
    if (device != BASS_DEVICE_NOSOUND && !Unpark(device, freq)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return Fail(BASS_ERROR_DRIVER);
        const char* name = nullptr;
        if (device >= 0) {
            if (device >= SDL_GetNumAudioDevices(0)) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                return Fail(BASS_ERROR_DEVICE);
            }
            name = SDL_GetAudioDeviceName(device, 0);
        }
        SDL_AudioSpec want{}, have{};
        want.freq = int(freq);
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = BufferFrames;
        want.callback = AudioCallback;
        // No changes allowed: SDL converts our float stereo to whatever the hardware takes.
        Output = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (!Output) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return Fail(BASS_ERROR_DRIVER);
        }
    }
    DeviceNumber = device;
    Rate = freq;
    Started = false;
    Volume = VolumeGain = 1;
    Scratch.assign(size_t(ChunkFrames) * 2, 0.0f);
    Initialised = true;
    return Succeed();
}

EXPORT void BASS_Free(void)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) {
        Succeed();
        return;
    }
    FadeOut(Channels);
    if (Output) Park();  // the mix is not called from here on
    // SDL's audio stays up while the output is parked; the resamplers go before it
    // does in any case (freeing one calls into the resampling library SDL unloads when
    // its audio subsystem quits).
    std::vector<Channel*> dropped;
    dropped.swap(Channels);
    for (Channel* channel : dropped) DestroyChannel(channel);
    Initialised = false;
    Started = false;
    Succeed();
}

EXPORT BassBool BASS_Start(void)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (Output) SDL_PauseAudioDevice(Output, 0);
    Started = true;
    return Succeed();
}

EXPORT BassHandle BASS_MusicLoad(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                                 uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (flags & ~BASS_MUSIC_FLAGS) return Fail(BASS_ERROR_FLAGS);
    const uint8_t* data;
    uint32_t size;
    std::vector<uint8_t> owned;
    if (!ReadSource(mem, ptr, offset, length, &data, &size, &owned)) return 0;
    int error = OPENMPT_ERROR_OK;
    openmpt_module* module = openmpt_module_create_from_memory2(
        data, size, openmpt_log_func_silent, nullptr, nullptr, nullptr, &error, nullptr, nullptr);
    if (!module) return Fail(error == OPENMPT_ERROR_OUT_OF_MEMORY ? BASS_ERROR_MEM : BASS_ERROR_FILEFORM);
    openmpt_module_select_subsong(module, 0);
    openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 8);
    Channel* channel = new Channel{};
    channel->kind = KindModule;
    channel->module = module;
    ApplyModuleFlags(channel, flags);
    BassHandle handle = AddChannel(channel);
    Succeed();
    return handle;
}

EXPORT BassBool BASS_MusicPlay(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    if (channel->playing && channel->target > 0) return Succeed();
    FadeOut({channel});
    if (channel->ended) openmpt_module_set_position_order_row(channel->module, 0, 0);
    StartChannel(channel);
    return Succeed();
}

EXPORT BassBool BASS_MusicPlayEx(BassHandle handle, uint32_t position, int32_t flags, BassBool reset)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    if (flags != -1 && (uint32_t(flags) & ~BASS_MUSIC_FLAGS)) return Fail(BASS_ERROR_FLAGS);
    if (position != 0xFFFFFFFFu &&
        int32_t(position & 0xFFFF) >= openmpt_module_get_num_orders(channel->module))
        return Fail(BASS_ERROR_POSITION);
    std::vector<Channel*> stopping;
    for (Channel* other : Channels)
        if (other == channel || reset) stopping.push_back(other);
    FadeOut(stopping);
    if (flags != -1) ApplyModuleFlags(channel, uint32_t(flags));
    if (position != 0xFFFFFFFFu)
        openmpt_module_set_position_order_row(channel->module, int32_t(position & 0xFFFF),
                                              int32_t(position >> 16));
    else if (channel->ended)
        openmpt_module_set_position_order_row(channel->module, 0, 0);
    StartChannel(channel);
    return Succeed();
}

EXPORT BassHandle BASS_StreamCreateFile(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                                        uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (flags) return Fail(BASS_ERROR_FLAGS);
    Channel* channel = new Channel{};
    channel->kind = KindStream;
    if (!ReadSource(mem, ptr, offset, length, &channel->data, &channel->size, &channel->owned)) {
        delete channel;
        return 0;
    }
    channel->decoded.resize(DecodeBytes);
    if (!DecoderLibrary()) {
        DestroyChannel(channel);
        return Fail(BASS_ERROR_MEM);
    }
    if (!OpenDecoder(channel)) {
        DestroyChannel(channel);
        return Fail(BASS_ERROR_FILEFORM);
    }
    channel->resampler = SDL_NewAudioStream(
        channel->encoding == MPG123_ENC_FLOAT_32 ? AUDIO_F32SYS : AUDIO_S16SYS, Uint8(channel->sourceChannels),
        int(channel->sourceRate), AUDIO_F32SYS, 2, int(Rate));
    if (!channel->resampler) {
        DestroyChannel(channel);
        return Fail(BASS_ERROR_MEM);
    }
    BassHandle handle = AddChannel(channel);
    Succeed();
    return handle;
}

EXPORT BassBool BASS_StreamPlay(BassHandle handle, BassBool flush, uint32_t flags)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindChannel(handle, KindStream);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    if (flags) return Fail(BASS_ERROR_FLAGS);
    bool restart = (flush && channel->touched) || channel->ended;
    if (!restart && channel->playing && channel->target > 0) return Succeed();
    FadeOut({channel});  // the channel is out of the mix from here on
    if (restart) {
        SDL_AudioStreamClear(channel->resampler);
        if (!OpenDecoder(channel)) return Fail(BASS_ERROR_FILEFORM);
    }
    StartChannel(channel);
    return Succeed();
}

EXPORT BassBool BASS_StreamFree(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindChannel(handle, KindStream);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    RemoveChannel(channel);
    return Succeed();
}

EXPORT uint32_t BASS_ChannelGetPosition(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT), 0xFFFFFFFFu;
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) channel = FindChannel(handle, KindStream);
    if (!channel) return Fail(BASS_ERROR_HANDLE), 0xFFFFFFFFu;
    uint32_t position;
    LockOutput();
    if (channel->kind == KindModule) {
        position = uint32_t(openmpt_module_get_current_order(channel->module)) & 0xFFFF;
        position |= uint32_t(openmpt_module_get_current_row(channel->module)) << 16;
    } else {
        position = uint32_t(std::min<uint64_t>(channel->framesOut, 0xFFFFFFFEu));
    }
    UnlockOutput();
    Succeed();
    return position;
}

EXPORT uint32_t BASS_GetVersion(void)
{
    return BASS_VERSION;
}

EXPORT BassBool BASS_SetVolume(int32_t volume)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (volume < 0 || volume > 100) return Fail(BASS_ERROR_ILLPARAM);
    LockOutput();
    Volume = float(volume) / 100.0f;
    UnlockOutput();
    return Succeed();
}

EXPORT BassBool AudiolibRender(float* out, uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (Output) return Fail(BASS_ERROR_DEVICE);
    if (!out) return Fail(BASS_ERROR_ILLPARAM);
    Mix(out, int(frames));
    return Succeed();
}
