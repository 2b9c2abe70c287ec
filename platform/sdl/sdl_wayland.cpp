// sdl_wayland.cpp: a window's own pixels on Wayland, where SDL draws only through GL:
// buffers of shared memory in the compositor's plain 32-bit format, attached to the
// window's surface, so a window without a GPU renderer costs no GL driver (Mesa's,
// drawing on the processor, some 50 MB). And what the compositor tells of its outputs'
// scale. Apart from the other files: the protocol's headers meet nothing else.
#include <fcntl.h>
#include <glob.h>
#include <sys/mman.h>
#include <unistd.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/sdl/sdl_video.h"

#if defined(SDL_VIDEO_DRIVER_WAYLAND)
#include <wayland-client.h>

struct WaylandBuffer {
    wl_buffer* buffer;
    void* memory;
    size_t bytes;
    int w, h, pitch;
    bool busy;  // attached, and not yet given back by the compositor
    WindowPixelsShown shown;
};

constexpr int BufferCount = 3;  // one shown, one on its way, one being drawn

struct WaylandPixels {
    wl_display* display;
    wl_surface* surface;  // SDL's, of the window
    wl_event_queue* queue;  // ours: the buffers' events never meet SDL's
    wl_registry* registry;
    wl_shm* shm;
    WaylandBuffer buffers[BufferCount];
    WaylandBuffer* drawn;  // the one handed out by the last lock
    int bufferScale;
};

static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    WaylandPixels* pixels = static_cast<WaylandPixels*>(data);
    if (strcmp(interface, wl_shm_interface.name) == 0 && !pixels->shm)
        pixels->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

static const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

static void OnRelease(void* data, wl_buffer*)
{
    static_cast<WaylandBuffer*>(data)->busy = false;
}

static const wl_buffer_listener BufferListener = {OnRelease};

static void DropBuffer(WaylandBuffer* buffer)
{
    if (buffer->buffer) wl_buffer_destroy(buffer->buffer);
    if (buffer->memory) munmap(buffer->memory, buffer->bytes);
    *buffer = WaylandBuffer{};
}

static bool MakeBuffer(WaylandPixels* pixels, WaylandBuffer* buffer, int w, int h)
{
    int pitch = w * 4;
    size_t bytes = size_t(pitch) * size_t(h);
    int fd = memfd_create("plenrow-window", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* memory = MAP_FAILED;
    if (ftruncate(fd, off_t(bytes)) == 0) memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(pixels->shm, fd, int32_t(bytes));
    wl_buffer* made = wl_shm_pool_create_buffer(pool, 0, w, h, pitch, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory
    close(fd);
    *buffer = WaylandBuffer{made, memory, bytes, w, h, pitch, false, {}};
    wl_buffer_add_listener(made, &BufferListener, buffer);
    return true;
}

WaylandPixels* OpenWaylandPixels(SDL_Window* sdl)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
    WaylandPixels* pixels = new WaylandPixels{};
    pixels->display = info.info.wl.display;
    pixels->surface = info.info.wl.surface;
    pixels->bufferScale = 1;
    pixels->queue = wl_display_create_queue(pixels->display);
    // the registry made on our queue, through a wrapper of the display, as the
    // library has it for a second user of one connection
    wl_display* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(pixels->display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), pixels->queue);
    pixels->registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(pixels->registry, &RegistryListener, pixels);
    wl_display_roundtrip_queue(pixels->display, pixels->queue);
    if (!pixels->shm) {
        CloseWaylandPixels(pixels);
        return nullptr;
    }
    return pixels;
}

void CloseWaylandPixels(WaylandPixels* pixels)
{
    if (!pixels) return;
    for (WaylandBuffer& buffer : pixels->buffers) DropBuffer(&buffer);
    if (pixels->shm) wl_shm_destroy(pixels->shm);
    if (pixels->registry) wl_registry_destroy(pixels->registry);
    wl_display_flush(pixels->display);
    wl_event_queue_destroy(pixels->queue);
    delete pixels;
}

// A buffer of w x h pixels the compositor does not hold, made where none is free.
static WaylandBuffer* FreeBuffer(WaylandPixels* pixels, int w, int h)
{
    wl_display_dispatch_queue_pending(pixels->display, pixels->queue);
    for (int attempt = 0; attempt < 2; attempt++) {
        for (WaylandBuffer& buffer : pixels->buffers)
            if (buffer.buffer && !buffer.busy && (buffer.w != w || buffer.h != h)) DropBuffer(&buffer);
        for (WaylandBuffer& buffer : pixels->buffers)
            if (buffer.buffer && !buffer.busy) return &buffer;
        for (WaylandBuffer& buffer : pixels->buffers)
            if (!buffer.buffer) return MakeBuffer(pixels, &buffer, w, h) ? &buffer : nullptr;
        // every buffer held: the compositor gives one back once it has shown the next
        wl_display_roundtrip_queue(pixels->display, pixels->queue);
    }
    return nullptr;
}

bool LockWaylandPixels(WaylandPixels* pixels, int w, int h, int scale, WindowPixels* out)
{
    pixels->drawn = nullptr;
    if (w <= 0 || h <= 0) return false;
    WaylandBuffer* buffer = FreeBuffer(pixels, w, h);
    if (!buffer) return false;  // this frame is dropped
    if (scale != pixels->bufferScale && scale >= 1) {
        wl_surface_set_buffer_scale(pixels->surface, scale);
        pixels->bufferScale = scale;
    }
    pixels->drawn = buffer;
    *out = WindowPixels{static_cast<uint8_t*>(buffer->memory), buffer->w, buffer->h, buffer->pitch,
                        SDL_PIXELFORMAT_RGB888, &buffer->shown};
    return true;
}

void ShowWaylandPixels(WaylandPixels* pixels)
{
    WaylandBuffer* buffer = pixels->drawn;
    if (!buffer) return;
    pixels->drawn = nullptr;
    wl_surface_attach(pixels->surface, buffer->buffer, 0, 0);
    wl_surface_damage(pixels->surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(pixels->surface);
    buffer->busy = true;
    wl_display_flush(pixels->display);
}

// ---------------------------------------------------------------------------
// Outputs

struct Outputs {
    std::vector<wl_output*> outputs;
    int largestScale;
};

static void OnOutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                             int32_t)
{
}
static void OnOutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
static void OnOutputDone(void*, wl_output*) {}
static void OnOutputScale(void* data, wl_output*, int32_t factor)
{
    Outputs* outputs = static_cast<Outputs*>(data);
    outputs->largestScale = std::max(outputs->largestScale, int(factor));
}
static const wl_output_listener OutputListener = {OnOutputGeometry, OnOutputMode, OnOutputDone, OnOutputScale};

static void OnOutputGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (strcmp(interface, wl_output_interface.name) != 0 || version < 2) return;  // scales came with version 2
    Outputs* outputs = static_cast<Outputs*>(data);
    wl_output* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    wl_output_add_listener(output, &OutputListener, outputs);
    outputs->outputs.push_back(output);
}

static const wl_registry_listener OutputRegistryListener = {OnOutputGlobal, OnGlobalRemove};

int32_t WaylandOutputScale()
{
    wl_display* display = wl_display_connect(nullptr);  // a connection of its own, for one question
    if (!display) return 0;
    Outputs outputs{{}, 0};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &OutputRegistryListener, &outputs);
    wl_display_roundtrip(display);  // the outputs
    wl_display_roundtrip(display);  // their scales
    for (wl_output* output : outputs.outputs) wl_output_destroy(output);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return outputs.largestScale;
}
#else
WaylandPixels* OpenWaylandPixels(SDL_Window*)
{
    return nullptr;
}
void CloseWaylandPixels(WaylandPixels*) {}
bool LockWaylandPixels(WaylandPixels*, int, int, int, WindowPixels*)
{
    return false;
}
void ShowWaylandPixels(WaylandPixels*) {}
int32_t WaylandOutputScale()
{
    return 0;
}
#endif

bool GpuReachable()
{
    const char* software = getenv("LIBGL_ALWAYS_SOFTWARE");
    if (software && *software && strcmp(software, "0") != 0) return false;
    glob_t nodes{};
    bool reachable = false;
    if (glob("/dev/dri/renderD*", 0, nullptr, &nodes) == 0)
        for (size_t i = 0; i < nodes.gl_pathc && !reachable; i++) {
            int fd = open(nodes.gl_pathv[i], O_RDWR | O_CLOEXEC);
            if (fd >= 0) {
                reachable = true;
                close(fd);
            }
        }
    globfree(&nodes);
    return reachable;
}
