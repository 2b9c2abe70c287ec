// sdl_xserver.cpp: what the X server under a window offers: direct rendering, for
// picking a renderer, and a window manager, which places, sizes and decorates windows.
// Apart from the other files: Xlib's header defines names (None, Status, Bool) that
// must meet nothing else.
#include <SDL.h>
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#endif

#include <cstdlib>

#include "platform/sdl/sdl_video.h"

#if defined(SDL_VIDEO_DRIVER_X11)
// The X display under the window, or nullptr when the window is not on X11.
static Display* XDisplayOf(SDL_Window* sdl)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

// The variables by which a user sends GL another way than the server's own: indirect
// rendering, or Mesa told which driver to load.
static bool GlRouteNamed()
{
    for (const char* name : {"LIBGL_ALWAYS_INDIRECT", "GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE"}) {
        const char* value = getenv(name);
        if (value && *value) return true;
    }
    return false;
}

bool GlOnlyInSoftware(SDL_Window* sdl)
{
    Display* display = XDisplayOf(sdl);
    if (!display || GlRouteNamed()) return false;
    // Mesa draws on the GPU through DRI3 or DRI2; NVIDIA's own library through its
    // extension. Without any of them GL on this display is drawn by the processor.
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(display, extension, &opcode, &event, &error)) return false;
    }
    return true;
}

// The window a window property names, or 0 (X11's None) when it names none.
static Window WindowProperty(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window*>(data);
    if (data) XFree(data);
    return named;
}

// A window manager that follows the desktop conventions puts a window of its own in
// the root's _NET_SUPPORTING_WM_CHECK, and that window names itself in the same
// property; a stale property (its manager gone) names a window that no longer
// exists, or one that does not name itself.
static bool X11WindowManagerRuns(Display* display)
{
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Window named = WindowProperty(display, DefaultRootWindow(display), check);
    if (!named) return false;
    // a window that is gone answers with an error: not ours to report (earlier
    // requests' errors go to the handler before, first)
    XSync(display, False);
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window itself = WindowProperty(display, named, check);
    XSync(display, False);
    XSetErrorHandler(before);
    return itself == named;
}

int32_t XftDpi()
{
    Display* display = XOpenDisplay(nullptr);  // a connection of its own, for one question
    if (!display) return 0;
    int32_t dpi = 0;
    const char* resources = XResourceManagerString(display);
    if (resources) {
        XrmInitialize();
        XrmDatabase database = XrmGetStringDatabase(resources);
        char* type = nullptr;
        XrmValue value{};
        if (database && XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
            dpi = int32_t(atof(value.addr) + 0.5);
        if (database) XrmDestroyDatabase(database);
    }
    XCloseDisplay(display);
    return dpi;
}

WindowPlacer WhoPlacesWindows(SDL_Window* sdl)
{
    Display* display = XDisplayOf(sdl);
    if (!display) return PlacedByWindowSystem;
    return X11WindowManagerRuns(display) ? PlacedByWindowManager : PlacedByUs;
}
#else
bool GlOnlyInSoftware(SDL_Window*)
{
    return false;
}

WindowPlacer WhoPlacesWindows(SDL_Window*)
{
    return PlacedByWindowSystem;
}

int32_t XftDpi()
{
    return 0;
}
#endif
