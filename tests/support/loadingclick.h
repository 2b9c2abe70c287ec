// loadingclick.h: the click that ends the wait on the loading picture in a scripted
// run of the program, at a spot outside every zone: the press in the first frame of the
// wait, its release in the next, as a held click gives them (the tests of the wait
// itself try taps too).
#pragma once

#include "platform/headless/headless.h"

struct LoadingClick {
    int state = 0;  // 0 before the press, 1 pressed, 2 released

    // Called from the present hook of every frame before the frame loop.
    void Step(bool inClickWait)
    {
        if (inClickWait && state == 0) {
            HeadlessMouse(WM_LBUTTONDOWN, MK_LBUTTON, 480, 20);
            state = 1;
        } else if (state == 1) {
            HeadlessMouse(WM_LBUTTONUP, 0, 480, 20);
            state = 2;
        }
    }
};
