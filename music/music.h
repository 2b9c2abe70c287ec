// music.h: the bridge to the audio library, loaded at run time.
#pragma once

#include <cstdint>

#include "archive/memfile.h"
#include "audiolib/audiolib.h"

constexpr int AudioLibraryPathSize = 256;

extern bool AudioLoaded;                            // from a successful set-up to the next release
extern char AudioLibraryPath[AudioLibraryPathSize]; // the temporary library file; empty if none
extern uint32_t MusicHandle;                        // the module BASS_MusicLoad made last; 0 = failure
extern uint32_t StreamHandle;                       // the stream playing; 0 when none
extern MemFile StreamFile;                          // open exactly while a stream exists

// The library's thirteen entry points, bound by name at every set-up (audiolib.h
// documents each call). Null until the first set-up.
struct BassEntryPoints {
    BassErrorGetCodeFn ErrorGetCode;
    BassInitFn Init;
    BassFreeFn Free;
    BassStartFn Start;
    BassMusicLoadFn MusicLoad;
    BassMusicPlayFn MusicPlay;
    BassMusicPlayExFn MusicPlayEx;            // bound, not called
    BassStreamCreateFileFn StreamCreateFile;
    BassStreamPlayFn StreamPlay;
    BassStreamFreeFn StreamFree;
    BassChannelGetPositionFn ChannelGetPosition;  // bound, not called
    BassGetVersionFn GetVersion;
    BassSetVolumeFn SetVolume;                // bound, not called
};
extern BassEntryPoints Bass;

// The set-up: writes the library to a private temporary file (first time only), loads
// it, binds the names, checks the version, opens the output (device -1, else -2).
// Does nothing while AudioLoaded. Every failure is fatal.
void LoadAudioLibrary();
void LoadModule(const char* name);
void PlayModule();
void LoadStream(const char* name);
void PlayStream();
void ReleaseStream();
void ReleaseAudio();
