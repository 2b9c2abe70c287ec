// main.cpp: the process entry of the disk.
#include "shell/shell.h"

int main(int argc, char** argv)
{
    static char commandLine[CommandLineSize];
    JoinArguments(argc, argv, commandLine, CommandLineSize);
    ProgramEntry(commandLine);
}
