// startup.cpp: the entry, the switches, start-up, the frame loop and the extract
// mode.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/datafiles.h"
#include "archive/memfile.h"
#include "display/display.h"
#include "frontend/frontend.h"
#include "images/drawtarget.h"
#include "images/images.h"
#include "images/pixels.h"
#include "music/music.h"
#include "shell/shell.h"

char CommandLineCopy[CommandLineSize];
void (*ShellTraceHook)(const char* step);

// In the order the extract mode writes them, which is not the menu's.
constexpr const char* const UnpackList[UnpackCount] = {
    "tune08.xm", "tune04.it", "tune01.it", "tune06.it",  "tune05.xm", "tune11.it",
    "tune02.it", "tune10.it", "tune07.it", "tune03.it", "tune09.mp3",
};

// Every music file of the data file list, each once.
static constexpr bool UnpackListIsTheMusic()
{
    if (UnpackCount != MusicFileCount()) return false;
    for (int i = 0; i < UnpackCount; i++) {
        int file = DataFileIndex(UnpackList[i]);
        if (file < 0 || !IsMusicKind(DataFiles[file].kind)) return false;
        for (int j = 0; j < i; j++)
            if (DataFileIndex(UnpackList[j]) == file) return false;
    }
    return true;
}
static_assert(UnpackListIsTheMusic(), "UnpackList must name each music file of archive/datafiles.h once");

void Trace(const char* step)
{
    if (ShellTraceHook) ShellTraceHook(step);
}

// Copies at most dstSize - 1 bytes, always terminated.
static void CopyCut(char* dst, const char* src, int dstSize)
{
    int n = 0;
    while (src[n] && n < dstSize - 1) {
        dst[n] = src[n];
        n++;
    }
    dst[n] = 0;
}

void JoinArguments(int argc, char** argv, char* dst, int dstSize)
{
    int n = 0;
    dst[0] = 0;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (i > 1 && n < dstSize - 1) dst[n++] = ' ';
        while (*arg && n < dstSize - 1) dst[n++] = *arg++;
    }
    dst[n] = 0;
}

void InitShell(const char* commandLine)
{
    int i = 0;
    for (; commandLine[i] && i < CommandLineSize - 1; i++) {
        char c = commandLine[i];
        UpperCommandLine[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    UpperCommandLine[i] = 0;
    StartLog();
    StartTimer();
    BuildFadeTable();
}

void ExtractMusic()
{
    SysMessageBox("we will now unpack the files", AppCaption);
    const char* cannot = "";
    if (!SysCreateFolder("unpacked", &cannot)) FatalError("cannot make the folder unpacked: %s", cannot);
    SysRemoveLeftovers("unpacked", false);
    for (const char* name : UnpackList) {
        MemFile file = OpenMemFile(name);
        // Never through a link; named only once whole, so a failed write or an end part
        // way leaves the file as it was.
        const char* why = "";
        bool written = SysMakeNewFile("unpacked", false, name, SysReplacePlainFile, file.data, file.size, &why);
        CloseMemFile(&file);
        if (!written) FatalError("cannot write unpacked/%s: %s", name, why);
    }
    SysMessageBox("unpacked some files to unpacked\\", AppCaption);
    QuitProgram();
}

// The archive lies in the working directory. Where there is none, the installed
// program takes its installed copy, and any other the one beside it (build/plenrow
// started from the source tree, a shortcut whose start folder is elsewhere); log.txt and
// unpacked/ still go to the working directory. The program's path is compared with the
// installed one as real paths, since a prefix reached through a link names the same file
// by another path. Where none is found, the places looked in are said (on stderr and in
// the log), and the working directory's name is opened, to end as ever with "file not
// found [plenrow.pak]".
static const char* ArchiveToOpen()
{
    static const char Name[] = "plenrow.pak";
    if (SysFileReadable(Name)) return Name;
    char places[3000], here[1024] = "";
    snprintf(places, sizeof places, "the working folder (%s)", SysRealPath(".", here, sizeof here) ? here : ".");
    char self[1024], selfReal[1024];
    bool knowSelf = SysProgramPath(self, sizeof self) && SysRealPath(self, selfReal, sizeof selfReal);
#if defined(PLENROW_INSTALL_BINDIR) && defined(PLENROW_INSTALL_DATADIR)
    static const char Installed[] = PLENROW_INSTALL_DATADIR "/plenrow/plenrow.pak";
    char installedReal[1024];
    if (knowSelf && SysRealPath(PLENROW_INSTALL_BINDIR "/plenrow", installedReal, sizeof installedReal) &&
        strcmp(selfReal, installedReal) == 0) {
        if (SysFileReadable(Installed)) return Installed;
        size_t used = strlen(places);
        snprintf(places + used, sizeof places - used, ", the installed data (%s)", PLENROW_INSTALL_DATADIR "/plenrow");
    }
#endif
    if (knowSelf) {
        static char beside[1100];
        char* slash = strrchr(selfReal, '/');
#ifdef _WIN32
        if (char* backslash = strrchr(selfReal, '\\'); backslash && (!slash || backslash > slash)) slash = backslash;
#endif
        if (slash) {
            char separator = *slash;
            *slash = 0;
            snprintf(beside, sizeof beside, "%s%c%s", selfReal, separator, Name);
            if (strcmp(selfReal, here) != 0) {
                if (SysFileReadable(beside)) return beside;
                size_t used = strlen(places);
                snprintf(places + used, sizeof places - used, " and beside the program (%s)", selfReal);
            }
        }
    }
    SayMessage("looked for %s in %s\n", Name, places);
    return Name;
}

// The click wait: wait for a press (unless a button is already held, or was pressed
// since the last frame: a tap gives its press and release in one pump), then for its
// release, presenting the loading picture all the while.
static bool Pressed()
{
    return InputState.MouseButtons != 0 || InputState.PressButtons != 0;
}

// A key or the desktop's controls asked to start while the loading picture showed.
static bool StartAsked;

// The loading picture shown, and the desktop's controls and the keys served there.
static void ShowLoading(const uint32_t* loading)
{
    ShowFrame(loading);
    if (!StartAsked) StartAsked = ServeLoadingPicture();
}

// A key or the controls' Play end the wait as the click does (with no release to wait
// for).
static void ClickWait(const uint32_t* loading, CursorHandle hand)
{
    SysSetCursor(hand);
    if (StartAsked) return;
    if (!Pressed()) {
        do {
            ShowLoading(loading);
            SysSetCursor(hand);
            if (StartAsked) return;
        } while (!Pressed());
    }
    do {
        ShowFrame(loading);
        SysSetCursor(hand);
    } while (InputState.MouseButtons != 0);
}


// The background picture, copied into every frame: kept until the process ends.
static uint32_t* Background;

void ProgramEntry(const char* commandLine)
{
    ShutdownHook = ReleaseProgram;
    CopyCut(CommandLineCopy, commandLine, CommandLineSize);
    // A second start hands over to the copy that runs, before it opens or writes anything.
    if (!strstr(CommandLineCopy, "unpack") && RaiseRunningCopy()) {
        fprintf(stderr, "plenrow: already running: its window was raised\n");
        SysExit(1);
    }
    InitShell(commandLine);
    AppCaption = ProgramCaption;
    Trace("archive");
    OpenArchive(ArchiveToOpen());
    if (strstr(CommandLineCopy, "unpack")) ExtractMusic();
    RemoveLeftAudioLibraryFiles();

    Trace("display");
    InstallPlayerKeys();
    OpenDisplay(512, 384, strstr(CommandLineCopy, "window") != nullptr);
    OpenPlayerControls();  // from the loading picture on
    SysSetCursor(SysLoadSystemCursor(CursorWait));
    Trace("loading");
    uint32_t* loading = LoadPictureOfSize("loading.pcx", 512, 384);
    ShowLoading(loading);
    Trace("cursormap");
    LoadCursorMap();
    ShowLoading(loading);
    Trace("menurows");
    LoadMenuRows();
    ShowLoading(loading);
    Trace("logo");
    LoadLogo();
    ShowLoading(loading);
    Trace("backdrop");
    LoadBackdrop();
    ShowLoading(loading);
    Trace("clickwait");
    ClickWait(loading, HandCursor);
    free(loading);  // never shown again
    Trace("background");
    Background = LoadPictureOfSize("bg2.jpg", 512, 384);
    Trace("frameloop");

    const bool backdrop = !strstr(CommandLineCopy, "noeffect");
    for (;;) {
        ComposeFrame(Background, backdrop);
        ShowFrame(FrameBuffer);
    }
}
