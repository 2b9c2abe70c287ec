// output.h: between the library's core (audiolib.cpp: channels, mix, fades, tail, the
// entry points) and the output it plays through: SDL2 audio on Linux (output_sdl.cpp),
// waveOut on Windows (output_win32.cpp). One of them is linked in.
//
// The output owns the device, the thread that pulls the mix, the parked output that
// BASS_Free leaves running for a quick next BASS_Init, and the resampler that takes an
// MP3 stream from its own rate to the output's. Every Output* call is made with ApiLock
// held; the output's thread calls MixOutput, which takes MixLock itself.
#ifndef AUDIOLIB_OUTPUT_H
#define AUDIOLIB_OUTPUT_H

#include <stdint.h>

#include <mutex>

namespace audiolib {

// The core's side.
extern std::recursive_mutex ApiLock;  // held by every call, and by the output's thread when it closes a parked output
void MixOutput(float* out, int frames);  // the next frames of stereo float mix, from the output's thread
void DropTail();                         // forgets what stopped sounds would play on (takes MixLock)
// How long a parked output waits to be taken back, in milliseconds: AUDIOLIB_PARK_MS when
// it is a number from 0 to 60000, else 250. Read from the environment at the first call.
int ParkMilliseconds();

// Called first by BASS_Init, before anything is opened.
void OutputPrepare();
// Closes a parked output (BASS_Init of the no-sound device).
void OutputCloseParked();
// Makes the parked output the output again when it was opened for device at rate and
// still runs; otherwise closes it. true when taken back.
bool OutputUnpark(int32_t device, uint32_t rate);
// Opens device (-1 the default, 0.. the system's outputs in its order) at rate, not yet
// pulling the mix. BASS_OK, or BASS_ERROR_DRIVER / BASS_ERROR_DEVICE.
int32_t OutputOpen(int32_t device, uint32_t rate);
// Whether an output is open (not the no-sound device).
bool OutputActive();
// The open output starts pulling the mix (BASS_Start).
void OutputStart();
// The open output leaves the library's state still running (BASS_Free): the tail plays
// out in it, then silence, until OutputUnpark takes it back or it has waited too long.
void OutputPark();
// At unload: every output closes, no thread of the output runs on in this code
// (OutputStopAll), and what the output set up for itself goes (OutputEnd, after every
// resampler is freed).
void OutputStopAll();
void OutputEnd();

// A resampler from an MP3's own rate, channels and sample type (float or signed 16-bit)
// to the output's rate in stereo float, in bytes. Made outside MixLock, used under it.
struct Resampler;
Resampler* ResamplerNew(bool floats, int channels, int sourceRate, int rate);
void ResamplerPut(Resampler* resampler, const void* data, int bytes);
void ResamplerFlush(Resampler* resampler);  // the input has ended: what it holds can be taken out
int ResamplerAvailable(Resampler* resampler);  // bytes that ResamplerGet can give now
int ResamplerGet(Resampler* resampler, float* out, int bytes);  // bytes given
void ResamplerClear(Resampler* resampler);  // back to empty, as new
void ResamplerFree(Resampler* resampler);

}  // namespace audiolib

#endif
