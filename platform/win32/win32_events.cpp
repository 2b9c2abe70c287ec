// win32_events.cpp: the message queue: peek, translate, dispatch, quit.
#include "platform/win32/win32_internal.h"

static MSG Peeked;  // the message handed out last, whole, for Translate and Dispatch

// The system's own record of a message: the one handed out last, or one made anew.
static const MSG* Native(const Message* message)
{
    static MSG made;
    if (message->message == Peeked.message && message->wParam == Peeked.wParam &&
        message->lParam == Peeked.lParam && message->window == WindowOf(Peeked.hwnd))
        return &Peeked;
    made = MSG{};
    made.hwnd = message->window ? message->window->hwnd : nullptr;
    made.message = message->message;
    made.wParam = message->wParam;
    made.lParam = message->lParam;
    made.time = GetMessageTime();
    return &made;
}

bool SysPeekMessage(Message* message)
{
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    Peeked = msg;
    *message = Message{WindowOf(msg.hwnd), msg.message, msg.wParam, msg.lParam};
    return true;
}

void SysTranslateMessage(const Message* message)
{
    TranslateMessage(Native(message));
}

intptr_t SysDispatchMessage(const Message* message)
{
    // Messages of windows that are not ours (the input method's) go to their own
    // procedures; thread messages go nowhere.
    return DispatchMessageA(Native(message));
}

void SysPostQuitMessage(int exitCode)
{
    PostQuitMessage(exitCode);
}

void SysInvalidateDesktop()
{
    InvalidateRect(nullptr, nullptr, FALSE);
}
