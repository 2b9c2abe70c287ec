// sdl_events.cpp: SDL's events turned into the window messages of platform.h, queued
// and handed out one at a time.
#include <SDL_syswm.h>
#include <X11/XF86keysym.h>
#include <X11/XKBlib.h>

#include <algorithm>
#include <csignal>
#include <deque>

#include "platform/sdl/sdl_video.h"

static std::deque<Message> Queue;
// The modifiers of the key message handed out last: each event is turned into messages
// only once the queue is empty, so the key message handed out next is the last one made.
static Uint16 KeyModifiers;

// SDL folds the media keys of play and of pause into one; on X11 their key symbols tell
// them apart. The standard keymap gives the keyboard's Play/Pause key (evdev's
// KEY_PLAYPAUSE, X key code 172) XF86AudioPlay, and XF86AudioPause with Shift; a key of
// play alone (KEY_PLAY, KEY_PLAYCD) gives XF86AudioPlay, one of pause alone
// XF86AudioPause. Taken from the X event, which SDL hands out just before its key event.
enum MediaKind { MediaToggle, MediaPlay, MediaPause };
static MediaKind NextMediaKey = MediaToggle;
constexpr unsigned PlayPauseKeyCode = 172;

static void TakeX11Event(const SDL_SysWMmsg* message)
{
    if (message->subsystem != SDL_SYSWM_X11) return;
    const XEvent& event = message->msg.x11.event;
    if (event.type != KeyPress) return;
    KeySym symbol = NoSymbol;
    unsigned int consumed = 0;
    XkbLookupKeySym(event.xkey.display, KeyCode(event.xkey.keycode), event.xkey.state, &consumed, &symbol);
    if (symbol == XF86XK_AudioPause) NextMediaKey = MediaPause;
    else if (symbol == XF86XK_AudioPlay && event.xkey.keycode != PlayPauseKeyCode) NextMediaKey = MediaPlay;
    else NextMediaKey = MediaToggle;
}

void TellMediaKeysApart()
{
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

int16_t SysGetKeyState(int virtualKey)
{
    bool held = virtualKey == VK_SHIFT && (KeyModifiers & KMOD_SHIFT);
    return held ? int16_t(-0x8000) : 0;
}
static uint32_t ButtonsHeld;  // MK_ button flags, from the button events as handed out
static volatile sig_atomic_t HangupPending;  // set by the SIGHUP handler, taken by SysPeekMessage

static void OnHangup(int)
{
    HangupPending = 1;  // nothing more is safe inside a signal handler
}

void CatchHangup()
{
    struct sigaction before {};
    // The first call only reads the present disposition. Anything but the default stays in force,
    // so a handler installed earlier by other code is kept too.
    if (sigaction(SIGHUP, nullptr, &before) != 0 || before.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = OnHangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// A signal or the session ending: the same way out as the close button.
static void PostQuitRequest()
{
    // The newest window gets WM_CLOSE, so its procedure decides what closing means. With no window
    // open, no message is queued.
    if (!Windows.empty()) Queue.push_back(Message{Windows.back(), WM_CLOSE, 0, 0});
}

static SysWindow* FromSdl(Uint32 windowId)
{
    for (SysWindow* window : Windows)
        if (SDL_GetWindowID(window->sdl) == windowId) return window;
    // SDL reports window 0 when no window has the focus; such an event, or one with an unknown id,
    // goes to the newest window. Null comes back only when no window is open.
    return Windows.empty() ? nullptr : Windows.back();
}

static void Post(SysWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A null window drops the message, which is why SysPostQuitMessage, whose message has no
    // window, pushes to Queue directly.
    if (window) Queue.push_back(Message{window, message, wParam, lParam});
}

static uintptr_t ModifierFlags()
{
    SDL_Keymod mod = SDL_GetModState();
    uintptr_t flags = 0;
    if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
    if (mod & KMOD_CTRL) flags |= MK_CONTROL;
    return flags;
}

static uintptr_t ButtonFlags(Uint32 state)
{
    // Takes SDL's mask of several held buttons, as motion events carry it; ButtonFlag below takes
    // the number of one button.
    uintptr_t flags = 0;
    if (state & SDL_BUTTON_LMASK) flags |= MK_LBUTTON;
    if (state & SDL_BUTTON_RMASK) flags |= MK_RBUTTON;
    if (state & SDL_BUTTON_MMASK) flags |= MK_MBUTTON;
    return flags;
}

static uintptr_t ButtonFlag(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    // The side buttons give 0, so they leave ButtonsHeld unchanged.
    default: return 0;
    }
}

// Window coordinates to the client's pixels while windowed (the window procedure
// takes them to frame pixels), and to frame pixels back through the letterbox while
// the fullscreen device presents.
static intptr_t MousePosition(SysWindow* window, int x, int y)
{
    int32_t fx = x, fy = y, maxX, maxY;
    if (window->fullscreen && window->frameRect.w > 0 && window->frameRect.h > 0) {
        int outputW = 0, outputH = 0, windowW = 0, windowH = 0;
        OutputSize(window, &outputW, &outputH);
        SDL_GetWindowSize(window->sdl, &windowW, &windowH);
        // events come in window units; the picture was placed in output pixels
        int64_t ox = windowW > 0 ? int64_t(x) * outputW / windowW : x;
        int64_t oy = windowH > 0 ? int64_t(y) * outputH / windowH : y;
        int64_t dx = ox - window->frameRect.x, dy = oy - window->frameRect.y;
        fx = int32_t(dx < 0 ? -1 : dx * window->modeWidth / window->frameRect.w);
        fy = int32_t(dy < 0 ? -1 : dy * window->modeHeight / window->frameRect.h);
        maxX = window->modeWidth - 1;
        maxY = window->modeHeight - 1;
    } else {
        // the client's pixels (more than the window's units on a scaled Wayland output)
        int w = 0, h = 0, pixelsW = 0, pixelsH = 0;
        SDL_GetWindowSize(window->sdl, &w, &h);
        SDL_GetWindowSizeInPixels(window->sdl, &pixelsW, &pixelsH);
        if (w > 0 && h > 0 && (pixelsW != w || pixelsH != h)) {
            fx = int32_t(int64_t(x) * pixelsW / w);
            fy = int32_t(int64_t(y) * pixelsH / h);
        }
        maxX = pixelsW - 1;
        maxY = pixelsH - 1;
    }
    // positions on the bars or outside the client land on its edge
    fx = std::clamp(fx, int32_t(0), std::max(int32_t(0), maxX));
    fy = std::clamp(fy, int32_t(0), std::max(int32_t(0), maxY));
    return intptr_t((uint32_t(fy) & 0xFFFF) << 16 | (uint32_t(fx) & 0xFFFF));
}

static uintptr_t VirtualKey(SDL_Keycode key)
{
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_RETURN2) return VK_RETURN;
    if (key == SDLK_ESCAPE) return VK_ESCAPE;
    if (key == SDLK_SPACE) return VK_SPACE;
    if (key == SDLK_TAB) return 0x09;
    if (key == SDLK_BACKSPACE) return 0x08;
    // SDL names letter keys by their lowercase character, while the messages carry the capital:
    // SDLK_c gives 'C', 0x43, whether or not Shift is down.
    if (key >= SDLK_a && key <= SDLK_z) return uintptr_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return uintptr_t('0' + (key - SDLK_0));
    // F1 to F12 are consecutive in SDL as well, so F5 gives 0x70 + 4 = 0x74.
    if (key >= SDLK_F1 && key <= SDLK_F12) return uintptr_t(0x70 + (key - SDLK_F1));
    // SDL places keypad 0 after keypad 9, so it cannot join this range and has its own case below.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return uintptr_t(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    switch (key) {
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    // the key of + and = (and a layout's own + key) as the window system names it
    case SDLK_EQUALS: case SDLK_PLUS: return VK_OEM_PLUS;
    case SDLK_MINUS: return VK_OEM_MINUS;
    case SDLK_KP_PLUS: return VK_ADD;
    case SDLK_KP_MINUS: return VK_SUBTRACT;
    case SDLK_AUDIONEXT: return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV: return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP: return VK_MEDIA_STOP;
    case SDLK_AUDIOPLAY: return VK_MEDIA_PLAY_PAUSE;
    case SDLK_AUDIOMUTE: return VK_VOLUME_MUTE;
    // 0 means the key has no counterpart, and Translate then queues nothing for it.
    default: return 0;
    }
}

static void Translate(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_MOUSEMOTION: {
        SysWindow* window = FromSdl(event.motion.windowID);
        if (!window) break;
        Post(window, WM_MOUSEMOVE, ButtonFlags(event.motion.state) | ModifierFlags(),
             MousePosition(window, event.motion.x, event.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        SysWindow* window = FromSdl(event.button.windowID);
        if (!window) break;
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        uintptr_t flag = ButtonFlag(event.button.button);
        ButtonsHeld = down ? (ButtonsHeld | uint32_t(flag)) : (ButtonsHeld & ~uint32_t(flag));
        uint32_t message = 0;
        if (event.button.button == SDL_BUTTON_LEFT) message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        if (event.button.button == SDL_BUTTON_RIGHT) message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        if (message)
            Post(window, message, ButtonsHeld | ModifierFlags(),
                 MousePosition(window, event.button.x, event.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        SysWindow* window = FromSdl(event.wheel.windowID);
        int turn = event.wheel.y;
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
        if (!window || turn == 0) break;
        turn = std::clamp(turn, -256, 256) * WHEEL_DELTA;
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);  // the window system gives a screen place
        Post(window, WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(turn))) << 16 | ButtonsHeld | ModifierFlags(),
             intptr_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)));
        break;
    }
    case SDL_SYSWMEVENT:
        TakeX11Event(event.syswm.msg);
        break;
    case SDL_KEYDOWN: {
        SysWindow* window = FromSdl(event.key.windowID);
        uintptr_t key = VirtualKey(event.key.keysym.sym);
        MediaKind media = NextMediaKey;
        NextMediaKey = MediaToggle;
        if (!window || !key) break;
        KeyModifiers = event.key.keysym.mod;
        if (key == VK_MEDIA_PLAY_PAUSE && media != MediaToggle) {
            // as the window system sends a keyboard's own play and pause keys
            uint32_t command = media == MediaPlay ? APPCOMMAND_MEDIA_PLAY : APPCOMMAND_MEDIA_PAUSE;
            Post(window, WM_APPCOMMAND, 0, intptr_t(command << 16));
            break;
        }
        // repeats are kept: each repeated Alt+Enter switches again
        intptr_t lParam = 1 | (event.key.repeat ? intptr_t(1) << 30 : 0);
        // NumLock and CapsLock add bits of their own: test Alt alone
        if (event.key.keysym.mod & KMOD_ALT) Post(window, WM_SYSKEYDOWN, key, lParam | KeyAltFlag);
        else Post(window, WM_KEYDOWN, key, lParam);
        break;
    }
    case SDL_WINDOWEVENT: {
        SysWindow* window = FromSdl(event.window.windowID);
        if (!window) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            Post(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: {
            int32_t w, h;
            ClientSize(window, &w, &h);
            if (w != window->sentWidth || h != window->sentHeight) {
                window->sentWidth = w;
                window->sentHeight = h;
                Post(window, WM_SIZE, 0, intptr_t((uint32_t(h) & 0xFFFF) << 16 | (uint32_t(w) & 0xFFFF)));
            }
            break;
        }
        default:
            break;
        }
        break;
    }
    case SDL_QUIT:  // SIGINT, SIGTERM
        PostQuitRequest();
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        for (SysWindow* window : Windows) DropTextures(window);  // made again at the next draw
        break;
    default:
        break;
    }
}

bool SysPeekMessage(Message* message)
{
    if (HangupPending) {
        // Cleared before the request is queued, so a hangup arriving after this line is kept for
        // the next call.
        HangupPending = 0;
        PostQuitRequest();
    }
    // Messages already waiting go out before SDL is asked for more. Events that translate to
    // nothing do not end the loop; it runs until one queues a message or SDL has no more.
    if (Queue.empty() && VideoReady) {
        SDL_Event event;
        while (Queue.empty() && SDL_PollEvent(&event)) Translate(event);
    }
    if (Queue.empty()) return false;
    *message = Queue.front();
    Queue.pop_front();
    return true;
}

void SysTranslateMessage(const Message*) {}

intptr_t SysDispatchMessage(const Message* message)
{
    SysWindow* window = message->window;
    // DropQueuedMessages cannot reach a message the caller has already taken, so its window may be
    // gone by now. WM_QUIT, with its null window, stops here as well.
    if (!IsLiveWindow(window)) return 0;
    return window->proc(window, message->message, message->wParam, message->lParam);
}

void SysPostQuitMessage(int)
{
    // Messages queued earlier still come out first. The exit code is not carried: wParam is 0.
    Queue.push_back(Message{nullptr, WM_QUIT, 0, 0});
}

void DropQueuedMessages(SysWindow* window)
{
    // The other messages keep their order, and WM_QUIT survives because its window is null.
    Queue.erase(std::remove_if(Queue.begin(), Queue.end(), [&](const Message& m) { return m.window == window; }),
                Queue.end());
}
