// intuition: windows on the stand-in's screens. A window is a place on its
// screen with a RastPort clipped to it; the toolkit draws everything inside.
#include "graphics/text.h"
#include "intuition/intuition.h"

#include <cstring>

// Keeps the open windows of all screens in one fixed array whose last entry is the front window,
// along with a pointer to the active one. Opening a window gives it a RastPort that draws straight
// into the screen's bitmap, shifted by an origin and held inside the window by a pushed clip.
// Moving or resizing swaps that clip, and closing pops it before the memory goes. Activation is
// separate from depth order, so bringing a window to front does not activate it.
struct WindowPrivate {
    RastPort rastPort;
    APTR clip;
};

namespace {

// Front to back is the order of the array's end to its start.
struct WindowList {
    Window *windows[64];
    ULONG count;
    Window *active;
};
WindowList &Windows()
{
    // Static storage starts zeroed, so the list begins empty with no active window.
    static WindowList list;
    return list;
}

// Closes the gap while keeping the order of the rest: with 4 windows and a match at index 1, two
// pointers move down. A window not in the list changes nothing.
void Unlink(Window *w)
{
    WindowList &l = Windows();
    for (ULONG i = 0; i < l.count; ++i) {
        if (l.windows[i] == w) {
            std::memmove(l.windows + i, l.windows + i + 1, (l.count - i - 1) * sizeof(Window *));
            --l.count;
            return;
        }
    }
}

}  // namespace

Window *OpenWindowTagList(const TagItem *tags)
{
    auto *screen = reinterpret_cast<Screen *>(GetTagData(WA_CustomScreen, 0, tags));
    WindowList &l = Windows();
    if (!screen || l.count == sizeof l.windows / sizeof l.windows[0])
        return nullptr;
    auto *w = static_cast<Window *>(AllocVec(sizeof(Window), MEMF_CLEAR));
    auto *priv = static_cast<WindowPrivate *>(AllocVec(sizeof(WindowPrivate), MEMF_CLEAR));
    if (!w || !priv) {
        FreeVec(w);
        FreeVec(priv);
        return nullptr;
    }
    w->LeftEdge = WORD(GetTagData(WA_Left, 0, tags));
    w->TopEdge = WORD(GetTagData(WA_Top, 0, tags));
    w->Width = WORD(GetTagData(WA_Width, 100, tags));
    w->Height = WORD(GetTagData(WA_Height, 100, tags));
    w->Title = reinterpret_cast<CONST_STRPTR>(GetTagData(WA_Title, 0, tags));
    // The active flag is masked out of the caller's flags because only ActivateWindow sets it, in
    // step with the list's active pointer.
    w->Flags = ULONG(GetTagData(WA_Flags, 0, tags)) & ~ULONG(WFLG_WINDOWACTIVE);
    w->IDCMPFlags = ULONG(GetTagData(WA_IDCMP, 0, tags));
    w->UserData = reinterpret_cast<APTR>(GetTagData(WA_UserData, 0, tags));
    w->WScreen = screen;
    w->Private = priv;
    InitRastPort(&priv->rastPort);
    priv->rastPort.BitMap = screen->RastPort.BitMap;
    priv->rastPort.rp_OriginX = w->LeftEdge;
    priv->rastPort.rp_OriginY = w->TopEdge;
    // Rectangle bounds are inclusive, so a width of 100 gives 0 to 99.
    Rectangle bounds = {0, 0, WORD(w->Width - 1), WORD(w->Height - 1)};
    priv->clip = RastPortPushClip(&priv->rastPort, &bounds);
    if (!priv->clip) {
        // Without its clip a window could draw over the whole screen.
        FreeVec(priv);
        FreeVec(w);
        return nullptr;
    }
    w->RPort = &priv->rastPort;
    // Listed only once nothing can fail any more, so the error paths above need no unlinking.
    l.windows[l.count++] = w;
    if (w->Flags & WFLG_ACTIVATE)
        ActivateWindow(w);
    return w;
}

void CloseWindow(Window *window)
{
    if (!window)
        return;
    WindowList &l = Windows();
    Unlink(window);
    if (l.active == window)
        l.active = nullptr;
    // The clip is null if ChangeWindowBox could restore neither the new nor the old one.
    if (window->Private->clip)
        RastPortPopClip(&window->Private->rastPort, window->Private->clip);
    FreeVec(window->Private);
    FreeVec(window);
}

// Null leaves no window active.
void ActivateWindow(Window *window)
{
    WindowList &l = Windows();
    if (l.active)
        l.active->Flags &= ~ULONG(WFLG_WINDOWACTIVE);
    l.active = window;
    if (window)
        window->Flags |= WFLG_WINDOWACTIVE;
}

Window *ActiveWindowOfScreens() { return Windows().active; }

void WindowToFront(Window *window)
{
    WindowList &l = Windows();
    // Unlinking first frees a slot, so this works with a full array too: A, B, C becomes B, C, A.
    Unlink(window);
    if (window && l.count < sizeof l.windows / sizeof l.windows[0])
        l.windows[l.count++] = window;
}

void ChangeWindowBox(Window *window, LONG left, LONG top, LONG width, LONG height)
{
    if (!window || width <= 0 || height <= 0)
        return;
    WindowPrivate *priv = window->Private;
    Rectangle bounds = {0, 0, WORD(width - 1), WORD(height - 1)};
    APTR clip = nullptr;
    if (priv->clip)
        RastPortPopClip(&priv->rastPort, priv->clip);
    priv->rastPort.rp_OriginX = WORD(left);
    priv->rastPort.rp_OriginY = WORD(top);
    clip = RastPortPushClip(&priv->rastPort, &bounds);
    if (!clip) {
        // Without a clip of its own size the window keeps its old box.
        Rectangle old = {0, 0, WORD(window->Width - 1), WORD(window->Height - 1)};
        priv->rastPort.rp_OriginX = window->LeftEdge;
        priv->rastPort.rp_OriginY = window->TopEdge;
        priv->clip = RastPortPushClip(&priv->rastPort, &old);
        return;
    }
    priv->clip = clip;
    // The window's own fields change only after the new clip exists, since the fallback above
    // rebuilds the old box from them.
    window->LeftEdge = WORD(left);
    window->TopEdge = WORD(top);
    window->Width = WORD(width);
    window->Height = WORD(height);
}

Window *WindowAtPoint(Screen *screen, LONG x, LONG y)
{
    WindowList &l = Windows();
    // Walks from front to back. Right and bottom edges are exclusive: left 10 and width 100 match
    // x from 10 to 109. A null screen matches windows on every screen.
    for (ULONG i = l.count; i-- > 0;) {
        Window *w = l.windows[i];
        if ((!screen || w->WScreen == screen) && x >= w->LeftEdge && y >= w->TopEdge && x < w->LeftEdge + w->Width &&
            y < w->TopEdge + w->Height)
            return w;
    }
    return nullptr;
}

size_t LiveWindows() { return Windows().count; }
