// main.cpp: the process entry of the disk.
#include <cstdio>
#include <cstring>

#include "shell/shell.h"

static const char Usage[] =
    "usage: plenrow [window] [noeffect] [log] [unpack]\n"
    "A music disk: eleven pieces of music, chosen by clicking the rows of its menu.\n"
    "\n"
    "  window    start in a window instead of fullscreen\n"
    "  noeffect  leave out the 3D backdrop\n"
    "  log       write log.txt in the working directory (any letter case)\n"
    "  unpack    write the eleven music files into the folder unpacked, then quit\n"
    "\n"
    "Keys:\n"
    "  Down, Right, PgDn   the next track       Up, Left, PgUp   the one before\n"
    "  Home, End           the first, the last  1-9, 0           tracks 1 to 10\n"
    "  + (=), -, wheel     volume up, down      M                mute, unmute\n"
    "  Space               pause, play          Shift+Right/Left ten seconds on/back\n"
    "  L                   after a piece: it again, the next, nothing\n"
    "  Alt+Enter           window, fullscreen   Escape           quit\n"
    "The media keys play, pause, stop and skip too; on Linux the desktop's player\n"
    "controls (MPRIS on the session bus, as org.mpris.MediaPlayer2.plenrow) do as well.\n"
    "A second start brings the running disk's window to the front and ends.\n"
    "Data: plenrow.pak in the working directory, else the installed one (or the one\n"
    "beside the program); a plain file of an entry's name in the working directory is\n"
    "used instead of the entry. Unpack asks for a click on a box before and after.\n"
    "Except for --help and --version, the program always ends with exit code 1.\n";

static const char Version[] = "plenrow " PLENROW_VERSION "\n";

// Only a lone --help (or -h) or --version is answered by the entry: the switches proper
// are substrings anywhere on the command line, and stay exactly that.
static const char* InfoFor(const char* argument)
{
    if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) return Usage;
    if (strcmp(argument, "--version") == 0) return Version;
    return nullptr;
}

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

// A program of the window system has no console of its own: the answer goes to the
// console it was started from, else (started from the desktop) into a box.
static void ShowInfo(const char* text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((!out || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD wrote = 0;
    if (!out || out == INVALID_HANDLE_VALUE || !WriteFile(out, text, DWORD(strlen(text)), &wrote, nullptr))
        MessageBoxA(nullptr, text, ProgramCaption, MB_OK);
}

// The window system's entry: the command line comes as the text after the program's
// name, exactly as given.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    char argument[16] = {};
    // the lone switch, without the spaces a command line may carry around it
    const char* begin = commandLine;
    while (*begin == ' ') begin++;
    size_t length = strlen(begin);
    while (length && begin[length - 1] == ' ') length--;
    if (length < sizeof argument) memcpy(argument, begin, length);
    if (const char* info = InfoFor(argument)) {
        ShowInfo(info);
        return 0;
    }
    ProgramEntry(commandLine);
}
#else
#include <malloc.h>

int main(int argc, char** argv)
{
    // Blocks of 128 KB and more (pictures, archive entries, a module's samples) are
    // mapped each on their own and given back to the system when freed. Left to itself
    // the allocator raises that bound to the largest block freed so far, and the next
    // track's entry then grows the heap past the one before, which it never gives back.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (argc == 2) {
        if (const char* info = InfoFor(argv[1])) {
            fputs(info, stdout);
            return 0;
        }
    }
    static char commandLine[CommandLineSize];
    JoinArguments(argc, argv, commandLine, CommandLineSize);
    ProgramEntry(commandLine);
}
#endif
