// virtual_pointer: a pointer device on a Wayland compositor's seat, for the
// end-to-end tests on a compositor with no input devices (sway's headless backend):
// without one the seat has no pointer, and no client is told of the cursor's moves and
// presses that `swaymsg seat - cursor` makes. Prints "ready" once the compositor has
// the device, then holds it until its standard input ends. Through the compositor's
// virtual-pointer protocol (zwlr_virtual_pointer_manager_v1), whose two interfaces are
// spelt out below as the protocol's description gives them.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

extern "C" {
extern const wl_interface VirtualPointerInterface;

// requests of zwlr_virtual_pointer_v1, in the protocol's order; it has no events
static const wl_interface* PointerTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
static const wl_message PointerRequests[] = {
    {"motion", "uff", PointerTypes},
    {"motion_absolute", "uuuuu", PointerTypes},
    {"button", "uuu", PointerTypes},
    {"axis", "uuf", PointerTypes},
    {"frame", "", PointerTypes},
    {"axis_source", "u", PointerTypes},
    {"axis_stop", "uu", PointerTypes},
    {"axis_discrete", "uufi", PointerTypes},
    {"destroy", "", PointerTypes},
};
const wl_interface VirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9, PointerRequests, 0, nullptr};

// requests of zwlr_virtual_pointer_manager_v1 (version 1): create_virtual_pointer(seat, id), destroy
static const wl_interface* ManagerTypes[] = {&wl_seat_interface, &VirtualPointerInterface};
static const wl_message ManagerRequests[] = {
    {"create_virtual_pointer", "?on", ManagerTypes},
    {"destroy", "", ManagerTypes},
};
const wl_interface VirtualPointerManagerInterface = {"zwlr_virtual_pointer_manager_v1", 1, 2, ManagerRequests, 0,
                                                     nullptr};
}

struct Globals {
    wl_seat* seat;
    wl_proxy* manager;
};

static void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    Globals* globals = static_cast<Globals*>(data);
    if (strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (strcmp(interface, VirtualPointerManagerInterface.name) == 0 && !globals->manager)
        globals->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &VirtualPointerManagerInterface, 1));
}

static void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

static const wl_registry_listener RegistryListener = {OnGlobal, OnGlobalRemove};

int main()
{
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        fprintf(stderr, "virtual_pointer: no Wayland compositor\n");
        return 1;
    }
    Globals globals{nullptr, nullptr};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        fprintf(stderr, "virtual_pointer: the compositor offers no %s\n", globals.seat ? "virtual pointers" : "seat");
        return 1;
    }
    wl_proxy* pointer = wl_proxy_marshal_constructor(globals.manager, 0, &VirtualPointerInterface, globals.seat, nullptr);
    if (!pointer || wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "virtual_pointer: the compositor refused the pointer\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    char buffer[256];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    wl_proxy_marshal(pointer, 8);  // destroy
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
