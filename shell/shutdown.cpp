// shutdown.cpp: what the program releases at its end, fatal or not.
#include "display/display.h"
#include "music/music.h"
#include "shell/shell.h"

void ReleaseProgram()
{
    Trace("shutdown audio");
    ReleaseStream();
    ReleaseAudio();
    Trace("shutdown display");
    CloseDisplay();
    Trace("shutdown library file");
    DeleteAudioLibraryFile();
}
