// platform.h: the operating-system services the disk relies on, and nothing else.
//
// The portable code (shell, display, archive, images, renderer, music, frontend)
// calls only what is declared in the headers below, one a service; a file includes
// those it uses, or this one for all. Three backends implement them and the link line
// picks one: platform/sdl (the program on Linux, SDL2), platform/win32 (the program
// on Windows, on the window system's own services) and platform/headless (tests:
// scripted messages, a settable clock, captured frames; see headless/headless.h).
//
// Message and flag codes carry the numeric values of the window system the design
// was written against, so the window procedures read as designed. Paths are UTF-8.
#pragma once

#include "platform/files.h"      // files, folders, resources
#include "platform/library.h"    // dynamic libraries
#include "platform/playerbus.h"  // the desktop's player controls
#include "platform/present.h"    // the fullscreen device and the windowed drawer
#include "platform/system.h"     // timer, processors, process exit
#include "platform/window.h"     // the window, messages, cursors, message box
