/* audiolib.h: our audio library, a shared object loaded by the program at run time.
 *
 * Interface version 0.7 (BASS_GetVersion returns 0x70000). Every name has C linkage.
 * Tracker modules (IT, XM and whatever else libopenmpt reads) are handed over whole and
 * rendered at the output's rate; an MP3 stream is decoded from memory while it plays and
 * resampled to the output's rate. Output on Linux is SDL2 audio: 32-bit float stereo, 640
 * frames per buffer (14.5 ms at 44.1 kHz), mixed in SDL's audio thread. On Windows it is
 * waveOut: 32-bit float stereo (16-bit where the device takes no float), six queued blocks
 * of 256 frames, mixed in a thread of the library's own; an MP3 of another rate than the
 * output's goes through the library's own resampler there.
 *
 * Handles are 32-bit numbers, never 0; 0 is the failure result of the calls that make
 * them. Every call that fails leaves its reason for BASS_ErrorGetCode (BASS_OK after a
 * call that succeeds). The calls are meant for one thread, but they are serialised
 * inside, so calling them from several is safe.
 *
 * Lifetime: BASS_Init opens the output; BASS_Free frees every module and stream; the
 * next BASS_Init starts anew (every call before it fails with BASS_ERROR_INIT). Since
 * closing a device takes a few buffers' time, BASS_Free parks the output instead,
 * still running, and a BASS_Init of the same device and rate within 250 ms takes it
 * back at once; one not taken back by then, or still open when the library is unloaded,
 * is closed. The environment variable AUDIOLIB_PARK_MS (read at the first BASS_Free, 0
 * to 60000) sets another time, for a machine too loaded to come back within 250 ms.
 * (So SDL's disk driver writes one file on through a quick switch.) On Windows the
 * thread of an open or parked output holds the DLL, so unloading it while one runs
 * leaves it loaded until that output has closed itself. A module's bytes are
 * copied at load; a stream's bytes are read while it plays and must stay valid until
 * BASS_StreamFree or BASS_Free.
 *
 * Fades: a sound fades in over 5 ms and out over 8 ms, so nothing clicks, and no call
 * waits for a fade. What BASS_Free and BASS_StreamFree stop plays on by itself (in the
 * parked output too) for up to 100 ms, until the next sound starts, and fades out under
 * that one's fade-in: a switch (free, set up again, load, play) is heard in the next
 * buffer, old and new in one, with no gap. Other stops (a reset or a restart) fade out
 * at once.
 */
#ifndef AUDIOLIB_AUDIOLIB_H
#define AUDIOLIB_AUDIOLIB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t BassHandle; /* a module or stream; 0 = none / failure */
typedef int32_t BassBool;    /* 0 = failure, 1 = success */

#define BASS_VERSION 0x70000u /* major 0, minor 7, in the high half */

/* Devices for BASS_Init. 0, 1, ... name the system's outputs in its order (SDL's playback
 * devices on Linux, waveOut's on Windows). */
#define BASS_DEVICE_DEFAULT (-1) /* the system's default output */
#define BASS_DEVICE_NOSOUND (-2) /* no output: every call works, nothing is heard */

/* Flags of BASS_MusicLoad and BASS_MusicPlayEx (the program passes 6: both). */
#define BASS_MUSIC_RAMP 2u /* volume ramping: notes start and stop without clicks */
#define BASS_MUSIC_LOOP 4u /* at the end of the song play on from its restart point */
#define BASS_MUSIC_FLAGS (BASS_MUSIC_RAMP | BASS_MUSIC_LOOP)
/* Streams take no flags (BASS_StreamCreateFile and BASS_StreamPlay get 0). Any bit
 * not defined here makes the call fail with BASS_ERROR_FLAGS. */

/* Error codes of BASS_ErrorGetCode. */
#define BASS_OK 0             /* the last call succeeded */
#define BASS_ERROR_MEM 1      /* out of memory */
#define BASS_ERROR_FILEOPEN 2 /* a file (mem = 0) could not be opened or read */
#define BASS_ERROR_DRIVER 3   /* the output device could not be opened */
#define BASS_ERROR_FILEFORM 4 /* the data is not a module / an MP3 stream we can decode */
#define BASS_ERROR_HANDLE 5   /* not a handle of a live module or stream of that kind */
#define BASS_ERROR_FORMAT 6   /* output rate outside 8000..192000 Hz */
#define BASS_ERROR_INIT 7     /* BASS_Init has not been called (or BASS_Free was) */
#define BASS_ERROR_ALREADY 8  /* BASS_Init while the output is already open */
#define BASS_ERROR_ILLPARAM 9 /* a bad argument (memory of length 0, offset past the end) */
#define BASS_ERROR_FLAGS 10   /* a flag bit this library does not define */
#define BASS_ERROR_DEVICE 11  /* no such device number */
#define BASS_ERROR_POSITION 12 /* a module position past its order list */

/* The reason the last call failed, or BASS_OK. */
int32_t BASS_ErrorGetCode(void);

/* Opens device at freq Hz (8000..192000), paused until BASS_Start (taking back the
 * output the last BASS_Free parked, if it is that device at that rate). flags must be 0.
 * window is accepted for the record and not used. Returns 0 when the device cannot
 * be opened (BASS_ERROR_DRIVER), is unknown, or is already open. */
BassBool BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* window);

/* Fades out and parks the output (see Lifetime above), frees every module and stream.
 * Always succeeds. */
void BASS_Free(void);

/* Starts (or resumes) the output. */
BassBool BASS_Start(void);

/* Loads a module: mem = 1: ptr points to length bytes of the file in memory, from
 * offset on (length 0 fails: the size must be known); mem = 0: ptr is a file name,
 * length 0 meaning to the end of the file. The bytes are copied; the caller may free
 * them once this returns. flags: BASS_MUSIC_*. The module starts at its first order. */
BassHandle BASS_MusicLoad(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                          uint32_t flags);

/* Plays a module from where it stands (from the start when it has played to its
 * end). The output must have been started with BASS_Start to be heard. */
BassBool BASS_MusicPlay(BassHandle handle);

/* Plays a module from position (order in the low 16 bits, row in the high 16 bits;
 * 0xFFFFFFFF keeps the current position), with flags (BASS_MUSIC_*, or -1 to keep the
 * load's flags). reset nonzero first stops every other module and stream. */
BassBool BASS_MusicPlayEx(BassHandle handle, uint32_t position, int32_t flags, BassBool reset);

/* Makes a stream: mem = 1: ptr points to the MP3 bytes, which are read while the
 * stream plays and must stay valid until the stream is freed; the stream covers length
 * bytes from offset on (length 0 fails). mem = 0: ptr is a file name, read whole.
 * flags must be 0. Fails with BASS_ERROR_FILEFORM when no MPEG audio frame is found. */
BassHandle BASS_StreamCreateFile(int32_t mem, const void* ptr, uint32_t offset, uint32_t length,
                                 uint32_t flags);

/* Plays a stream; flush nonzero restarts it from its beginning. flags must be 0. */
BassBool BASS_StreamPlay(BassHandle handle, BassBool flush, uint32_t flags);

/* Stops (with the fade) and frees a stream. */
BassBool BASS_StreamFree(BassHandle handle);

/* Where a module or stream stands: a module's order in the low 16 bits and row in the
 * high 16 bits; for a stream, the source frames (per channel, at the MP3's own rate)
 * decoded so far, which runs up to one output buffer ahead of what is heard.
 * 0xFFFFFFFF on failure. */
uint32_t BASS_ChannelGetPosition(BassHandle handle);

/* 0x70000. */
uint32_t BASS_GetVersion(void);

/* Not one of the program's table (a library without it serves the program all the
 * same; the program binds it when present): whether a module or stream plays. */
#define BASS_ACTIVE_STOPPED 0 /* played to its end, stopped or never played; or no such handle */
#define BASS_ACTIVE_PLAYING 1 /* playing (heard once BASS_Start has started the output) */
uint32_t BASS_ChannelIsActive(BassHandle handle);

/* Master volume of the whole output, 0 (silent) to 100 (every sound at its own level;
 * 100 at BASS_Init). Changes glide over 8 ms; one made before BASS_Start holds at
 * once. Out of range fails with BASS_ERROR_ILLPARAM. */
BassBool BASS_SetVolume(int32_t volume);

/* Not in the program's table either (bound when present): a pause of the whole
 * output. BASS_Pause fades it out over 8 ms; then every module and stream holds where
 * it stands, until BASS_Resume fades them in again from there. Loads, plays and frees
 * work as usual while paused (a sound started then is held from its start). A pause
 * made before BASS_Start holds at once; BASS_Init begins unpaused. */
BassBool BASS_Pause(void);
BassBool BASS_Resume(void);

/* Also bound when present: the length of a module (one pass of its song, however it
 * loops) or stream in milliseconds; 0xFFFFFFFF when unknown (BASS_ERROR_FILEFORM: a
 * stream that does not tell its length before it has been decoded). */
uint32_t BASS_ChannelGetLength(BassHandle handle);

/* Also bound when present: where a module or stream stands, in milliseconds from its
 * start: what the mix gives out next, a buffer or so ahead of what is heard. A module
 * that loops falls back to its restart point's time as it loops. 0xFFFFFFFF on failure. */
uint32_t BASS_ChannelGetTime(BassHandle handle);

/* Also bound when present: a module or stream goes on from ms milliseconds after its
 * start (a module from the first row at or after that time, a stream from that sample),
 * playing or not as it was, the jump faded as a switch is; one that had ended plays on
 * from there when played again. A time at or past the end (of one pass of a module's
 * song) fails with BASS_ERROR_POSITION and changes nothing. */
BassBool BASS_ChannelSetTime(BassHandle handle, uint32_t ms);

/* Also bound when present: whether a module plays on from its restart point at the end
 * of its song (BASS_MUSIC_LOOP), changed as it plays, without a break. Streams do not
 * loop: BASS_ERROR_HANDLE. */
BassBool BASS_MusicSetLoop(BassHandle handle, BassBool loop);

/* Not part of the program's table: renders frames of stereo float mix into out as the
 * output thread does, for measurements and tests. Works only while the library was
 * opened with BASS_DEVICE_NOSOUND (no output thread pulls the mix then) and runs at
 * the rate given to BASS_Init; otherwise fails with BASS_ERROR_DEVICE (or INIT). */
BassBool AudiolibRender(float* out, uint32_t frames);

/* Pointer types the program binds the names to, in the program's binding order. */
typedef int32_t (*BassErrorGetCodeFn)(void);
typedef BassBool (*BassInitFn)(int32_t, uint32_t, uint32_t, void*);
typedef void (*BassFreeFn)(void);
typedef BassBool (*BassStartFn)(void);
typedef BassHandle (*BassMusicLoadFn)(int32_t, const void*, uint32_t, uint32_t, uint32_t);
typedef BassBool (*BassMusicPlayFn)(BassHandle);
typedef BassBool (*BassMusicPlayExFn)(BassHandle, uint32_t, int32_t, BassBool);
typedef BassHandle (*BassStreamCreateFileFn)(int32_t, const void*, uint32_t, uint32_t, uint32_t);
typedef BassBool (*BassStreamPlayFn)(BassHandle, BassBool, uint32_t);
typedef BassBool (*BassStreamFreeFn)(BassHandle);
typedef uint32_t (*BassChannelGetPositionFn)(BassHandle);
typedef uint32_t (*BassGetVersionFn)(void);
typedef BassBool (*BassSetVolumeFn)(int32_t);
typedef uint32_t (*BassChannelIsActiveFn)(BassHandle);
typedef BassBool (*BassPauseFn)(void);
typedef BassBool (*BassResumeFn)(void);
typedef uint32_t (*BassChannelGetLengthFn)(BassHandle);
typedef uint32_t (*BassChannelGetTimeFn)(BassHandle);
typedef BassBool (*BassChannelSetTimeFn)(BassHandle, uint32_t);
typedef BassBool (*BassMusicSetLoopFn)(BassHandle, BassBool);
typedef BassBool (*AudiolibRenderFn)(float*, uint32_t);

#ifdef __cplusplus
}
#endif

#endif
