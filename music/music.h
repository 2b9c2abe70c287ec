// music.h: the bridge to the audio library, loaded at run time.
#pragma once

#include <cstdint>

#include "archive/memfile.h"
#include "audiolib/audiolib.h"

struct SysLibrary;

constexpr int AudioLibraryPathSize = 256;

extern bool AudioLoaded;                            // from a successful set-up to the next release
extern char AudioLibraryPath[AudioLibraryPathSize]; // a temporary library file to delete; empty if none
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
    BassSetVolumeFn SetVolume;                // the player's volume and mute
    // Not one of the table: bound when the library has it, else null (every sound
    // then counts as sounding).
    BassChannelIsActiveFn ChannelIsActive;
};
extern BassEntryPoints Bass;

// Entry points beyond the table, bound at every set-up where the library has them
// (null where it has not: what they serve is then not offered).
struct BassExtraEntryPoints {
    BassPauseFn Pause;                        // pause and resume, both or neither
    BassResumeFn Resume;
    BassChannelGetLengthFn ChannelGetLength;  // the track's length for the desktop's controls
    BassChannelGetTimeFn ChannelGetTime;      // where the track stands, and seeking in it
    BassChannelSetTimeFn ChannelSetTime;
    BassMusicSetLoopFn MusicSetLoop;          // modules that play once (the player's loop setting)
};
extern BassExtraEntryPoints BassExtra;

// The player's volume, mute and pause. They hold across track switches: every switch
// frees the library and sets it up anew, and the set-up sets them again (only where
// they differ from a new output's: full volume, playing).
extern int32_t MusicVolume;  // 0..100, 100 at start
extern bool MusicMuted;
extern bool MusicPaused;
void SetMusicVolume(int32_t volume);  // clamped to 0..100
void SetMusicMuted(bool muted);
void SetMusicPaused(bool paused);     // nothing when the library cannot pause
bool MusicCanPause();                 // the library set up last has pause and resume
// The length in milliseconds of the track playing (the stream when stream, else the
// module loaded last), -1 when unknown.
int64_t MusicLengthMs(bool stream);
// Where that track stands, in milliseconds from its start (a module's song time, which
// falls back as the song loops); -1 when the library does not tell.
int64_t MusicTimeMs(bool stream);
// That track goes on from ms after its start; false when the library cannot seek or the
// time lies past the end.
bool SeekMusic(bool stream, int64_t ms);
bool MusicCanSeek();
// Whether modules play on from their restart point at the end of their song (they do at
// start, as the load's flags ask): the module loaded last at once, and every module
// loaded after it. Nothing where the library cannot change it.
extern bool MusicLoops;
void SetMusicLooping(bool loop);

// One row of the table the set-up binds from: a name and the slot of BassEntryPoints
// its address goes to.
struct BassEntryPointName {
    const char* name;
    void (*store)(BassEntryPoints* api, void* address);
};
constexpr int BassEntryPointCount = 13;
// The names in the order they are bound. The library's own tests bind with it too.
extern const BassEntryPointName BassEntryPointTable[BassEntryPointCount];

// Looks up every name of the table with lookup(library, name) and stores what it
// gives in api, in the table's order, each name even after a missing one. False
// when one is missing.
bool BindEntryPoints(BassEntryPoints* api, void* (*lookup)(void* library, const char* name), void* library);

// The library loaded by the first set-up, kept to the end; nullptr before.
extern SysLibrary* AudioLibrary;

// The set-up: loads the library from the resource's bytes (first time only, see
// SysLoadLibraryFromBytes), binds the names, checks the version, opens the output
// (device -1, else -2, said once a run). Does nothing while AudioLoaded. Every failure
// is fatal.
void LoadAudioLibrary();
// Called by start-up: deletes the library files that runs which ended without their
// Shutdown (killed, the session gone) left in the temporary folder, those that no
// running copy holds; said in the log.
void RemoveLeftAudioLibraryFiles();
// Called by Shutdown, after the releases: the library's file goes (on Windows the
// library is unloaded first, which a loaded library's file needs). Nothing may call
// the library after it.
void DeleteAudioLibraryFile();
void LoadModule(const char* name);
void PlayModule();
void LoadStream(const char* name);
void PlayStream();
void ReleaseStream();
void ReleaseAudio();
// False when the library tells that the track last played has stopped by itself (the
// stream played to its end); true otherwise, also while nothing is loaded.
bool TrackStillSounds();
