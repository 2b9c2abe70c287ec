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
    "Keys: Alt+Enter switches between window and fullscreen; Escape quits.\n"
    "Data: plenrow.pak in the working directory; a plain file of an entry's name\n"
    "there is used instead of the entry. The program always ends with exit code 1.\n";

int main(int argc, char** argv)
{
    // Only a lone --help (or -h) or --version is answered here: the switches proper are
    // substrings anywhere on the command line, and stay exactly that.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(Usage, stdout);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        puts("plenrow " PLENROW_VERSION);
        return 0;
    }
    static char commandLine[CommandLineSize];
    JoinArguments(argc, argv, commandLine, CommandLineSize);
    ProgramEntry(commandLine);
}
