// music.h: the bridge to the audio library, loaded at run time.
#pragma once

#include <cstdint>

#include "archive/memfile.h"

constexpr int AudioLibraryPathSize = 256;

extern bool AudioLoaded;                            // from a successful set-up to the next release
extern char AudioLibraryPath[AudioLibraryPathSize]; // the temporary library file; empty if none
extern uint32_t MusicHandle;
extern uint32_t StreamHandle;
extern MemFile StreamFile;                          // open exactly while a stream exists

void LoadAudioLibrary();
void LoadModule(const char* name);
void PlayModule();
void LoadStream(const char* name);
void PlayStream();
void ReleaseStream();
void ReleaseAudio();
