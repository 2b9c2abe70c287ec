// window.cpp: the main window, its two window procedures and the input state.
#include "display/display.h"
#include "display/scaling.h"
#include "images/drawtarget.h"
#include "process/process.h"

InputStateRecord InputState;
WindowHandle MainWindow;
int32_t ClientWidth, ClientHeight;
int32_t WindowScale = 1;

static WindowProcFn ForwardProc;  // nullptr: SysDefWindowProc

static KeyInputFn KeyInputHook;  // nullptr: keys and turns are dropped
static int32_t WheelRest;  // a turn of less than a notch, kept for the next (fine-grained wheels)

static inline uint32_t LowWord(intptr_t value) { return uint32_t(value) & 0xFFFF; }
static inline uint32_t HighWord(intptr_t value) { return (uint32_t(value) >> 16) & 0xFFFF; }

// A mouse message's place is in the client area's pixels; the frame may be shown there
// larger, or smaller, than itself. Where it is shown at its own size, from the client's
// corner, the place is taken as it is.
static void TakeMouse(uintptr_t wParam, intptr_t lParam)
{
    InputState.MouseButtons = uint32_t(wParam);
    int32_t x = int32_t(LowWord(lParam)), y = int32_t(HighWord(lParam));
    // A window grown past the frame, or the window over a monitor, shows it scaled
    // (PresentWindowed): the place in the client goes back to the frame pixel shown
    // there. At the frame's own size from the client's corner the client's coordinates
    // are the frame's, as ever.
    FramePlace place = ShownPlace();
    if (FrameWidth > 0 && FrameHeight > 0 &&
        (place.x != 0 || place.y != 0 || place.w != FrameWidth || place.h != FrameHeight))
        FramePixelAt(place, FrameWidth, FrameHeight, x, y, &x, &y);
    InputState.MouseX = x;
    InputState.MouseY = y;
}

// A button press: the held state, and the press kept beside it until the next pump.
static void TakePress(uintptr_t wParam, intptr_t lParam)
{
    TakeMouse(wParam, lParam);
    InputState.PressButtons = InputState.MouseButtons;
    InputState.PressX = InputState.MouseX;
    InputState.PressY = InputState.MouseY;
}

void SetKeyInputHook(KeyInputFn hook)
{
    KeyInputHook = hook;
}

void SetAppWindowProc(WindowProcFn proc)
{
    ForwardProc = proc;
}

WindowHandle CreateMainWindow()
{
    // The presenter's device and drawer come first; an earlier pair is released
    // rather than left behind. (The DIB stays: it belongs to the frame size.)
    if (DirectDrawObject) SysReleaseFullscreen(DirectDrawObject);
    DirectDrawObject = SysOpenFullscreen();
    if (DrawDibHandle) SysCloseDrawer(DrawDibHandle);
    DrawDibHandle = SysOpenDrawer();

    SetAppWindowProc(nullptr);
    if (MainWindow) {
        // With the default procedure behind WindowProc this destroy does not quit.
        SysDestroyWindow(MainWindow);
        MainWindow = nullptr;
    }

    WindowClass windowClass{WindowClassName, WindowClassStyle, WindowProc, WindowIconResource};
    SysRegisterClass(&windowClass);  // fails harmlessly when the class exists

    // On a desktop scaled by a whole factor the window opens that many times the
    // frame, if the screen holds it with its caption and borders.
    Rect decoration{0, 0, 0, 0};
    SysAdjustWindowRect(&decoration, WindowedStyle, nullptr);
    WindowScale = OpeningScale(ScaleFromDpi(SysDesktopDpi()), SysScreenWidth() - (decoration.right - decoration.left),
                               SysScreenHeight() - (decoration.bottom - decoration.top), TargetWidth, TargetHeight);
    ClientWidth = TargetWidth * WindowScale;
    ClientHeight = TargetHeight * WindowScale;
    Rect rect{0, 0, ClientWidth, ClientHeight};
    SysAdjustWindowRect(&rect, WindowedStyle, nullptr);
    int32_t x = (SysScreenWidth() + rect.left - rect.right) / 2;
    int32_t y = (SysScreenHeight() + rect.top - rect.bottom) / 2;
    MainWindow = SysCreateWindow(WindowClassName, AppCaption, WindowedStyle, x, y, rect.right - rect.left,
                                 rect.bottom - rect.top);
    CentreWindow();
    PresentMode = 0;
    return MainWindow;
}

void CentreWindow()
{
    Rect rect{0, 0, ClientWidth, ClientHeight};
    SysAdjustWindowRect(&rect, WindowedStyle, MainWindow);
    // C++ division truncates toward zero, as the centring is defined
    int32_t x = (SysScreenWidth() + rect.left - rect.right) / 2;
    int32_t y = (SysScreenHeight() + rect.top - rect.bottom) / 2;
    SysSetWindowPos(MainWindow, x, y, rect.right - rect.left, rect.bottom - rect.top);
}

intptr_t WindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_SIZE:
        if (PresentMode == 0) {
            ClientWidth = int32_t(LowWord(lParam));
            ClientHeight = int32_t(HighWord(lParam));
        }
        return 0;
    case WM_DPICHANGED: {
        // Moved to a monitor of another scale (or the scale changed), at the place the
        // system proposes (lParam: a Rect): a window at its factor takes that monitor's
        // factor; one the user sized keeps the size the system scales it to.
        int32_t before = WindowScale;
        WindowScale = ScaleFromDpi(int32_t(LowWord(intptr_t(wParam))));
        if (PresentMode == 0 && FrameWidth > 0 && lParam) {
            const Rect* proposed = reinterpret_cast<const Rect*>(lParam);
            Rect rect = *proposed;
            if (ClientWidth == FrameWidth * before && ClientHeight == FrameHeight * before) {
                rect = Rect{0, 0, FrameWidth * WindowScale, FrameHeight * WindowScale};
                SysAdjustWindowRect(&rect, WindowedStyle, window);
            }
            SysSetWindowPos(window, proposed->left, proposed->top, rect.right - rect.left, rect.bottom - rect.top);
        }
        return 0;
    }
    case WM_CLOSE:
        SysPostQuitMessage(0);
        return 0;
    case WM_SETCURSOR:
        return 0;  // the cursor keeps the shape last set
    case WM_MOUSEMOVE:
        TakeMouse(wParam, lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        TakePress(wParam, lParam);
        break;
    default:
        break;
    }
    if (ForwardProc) return ForwardProc(window, message, wParam, lParam);
    return SysDefWindowProc(window, message, wParam, lParam);
}

intptr_t AppWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Inside Shutdown the window is being destroyed on purpose.
        if (!ShutdownStarted) QuitProgram();
        break;
    case WM_ENDSESSION:
        // The user logs off or the system shuts down: once this returns the process may
        // be ended at any moment, so the program ends here, as on a quit, and nothing
        // (the temporary library file above all) is left behind. (wParam 0: the end
        // of the session was called off.)
        if (wParam) {
            LogMessage("the session ends\n");
            QuitProgram();
        }
        break;
    case WM_KEYDOWN: {
        if (wParam == VK_ESCAPE) QuitProgram();
        if (KeyInputHook) KeyInputHook(KeyInput{wParam, lParam, SysGetKeyState(VK_SHIFT) < 0, 0, 0});
        break;
    }
    case WM_MOUSEWHEEL: {
        int32_t turn = WheelRest + WheelTurn(wParam);
        int32_t steps = turn / WHEEL_DELTA;
        WheelRest = turn - steps * WHEEL_DELTA;
        if (steps && KeyInputHook) KeyInputHook(KeyInput{0, 0, false, steps, 0});
        break;
    }
    case WM_APPCOMMAND:
        if (KeyInputHook && KeyInputHook(KeyInput{0, 0, false, 0, AppCommand(lParam)})) return 1;
        break;
    case WM_SYSKEYDOWN:
        // every auto-repeated Alt+Enter switches again
        // (fullscreen is always there: where no mode of the frame's size is, a window
        // covering the monitor)
        if (wParam == VK_RETURN && (lParam & KeyAltFlag)) {
            WindowedFlag = !WindowedFlag;
            SwitchMode(!WindowedFlag);
        }
        break;
    case WM_SYSCOMMAND:
        if (wParam == SC_SCREENSAVE) return 0;  // no screen saver while the disk runs
        break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        TakePress(wParam, lParam);
        LogMessage("mouse button %u at %d,%d\n", unsigned(InputState.MouseButtons), int(InputState.MouseX),
                   int(InputState.MouseY));
        break;
    case WM_MOUSEMOVE:
        TakeMouse(wParam, lParam);
        break;
    case WM_LBUTTONUP:
        InputState.MouseButtons = 0;
        break;
    default:
        break;
    }
    return SysDefWindowProc(window, message, wParam, lParam);
}
