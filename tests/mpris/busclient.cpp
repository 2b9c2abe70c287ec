// busclient: a client of the session bus for the end-to-end tests.
//   busclient hold NAME               takes NAME, prints "held", keeps it until stdin ends
//   busclient burst DEST METHOD COUNT sends COUNT calls of the player's METHOD at once,
//                                     waits for every answer, prints "ANSWERED ok, FAILED failed"
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int Fail(const char* what, int r)
{
    fprintf(stderr, "busclient: %s: %s\n", what, strerror(-r));
    return 2;
}

static int Hold(sd_bus* bus, const char* name)
{
    int r = sd_bus_request_name(bus, name, 0);
    if (r < 0) return Fail("RequestName", r);
    printf("held\n");
    fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}

static int Answered, Failed;

static int Reply(sd_bus_message* reply, void*, sd_bus_error*)
{
    if (sd_bus_message_is_method_error(reply, nullptr)) Failed++;
    else Answered++;
    return 0;
}

static int Burst(sd_bus* bus, const char* destination, const char* method, int count)
{
    for (int i = 0; i < count; i++) {
        int r = sd_bus_call_method_async(bus, nullptr, destination, "/org/mpris/MediaPlayer2",
                                         "org.mpris.MediaPlayer2.Player", method, Reply, nullptr, "");
        if (r < 0) return Fail("call", r);
    }
    while (Answered + Failed < count) {
        int r = sd_bus_process(bus, nullptr);
        if (r < 0) return Fail("process", r);
        if (r == 0 && (r = sd_bus_wait(bus, 30000000)) < 0) return Fail("wait", r);
    }
    printf("%d ok, %d failed\n", Answered, Failed);
    return Failed ? 1 : 0;
}

int main(int argc, char** argv)
{
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return Fail("session bus", r);
    if (argc == 3 && strcmp(argv[1], "hold") == 0) return Hold(bus, argv[2]);
    if (argc == 5 && strcmp(argv[1], "burst") == 0) return Burst(bus, argv[2], argv[3], atoi(argv[4]));
    fprintf(stderr, "usage: busclient hold NAME | burst DEST METHOD COUNT\n");
    return 2;
}
