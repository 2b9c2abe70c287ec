// start_watch X Y RRGGBB PROGRAM [ARG...]: starts PROGRAM and prints the milliseconds
// until the pixel (X, Y) of the X server's screen shows the colour RRGGBB (hex), read
// back from the server every millisecond; then ends PROGRAM (SIGTERM) and waits for it.
// PROGRAM's standard output goes to standard error.
// Exit code 0 when the colour came within 20 s, 1 otherwise. bench/start.sh times the
// disk's way to its loading picture with it, beside a plain SDL program's first frame.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

static double Milliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// 0xRRGGBB of the root window's pixel, or -1 when it cannot be read.
static long RootPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return -1;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return long(pixel & 0xFFFFFF);
}

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: start_watch X Y RRGGBB PROGRAM [ARG...]\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    long want = strtol(argv[3], nullptr, 16);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "start_watch: cannot open the display\n");
        return 2;
    }
    if (RootPixel(display, x, y) == want) {
        fprintf(stderr, "start_watch: the screen shows the colour before the program starts\n");
        return 2;
    }
    double start = Milliseconds();
    pid_t child = fork();
    if (child == 0) {
        dup2(2, 1);  // the program's output is not the time
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    double elapsed = -1;
    while (Milliseconds() - start < 20000) {
        if (RootPixel(display, x, y) == want) {
            elapsed = Milliseconds() - start;
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            child = 0;
            break;
        }
        usleep(1000);
    }
    if (child > 0) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);
    if (elapsed < 0) {
        fprintf(stderr, "start_watch: %s never showed %06lx at %d,%d\n", argv[4], want, x, y);
        return 1;
    }
    printf("%.1f\n", elapsed);
    return 0;
}
