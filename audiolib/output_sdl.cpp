// output_sdl.cpp: the library's output on SDL2 audio (Linux): the device, mixed in SDL's
// audio thread; the parked output with the thread that closes it; SDL_AudioStream as the
// MP3's resampler.
//
// Closing an SDL output takes a few buffers' time (SDL lets the device drain before its
// thread ends), too long for a track switch, which frees the library and sets it up
// again at once. So BASS_Free parks the output instead; the parking thread closes one
// left longer than ParkMs, and unloading the library closes whatever is still open.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "audiolib/audiolib.h"
#include "audiolib/output.h"

using namespace audiolib;

namespace {

// 14.5 ms at 44.1 kHz: the shortest that played without an underrun through PulseAudio
// with two cores shared with three busy loops (512 ran dry now and then). SDL keeps one
// buffer queued there, so a switch is heard after about one and a half buffers.
constexpr int BufferFrames = 640;

SDL_AudioDeviceID Output;        // 0 without an output (no sound)
int32_t DeviceNumber;            // the device Output was opened for: -1 default, 0.. SDL's
uint32_t OutputRate;             // and its rate

// The output BASS_Free left paused, with the device and rate it was opened with.
SDL_AudioDeviceID Parked;         // 0 when nothing is parked
int32_t ParkedDevice;
uint32_t ParkedRate;
std::chrono::steady_clock::time_point ParkedSince;  // when Park ran; the close is due ParkMs later
int ParkMs = -1;                  // -1 until the first park reads AUDIOLIB_PARK_MS
// Never destroyed: the library's unloading (in audiolib.cpp, whose statics may outlive
// these) ends the thread.
std::thread* Parking;             // closes a parked output after ParkMs; started at the first park
std::condition_variable_any& ParkingWake = *new std::condition_variable_any;  // a new park, or unloading
bool ParkingQuit;                 // set at unload: the parking thread ends

void AudioCallback(void*, Uint8* stream, int length)
{
    MixOutput(reinterpret_cast<float*>(stream), length / int(2 * sizeof(float)));
}

void ParkingMain()
{
    std::unique_lock<std::recursive_mutex> lock(ApiLock);
    while (!ParkingQuit) {
        auto deadline = ParkedSince + std::chrono::milliseconds(ParkMs);
        if (!Parked) ParkingWake.wait(lock);
        else if (std::chrono::steady_clock::now() >= deadline) OutputCloseParked();
        else ParkingWake.wait_until(lock, deadline);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The parked output (ApiLock held in all of these)

void audiolib::OutputCloseParked()
{
    if (!Parked) return;
    SDL_CloseAudioDevice(Parked);  // waits out SDL's drain
    Parked = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    DropTail();
}

// Output leaves the library's state, still running: the mix gives out the tail there
// and then silence (Channels is empty, nothing is Audible).
void audiolib::OutputPark()
{
    if (ParkMs < 0) ParkMs = ParkMilliseconds();
    Parked = Output;
    ParkedDevice = DeviceNumber;
    ParkedRate = OutputRate;
    ParkedSince = std::chrono::steady_clock::now();
    Output = 0;
    if (!Parking) Parking = new std::thread(ParkingMain);
    ParkingWake.notify_all();
}

// Makes the parked output Output again when it was opened for device at freq and is
// still there (running, not lost); otherwise closes it. It comes back running, silent
// but for the tail until BASS_Start makes the channels audible.
bool audiolib::OutputUnpark(int32_t device, uint32_t freq)
{
    if (!Parked) return false;
    if (device == ParkedDevice && freq == ParkedRate && SDL_GetAudioDeviceStatus(Parked) != SDL_AUDIO_STOPPED) {
        Output = Parked;
        DeviceNumber = device;
        OutputRate = freq;
        Parked = 0;
        return true;
    }
    OutputCloseParked();
    return false;
}

// ---------------------------------------------------------------------------
// The output

void audiolib::OutputPrepare()
{
    // Set before SDL opens anything: the conversion to the hardware's rate and the
    // MP3's resampler both read it.
    SDL_SetHint(SDL_HINT_AUDIO_RESAMPLING_MODE, "best");
    Output = 0;
}

int32_t audiolib::OutputOpen(int32_t device, uint32_t freq)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return BASS_ERROR_DRIVER;
    const char* name = nullptr;
    if (device >= 0) {
        if (device >= SDL_GetNumAudioDevices(0)) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return BASS_ERROR_DEVICE;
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
        return BASS_ERROR_DRIVER;
    }
    DeviceNumber = device;
    OutputRate = freq;
    return BASS_OK;
}

bool audiolib::OutputActive()
{
    return Output != 0;
}

void audiolib::OutputStart()
{
    SDL_PauseAudioDevice(Output, 0);
}

void audiolib::OutputStopAll()
{
    {
        std::lock_guard<std::recursive_mutex> guard(ApiLock);
        ParkingQuit = true;
    }
    ParkingWake.notify_all();
    if (Parking && Parking->joinable()) Parking->join();
    std::lock_guard<std::recursive_mutex> guard(ApiLock);
    OutputCloseParked();
    if (Output) SDL_CloseAudioDevice(Output);
}

void audiolib::OutputEnd()
{
    if (Output) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    Output = 0;
}

// ---------------------------------------------------------------------------
// The resampler: SDL's own, at the "best" quality OutputPrepare asked for

Resampler* audiolib::ResamplerNew(bool floats, int channels, int sourceRate, int rate)
{
    return reinterpret_cast<Resampler*>(SDL_NewAudioStream(floats ? AUDIO_F32SYS : AUDIO_S16SYS, Uint8(channels),
                                                           sourceRate, AUDIO_F32SYS, 2, rate));
}

static SDL_AudioStream* Stream(Resampler* resampler)
{
    return reinterpret_cast<SDL_AudioStream*>(resampler);
}

void audiolib::ResamplerPut(Resampler* resampler, const void* data, int bytes)
{
    SDL_AudioStreamPut(Stream(resampler), data, bytes);
}

void audiolib::ResamplerFlush(Resampler* resampler)
{
    SDL_AudioStreamFlush(Stream(resampler));
}

int audiolib::ResamplerAvailable(Resampler* resampler)
{
    return SDL_AudioStreamAvailable(Stream(resampler));
}

int audiolib::ResamplerGet(Resampler* resampler, float* out, int bytes)
{
    return SDL_AudioStreamGet(Stream(resampler), out, bytes);
}

void audiolib::ResamplerClear(Resampler* resampler)
{
    SDL_AudioStreamClear(Stream(resampler));
}

void audiolib::ResamplerFree(Resampler* resampler)
{
    SDL_FreeAudioStream(Stream(resampler));
}
