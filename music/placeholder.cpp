// PLACEHOLDER until the music bridge lands: nothing is played.
#include "music/music.h"

bool AudioLoaded;
char AudioLibraryPath[AudioLibraryPathSize];
uint32_t MusicHandle, StreamHandle;
MemFile StreamFile;

void LoadAudioLibrary() {}
void LoadModule(const char*) {}
void PlayModule() {}
void LoadStream(const char*) {}
void PlayStream() {}
void ReleaseStream() {}
void ReleaseAudio() {}
