// output_win32.cpp: the library's output on Windows: waveOut, mixed in a thread of the
// library's own; the parked output; the library's own resampler for the MP3.
//
// Why waveOut: it is on every Windows the program runs on, converts our rate and
// samples to whatever the device takes, and lets us choose how much is queued: a few
// short blocks, so a switch is heard as soon as on Linux. (WASAPI's shared mode would
// make us convert to the system's mix format and rate ourselves, for no shorter wait.)
//
// Each open device has a thread that fills its blocks as they come back. The thread holds
// a reference to this DLL and ends with FreeLibraryAndExitThread, so the program may
// unload the library at any time: the code stays mapped until the last device thread is
// gone, and no thread is ever waited for inside the loader (where that would hang). A
// parked device's thread closes the device itself once it has waited ParkMs.
#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audiolib/audiolib.h"
#include "audiolib/output.h"
#include "audiolib/resample.h"

using namespace audiolib;

namespace {

// 256 frames are 5.8 ms at 44.1 kHz; six of them queued are 35 ms, a little more than SDL
// keeps queued on Linux (one buffer of 640 frames playing and one waiting). Under Wine with PulseAudio
// behind it, four (23 ms) let a switch be heard sooner but ran dry now and then on a
// loaded machine; with six, eight of 128 or three of 512 none did (and Wine's own
// buffering settles some 160 ms longer); two ran dry at once.
constexpr int BlockFrames = 256;
constexpr int BlockCount = 6;

struct Device {
    HWAVEOUT wave;
    HANDLE wake;                   // set by waveOut when a block is done, and by the calls
    HANDLE stopped;                // set by the thread once it mixes no more
    HMODULE self;                  // the thread's reference to this DLL
    int32_t number;                // the device it was opened for (-1 the default)
    uint32_t rate;
    bool floats;                   // float samples; else signed 16-bit
    WAVEHDR headers[BlockCount];
    bool queued[BlockCount];       // written to waveOut and not yet given back
    std::vector<uint8_t> blocks[BlockCount];
    std::vector<float> mix;        // one block of stereo float
    std::atomic<bool> running;     // pulls the mix (from BASS_Start on)
    std::atomic<bool> quit;        // closes itself
    std::atomic<bool> lost;        // waveOut refused a block (the device went away): not taken back
    std::atomic<bool> parked;      // parked: closes itself at parkedUntil (GetTickCount)
    std::atomic<DWORD> parkedUntil;
};

Device* Output;     // the open device; nullptr without one (no sound)
Device* Parked;     // the device BASS_Free left running; nullptr when none
int ParkMs = -1;    // -1 until the first park reads AUDIOLIB_PARK_MS

void FillBlock(Device* device, int index)
{
    MixOutput(device->mix.data(), BlockFrames);
    uint8_t* block = device->blocks[index].data();
    if (device->floats) {
        memcpy(block, device->mix.data(), device->mix.size() * sizeof(float));
    } else {
        int16_t* samples = reinterpret_cast<int16_t*>(block);
        for (size_t i = 0; i < device->mix.size(); i++) {
            float value = device->mix[i] * 32768.0f;
            value = value < -32768.0f ? -32768.0f : value > 32767.0f ? 32767.0f : value;  // no wrap
            samples[i] = int16_t(lrintf(value));
        }
    }
    device->headers[index].dwFlags &= ~DWORD(WHDR_DONE);
    if (waveOutWrite(device->wave, &device->headers[index], sizeof(WAVEHDR)) == MMSYSERR_NOERROR)
        device->queued[index] = true;
    else
        device->lost = true;
}

// Closes a device whose thread has stopped mixing, and frees it.
void CloseDevice(Device* device)
{
    waveOutReset(device->wave);
    for (WAVEHDR& header : device->headers) waveOutUnprepareHeader(device->wave, &header, sizeof(WAVEHDR));
    waveOutClose(device->wave);
    CloseHandle(device->wake);
    CloseHandle(device->stopped);
    delete device;
}

DWORD WINAPI DeviceMain(void* argument)
{
    Device* device = static_cast<Device*>(argument);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    int next = 0;  // the block that comes back first
    while (!device->quit) {
        if (device->running) {
            for (int i = 0; i < BlockCount && !device->quit && !device->lost; i++) {
                if (device->queued[next] && !(device->headers[next].dwFlags & WHDR_DONE)) break;
                FillBlock(device, next);
                next = (next + 1) % BlockCount;
            }
        }
        DWORD wait = INFINITE;
        if (device->parked) {
            LONG left = LONG(device->parkedUntil - GetTickCount());
            if (left <= 0) {
                // Not waiting for ApiLock: a call holding it may be waiting for this
                // thread to stop (StopDevice).
                std::unique_lock<std::recursive_mutex> lock(ApiLock, std::try_to_lock);
                if (!lock.owns_lock()) {
                    Sleep(1);
                } else if (Parked == device && device->parked) {
                    Parked = nullptr;
                    DropTail();
                    device->quit = true;
                }
                continue;
            }
            wait = DWORD(left);
        }
        WaitForSingleObject(device->wake, wait);
    }
    SetEvent(device->stopped);
    HMODULE self = device->self;
    CloseDevice(device);
    FreeLibraryAndExitThread(self, 0);
    return 0;
}

// Tells a device's thread to close it, and waits until it mixes no more.
void StopDevice(Device* device)
{
    HANDLE stopped = nullptr;
    DuplicateHandle(GetCurrentProcess(), device->stopped, GetCurrentProcess(), &stopped, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    device->quit = true;
    SetEvent(device->wake);
    if (stopped) {
        WaitForSingleObject(stopped, INFINITE);
        CloseHandle(stopped);
    }
}

bool OpenWave(Device* device, bool floats)
{
    WAVEFORMATEX format{};
    format.wFormatTag = floats ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = device->rate;
    format.wBitsPerSample = floats ? 32 : 16;
    format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    UINT id = device->number < 0 ? WAVE_MAPPER : UINT(device->number);
    if (waveOutOpen(&device->wave, id, &format, DWORD_PTR(device->wake), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR)
        return false;
    device->floats = floats;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The parked output (ApiLock held in all of these)

void audiolib::OutputCloseParked()
{
    if (!Parked) return;
    StopDevice(Parked);
    Parked = nullptr;
    DropTail();
}

void audiolib::OutputPark()
{
    if (ParkMs < 0) ParkMs = ParkMilliseconds();
    Parked = Output;
    Output = nullptr;
    Parked->parkedUntil = GetTickCount() + DWORD(ParkMs);
    Parked->parked = true;
    SetEvent(Parked->wake);
}

bool audiolib::OutputUnpark(int32_t device, uint32_t freq)
{
    if (!Parked) return false;
    if (device == Parked->number && freq == Parked->rate && !Parked->quit && !Parked->lost) {
        Output = Parked;
        Parked = nullptr;
        Output->parked = false;
        return true;
    }
    OutputCloseParked();
    return false;
}

// ---------------------------------------------------------------------------
// The output

void audiolib::OutputPrepare()
{
    Output = nullptr;
}

int32_t audiolib::OutputOpen(int32_t number, uint32_t freq)
{
    if (number >= 0 && UINT(number) >= waveOutGetNumDevs()) return BASS_ERROR_DEVICE;
    Device* device = new Device{};
    device->number = number;
    device->rate = freq;
    device->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    device->stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!device->wake || !device->stopped || !(OpenWave(device, true) || OpenWave(device, false))) {
        if (device->wake) CloseHandle(device->wake);
        if (device->stopped) CloseHandle(device->stopped);
        delete device;
        return BASS_ERROR_DRIVER;
    }
    const size_t bytes = size_t(BlockFrames) * 2 * (device->floats ? 4 : 2);
    device->mix.assign(size_t(BlockFrames) * 2, 0.0f);
    bool ok = true;
    for (int i = 0; i < BlockCount; i++) {
        device->blocks[i].assign(bytes, 0);
        device->headers[i].lpData = reinterpret_cast<LPSTR>(device->blocks[i].data());
        device->headers[i].dwBufferLength = DWORD(bytes);
        ok = ok && waveOutPrepareHeader(device->wave, &device->headers[i], sizeof(WAVEHDR)) == MMSYSERR_NOERROR;
    }
    ok = ok && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR>(&DeviceMain), &device->self);
    HANDLE thread = ok ? CreateThread(nullptr, 0, DeviceMain, device, 0, nullptr) : nullptr;
    if (!thread) {
        if (device->self) FreeLibrary(device->self);
        CloseDevice(device);
        return BASS_ERROR_DRIVER;
    }
    CloseHandle(thread);
    Output = device;
    return BASS_OK;
}

bool audiolib::OutputActive()
{
    return Output != nullptr;
}

void audiolib::OutputStart()
{
    Output->running = true;
    SetEvent(Output->wake);
}

// At unload every device thread is gone already (each holds the library), unless the
// process is ending, when the system has ended them: nothing to close either way.
void audiolib::OutputStopAll()
{
}

void audiolib::OutputEnd()
{
    Output = nullptr;
}

// ---------------------------------------------------------------------------
// The resampler: the library's own

struct audiolib::Resampler {
    SincResampler sinc;
};

Resampler* audiolib::ResamplerNew(bool floats, int channels, int sourceRate, int rate)
{
    Resampler* resampler = new Resampler{};
    if (!SincResamplerInit(&resampler->sinc, floats, channels, sourceRate, rate)) {
        delete resampler;
        return nullptr;
    }
    return resampler;
}

void audiolib::ResamplerPut(Resampler* resampler, const void* data, int bytes)
{
    SincResamplerPut(&resampler->sinc, data, size_t(bytes));
}

void audiolib::ResamplerFlush(Resampler* resampler)
{
    SincResamplerFlush(&resampler->sinc);
}

int audiolib::ResamplerAvailable(Resampler* resampler)
{
    return int(SincResamplerAvailable(&resampler->sinc));
}

int audiolib::ResamplerGet(Resampler* resampler, float* out, int bytes)
{
    return int(SincResamplerGet(&resampler->sinc, out, size_t(bytes)));
}

void audiolib::ResamplerClear(Resampler* resampler)
{
    SincResamplerClear(&resampler->sinc);
}

void audiolib::ResamplerFree(Resampler* resampler)
{
    delete resampler;
}
