// sdl_video.h: what the SDL backend's files share: the window record and the list
// of open windows. Split the way SDL splits its own drivers: sdl_window.cpp (windows
// and how they are drawn), sdl_events.cpp (SDL events to messages), sdl_mouse.cpp
// (cursors), sdl_framebuffer.cpp (the display under the memory surface of
// platform/memsurface.cpp: modes, fullscreen, the pictures shown), sdl_xserver.cpp
// (what the X server offers).
//
// One SDL window per SysWindow, drawn by a GPU renderer where the system has one, else
// through the window's own pixels (on X11 an image shared with the server). A GPU
// renderer's present waits for the display (vsync); where none waits, or nothing is
// drawn (minimised), the present is paced to about 60 Hz so the never-sleeping frame
// loop does not hold a core. Fullscreen makes no real mode change: the window becomes
// desktop fullscreen and the frame is scaled into it with its aspect kept (an integer
// factor where one fits) between black bars; mouse positions go back through the same
// transform.
#pragma once

#include <SDL.h>

#include <vector>

#include "platform/platform.h"

// The window's own pixels as the last picture left them: where they lay, and the
// picture's place (all around it black).
struct WindowPixelsShown {
    void* pixels;
    int w, h, pitch;
    int32_t x, y, pictureW, pictureH;
    bool operator==(const WindowPixelsShown&) const = default;
};

// A window's own pixels for one picture: where to draw (0x00RRGGBB when format is
// SDL_PIXELFORMAT_RGB888), and what those pixels hold from the picture before.
struct WindowPixels {
    uint8_t* pixels;
    int w, h, pitch;
    uint32_t format;
    WindowPixelsShown* shown;
};

struct WaylandPixels;

// What a WindowHandle points to.
struct SysWindow {
    SDL_Window* sdl;
    SDL_Renderer* renderer;     // a GPU renderer, or nullptr: pictures go into the window's own pixels
    WaylandPixels* wayland;     // those pixels on Wayland; on X11 SDL's window surface
    bool vsync;                 // the renderer waits for the display on present
    WindowProcFn proc;
    uint32_t style;
    int32_t sentWidth, sentHeight;  // client size of the last WM_SIZE
    SDL_Texture* dibTexture;        // windowed drawer's staging texture (renderer only)
    int dibWidth, dibHeight;
    uint32_t dibFormat;
    SDL_Texture* frameTexture;      // fullscreen back buffer's texture (renderer only)
    int frameWidth, frameHeight;
    uint32_t frameFormat;
    bool fullscreen;                // the fullscreen device presents into it
    bool ownFullscreen;             // ...and we made it cover the display ourselves (no window manager)
    SDL_Rect frameRect;             // where the fullscreen frame lies, output pixels
    int modeWidth, modeHeight;      // the fullscreen mode, for mapping the mouse back
    WindowPixelsShown pixelsShown;  // without a renderer: what the window's pixels hold
};

extern bool VideoReady;                  // SDL's video is up (EnsureVideo ran); sdl_window.cpp
extern std::vector<SysWindow*> Windows;  // the open windows, oldest first; sdl_window.cpp

// Brings SDL's video up at the first need; without a display the program ends.
void EnsureVideo();
// True when window is one of ours and not yet destroyed.
bool IsLiveWindow(const SysWindow* window);
// The client size, 0 x 0 while minimised.
void ClientSize(SysWindow* window, int32_t* width, int32_t* height);
// Drops the window's textures; the next draw makes them again.
void DropTextures(SysWindow* window);
// sdl_framebuffer.cpp: the size of what the window shows, in the display's pixels
// (the renderer's output, or the window's pixels); 0 x 0 when unknown.
void OutputSize(SysWindow* window, int* width, int* height);
// sdl_xserver.cpp: true when GL in this window could only be drawn by the processor
// (an X server with no direct rendering, as a virtual one); false when unsure.
bool GlOnlyInSoftware(SDL_Window* sdl);
// sdl_xserver.cpp: who places and sizes the window, asked anew each time (a window
// manager may come or go while the disk runs).
enum WindowPlacer {
    PlacedByWindowManager,  // X11 with a window manager: it decorates, and tells the decoration sizes
    PlacedByUs,             // a bare X server: windows lie where and as large as we make them, undecorated
    PlacedByWindowSystem,   // another window system (Wayland's compositor), which tells no decoration
};
WindowPlacer WhoPlacesWindows(SDL_Window* sdl);
// sdl_wayland.cpp: the window's own pixels on Wayland, buffers of shared memory
// attached to its surface; nullptr when the window is not on Wayland, or the
// compositor offers no shared memory. Lock hands out a free buffer of w x h pixels
// (false: none, the frame is dropped), at scale pixels a window unit; Show puts the
// locked one on the screen.
WaylandPixels* OpenWaylandPixels(SDL_Window* sdl);
void CloseWaylandPixels(WaylandPixels* pixels);
bool LockWaylandPixels(WaylandPixels* pixels, int w, int h, int scale, WindowPixels* out);
void ShowWaylandPixels(WaylandPixels* pixels);
// sdl_wayland.cpp: the largest scale of the Wayland compositor's outputs, 0 where
// there is no compositor.
int32_t WaylandOutputScale();
// sdl_wayland.cpp: whether a GPU's render node can be opened (else GL would draw on
// the processor).
bool GpuReachable();
// sdl_window.cpp: the window is on Wayland.
bool OnWayland();
// sdl_xserver.cpp: the X server's Xft.dpi resource (the desktop's text scale, 192 at
// 200 %), 0 where there is none or no X server.
int32_t XftDpi();

// sdl_events.cpp: from now on the media keys of play and of pause are told apart (on X11).
void TellMediaKeysApart();
// sdl_events.cpp: forgets the messages queued for a window being destroyed.
void DropQueuedMessages(SysWindow* window);
// sdl_events.cpp: from now on a hangup (SIGHUP) asks the program to end, as SDL makes
// SIGINT and SIGTERM do; left alone when the signal is ignored (nohup).
void CatchHangup();
// sdl_mouse.cpp: the hand cursor's size factor, following the fullscreen picture.
void SetCursorScale(int scale);
