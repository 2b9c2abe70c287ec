// sdl_xserver.cpp: what the X server under a window offers, for picking a renderer.
// Apart from the other files: Xlib's header defines names (None, Status, Bool) that
// must meet nothing else.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>

#include "platform/sdl/sdl_video.h"

#if defined(SDL_VIDEO_DRIVER_X11)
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
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return false;
    if (GlRouteNamed()) return false;
    // Mesa draws on the GPU through DRI3 or DRI2; NVIDIA's own library through its
    // extension. Without any of them GL on this display is drawn by the processor.
    for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0, event = 0, error = 0;
        if (XQueryExtension(info.info.x11.display, extension, &opcode, &event, &error)) return false;
    }
    return true;
}
#else
bool GlOnlyInSoftware(SDL_Window*)
{
    return false;
}
#endif
