// mui: Window.mui and Application.mui, and the input that reaches them.
//
// Input events come from the commodities network (the toolkit is its input
// sink): keys go to the active window, mouse buttons to the window under the
// pointer (which becomes active), moves and wheel steps to the active window.
// A window gives each message to its event handlers, highest priority first,
// until one eats it; handlers may be added and removed meanwhile: the ones
// registered when the message arrived are asked once each, while they are
// still registered. What no handler eats gets the window's own handling:
// Tab and its MUI keys move the active object along the cycle chain, a press
// in a cycle-chain object activates it, a right press opens the context menu
// of the object under the pointer.
#include "keymap/keymap.h"
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ULONG MUI_PEN_BASE = SCREEN_MUI_PEN_BASE;  // the screen pens of MPEN_SHINE...MPEN_MARK
// Indexed by MPEN number, so the order must follow those constants. MuiApplicationScreen writes
// entry i to palette slot MUI_PEN_BASE + i.
constexpr ULONG kMuiColours[MPEN_COUNT] = {
    0xFFFFFF,  // shine
    0xDCDCDC,  // half shine
    0xBEBEBE,  // background
    0x8A8A8A,  // half shadow
    0x3C3C3C,  // shadow
    0x000000,  // text
    0x3A62B0,  // fill
    0xB0C8F0,  // mark
};
constexpr ULONG kDesktopColour = 0x5A7890;
// The palette slot for the empty screen behind the windows; it must stay clear of the MPEN slots.
constexpr ULONG DESKTOP_PEN = 239;

// The root object is placed at BORDER_LEFT, BORDER_TOP. Contents of 300 by 200 thus make a window
// of 308 by 222.
constexpr WORD BORDER_LEFT = 4, BORDER_RIGHT = 4, BORDER_BOTTOM = 4, BORDER_TOP = 18;
// The close gadget at the left of the title bar.
constexpr WORD CLOSE_LEFT = 2, CLOSE_TOP = 2, CLOSE_SIZE = BORDER_TOP - 4;

// The state of one window object. It outlives the window on the screen: root, title, asked
// position and active object are kept while it is closed and used again at the next opening.
struct WindowData {
    Object *root;
    // Held by pointer, not copied; the caller's string must stay valid while it is the title.
    CONST_STRPTR title;
    bool open;
    // The window, the render info and the title font exist only between OpenNow and CloseNow.
    Window *win;
    MUI_RenderInfo *mri;
    TextFont *titleFont;
    LONG width, height, left, top;  // asked for; 0: the default
    // May be set while the window is closed; OpenNow then sends MUIM_GoActive.
    Object *activeObject;
    // Sorted by falling priority, and without duplicates. The array belongs to the window, the
    // nodes to whoever added them.
    MUI_EventHandlerNode **handlers;
    ULONG handlerCount, handlerCapacity;
    // Both are set, or both are null.
    Object *contextObject, *contextStrip;
    ULONG screenToFront;
    Object *menustrip;
    Object *defaultObject;
    bool sleep;
};

// Gives null for a null object or one of another class, so callers can test the result alone.
WindowData *WindowOf(Object *obj)
{
    if (!obj || !MuiIsA(obj, MuiClassSet().window))
        return nullptr;
    return static_cast<WindowData *>(INST_DATA(MuiClassSet().window, obj));
}

// Compares addresses only and never reads the node, so it can be asked about a node that has since
// been removed and freed.
bool HandlerRegistered(const WindowData *wd, const MUI_EventHandlerNode *node)
{
    for (ULONG i = 0; i < wd->handlerCount; ++i)
        if (wd->handlers[i] == node)
            return true;
    return false;
}

// Adding a node twice succeeds and changes nothing. False means a null node or no memory for a
// longer list.
bool AddHandler(WindowData *wd, MUI_EventHandlerNode *node)
{
    if (!node || HandlerRegistered(wd, node))
        return node != nullptr;
    if (wd->handlerCount == wd->handlerCapacity) {
        // The list grows 16, 32, 64 and so on. The old one is freed only after the copy, so a
        // failed allocation leaves the registered handlers as they were.
        ULONG capacity = wd->handlerCapacity ? wd->handlerCapacity * 2 : 16;
        auto *list = static_cast<MUI_EventHandlerNode **>(AllocVec(capacity * sizeof(MUI_EventHandlerNode *), MEMF_CLEAR));
        if (!list)
            return false;
        if (wd->handlers)
            std::memcpy(list, wd->handlers, wd->handlerCount * sizeof(*list));
        FreeVec(wd->handlers);
        wd->handlers = list;
        wd->handlerCapacity = capacity;
    }
    // After the handlers of the same priority: the earlier added is asked first.
    ULONG at = wd->handlerCount;
    // With priorities 5, 0, 0 a new 3 goes to index 1 and a new 0 to the end.
    while (at > 0 && wd->handlers[at - 1]->ehn_Priority < node->ehn_Priority)
        --at;
    // The ranges overlap, hence memmove. There is room for one more, as the list was grown above
    // if it was full.
    std::memmove(wd->handlers + at + 1, wd->handlers + at, (wd->handlerCount - at) * sizeof(*wd->handlers));
    wd->handlers[at] = node;
    ++wd->handlerCount;
    return true;
}

// The remaining handlers keep their order. A node that is not registered is ignored.
void RemHandler(WindowData *wd, MUI_EventHandlerNode *node)
{
    for (ULONG i = 0; i < wd->handlerCount; ++i) {
        if (wd->handlers[i] == node) {
            std::memmove(wd->handlers + i, wd->handlers + i + 1, (wd->handlerCount - i - 1) * sizeof(*wd->handlers));
            --wd->handlerCount;
            return;
        }
    }
}

// Walks up from the object through its parents; an object counts as part of its own subtree.
bool Contains(Object *subtree, Object *obj)
{
    for (Object *o = obj; o; o = MuiParentOf(o))
        if (o == subtree)
            return true;
    return false;
}

// Paints the whole window, its contents area included, so the root object must be redrawn after
// each call. The window must be open, since its render info is used.
void DrawWindowFrame(Object *obj, WindowData *wd)
{
    Window *w = wd->win;
    RastPort *rp = w->RPort;
    ULONG *pens = wd->mri->mri_Pens;
    // The title bar's colours follow this flag, so ActivateWindow has to be called before the
    // frame is drawn.
    bool active = w->Flags & WFLG_WINDOWACTIVE;
    MuiFillRect(rp, pens[MPEN_BACKGROUND], 0, 0, w->Width, w->Height);
    MuiFillRect(rp, pens[active ? MPEN_FILL : MPEN_HALFSHADOW], 1, 1, w->Width - 2, BORDER_TOP - 2);
    // Outer edge raised, the inner box recessed.
    MuiFillRect(rp, pens[MPEN_SHINE], 0, 0, w->Width, 1);
    MuiFillRect(rp, pens[MPEN_SHINE], 0, 0, 1, w->Height);
    MuiFillRect(rp, pens[MPEN_SHADOW], 0, w->Height - 1, w->Width, 1);
    MuiFillRect(rp, pens[MPEN_SHADOW], w->Width - 1, 0, 1, w->Height);
    // The recessed edge lies one pixel outside the root object's area, at 3, 17.
    MuiFillRect(rp, pens[MPEN_HALFSHADOW], BORDER_LEFT - 1, BORDER_TOP - 1, w->Width - BORDER_LEFT - BORDER_RIGHT + 2, 1);
    MuiFillRect(rp, pens[MPEN_HALFSHADOW], BORDER_LEFT - 1, BORDER_TOP - 1, 1, w->Height - BORDER_TOP - BORDER_BOTTOM + 2);
    // The close gadget: a raised box with a dot.
    MuiFillRect(rp, pens[MPEN_BACKGROUND], CLOSE_LEFT, CLOSE_TOP, CLOSE_SIZE, CLOSE_SIZE);
    MuiBevel(rp, CLOSE_LEFT, CLOSE_TOP, CLOSE_SIZE, CLOSE_SIZE, pens[MPEN_SHINE], pens[MPEN_SHADOW]);
    MuiFillRect(rp, pens[MPEN_SHADOW], CLOSE_LEFT + CLOSE_SIZE / 2 - 2, CLOSE_TOP + CLOSE_SIZE / 2 - 2, 4, 4);
    if (wd->titleFont && wd->title) {
        SetFont(rp, wd->titleFont);
        SetABPenDrMd(rp, pens[active ? MPEN_SHINE : MPEN_TEXT], 0, JAM1);
        Move(rp, CLOSE_LEFT + CLOSE_SIZE + 6, 2 + wd->titleFont->tf_Baseline);
        Text(rp, wd->title, ULONG(std::strlen(wd->title)));
    }
    (void)obj;
}

// Moves the focus to a given object, along the cycle chain, or to none. Objects that are disabled
// or not under this window's root are refused and the focus stays where it was.
void SetActiveObject(Object *obj, WindowData *wd, IPTR value, const TagItem *list)
{
    Object *target = reinterpret_cast<Object *>(value);
    if (value == MUIV_Window_ActiveObject_Next || value == MUIV_Window_ActiveObject_Prev) {
        // Collected afresh for each step, so changes to the members are taken into account.
        ChildList chain = {};
        MuiCollectCycleChain(wd->root, &chain);
        // With an empty chain this stays null, and the step takes the focus away.
        target = nullptr;
        if (chain.count > 0) {
            // No active object, or one outside the chain, gives -1: Next then starts at the first
            // entry and Prev at the last. In a chain of three, Next from 2 gives 0, and Prev from
            // 0 gives (0 + 3 - 1) % 3 = 2.
            LONG at = wd->activeObject ? ChildListIndex(&chain, wd->activeObject) : -1;
            LONG n = LONG(chain.count);
            if (value == MUIV_Window_ActiveObject_Next)
                at = at < 0 ? 0 : (at + 1) % n;
            else
                at = at < 0 ? n - 1 : (at + n - 1) % n;
            target = chain.items[at];
        }
        ChildListFree(&chain);
    }
    if (target && (!Contains(wd->root, target) || MuiEffectiveDisabled(target)))
        return;
    if (target == wd->activeObject)
        return;
    Object *old = wd->activeObject;
    // Stored before the old object hears of it, so a query or a further change from its
    // MUIM_GoInactive works on the new state.
    wd->activeObject = target;
    // In a closed window the choice is only remembered.
    if (wd->open) {
        if (old)
            DoMethod(old, MUIM_GoInactive, 0);
        // The old object's reaction may have moved the focus again.
        if (target && wd->activeObject == target)
            DoMethod(target, MUIM_GoActive, 0);
    }
    // Reports the object that is active now, which need not be the target if one of the calls
    // above moved the focus.
    MuiNotifyChanged(obj, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(wd->activeObject), list);
}

// A window box kept on its screen: no larger than the screen, and moved
// back towards the top left corner as far as it would stick out. Contents
// that want more than that are laid out in what there is.
void FitOnScreen(const Screen *screen, LONG *left, LONG *top, LONG *width, LONG *height)
{
    if (!screen)
        return;
    // The size is cut first, so that room less size cannot be negative. In a room of 768, a size
    // of 200 at 700 moves to 568, and a size of 900 becomes 768 at 0.
    auto fit = [](LONG *at, LONG *size, LONG room) {
        if (*size > room)
            *size = room;
        if (*at + *size > room)
            *at = room - *size;
        if (*at < 0)
            *at = 0;
    };
    fit(left, width, screen->Width);
    fit(top, height, screen->Height);
}

// Sets the root object up, asks its size, opens the window, then places, shows and draws the
// contents. The order matters: sizes depend on what MUIM_Setup obtains, such as fonts, and drawing
// needs the window's rastport. A failure on the way undoes the steps taken and leaves the window
// closed.
bool OpenNow(Object *obj, WindowData *wd)
{
    Object *app = MuiApplicationOf(obj);
    // An application makes its screen on first demand; a window that belongs to no application
    // cannot open.
    Screen *screen = app ? MuiApplicationScreen(app) : nullptr;
    if (!screen || !wd->root)
        return false;
    wd->mri = MuiCreateRenderInfo();
    if (!wd->mri)
        return false;
    MUI_RenderInfo *mri = wd->mri;
    mri->mri_WindowObject = obj;
    mri->mri_Screen = screen;
    for (ULONG i = 0; i < MPEN_COUNT; ++i)
        mri->mri_Pens[i] = MUI_PEN_BASE + i;
    mri->mri_DrawInfo = GetScreenDrawInfo(screen);  // freed with the render info
    if (!DoMethod(wd->root, MUIM_Setup, mri)) {
        MuiFreeRenderInfo(mri);
        wd->mri = nullptr;
        return false;
    }
    MuiAskMinMax(wd->root);
    const MUI_MinMax &mm = muiAreaData(wd->root)->mad_MinMax;
    LONG w = wd->width > 0 ? wd->width : mm.DefWidth;
    LONG h = wd->height > 0 ? wd->height : mm.DefHeight;
    // The asked size gives way to the limits of the contents: with a minimum width of 200, an
    // asked 150 becomes 200.
    w = w < mm.MinWidth ? mm.MinWidth : w > mm.MaxWidth ? mm.MaxWidth : w;
    h = h < mm.MinHeight ? mm.MinHeight : h > mm.MaxHeight ? mm.MaxHeight : h;
    LONG outerW = w + BORDER_LEFT + BORDER_RIGHT, outerH = h + BORDER_TOP + BORDER_BOTTOM;
    // Zero or a negative position means the default of 16.
    LONG left = wd->left > 0 ? wd->left : 16, top = wd->top > 0 ? wd->top : 16;
    FitOnScreen(screen, &left, &top, &outerW, &outerH);
    // The screen may have cut the outer size, so the inner one is worked out again from it.
    w = outerW - BORDER_LEFT - BORDER_RIGHT;
    h = outerH - BORDER_TOP - BORDER_BOTTOM;
    // WA_UserData ties the window to its object; InputSink finds the object under the pointer
    // through it.
    wd->win = OpenWindowTags(WA_CustomScreen, screen, WA_Left, left, WA_Top, top, WA_Width, outerW, WA_Height, outerH,
                             WA_Title, wd->title, WA_UserData, obj,
                             WA_Flags, WFLG_DRAGBAR | WFLG_DEPTHGADGET | WFLG_CLOSEGADGET);
    if (!wd->win) {
        // MUIM_Setup has succeeded by now, so it needs its MUIM_Cleanup before the render info
        // goes.
        DoMethod(wd->root, MUIM_Cleanup);
        MuiFreeRenderInfo(mri);
        wd->mri = nullptr;
        return false;
    }
    wd->win->BorderLeft = BORDER_LEFT;
    wd->win->BorderTop = BORDER_TOP;
    wd->win->BorderRight = BORDER_RIGHT;
    wd->win->BorderBottom = BORDER_BOTTOM;
    // These two are not known during MUIM_Setup and the size query, which run before the window
    // exists.
    mri->mri_Window = wd->win;
    mri->mri_RastPort = wd->win->RPort;
    wd->titleFont = MuiOpenFont(MUIV_Font_Normal);
    wd->open = true;
    // Makes this the active window and redraws the one that was, before anything of the new one is
    // drawn. It must come before DrawWindowFrame, which shows the active state.
    MuiWindowOpened(obj);
    MuiPlace(wd->root, BORDER_LEFT, BORDER_TOP, w, h);
    DoMethod(wd->root, MUIM_Show);
    DrawWindowFrame(obj, wd);
    MUI_Redraw(wd->root, MADF_DRAWOBJECT);
    // The object chosen while the window was closed learns of its focus now.
    if (wd->activeObject)
        DoMethod(wd->activeObject, MUIM_GoActive, 0);
    return true;
}

// Takes the window down in the reverse order of OpenNow. The active object stays stored, so the
// next opening gives it the focus again.
void CloseNow(Object *obj, WindowData *wd)
{
    if (wd->activeObject)
        DoMethod(wd->activeObject, MUIM_GoInactive, 0);
    DoMethod(wd->root, MUIM_Hide);
    DoMethod(wd->root, MUIM_Cleanup);
    // Checked after MUIM_Cleanup, by which time the members must have given their pens back. A
    // leftover pen is an error in a class and ends the program.
    if (size_t left = MUI_PensInUse(wd->mri)) {
        std::fprintf(stderr, "muimaster: %lu pens still obtained when the window closed\n",
                     static_cast<unsigned long>(left));
        std::abort();
    }
    // The same for event handlers: one added in a class's MUIM_Setup has to be removed in its
    // MUIM_Cleanup.
    if (wd->handlerCount) {
        std::fprintf(stderr, "muimaster: %lu event handlers still added when the window closed\n",
                     static_cast<unsigned long>(wd->handlerCount));
        std::abort();
    }
    CloseFont(wd->titleFont);
    wd->titleFont = nullptr;
    CloseWindow(wd->win);
    wd->win = nullptr;
    MuiFreeRenderInfo(wd->mri);
    wd->mri = nullptr;
    wd->open = false;
    wd->contextObject = wd->contextStrip = nullptr;
    MuiDragForget(obj, nullptr);
    // Comes last, when this window already counts as closed, because it may activate and draw
    // another one.
    MuiWindowClosed(obj);
}

// A failed opening sends no notification and leaves the attribute FALSE, so the caller has to read
// MUIA_Window_Open back to find out.
void SetOpen(Object *obj, WindowData *wd, bool open, const TagItem *list)
{
    if (open == wd->open)
        return;
    if (open && !OpenNow(obj, wd))
        return;
    if (!open)
        CloseNow(obj, wd);
    MuiNotifyChanged(obj, MUIA_Window_Open, wd->open, list);
}

void DefaultHandling(Object *obj, WindowData *wd, IntuiMessage *imsg, LONG muikey)
{
    // Key releases do not act here; they fall through to the mouse tests and match none of them.
    if (imsg->Class == IDCMP_RAWKEY && !(imsg->Code & IECODE_UP_PREFIX)) {
        switch (muikey) {
        case MUIKEY_GADGET_NEXT: SetActiveObject(obj, wd, MUIV_Window_ActiveObject_Next, nullptr); break;
        case MUIKEY_GADGET_PREV: SetActiveObject(obj, wd, MUIV_Window_ActiveObject_Prev, nullptr); break;
        case MUIKEY_GADGET_OFF: SetActiveObject(obj, wd, MUIV_Window_ActiveObject_None, nullptr); break;
        // Only the attribute is set. The window stays open until the program reacts to it and
        // closes it.
        case MUIKEY_WINDOW_CLOSE: SetAttrs(obj, MUIA_Window_CloseRequest, TRUE); break;
        case MUIKEY_PRESS:
            if (Object *active = wd->activeObject) {
                AreaData *ad = MuiAreaOf(active);
                if (ad && ad->inputMode == MUIV_InputMode_RelVerify) {
                    // Pressed and released in one go, so that notifications on either value are
                    // triggered.
                    SetAttrs(active, MUIA_Pressed, TRUE);
                    SetAttrs(active, MUIA_Pressed, FALSE);
                }
            }
            break;
        default: break;
        }
        return;
    }
    // The box covers 2 to 15 in both directions. It is tested before the contents, so a press here
    // does not change the active object.
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN && imsg->MouseX >= CLOSE_LEFT &&
        imsg->MouseX < CLOSE_LEFT + CLOSE_SIZE && imsg->MouseY >= CLOSE_TOP && imsg->MouseY < CLOSE_TOP + CLOSE_SIZE) {
        SetAttrs(obj, MUIA_Window_CloseRequest, TRUE);
        return;
    }
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN) {
        Object *hit = MuiObjectAt(wd->root, imsg->MouseX, imsg->MouseY, [](Object *o) {
            AreaData *ad = MuiAreaOf(o);
            // A string takes the keys when clicked, in the chain or not.
            return ad && (ad->cycleChain || MuiIsA(o, MuiClassSet().string)) && !MuiEffectiveDisabled(o);
        });
        // A press on empty space or on an object that takes no keys leaves the focus where it is.
        if (hit && hit != wd->activeObject)
            SetActiveObject(obj, wd, reinterpret_cast<IPTR>(hit), nullptr);
        return;
    }
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == MENUDOWN) {
        Object *hit = MuiObjectAt(wd->root, imsg->MouseX, imsg->MouseY, [](Object *o) {
            AreaData *ad = MuiAreaOf(o);
            return ad && ad->contextMenu && !MuiEffectiveDisabled(o);
        });
        wd->contextObject = hit;
        // The object builds its own menu for this point. If it gives none, the object is forgotten
        // as well.
        wd->contextStrip = hit ? reinterpret_cast<Object *>(DoMethod(hit, MUIM_ContextMenuBuild, imsg->MouseX, imsg->MouseY))
                               : nullptr;
        if (!wd->contextStrip)
            wd->contextObject = nullptr;
    }
}

}  // namespace

ULONG MuiSizeofWindow() { return sizeof(WindowData); }

// Lays the contents out again after their sizes or weights have changed, and resizes the window
// only if it no longer fits their limits. It does not draw; callers such as MoveWeight follow it
// with MuiWindowRedraw.
void MuiWindowRelayout(Object *window)
{
    WindowData *wd = WindowOf(window);
    if (!wd || !wd->open || !wd->root)
        return;
    MuiAskMinMax(wd->root);
    const MUI_MinMax &mm = muiAreaData(wd->root)->mad_MinMax;
    LONG w = wd->win->Width - BORDER_LEFT - BORDER_RIGHT, h = wd->win->Height - BORDER_TOP - BORDER_BOTTOM;
    LONG nw = w < mm.MinWidth ? mm.MinWidth : w > mm.MaxWidth ? mm.MaxWidth : w;
    LONG nh = h < mm.MinHeight ? mm.MinHeight : h > mm.MaxHeight ? mm.MaxHeight : h;
    // Only growing: a window the user made larger keeps its size.
    nw = nw < w && w <= mm.MaxWidth ? w : nw;
    nh = nh < h && h <= mm.MaxHeight ? h : nh;
    if (nw != w || nh != h) {
        LONG left = wd->win->LeftEdge, top = wd->win->TopEdge;
        LONG outerW = nw + BORDER_LEFT + BORDER_RIGHT, outerH = nh + BORDER_TOP + BORDER_BOTTOM;
        FitOnScreen(wd->win->WScreen, &left, &top, &outerW, &outerH);
        ChangeWindowBox(wd->win, left, top, outerW, outerH);
        // Read back from the window, since fitting it on the screen may have given less than was
        // wanted.
        w = wd->win->Width - BORDER_LEFT - BORDER_RIGHT;
        h = wd->win->Height - BORDER_TOP - BORDER_BOTTOM;
    }
    // Done even when the size is unchanged, because the space may be shared out differently, as
    // after a Balance.mui drag.
    MuiPlace(wd->root, BORDER_LEFT, BORDER_TOP, w, h);
}

void MuiWindowRedraw(Object *window)
{
    WindowData *wd = WindowOf(window);
    if (!wd || !wd->open)
        return;
    // The frame's background covers everything, so it goes first.
    DrawWindowFrame(window, wd);
    MUI_Redraw(wd->root, MADF_DRAWOBJECT);
}

void MuiWindowCloseGadget(Object *, WORD *left, WORD *top, WORD *width, WORD *height)
{
    *left = CLOSE_LEFT;
    *top = CLOSE_TOP;
    *width = *height = CLOSE_SIZE;
}

// Draws the short help for a point given relative to the window, and copies it to text. True means
// that the point lies in the open window, even when there is no help; text is then empty.
bool MuiWindowBubble(Object *window, WORD x, WORD y, char *text, ULONG size)
{
    WindowData *wd = WindowOf(window);
    if (size)
        text[0] = 0;
    if (!wd || !wd->open || x < 0 || y < 0 || x >= wd->win->Width || y >= wd->win->Height)
        return false;
    // The object under the pointer is asked first, then the groups around it.
    CONST_STRPTR help = nullptr;
    Object *hit = MuiObjectAt(wd->root, x, y, nullptr);
    // The search ends at the first object that returns a string. An empty string ends it too, so a
    // member can suppress the help of the groups around it.
    for (Object *o = hit; o && o != window && !help; o = MuiParentOf(o))
        if (MuiAreaOf(o))
            help = reinterpret_cast<CONST_STRPTR>(DoMethod(o, MUIM_CreateShortHelp, x, y));
    if (!help || !*help)
        return true;
    // Help too long for the buffer is cut, and the bubble shows the cut text.
    std::snprintf(text, size, "%s", help);
    // The bubble: the text on the mark colour below and right of the pointer.
    TextFont *font = wd->titleFont;
    RastPort *rp = wd->win->RPort;
    if (font) {
        LONG tw = MuiTextWidth(font, text), th = font->tf_YSize;
        LONG bx = x + 8, by = y + 12;
        // In a window 320 wide with a text of 100, x 300 would put the bubble at 308; it needs
        // 108, so it moves back to 212.
        if (bx + tw + 8 > wd->win->Width)
            bx = wd->win->Width - tw - 8;
        // Without room below, the bubble goes above the pointer; being th + 6 high, it ends 4
        // pixels short of it.
        if (by + th + 6 > wd->win->Height)
            by = y - th - 10;
        ULONG *pens = wd->mri->mri_Pens;
        // Drawn straight into the window. It stays until that area is painted again, as
        // MuiWindowRedraw does.
        MuiFillRect(rp, pens[MPEN_MARK], bx, by, tw + 8, th + 6);
        MuiBevel(rp, bx, by, tw + 8, th + 6, pens[MPEN_SHADOW], pens[MPEN_SHADOW]);
        SetFont(rp, font);
        SetABPenDrMd(rp, pens[MPEN_TEXT], 0, JAM1);
        Move(rp, bx + 4, by + 3 + font->tf_Baseline);
        Text(rp, text, ULONG(std::strlen(text)));
    }
    return true;
}

// Drops the window's active object, context menu and drag where they lie in a subtree. It finds
// them by walking up the parent links, so those must still be intact within the subtree when this
// is called.
void MuiWindowForget(Object *window, Object *subtree)
{
    WindowData *wd = WindowOf(window);
    if (!wd)
        return;
    if (wd->activeObject && Contains(subtree, wd->activeObject))
        SetActiveObject(window, wd, MUIV_Window_ActiveObject_None, nullptr);
    if (wd->contextObject && Contains(subtree, wd->contextObject))
        wd->contextObject = wd->contextStrip = nullptr;
    MuiDragForget(window, subtree);
}

// Passes one message to the drag code, then to the handlers, then to DefaultHandling. A handler
// can close the window or remove any node, so both are tested again at each step.
void MuiWindowDispatchMessage(Object *window, IntuiMessage *imsg)
{
    WindowData *wd = WindowOf(window);
    if (!wd || !wd->open)
        return;
    // A key release always goes out as MUIKEY_RELEASE, whatever key it was.
    LONG muikey = imsg->Class == IDCMP_RAWKEY ? MUI_RawKeyToMUIKey(imsg->Code, imsg->Qualifier) : MUIKEY_NONE;
    if (imsg->Class == IDCMP_RAWKEY && (imsg->Code & IECODE_UP_PREFIX))
        muikey = MUIKEY_RELEASE;
    // A drag in progress takes the pointer's moves.
    if (MuiDragFilter(window, wd->root, imsg))
        return;
    // The handlers registered now, each asked at most once.
    MUI_EventHandlerNode *local[64];
    // Up to 64 nodes fit on the stack. More need memory, and if there is none the message is
    // dropped.
    ULONG n = wd->handlerCount;
    MUI_EventHandlerNode **snapshot = n <= 64 ? local : static_cast<MUI_EventHandlerNode **>(AllocVec(n * sizeof(*local), 0));
    if (!snapshot)
        return;
    if (n)
        std::memcpy(snapshot, wd->handlers, n * sizeof(*snapshot));
    bool eaten = false;
    for (ULONG i = 0; i < n && wd->open; ++i) {
        MUI_EventHandlerNode *node = snapshot[i];
        // The registration is tested before the node is read: a handler asked earlier may have
        // removed this one and freed it.
        if (!HandlerRegistered(wd, node) || !(node->ehn_Events & imsg->Class))
            continue;
        // Keys reach only the handlers of the active object, unless a handler has asked for all of
        // them with MUI_EHF_ALWAYSKEYS.
        if (imsg->Class == IDCMP_RAWKEY && !(node->ehn_Flags & MUI_EHF_ALWAYSKEYS) && node->ehn_Object != wd->activeObject)
            continue;
        // With a class given, the call enters at that class's dispatcher and not at the object's
        // own class. So each class in a hierarchy can have a handler for the same object and get
        // its message directly.
        IPTR rc = node->ehn_Class ? CoerceMethod(node->ehn_Class, node->ehn_Object, MUIM_HandleEvent, imsg, muikey)
                                  : DoMethod(node->ehn_Object, MUIM_HandleEvent, imsg, muikey);
        if (rc & MUI_EventHandlerRC_Eat) {
            eaten = true;
            break;
        }
    }
    if (snapshot != local)
        FreeVec(snapshot);
    if (!eaten && wd->open)
        DefaultHandling(window, wd, imsg, muikey);
}

// Null unless the last right press found an object that built a menu.
Object *MuiWindowContextObject(Object *window)
{
    WindowData *wd = WindowOf(window);
    return wd ? wd->contextObject : nullptr;
}
Object *MuiWindowContextStrip(Object *window)
{
    WindowData *wd = WindowOf(window);
    return wd ? wd->contextStrip : nullptr;
}
ULONG MuiWindowScreenToFrontCount(Object *window)
{
    WindowData *wd = WindowOf(window);
    return wd ? wd->screenToFront : 0;
}

IPTR MuiWindowDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        // Looked up as a tag, to tell a missing root from a null one. Without the tag the window
        // is created and cannot open until it has a root; a null value, as from a failed creation,
        // makes the window fail too.
        TagItem *rootTag = FindTagItem(MUIA_Window_RootObject, list);
        auto *root = rootTag ? reinterpret_cast<Object *>(rootTag->ti_Data) : nullptr;
        auto *strip = reinterpret_cast<Object *>(GetTagData(MUIA_Window_Menustrip, 0, list));
        if (rootTag && !root) {
            DisposeObject(strip);
            return 0;
        }
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        // Root and menu strip are disposed of on failure, so the caller can nest the creation
        // calls and test only the outermost result.
        if (!o) {
            DisposeObject(root);
            DisposeObject(strip);
            return 0;
        }
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, o));
        wd->root = root;
        MuiSetParent(root, o);
        wd->menustrip = strip;
        MuiSetParent(strip, o);
        wd->title = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Window_Title, 0, list));
        wd->width = LONG(GetTagData(MUIA_Window_Width, 0, list));
        wd->height = LONG(GetTagData(MUIA_Window_Height, 0, list));
        wd->left = LONG(GetTagData(MUIA_Window_LeftEdge, 0, list));
        wd->top = LONG(GetTagData(MUIA_Window_TopEdge, 0, list));
        wd->defaultObject = reinterpret_cast<Object *>(GetTagData(MUIA_Window_DefaultObject, 0, list));
        if (IPTR active = GetTagData(MUIA_Window_ActiveObject, 0, list))
            wd->activeObject = reinterpret_cast<Object *>(active);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, obj));
        // Closing calls methods of the root object, so it must come before the members are
        // disposed of.
        if (wd->open)
            CloseNow(obj, wd);
        DisposeObject(wd->root);
        DisposeObject(wd->menustrip);
        FreeVec(wd->handlers);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        // The tags act in list order: a width that follows MUIA_Window_Open TRUE comes too late
        // for that opening and counts for the next.
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Window_Open: SetOpen(obj, wd, t->ti_Data, list); break;
            case MUIA_Window_ActiveObject: SetActiveObject(obj, wd, t->ti_Data, list); break;
            case MUIA_Window_Title:
                wd->title = reinterpret_cast<CONST_STRPTR>(t->ti_Data);
                if (wd->open) {
                    wd->win->Title = wd->title;
                    DrawWindowFrame(obj, wd);
                    // The new title repaints the whole frame, contents area included.
                    MUI_Redraw(wd->root, MADF_DRAWOBJECT);
                }
                break;
            case MUIA_Window_RootObject:
                // An open window keeps its root, which is set up and shown in it. With a new root
                // the old active object no longer belongs to the window and is dropped.
                if (!wd->open && reinterpret_cast<Object *>(t->ti_Data) != wd->root) {
                    wd->root = reinterpret_cast<Object *>(t->ti_Data);
                    wd->activeObject = nullptr;
                    MuiSetParent(wd->root, obj);
                }
                break;
            case MUIA_Window_Width: wd->width = LONG(t->ti_Data); break;
            case MUIA_Window_Height: wd->height = LONG(t->ti_Data); break;
            case MUIA_Window_LeftEdge: wd->left = LONG(t->ti_Data); break;
            case MUIA_Window_TopEdge: wd->top = LONG(t->ti_Data); break;
            case MUIA_Window_DefaultObject: wd->defaultObject = reinterpret_cast<Object *>(t->ti_Data); break;
            case MUIA_Window_Sleep:
                if (wd->sleep != bool(t->ti_Data)) {
                    wd->sleep = t->ti_Data;
                    MuiNotifyChanged(obj, MUIA_Window_Sleep, wd->sleep, list);
                }
                break;
            default: break;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *s = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        case MUIA_Window_Open: *s = wd->open; return TRUE;
        case MUIA_Window_Window: *s = reinterpret_cast<IPTR>(wd->win); return TRUE;
        case MUIA_Window_ActiveObject: *s = reinterpret_cast<IPTR>(wd->activeObject); return TRUE;
        case MUIA_Window_RootObject: *s = reinterpret_cast<IPTR>(wd->root); return TRUE;
        case MUIA_Window_Title: *s = reinterpret_cast<IPTR>(wd->title); return TRUE;
        case MUIA_Window_Menustrip: *s = reinterpret_cast<IPTR>(wd->menustrip); return TRUE;
        case MUIA_Window_Screen: *s = reinterpret_cast<IPTR>(wd->win ? wd->win->WScreen : nullptr); return TRUE;
        case MUIA_Window_Sleep: *s = wd->sleep; return TRUE;
        // An open window answers from its Window, a closed one with the values asked for, where 0
        // stands for the default. The same holds for the three below.
        case MUIA_Window_Width: *s = IPTR(wd->win ? wd->win->Width : wd->width); return TRUE;
        case MUIA_Window_Height: *s = IPTR(wd->win ? wd->win->Height : wd->height); return TRUE;
        case MUIA_Window_LeftEdge: *s = IPTR(wd->win ? wd->win->LeftEdge : wd->left); return TRUE;
        case MUIA_Window_TopEdge: *s = IPTR(wd->win ? wd->win->TopEdge : wd->top); return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Window_AddEventHandler:
        return AddHandler(static_cast<WindowData *>(INST_DATA(cl, obj)),
                          reinterpret_cast<MUI_EventHandlerNode *>(MsgWord(msg, 1)));
    case MUIM_Window_RemEventHandler:
        RemHandler(static_cast<WindowData *>(INST_DATA(cl, obj)), reinterpret_cast<MUI_EventHandlerNode *>(MsgWord(msg, 1)));
        return TRUE;
    case MUIM_Window_ScreenToFront:
    case MUIM_Window_ScreenToBack:
    case MUIM_Window_ToFront: {
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, obj));
        // Requests to bring the screen forward are only counted, for MuiWindowScreenToFrontCount.
        // Of the three methods only MUIM_Window_ToFront moves anything.
        if (msg->MethodID == MUIM_Window_ScreenToFront)
            ++wd->screenToFront;
        if (msg->MethodID == MUIM_Window_ToFront && wd->win)
            WindowToFront(wd->win);
        return TRUE;
    }
    case MUIM_FindUData: {
        // The window itself is searched first, then the tree below its root.
        if (IPTR found = DoSuperMethodA(cl, obj, msg))
            return found;
        auto *wd = static_cast<WindowData *>(INST_DATA(cl, obj));
        return wd->root ? DoMethodA(wd->root, msg) : 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- focus among windows

void MuiWindowOpened(Object *window)
{
    MuiGlobals &g = Muig();
    // Kept in the order of opening, newest last; MuiWindowClosed relies on that.
    if (g.openWindowCount < sizeof g.openWindows / sizeof g.openWindows[0])
        g.openWindows[g.openWindowCount++] = window;
    Object *old = g.activeWindow;
    g.activeWindow = window;
    WindowData *wd = WindowOf(window);
    // Sets the state that DrawWindowFrame reads, for the old window below and for the new one in
    // OpenNow.
    ActivateWindow(wd->win);
    // The frame fills the whole window: the old window's contents are drawn
    // again (before the new window draws over it).
    if (WindowData *od = WindowOf(old); od && od->open && old != window) {
        DrawWindowFrame(old, od);
        MUI_Redraw(od->root, MADF_DRAWOBJECT);
    }
}

void MuiWindowClosed(Object *window)
{
    MuiGlobals &g = Muig();
    for (ULONG i = 0; i < g.openWindowCount; ++i) {
        if (g.openWindows[i] == window) {
            std::memmove(g.openWindows + i, g.openWindows + i + 1, (g.openWindowCount - i - 1) * sizeof(Object *));
            --g.openWindowCount;
            break;
        }
    }
    // When the active window closes, the most recently opened of the others takes over. After
    // opening A, B and C, closing C activates B, even if A was used last. Closing an inactive
    // window changes nothing here.
    if (g.activeWindow == window) {
        g.activeWindow = g.openWindowCount ? g.openWindows[g.openWindowCount - 1] : nullptr;
        if (WindowData *wd = WindowOf(g.activeWindow)) {
            ActivateWindow(wd->win);
            DrawWindowFrame(g.activeWindow, wd);
            MUI_Redraw(wd->root, MADF_DRAWOBJECT);
        }
    }
}

namespace {

void Activate(Object *window)
{
    MuiGlobals &g = Muig();
    // Presses in the active window end here, without repainting it or moving it to the front.
    if (g.activeWindow == window)
        return;
    Object *old = g.activeWindow;
    g.activeWindow = window;
    WindowData *wd = WindowOf(window);
    ActivateWindow(wd->win);
    WindowToFront(wd->win);
    // The old window is drawn before the new one, so that the new one ends up on top where they
    // overlap.
    if (WindowData *od = WindowOf(old); od && od->open) {
        DrawWindowFrame(old, od);
        MUI_Redraw(od->root, MADF_DRAWOBJECT);
    }
    DrawWindowFrame(window, wd);
    MUI_Redraw(wd->root, MADF_DRAWOBJECT);
}

// Turns one input event into an IntuiMessage and has the target window handle it before returning.
// That is why the message, the wheel data and the dead keys can live on this stack; no handler may
// keep pointers to them.
void InputSink(InputEvent *ie, APTR)
{
    MuiGlobals &g = Muig();
    IntuiMessage im = {};
    im.Qualifier = ie->ie_Qualifier;
    im.Seconds = ie->ie_Seconds;
    im.Micros = ie->ie_Micros;
    Object *target = g.activeWindow;
    IntuiWheelData wheel = {1, 0, 0, 0};
    UBYTE dead[4];
    switch (ie->ie_Class) {
    case IECLASS_RAWKEY: {
        if (ie->ie_Qualifier & IEQUALIFIER_RCOMMAND) {
            // The host's menus take these; the window never sees them.
            if (!(ie->ie_Code & IECODE_UP_PREFIX) && ie->ie_Code != RAWKEY_RAMIGA)
                MuiRecordShortcut(ie);
            return;
        }
        im.Class = IDCMP_RAWKEY;
        im.Code = ie->ie_Code;
        // The four bytes the event's ie_EventAddress points to, copied: they
        // must live while the window handles the message.
        if (const UBYTE *prev = InputEventDeadKeys(ie)) {
            std::memcpy(dead, prev, 4);
            im.IAddress = dead;
        }
        break;
    }
    case IECLASS_RAWMOUSE: {
        // Only a press picks a window. Moves and releases stay with the active one, so a drag that
        // leaves its window still gets them.
        if (ie->ie_Code != IECODE_NOBUTTON && !(ie->ie_Code & IECODE_UP_PREFIX)) {
            // A press goes to the window under the pointer, which becomes active.
            Window *w = WindowAtPoint(nullptr, ie->ie_X, ie->ie_Y);
            Object *under = w ? static_cast<Object *>(w->UserData) : nullptr;
            if (under && WindowOf(under)) {
                Activate(under);
                target = under;
            }
        }
        im.Class = ie->ie_Code == IECODE_NOBUTTON ? IDCMP_MOUSEMOVE : IDCMP_MOUSEBUTTONS;
        im.Code = ie->ie_Code;
        break;
    }
    case IECLASS_MOUSEWHEEL:
        im.Class = IDCMP_EXTENDEDMOUSE;
        im.Code = IMSGCODE_INTUIWHEELDATA;
        switch (ie->ie_Code) {
        // Each event is one step, up and left being negative. Other wheel codes are dropped.
        case IECODE_WHEEL_UP: wheel.WheelY = -1; break;
        case IECODE_WHEEL_DOWN: wheel.WheelY = 1; break;
        case IECODE_WHEEL_LEFT: wheel.WheelX = -1; break;
        case IECODE_WHEEL_RIGHT: wheel.WheelX = 1; break;
        default: return;
        }
        im.IAddress = &wheel;
        break;
    default:
        return;
    }
    WindowData *wd = WindowOf(target);
    // Without an open target the event is lost.
    if (!wd || !wd->open)
        return;
    Window *w = wd->win;
    // Only mouse events bring a position; keys and wheel steps carry the last one. It is relative
    // to the window: x 20 on the screen is 4 in a window at 16, and a move outside can be
    // negative.
    if (ie->ie_Class == IECLASS_RAWMOUSE) {
        w->MouseX = WORD(ie->ie_X - w->LeftEdge);
        w->MouseY = WORD(ie->ie_Y - w->TopEdge);
    }
    im.MouseX = w->MouseX;
    im.MouseY = w->MouseY;
    im.IDCMPWindow = w;
    MuiWindowDispatchMessage(target, &im);
}

}  // namespace

void MuiInstallInputSink() { CxSetInputSink(InputSink, nullptr); }

void MuiRecordShortcut(const InputEvent *event)
{
    // The key is mapped without qualifiers and dead keys, so the record names the plain character:
    // with Shift held, the S key still gives 's'. The record itself keeps the real qualifiers.
    InputEvent plain = *event;
    plain.ie_Qualifier = 0;
    plain.ie_NextEvent = nullptr;
    plain.ie_EventAddress = nullptr;
    char c[4] = {};
    WORD n = MapRawKey(&plain, c, sizeof c, nullptr);
    // A key that maps to no character, or to more than one, is recorded with 0.
    Muig().shortcuts.push_back({event->ie_Code, event->ie_Qualifier, n == 1 ? c[0] : char(0)});
}

// Returns a copy. The records pile up until MuiClearMenuShortcuts is called.
std::vector<MuiMenuShortcutRecord> MuiMenuShortcuts() { return Muig().shortcuts; }
void MuiClearMenuShortcuts() { Muig().shortcuts.clear(); }

// ---------------------------------------------------------------- Application.mui

namespace {

struct ConfigPen {
    ULONG item;
    MUI_PenSpec spec;
};
constexpr ConfigPen kDefaultConfig[] = {
    {132, {"m1"}},  // an inactive text field's background
    {133, {"m5"}},  // its text
    {134, {"m0"}},  // an active one's background
    {135, {"m5"}},  // its text
    {240, {"rF0F0F0F0,B0B0B0B0,50505050"}},  // the cursor of an active field
};
// Five slots go to the defaults, which leaves 11 for items added by MuiApplicationSetConfigPen.
constexpr ULONG CONFIG_SLOTS = 16;

// The state of one application object, which owns its windows, screen, broker and broker port. The
// hook and the input handler nodes belong to the program.
struct ApplicationData {
    ChildList windows;
    // Both strings are held by pointer and must outlive the object.
    CONST_STRPTR title, base;
    CxObj *broker;
    MsgPort *brokerPort;
    Hook *brokerHook;
    // The cast is only for storing them in a ChildList; the entries are not objects, and no method
    // may be sent to them.
    ChildList inputs;  // MUI_InputHandlerNode pointers
    Screen *screen;
    // One slot, not a queue: an ID set before the last one was fetched replaces it.
    IPTR returnID;
    ConfigPen config[CONFIG_SLOTS];
    ULONG configCount;
    bool sleep;
};

ApplicationData *AppOf(Object *obj)
{
    if (!obj || !MuiIsA(obj, MuiClassSet().application))
        return nullptr;
    return static_cast<ApplicationData *>(INST_DATA(MuiClassSet().application, obj));
}

// Used when the application cannot be created, so that the windows given in its tags do not
// outlive the failed call.
void DisposeGivenWindows(const TagItem *list)
{
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state))
        if (t->ti_Tag == MUIA_Application_Window && t->ti_Data)
            DisposeObject(reinterpret_cast<Object *>(t->ti_Data));
}

// Each message is disposed of, with or without a hook. A null app means that the hook is not
// called, as during disposal.
void DrainBrokerPort(Object *app, ApplicationData *ad)
{
    if (!ad->brokerPort)
        return;
    while (Message *m = GetMsg(ad->brokerPort)) {
        auto *cxm = reinterpret_cast<CxMsg *>(m);
        if (ad->brokerHook && app)
            CallHookPkt(ad->brokerHook, app, cxm);
        DisposeCxMsg(cxm);
    }
}

// One round of input without waiting: handlers whose signals have arrived are called, the broker's
// messages are handed on, and the stored return ID is given out. The caller gets the signals to
// wait for.
IPTR Pump(Object *app, ApplicationData *ad, ULONG *signals)
{
    PumpPollSources(0);
    ULONG wanted = 0;
    for (ULONG i = 0; i < ad->inputs.count; ++i)
        wanted |= reinterpret_cast<MUI_InputHandlerNode *>(ad->inputs.items[i])->ihn_Signals;
    // SetSignal(0, 0) reads the signals without changing them. Only the wanted ones are cleared,
    // so a signal that belongs to other code stays set.
    ULONG got = SetSignal(0, 0) & wanted;
    if (got) {
        // Cleared before the handlers run: a signal that arrives again meanwhile is kept for the
        // next round.
        SetSignal(0, got);
        // Handlers may come and go while they run: a copy, checked as it goes.
        ChildList copy = {};
        for (ULONG i = 0; i < ad->inputs.count; ++i)
            ChildListAdd(&copy, ad->inputs.items[i]);
        for (ULONG i = 0; i < copy.count; ++i) {
            // A handler removed by an earlier one is skipped before its node is read, since the
            // node may be gone.
            if (ChildListIndex(&ad->inputs, copy.items[i]) < 0)
                continue;
            auto *ihn = reinterpret_cast<MUI_InputHandlerNode *>(copy.items[i]);
            if (ihn->ihn_Signals & got)
                DoMethod(ihn->ihn_Object, ihn->ihn_Method);
        }
        ChildListFree(&copy);
    }
    DrainBrokerPort(app, ad);
    if (signals) {
        // The mask was gathered before the handlers ran, so the signals of one added meanwhile
        // appear from the next call on.
        ULONG mask = wanted;
        if (ad->brokerPort)
            mask |= 1u << ad->brokerPort->mp_SigBit;
        *signals = mask;
    }
    IPTR id = ad->returnID;
    // An ID is returned once; after that the result is 0 until a new one is set.
    ad->returnID = 0;
    return id;
}

}  // namespace

ULONG MuiSizeofApplication() { return sizeof(ApplicationData); }

// A node without the flag is in no list, so the search is skipped. With the flag set the lists are
// still searched, as the flag does not say which application has the node.
Object *MuiInputHandlerApplication(const MUI_InputHandlerNode *ihn)
{
    if (!ihn || !(ihn->ihn_Flags & MUIIHNF_ADDED))
        return nullptr;
    for (Object *app : Muig().applications)
        if (ChildListIndex(&AppOf(app)->inputs, reinterpret_cast<Object *>(const_cast<MUI_InputHandlerNode *>(ihn))) >= 0)
            return app;
    return nullptr;
}

Screen *MuiApplicationScreen(Object *app)
{
    ApplicationData *ad = AppOf(app);
    if (!ad)
        return nullptr;
    // Made on first use and then shared by all windows of the application until OM_DISPOSE deletes
    // it.
    if (!ad->screen) {
        ad->screen = CreateScreen(SCREENKIND_PAL8, 1024, 768);
        if (!ad->screen)
            return nullptr;
        ULONG palette[256];
        // The whole palette is written back, so it starts from the screen's own and only the MUI
        // pens and the desktop pen are replaced.
        std::memcpy(palette, ad->screen->Palette, sizeof palette);
        for (ULONG i = 0; i < MPEN_COUNT; ++i)
            palette[MUI_PEN_BASE + i] = kMuiColours[i];
        palette[DESKTOP_PEN] = kDesktopColour;
        SetScreenPalette(ad->screen, palette, 256);
        SetAPen(&ad->screen->RastPort, DESKTOP_PEN);
        // RectFill includes its far corner, hence the - 1.
        RectFill(&ad->screen->RastPort, 0, 0, ad->screen->Width - 1, ad->screen->Height - 1);
    }
    return ad->screen;
}

bool MuiApplicationSetConfigPen(Object *app, ULONG item, CONST_STRPTR spec)
{
    ApplicationData *ad = AppOf(app);
    if (!ad || !spec)
        return false;
    ConfigPen *slot = nullptr;
    // An item already in the table is overwritten in place, so only new items use up slots.
    for (ULONG i = 0; i < ad->configCount; ++i)
        if (ad->config[i].item == item)
            slot = &ad->config[i];
    if (!slot) {
        if (ad->configCount == CONFIG_SLOTS)
            return false;
        slot = &ad->config[ad->configCount++];
        slot->item = item;
    }
    // A spec longer than the buffer is cut, and always ends with a zero byte.
    std::snprintf(slot->spec.buf, sizeof slot->spec.buf, "%s", spec);
    return true;
}

IPTR MuiApplicationDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        bool nullWindow = false;
        const TagItem *state = list;
        // A null window comes from a failed creation. It makes the whole application fail, and the
        // windows that did succeed are disposed of.
        while (TagItem *t = NextTagItem(&state))
            if (t->ti_Tag == MUIA_Application_Window && !t->ti_Data)
                nullWindow = true;
        Object *o = nullWindow ? nullptr : reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o) {
            DisposeGivenWindows(list);
            return 0;
        }
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, o));
        ad->title = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Application_Title, 0, list));
        ad->base = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Application_Base, 0, list));
        ad->brokerHook = reinterpret_cast<Hook *>(GetTagData(MUIA_Application_BrokerHook, 0, list));
        for (const ConfigPen &p : kDefaultConfig)
            ad->config[ad->configCount++] = p;
        bool failed = false;
        state = list;
        while (TagItem *t = NextTagItem(&state)) {
            if (t->ti_Tag != MUIA_Application_Window)
                continue;
            auto *win = reinterpret_cast<Object *>(t->ti_Data);
            // After the first failure the remaining windows are disposed of here, while those
            // already listed go with OM_DISPOSE below. So each window is disposed of exactly once.
            if (failed || !ChildListAdd(&ad->windows, win)) {
                failed = true;
                DisposeObject(win);
                continue;
            }
            MuiSetParent(win, o);
        }
        ad->brokerPort = static_cast<MsgPort *>(AllocSysObjectTags(ASOT_PORT, TAG_DONE, 0));
        if (failed || !ad->brokerPort) {
            // Goes directly to this class's dispatcher: a subclass has not set up its own data yet
            // and must not see the disposal.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        NewBroker nb = {};
        nb.nb_Version = NB_VERSION;
        // The broker is named after the base, else the title, else a fixed name.
        nb.nb_Name = ad->base ? ad->base : ad->title ? ad->title : "MUI application";
        nb.nb_Title = ad->title ? ad->title : nb.nb_Name;
        nb.nb_Descr = "";
        nb.nb_Pri = BYTE(GetTagData(MUIA_Application_BrokerPri, 0, list));
        nb.nb_Port = ad->brokerPort;
        LONG error = 0;
        // Without commodities the application still works, only without a
        // broker. It starts inactive: whoever attaches to it switches it on.
        ad->broker = CxBroker(&nb, &error);
        // Done last, so the global list holds only applications that were completely created.
        Muig().applications.push_back(o);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        // Windows go before everything else, since an open one still uses the application's
        // screen.
        for (ULONG i = ad->windows.count; i-- > 0;)
            DisposeObject(ad->windows.items[i]);
        // Handlers of objects that outlive the application are taken off,
        // and their nodes say so.
        for (ULONG i = 0; i < ad->inputs.count; ++i)
            reinterpret_cast<MUI_InputHandlerNode *>(ad->inputs.items[i])->ihn_Flags &= ~MUIIHNF_ADDED;
        auto &apps = Muig().applications;
        for (size_t i = 0; i < apps.size(); ++i)
            if (apps[i] == obj) {
                apps.erase(apps.begin() + long(i));
                break;
            }
        ChildListFree(&ad->windows);
        // The broker is deleted before its port is emptied, so no new message can arrive after the
        // last was removed.
        if (ad->broker)
            DeleteCxObjAll(ad->broker);
        DrainBrokerPort(nullptr, ad);
        if (ad->brokerPort)
            FreeSysObject(ASOT_PORT, ad->brokerPort);
        ChildListFree(&ad->inputs);
        DeleteScreen(ad->screen);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Application_BrokerHook: ad->brokerHook = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Application_Sleep:
                if (ad->sleep != bool(t->ti_Data)) {
                    ad->sleep = t->ti_Data;
                    MuiNotifyChanged(obj, MUIA_Application_Sleep, ad->sleep, list);
                }
                break;
            default: break;
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *s = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        case MUIA_Application_Broker: *s = reinterpret_cast<IPTR>(ad->broker); return TRUE;
        case MUIA_Application_BrokerPort: *s = reinterpret_cast<IPTR>(ad->brokerPort); return TRUE;
        case MUIA_Application_BrokerHook: *s = reinterpret_cast<IPTR>(ad->brokerHook); return TRUE;
        case MUIA_Application_Title: *s = reinterpret_cast<IPTR>(ad->title); return TRUE;
        case MUIA_Application_Base: *s = reinterpret_cast<IPTR>(ad->base); return TRUE;
        case MUIA_Application_Sleep: *s = ad->sleep; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case OM_ADDMEMBER: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        auto *win = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // From here on the application owns the window. On FALSE it stays with the caller.
        if (!win || !ChildListAdd(&ad->windows, win))
            return FALSE;
        MuiSetParent(win, obj);
        return TRUE;
    }
    case OM_REMMEMBER: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        auto *win = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (!ChildListRemove(&ad->windows, win))
            return FALSE;
        // A removed window is closed but not disposed of; it belongs to the caller again. It is
        // closed before it loses its parent.
        SetAttrs(win, MUIA_Window_Open, FALSE);
        MuiSetParent(win, nullptr);
        return TRUE;
    }
    case MUIM_Application_AddInputHandler: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        auto *ihn = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // Adding a node that is already here succeeds and changes nothing.
        if (!ihn || ChildListIndex(&ad->inputs, ihn) >= 0)
            return ihn != nullptr;
        // One application at a time.
        auto *node = reinterpret_cast<MUI_InputHandlerNode *>(ihn);
        // The flag alone is not trusted: the node is refused only if some application really lists
        // it.
        if ((node->ihn_Flags & MUIIHNF_ADDED) && MuiInputHandlerApplication(node))
            return FALSE;
        if (!ChildListAdd(&ad->inputs, ihn))
            return FALSE;
        node->ihn_Flags |= MUIIHNF_ADDED;
        return TRUE;
    }
    case MUIM_Application_RemInputHandler: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        auto *ihn = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // The flag is cleared only if the node was in this list, so a removal sent to the wrong
        // application leaves it alone.
        if (ChildListRemove(&ad->inputs, ihn))
            reinterpret_cast<MUI_InputHandlerNode *>(ihn)->ihn_Flags &= ~MUIIHNF_ADDED;
        return TRUE;
    }
    // Both methods take the same path, and neither waits for input.
    case MUIM_Application_NewInput:
    case MUIM_Application_Input:
        return Pump(obj, static_cast<ApplicationData *>(INST_DATA(cl, obj)), reinterpret_cast<ULONG *>(MsgWord(msg, 1)));
    case MUIM_Application_ReturnID:
        static_cast<ApplicationData *>(INST_DATA(cl, obj))->returnID = MsgWord(msg, 1);
        return TRUE;
    case MUIM_Application_PushMethod: {
        // Run at once: the stand-in has one thread, so nothing is gained by waiting.
        auto *target = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // The low four bits hold the number of words, so at most 15 are copied into the 16 below.
        // The first of them is the method ID, hence nothing is sent for a count of 0.
        ULONG count = ULONG(MsgWord(msg, 2)) & 0xF;
        IPTR words[16];
        for (ULONG i = 0; i < count; ++i)
            words[i] = MsgWord(msg, 3 + i);
        return count && target ? DoMethodA(target, reinterpret_cast<Msg>(words)) : 0;
    }
    case MUIM_GetConfigItem: {
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        ULONG item = ULONG(MsgWord(msg, 1));
        auto *storage = reinterpret_cast<IPTR *>(MsgWord(msg, 2));
        for (ULONG i = 0; i < ad->configCount; ++i) {
            if (ad->config[i].item == item) {
                // A pointer into the application's own table, valid as long as the application. A
                // later MuiApplicationSetConfigPen for the item changes the text behind it.
                if (storage)
                    *storage = reinterpret_cast<IPTR>(&ad->config[i].spec);
                return TRUE;
            }
        }
        return FALSE;
    }
    case MUIM_FindUData: {
        // The application's own match wins, then the windows are asked in the order they were
        // added, until one finds something.
        if (IPTR found = DoSuperMethodA(cl, obj, msg))
            return found;
        auto *ad = static_cast<ApplicationData *>(INST_DATA(cl, obj));
        for (ULONG i = 0; i < ad->windows.count; ++i)
            if (IPTR found = DoMethodA(ad->windows.items[i], msg))
                return found;
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
