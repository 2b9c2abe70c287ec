// music.cpp: the bridge to the audio library. The library is our own shared object,
// carried in the program as the resource "BASS_DLL" and loaded from those bytes at the
// first need for sound (SysLoadLibraryFromBytes: through a file nobody else can reach);
// its entry points are bound by name. Every release frees the library's whole state (BASS_Free), so each load
// runs the set-up again; the library itself stays loaded until the process ends.
#include "music/music.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "audiolib/audiolib.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/window.h"
#include "process/process.h"

// Plays a module or a stream through function pointers kept in Bass and BassExtra. LoadModule and
// LoadStream run LoadAudioLibrary when AudioLoaded is false, PlayModule and PlayStream start the
// handle they stored, and ReleaseAudio or ReleaseStream ends the output and clears the flag.
// Volume, mute and pause set in between are kept in globals, and the next set-up applies them. A
// stream has to end through ReleaseStream, because that is what closes StreamFile.
bool AudioLoaded;
char AudioLibraryPath[AudioLibraryPathSize];
uint32_t MusicHandle;
uint32_t StreamHandle;
MemFile StreamFile;

BassEntryPoints Bass;
BassExtraEntryPoints BassExtra;
int32_t MusicVolume = 100;
bool MusicMuted;
bool MusicPaused;
bool MusicLoops = true;

SysLibrary* AudioLibrary;

// The start of the library file's name, where the system shows one.
static const char LibraryFilePrefix[] = "qox";

// Each instance is a plain function for one slot, so members of different pointer types fit one
// table. The cast takes its type from the slot itself, and a null address is stored like any
// other.
template <auto Slot> static void Store(BassEntryPoints* api, void* address)
{
    api->*Slot = reinterpret_cast<std::remove_reference_t<decltype(api->*Slot)>>(address);
}

const BassEntryPointName BassEntryPointTable[BassEntryPointCount] = {
    {"BASS_ErrorGetCode", Store<&BassEntryPoints::ErrorGetCode>},
    {"BASS_Init", Store<&BassEntryPoints::Init>},
    {"BASS_Free", Store<&BassEntryPoints::Free>},
    {"BASS_Start", Store<&BassEntryPoints::Start>},
    {"BASS_MusicLoad", Store<&BassEntryPoints::MusicLoad>},
    {"BASS_MusicPlay", Store<&BassEntryPoints::MusicPlay>},
    {"BASS_MusicPlayEx", Store<&BassEntryPoints::MusicPlayEx>},
    {"BASS_StreamCreateFile", Store<&BassEntryPoints::StreamCreateFile>},
    {"BASS_StreamPlay", Store<&BassEntryPoints::StreamPlay>},
    {"BASS_StreamFree", Store<&BassEntryPoints::StreamFree>},
    {"BASS_ChannelGetPosition", Store<&BassEntryPoints::ChannelGetPosition>},
    {"BASS_GetVersion", Store<&BassEntryPoints::GetVersion>},
    {"BASS_SetVolume", Store<&BassEntryPoints::SetVolume>},
};

bool BindEntryPoints(BassEntryPoints* api, void* (*lookup)(void* library, const char* name), void* library)
{
    bool complete = true;
    for (const BassEntryPointName& entry : BassEntryPointTable) {
        void* address = lookup(library, entry.name);
        entry.store(api, address);
        // Uses &= rather than an early return, so one missing name turns the result false while
        // the later slots are still filled.
        complete &= address != nullptr;
    }
    return complete;
}

static void* LookUpInAudioLibrary(void* library, const char* name)
{
    return SysGetProcAddress(static_cast<SysLibrary*>(library), name);
}

static void BindExtras()
{
    // These lookups may give null without failing the set-up. Each user tests its pointer before
    // calling.
    BassExtra.Pause = reinterpret_cast<BassPauseFn>(SysGetProcAddress(AudioLibrary, "BASS_Pause"));
    BassExtra.Resume = reinterpret_cast<BassResumeFn>(SysGetProcAddress(AudioLibrary, "BASS_Resume"));
    BassExtra.ChannelGetLength =
        reinterpret_cast<BassChannelGetLengthFn>(SysGetProcAddress(AudioLibrary, "BASS_ChannelGetLength"));
    BassExtra.ChannelGetTime =
        reinterpret_cast<BassChannelGetTimeFn>(SysGetProcAddress(AudioLibrary, "BASS_ChannelGetTime"));
    BassExtra.ChannelSetTime =
        reinterpret_cast<BassChannelSetTimeFn>(SysGetProcAddress(AudioLibrary, "BASS_ChannelSetTime"));
    BassExtra.MusicSetLoop = reinterpret_cast<BassMusicSetLoopFn>(SysGetProcAddress(AudioLibrary, "BASS_MusicSetLoop"));
}

void LoadAudioLibrary()
{
    if (AudioLoaded) return;
    // The library outlives a release, so a second track skips the resource and only binds, checks
    // and initializes again.
    if (!AudioLibrary) {
        uint32_t size = 0;
        const void* bytes = SysFindResource("BASS_DLL", &size);
        const char* why = "the program carries no audio library";
        if (bytes) AudioLibrary = SysLoadLibraryFromBytes(LibraryFilePrefix, bytes, size, AudioLibraryPath, sizeof AudioLibraryPath, &why);
        if (!AudioLibrary) {
            // The box gives the first way's reason after its text; every way tried, one
            // after another, goes on stderr and into the log.
            const char* more = strstr(why, "; ");
            if (more) SayMessage("could not load BASS: %s\n", why);
            // With the reason "no room; no memory", more - why is 7 and the box ends in "no room".
            // Without a "; " the whole reason is shown.
            FatalError("could not load BASS: %.*s", more ? int(more - why) : int(strlen(why)), why);
        }
    }
    // A library that lacks a name would be called through a null pointer later.
    if (!BindEntryPoints(&Bass, LookUpInAudioLibrary, AudioLibrary)) {
        // BindEntryPoints tells only that something is missing, so the table is walked again for
        // the first absent name.
        const char* lacking = "";
        for (const BassEntryPointName& entry : BassEntryPointTable)
            if (!SysGetProcAddress(AudioLibrary, entry.name)) {
                lacking = entry.name;
                break;
            }
        FatalError("could not load BASS: the library lacks %s", lacking);
    }
    // Looked up apart from the table because a library without it is still accepted.
    // TrackStillSounds tests it for null.
    Bass.ChannelIsActive =
        reinterpret_cast<BassChannelIsActiveFn>(SysGetProcAddress(AudioLibrary, "BASS_ChannelIsActive"));
    if (Bass.GetVersion() != BASS_VERSION) FatalError("wrong BASS version (check bass.dll)\n");
    if (!Bass.Init(BASS_DEVICE_DEFAULT, 44100, 0, SysForegroundWindow())) {
        // The silent device still gives a working library, so loading and playing go on unchanged
        // on a machine without sound. Only when this fails too does the program end.
        if (!Bass.Init(BASS_DEVICE_NOSOUND, 44100, 0, SysForegroundWindow()))
            FatalError("cannot initialize sounddevice, also tried a 'nosound' device");
        // Every switch opens the output anew: said at the first fallback only.
        static bool told;
        if (!told) SayMessage("no sound device: playing silently\n");
        told = true;
    }
    AudioLoaded = true;
    // Has to come before the pause below, since MusicCanPause reads the pointers bound here.
    BindExtras();
    if (MusicMuted || MusicVolume != 100) Bass.SetVolume(MusicMuted ? 0 : MusicVolume);
    if (MusicPaused && MusicCanPause()) BassExtra.Pause();
}

void SetMusicVolume(int32_t volume)
{
    // A volume of 130 is stored as 100 and one of -5 as 0, so later set-ups also see a value in
    // range.
    MusicVolume = volume < 0 ? 0 : volume > 100 ? 100 : volume;
    if (AudioLoaded) Bass.SetVolume(MusicMuted ? 0 : MusicVolume);
}

void SetMusicMuted(bool muted)
{
    // Muting sends 0 but leaves MusicVolume alone: muted at 40, the output gets 0, and unmuting
    // sends 40 again.
    MusicMuted = muted;
    if (AudioLoaded) Bass.SetVolume(MusicMuted ? 0 : MusicVolume);
}

bool MusicCanPause()
{
    return BassExtra.Pause && BassExtra.Resume;
}

void SetMusicPaused(bool paused)
{
    // Before the first set-up the pointers are null and a request is dropped. After a release they
    // stay bound, so a pause asked for then is remembered for the next set-up.
    if (!MusicCanPause() || paused == MusicPaused) return;
    MusicPaused = paused;
    if (AudioLoaded) paused ? BassExtra.Pause() : BassExtra.Resume();
}

static uint32_t PlayingHandle(bool stream)
{
    return stream ? StreamHandle : MusicHandle;
}

int64_t MusicLengthMs(bool stream)
{
    uint32_t handle = PlayingHandle(stream);
    if (!AudioLoaded || !handle || !BassExtra.ChannelGetLength) return -1;
    uint32_t length = BassExtra.ChannelGetLength(handle);
    // The all-ones value is the library's error answer. Widening to 64 bits leaves room for -1
    // beside every real length.
    return length == 0xFFFFFFFFu ? -1 : int64_t(length);
}

int64_t MusicTimeMs(bool stream)
{
    uint32_t handle = PlayingHandle(stream);
    if (!AudioLoaded || !handle || !BassExtra.ChannelGetTime) return -1;
    uint32_t ms = BassExtra.ChannelGetTime(handle);
    return ms == 0xFFFFFFFFu ? -1 : int64_t(ms);
}

bool MusicCanSeek()
{
    return BassExtra.ChannelGetTime && BassExtra.ChannelSetTime;
}

bool SeekMusic(bool stream, int64_t ms)
{
    uint32_t handle = PlayingHandle(stream);
    // The upper bound guards the cast below: 4294967296 would become 0 and jump to the start
    // instead of being refused.
    if (!AudioLoaded || !handle || !MusicCanSeek() || ms < 0 || ms >= 0xFFFFFFFFll) return false;
    return BassExtra.ChannelSetTime(handle, uint32_t(ms));
}

void SetMusicLooping(bool loop)
{
    MusicLoops = loop;
    if (AudioLoaded && MusicHandle && BassExtra.MusicSetLoop) BassExtra.MusicSetLoop(MusicHandle, loop);
}

void RemoveLeftAudioLibraryFiles()
{
    // The same prefix is given to SysLoadLibraryFromBytes, which ties this sweep to the files
    // LoadAudioLibrary makes. Changing it leaves files under the old prefix unmatched.
    int removed = SysRemoveLeftLibraryFiles(LibraryFilePrefix);
    if (removed)
        LogMessage("removed %d audio library file%s left behind by earlier runs\n", removed, removed == 1 ? "" : "s");
}

void DeleteAudioLibraryFile()
{
    // The path is empty when loading left no file to delete. AudioLibrary is still needed by this
    // call, so it is cleared afterwards.
    if (AudioLibraryPath[0]) SysDeleteLibraryFile(AudioLibrary, AudioLibraryPath);
    AudioLibrary = nullptr;
    AudioLoaded = false;
}

void LoadModule(const char* name)
{
    if (!AudioLoaded) LoadAudioLibrary();
    MemFile file = OpenMemFile(name);
    // The library copies the module; it is given the size so it never reads past it.
    MusicHandle = Bass.MusicLoad(1, file.data, 0, file.size, BASS_MUSIC_RAMP | BASS_MUSIC_LOOP);
    CloseMemFile(&file);
    if (!MusicHandle) FatalError("file not found: %s", name);
    // The load flags above ask for looping, so only the play-once setting needs a call, and it is
    // needed for every module loaded.
    if (!MusicLoops && BassExtra.MusicSetLoop) BassExtra.MusicSetLoop(MusicHandle, 0);
}

void PlayModule()
{
    if (!AudioLoaded) return;
    Bass.Start();
    Bass.MusicPlay(MusicHandle);
}

void LoadStream(const char* name)
{
    if (!AudioLoaded) LoadAudioLibrary();
    StreamFile = OpenMemFile(name);  // read by the library while the stream plays
    StreamHandle = Bass.StreamCreateFile(1, StreamFile.data, 0, StreamFile.size, 0);
}

void PlayStream()
{
    if (!AudioLoaded) return;
    Bass.Start();
    // The error code is read straight after the failed call, before another library call can
    // replace it.
    if (!Bass.StreamPlay(StreamHandle, 1, 0)) FatalError("stream error! [%i]", Bass.ErrorGetCode());
}

void ReleaseStream()
{
    if (!AudioLoaded) return;
    // The stream goes before its file is closed, because the library reads from that memory while
    // the stream exists.
    if (StreamHandle) Bass.StreamFree(StreamHandle);
    CloseMemFile(&StreamFile);
    Bass.Free();
    AudioLoaded = false;
    // A handle left here would make TrackStillSounds ask about the dead stream instead of the next
    // module.
    StreamHandle = 0;
}

void ReleaseAudio()
{
    if (!AudioLoaded) return;
    Bass.Free();
    AudioLoaded = false;
}

bool TrackStillSounds()
{
    // Not knowing counts as sounding, so a caller never takes a missing answer for the end of a
    // track.
    if (!AudioLoaded || !Bass.ChannelIsActive) return true;
    uint32_t handle = StreamHandle ? StreamHandle : MusicHandle;
    // Only the stopped state ends a track; a paused one still counts as sounding.
    return !handle || Bass.ChannelIsActive(handle) != BASS_ACTIVE_STOPPED;
}
