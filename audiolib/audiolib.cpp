// audiolib.cpp: modules through libopenmpt, the MP3 stream through libmpg123, out
// through the output of output.h (SDL2 audio on Linux, waveOut on Windows). See
// audiolib.h for the call contract.
//
// Threads: the calls run on the caller's thread under ApiLock; the mix runs in the
// output's thread under MixLock. A channel enters or leaves Channels only while both are
// held, and libopenmpt / libmpg123 objects are made and destroyed outside MixLock, so
// loading never holds up the output.
//
// Stopping waits for nothing: what a stopped sound would play next is rendered at once
// into Tail, which the mix adds to the next frames it gives out. Freed sounds hold there
// at full level (up to HoldMs) until a new sound starts and then fade out over 8 ms under
// its fade-in; other stops fade at once. So a track switch (free, set up again, load,
// play) puts the old track's fade-out and the new one's start into the same buffer,
// however long the load takes and wherever the output's buffers fall.
//
// Closing an output takes a few buffers' time, too long for a track switch, which frees
// the library and sets it up again at once. So BASS_Free parks the output instead (the
// output's own files keep it): out of the library's state, still running, so the tail
// plays out in it, then silence. A BASS_Init of the same device and rate takes it back at
// once, tail and all.
#include "audiolib/audiolib.h"
#include "audiolib/output.h"

#include <libopenmpt/libopenmpt.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#ifdef _WIN32
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace audiolib {
std::recursive_mutex ApiLock;
}

using namespace audiolib;

namespace {

enum ChannelKind { KindModule = 1, KindStream = 2 };

constexpr int FadeInMs = 5;
constexpr int FadeOutMs = 8;
constexpr int ChunkFrames = 1024;    // the mix works in pieces of at most this many frames
constexpr int HoldMs = 100;          // how long a freed sound plays on, waiting for the next one
constexpr int MaxTailFrames = 192000 * HoldMs / 1000;  // a whole hold at the highest rate
constexpr uint32_t FeedBytes = 8192; // MP3 bytes handed to the decoder at a time
constexpr int DecodeBytes = 32768;   // room for one mpg123_read
// How far past a leading ID3v2 tag the first MPEG frame may start: the decoder's own
// default resync limit. Fed piece by piece, the decoder searches on without end and
// finds chance frame headers deep inside any large file (a module, say).
constexpr uint32_t FirstFrameSlack = 1024;

struct Channel {
    BassHandle handle;
    ChannelKind kind;
    uint32_t flags;

    openmpt_module* module;
    double songSeconds;                // one pass of the song
    double loopSeconds;                // the song time it loops back to

    mpg123_handle* decoder;
    Resampler* resampler;        // source rate and channels -> output rate, stereo float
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

    // Mix state: written by the calls and by the mix, under MixLock.
    bool playing;                // in the mix, fading in up to gain 1 and staying there
    bool ended;                  // played to its end
    float gain;                  // current fade-in gain, 0..1
};

std::mutex MixLock;                        // held by the mix, and by the calls around what it reads
std::atomic<int32_t> LastError{BASS_OK};   // what BASS_ErrorGetCode reports; set by every call

bool Initialised;                // from a successful BASS_Init to BASS_Free
uint32_t Rate;                   // the output rate BASS_Init was given, Hz; modules render at it
bool Started;                    // BASS_Start since BASS_Init
std::vector<Channel*> Channels;  // live modules and streams; changed under both locks, mixed in order
BassHandle NextHandle = 1;       // the next handle to hand out; skips 0 when it wraps
bool DecoderLibraryReady;         // mpg123_init done, at the first stream

// Under MixLock:
bool Audible;                     // the channels are mixed: after BASS_Start, or at once without an output
float Volume = 1, VolumeGain = 1;  // BASS_SetVolume's 0..1, and the gain the mix glides towards it
bool Paused;                      // BASS_Pause: the gain glides to 0, then the channels hold where they stand
float Scratch[ChunkFrames * 2];   // one chunk of a channel's frames
// What stopped sounds play next, at the level they had, stereo frames from the next one
// the mix gives out on; zero past TailFrames. The mix applies TailGain to it: 1 while it
// holds, falling to 0 over a fade-out once TailFading. It belongs to the output: it plays
// on in a parked one, goes with it to the next BASS_Init that takes it back, and is
// dropped with it when it is closed.
float Tail[MaxTailFrames * 2];
int TailFrames;
float TailGain = 1;
bool TailFading;                  // set when a new sound starts, or when only a fade's length is left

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

// MixLock held.
void ClearTail()
{
    std::fill(Tail, Tail + TailFrames * 2, 0.0f);
    TailFrames = 0;
    TailGain = 1;
    TailFading = false;
}

}  // namespace

int audiolib::ParkMilliseconds()
{
    static const int milliseconds = [] {
        const char* text = getenv("AUDIOLIB_PARK_MS");
        char* end = nullptr;
        long wanted = text ? strtol(text, &end, 10) : -1;
        return text && *text && *end == 0 && wanted >= 0 && wanted <= 60000 ? int(wanted) : 250;
    }();
    return milliseconds;
}

void audiolib::DropTail()
{
    std::lock_guard<std::mutex> guard(MixLock);
    ClearTail();
}

namespace {

Channel* FindChannel(BassHandle handle, ChannelKind kind)
{
    for (Channel* channel : Channels)
        if (channel->handle == handle && channel->kind == kind) return channel;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Rendering one channel (MixLock held: the audio thread, AudiolibRender, or a call
// rendering a fade-out)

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
    ResamplerPut(channel->resampler, channel->decoded.data(), bytes);
    ResamplerFlush(channel->resampler);
    channel->drained = true;
}

int RenderStream(Channel* channel, float* out, int frames)
{
    const int want = frames * 2 * int(sizeof(float));
    const int sourceFrameBytes = channel->sourceChannels * (channel->encoding == MPG123_ENC_FLOAT_32 ? 4 : 2);
    while (!channel->drained && ResamplerAvailable(channel->resampler) < want) {
        size_t done = 0;
        int result = mpg123_read(channel->decoder, channel->decoded.data(), channel->decoded.size(), &done);
        if (done) {
            ResamplerPut(channel->resampler, channel->decoded.data(), int(done));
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
    int got = ResamplerGet(channel->resampler, out, want);
    return got > 0 ? got / int(2 * sizeof(float)) : 0;
}

float FadeInStep() { return 1.0f / float(Rate * FadeInMs / 1000); }
float FadeOutStep() { return 1.0f / float(Rate * FadeOutMs / 1000); }

// Adds every playing channel into out (frames stereo float), with fade-ins and volume,
// and then the tail of what was stopped before, which fades out from the first frame of
// a sound that starts here.
void Mix(float* out, int frames)
{
    memset(out, 0, size_t(frames) * 2 * sizeof(float));
    const float fadeIn = FadeInStep();
    const bool holding = Paused && VolumeGain == 0;  // a pause faded out: nothing moves on
    for (int start = 0; start < frames && Audible && !holding; start += ChunkFrames) {
        int count = std::min(ChunkFrames, frames - start);
        float* target = out + size_t(start) * 2;
        for (Channel* channel : Channels) {
            if (!channel->playing) continue;
            if (channel->gain == 0) TailFading = true;
            int made = channel->kind == KindModule ? RenderModule(channel, Scratch, count)
                                                   : RenderStream(channel, Scratch, count);
            float gain = channel->gain;
            for (int i = 0; i < made; i++) {
                gain = std::min(1.0f, gain + fadeIn);
                target[2 * i] += Scratch[2 * size_t(i)] * gain;
                target[2 * i + 1] += Scratch[2 * size_t(i) + 1] * gain;
            }
            channel->gain = gain;
            if (made < count) {
                channel->playing = false;
                channel->ended = true;
            }
        }
    }
    float gain = VolumeGain;
    const float step = FadeOutStep(), target = Paused ? 0.0f : Volume;
    for (int i = 0; i < frames; i++) {
        if (gain < target) gain = std::min(target, gain + step);
        else if (gain > target) gain = std::max(target, gain - step);
        out[2 * i] *= gain;
        out[2 * i + 1] *= gain;
    }
    VolumeGain = gain;

    const int fadeFrames = int(Rate) * FadeOutMs / 1000;
    int given = 0;
    for (; given < std::min(frames, TailFrames) && TailGain > 0; given++) {
        if (TailFrames - given <= fadeFrames) TailFading = true;
        if (TailFading) TailGain = std::max(0.0f, TailGain - step);
        out[2 * given] += Tail[2 * given] * TailGain;
        out[2 * given + 1] += Tail[2 * given + 1] * TailGain;
    }
    if (TailGain == 0 || given == TailFrames) {
        ClearTail();
    } else {
        std::copy(Tail + given * 2, Tail + TailFrames * 2, Tail);
        std::fill(Tail + (TailFrames - given) * 2, Tail + TailFrames * 2, 0.0f);
        TailFrames -= given;
    }
}

}  // namespace

void audiolib::MixOutput(float* out, int frames)
{
    std::lock_guard<std::mutex> guard(MixLock);
    Mix(out, frames);
}

namespace {

// ---------------------------------------------------------------------------
// Stopping without a click

// Stops the channels: what each playing one would play next is rendered into Tail at
// once (a stream's bytes are still there now) and the mix gives it out on its own. held:
// up to HoldMs of it, at full level until the next sound starts (a freed sound, which a
// new set-up may follow); otherwise a fade-out's length, fading at once. The channels
// are out of the mix when this returns.
void Stop(const std::vector<Channel*>& channels, bool held)
{
    std::lock_guard<std::mutex> guard(MixLock);
    const float step = FadeOutStep(), fadeIn = FadeInStep();
    if (TailFading) {
        // What is fading now fades on in the samples themselves: the new part holds.
        int frames = 0;
        for (float gain = TailGain; frames < TailFrames && gain > 0; frames++) {
            gain = std::max(0.0f, gain - step);
            Tail[2 * frames] *= gain;
            Tail[2 * frames + 1] *= gain;
        }
        std::fill(Tail + frames * 2, Tail + TailFrames * 2, 0.0f);
        TailFrames = frames;
        TailGain = 1;
        TailFading = false;
    }
    const int length = held ? int(Rate) * HoldMs / 1000 : int(Rate) * FadeOutMs / 1000;
    for (Channel* channel : channels) {
        if (!channel->playing) continue;
        channel->playing = false;
        float gain = channel->gain;
        for (int done = 0; done < length && gain > 0;) {
            int count = std::min(ChunkFrames, length - done);
            int made = channel->kind == KindModule ? RenderModule(channel, Scratch, count)
                                                   : RenderStream(channel, Scratch, count);
            float* tail = Tail + size_t(done) * 2;
            for (int i = 0; i < made; i++) {
                gain = std::min(1.0f, gain + fadeIn);  // one stopped while fading in goes on rising
                tail[2 * i] += Scratch[2 * size_t(i)] * gain * VolumeGain;
                tail[2 * i + 1] += Scratch[2 * size_t(i) + 1] * gain * VolumeGain;
            }
            TailFrames = std::max(TailFrames, done + made);
            if (made < count) {
                channel->ended = true;
                break;
            }
            done += count;
        }
        channel->gain = 0;
    }
    if (!held) TailFading = true;
}

// MixLock held: whether the mix gives out no channel's sound now (a volume or a pause
// set then applies at once, with nothing to glide for).
bool NothingHeard()
{
    if (!Audible) return true;
    for (Channel* channel : Channels)
        if (channel->playing) return false;
    return true;
}

// Starts a channel playing, fading in from silence.
void StartChannel(Channel* channel)
{
    std::lock_guard<std::mutex> guard(MixLock);
    channel->ended = false;
    channel->gain = 0;
    channel->playing = true;
}

void DestroyChannel(Channel* channel)
{
    if (channel->module) openmpt_module_destroy(channel->module);
    if (channel->decoder) mpg123_delete(channel->decoder);
    if (channel->resampler) ResamplerFree(channel->resampler);
    delete channel;
}

void RemoveChannel(Channel* channel)
{
    Stop({channel}, true);
    {
        std::lock_guard<std::mutex> guard(MixLock);
        Channels.erase(std::remove(Channels.begin(), Channels.end(), channel), Channels.end());
    }
    DestroyChannel(channel);
}

BassHandle AddChannel(Channel* channel)
{
    channel->handle = NextHandle++;
    if (NextHandle == 0) NextHandle = 1;
    std::lock_guard<std::mutex> guard(MixLock);
    Channels.push_back(channel);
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
        OutputStopAll();  // no fade: the process is ending
        std::lock_guard<std::recursive_mutex> guard(ApiLock);
        for (Channel* channel : Channels) DestroyChannel(channel);
        Channels.clear();
        OutputEnd();
        Initialised = false;
    }
} TheUnloading;

}  // namespace

// ---------------------------------------------------------------------------
// The entry points

namespace {

Channel* FindAnyChannel(BassHandle handle)
{
    Channel* channel = FindChannel(handle, KindModule);
    return channel ? channel : FindChannel(handle, KindStream);
}

// The song time a module loops back to at the end of its song (its restart point, or
// where its last jump leads), found on the module itself before it first plays: played
// from a quarter of a second before the end to a few milliseconds past it at a low rate,
// then set back to its start, from where it plays the same samples as a module just
// made (a copy of the file kept for this instead would cost its whole size as long as it
// plays). end: the song's length.
double FindLoopSeconds(openmpt_module* module, double end)
{
    openmpt_module_set_repeat_count(module, -1);
    double loop = 0;
    double at = openmpt_module_set_position_seconds(module, std::max(0.0, end - 0.25));
    float frames[2 * 16];
    // 16 frames at 8000 Hz a step: the song time is found to within 2 ms
    for (int step = 0; at < end && step < 8000; step++) {
        if (openmpt_module_read_interleaved_float_stereo(module, 8000, 16, frames) == 0) break;
        at = openmpt_module_get_position_seconds(module);
    }
    if (at >= end) {
        double past = at - end;
        double target = openmpt_module_set_position_order_row(module, openmpt_module_get_current_order(module),
                                                              openmpt_module_get_current_row(module));
        loop = std::clamp(target - past, 0.0, end);
    }
    openmpt_module_set_position_order_row(module, 0, 0);
    return loop;
}

// The song time of a module that has played `played` seconds since its start or its last
// seek (libopenmpt counts on through every loop): past the song's end it goes round
// between the loop's target and the end.
double SongSeconds(Channel* channel, double played)
{
    const double end = channel->songSeconds;
    if (played < end || end <= 0) return played;
    const double loop = channel->loopSeconds;
    return end - loop > 0.001 ? loop + std::fmod(played - end, end - loop) : loop;
}

// MixLock held: the stream's length in its source frames, -1 when it does not tell.
int64_t StreamFrames(Channel* channel)
{
    // Fed piece by piece, the decoder knows the length only from the bytes' count.
    mpg123_set_filesize(channel->decoder, off_t(channel->size));
    off_t samples = mpg123_length(channel->decoder);
    return samples >= 0 ? int64_t(samples) : -1;
}

}  // namespace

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
    OutputPrepare();
    if (device == BASS_DEVICE_NOSOUND) OutputCloseParked();
    // A new output starts silent; no sound starts anew each time too.
    bool resumed = device != BASS_DEVICE_NOSOUND && OutputUnpark(device, freq);
    if (!resumed) DropTail();
    if (device != BASS_DEVICE_NOSOUND && !resumed) {
        int32_t opened = OutputOpen(device, freq);
        if (opened != BASS_OK) return Fail(opened);
    }
    Started = false;
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        Rate = freq;
        Volume = VolumeGain = 1;
        Paused = false;
        Audible = !OutputActive();  // without an output the caller pulls the mix whenever it likes
    }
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
    Stop(Channels, true);
    std::vector<Channel*> dropped;
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        dropped.swap(Channels);
        Audible = false;
    }
    if (OutputActive()) OutputPark();  // the fade-outs play on in it
    // The output's own set-up stays while the output is parked; the resamplers go
    // before it does in any case (OutputEnd).
    for (Channel* channel : dropped) DestroyChannel(channel);
    Initialised = false;
    Started = false;
    Succeed();
}

EXPORT BassBool BASS_Start(void)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        Audible = true;
    }
    if (OutputActive()) OutputStart();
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
    channel->songSeconds = openmpt_module_get_duration_seconds(module);
    channel->loopSeconds = FindLoopSeconds(module, channel->songSeconds);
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
    if (channel->playing) return Succeed();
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
    Stop(stopping, false);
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
    channel->resampler = ResamplerNew(channel->encoding == MPG123_ENC_FLOAT_32, channel->sourceChannels,
                                      int(channel->sourceRate), int(Rate));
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
    if (!restart && channel->playing) return Succeed();
    Stop({channel}, false);  // the channel is out of the mix from here on
    if (restart) {
        ResamplerClear(channel->resampler);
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
    std::unique_lock<std::mutex> mixing(MixLock);
    if (channel->kind == KindModule) {
        position = uint32_t(openmpt_module_get_current_order(channel->module)) & 0xFFFF;
        position |= uint32_t(openmpt_module_get_current_row(channel->module)) << 16;
    } else {
        position = uint32_t(std::min<uint64_t>(channel->framesOut, 0xFFFFFFFEu));
    }
    mixing.unlock();
    Succeed();
    return position;
}

EXPORT uint32_t BASS_ChannelIsActive(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT), BASS_ACTIVE_STOPPED;
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) channel = FindChannel(handle, KindStream);
    if (!channel) return Fail(BASS_ERROR_HANDLE), BASS_ACTIVE_STOPPED;
    std::lock_guard<std::mutex> mixing(MixLock);
    Succeed();
    return channel->playing ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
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
    std::lock_guard<std::mutex> mixing(MixLock);
    Volume = float(volume) / 100.0f;
    if (NothingHeard()) VolumeGain = Paused ? 0.0f : Volume;  // no glide from the level before
    return Succeed();
}

EXPORT BassBool BASS_Pause(void)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    std::lock_guard<std::mutex> mixing(MixLock);
    Paused = true;
    if (NothingHeard()) VolumeGain = 0;
    return Succeed();
}

EXPORT BassBool BASS_Resume(void)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    std::lock_guard<std::mutex> mixing(MixLock);
    Paused = false;
    return Succeed();
}

EXPORT uint32_t BASS_ChannelGetLength(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT), 0xFFFFFFFFu;
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) channel = FindChannel(handle, KindStream);
    if (!channel) return Fail(BASS_ERROR_HANDLE), 0xFFFFFFFFu;
    double seconds = -1;
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        if (channel->kind == KindModule) {
            seconds = openmpt_module_get_duration_seconds(channel->module);
        } else if (channel->sourceRate > 0) {
            int64_t samples = StreamFrames(channel);
            if (samples >= 0) seconds = double(samples) / double(channel->sourceRate);
        }
    }
    if (!(seconds >= 0 && seconds < 4.0e6)) return Fail(BASS_ERROR_FILEFORM), 0xFFFFFFFFu;
    Succeed();
    return uint32_t(seconds * 1000.0 + 0.5);
}


EXPORT uint32_t BASS_ChannelGetTime(BassHandle handle)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT), 0xFFFFFFFFu;
    Channel* channel = FindAnyChannel(handle);
    if (!channel) return Fail(BASS_ERROR_HANDLE), 0xFFFFFFFFu;
    double seconds;
    {
        std::unique_lock<std::mutex> mixing(MixLock);
        if (channel->kind == KindModule) {
            double played = openmpt_module_get_position_seconds(channel->module);
            mixing.unlock();
            seconds = SongSeconds(channel, played);
        } else {
            // what was decoded, less what waits in the resampler for the mix
            double buffered = double(ResamplerAvailable(channel->resampler)) / (2 * sizeof(float)) / double(Rate);
            seconds = double(channel->framesOut) / double(channel->sourceRate) - buffered;
        }
    }
    Succeed();
    return uint32_t(std::clamp(seconds, 0.0, 4.0e6) * 1000.0 + 0.5);
}

EXPORT BassBool BASS_ChannelSetTime(BassHandle handle, uint32_t ms)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindAnyChannel(handle);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    const double seconds = ms / 1000.0;
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        double length = -1;
        if (channel->kind == KindModule) length = channel->songSeconds;
        else if (int64_t frames = StreamFrames(channel); frames >= 0) length = double(frames) / double(channel->sourceRate);
        if (!(ms < uint32_t(length * 1000.0 + 0.5))) return Fail(BASS_ERROR_POSITION);
    }
    // A jump in what plays: out with a fade and in again, as a switch is, so it never clicks.
    const bool wasPlaying = channel->playing;
    Stop({channel}, false);
    {
        std::lock_guard<std::mutex> mixing(MixLock);
        if (channel->kind == KindModule) {
            // sounding as the song played up to there would: the notes held over the time
            // go on (a position given by order and row starts them anew, as ever)
            openmpt_module_ctl_set_boolean(channel->module, "seek.sync_samples", 1);
            openmpt_module_set_position_seconds(channel->module, seconds);
            openmpt_module_ctl_set_boolean(channel->module, "seek.sync_samples", 0);
        } else {
            off_t inputOffset = 0;
            const off_t sample = off_t(seconds * double(channel->sourceRate) + 0.5);
            off_t at = mpg123_feedseek(channel->decoder, sample, SEEK_SET, &inputOffset);
            if (at < 0 || inputOffset < 0 || uint64_t(inputOffset) > channel->size) return Fail(BASS_ERROR_POSITION);
            ResamplerClear(channel->resampler);
            channel->fed = uint32_t(inputOffset);  // the decoder goes on from the bytes there
            // The decoder seeks to the very sample (it decodes the frame before and drops
            // what lies ahead of it), but the offset it returns is 0 while it has given
            // out nothing yet, and within the first frame: the time is the sample asked for.
            channel->framesOut = uint64_t(sample);
            channel->drained = false;
            channel->touched = true;
        }
        channel->ended = false;
    }
    if (wasPlaying) StartChannel(channel);
    return Succeed();
}

EXPORT BassBool BASS_MusicSetLoop(BassHandle handle, BassBool loop)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    Channel* channel = FindChannel(handle, KindModule);
    if (!channel) return Fail(BASS_ERROR_HANDLE);
    std::lock_guard<std::mutex> mixing(MixLock);
    channel->flags = loop ? channel->flags | BASS_MUSIC_LOOP : channel->flags & ~BASS_MUSIC_LOOP;
    openmpt_module_set_repeat_count(channel->module, loop ? -1 : 0);
    return Succeed();
}

EXPORT BassBool AudiolibRender(float* out, uint32_t frames)
{
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    if (!Initialised) return Fail(BASS_ERROR_INIT);
    if (OutputActive()) return Fail(BASS_ERROR_DEVICE);
    if (!out) return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> mixing(MixLock);
    Mix(out, int(frames));
    return Succeed();
}
