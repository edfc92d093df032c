// muitest: the test and demonstration driver of the toolkit.
#include "mui/muitest.h"

#include "commodities/commodities.h"
#include "devices/inputfeed.h"
#include "keymap/keymap.h"
#include "mui/mui_internal.h"

#include <cstring>

namespace {

// Starting from 0 means an attribute the object doesn't answer reads as 0, so callers need no
// separate failure path.
IPTR AttrOf(Object *obj, IPTR attr)
{
    IPTR value = 0;
    GetAttr(attr, obj, &value);
    return value;
}

// Gives null for a null object and also while the attribute reads 0, as it does for a window that
// isn't open. The input and pixel helpers below rely on this single check.
Window *IntuitionWindowOf(Object *window)
{
    return window ? reinterpret_cast<Window *>(AttrOf(window, MUIA_Window_Window)) : nullptr;
}

}  // namespace

bool MuiTestCreate(MuiTestWindow *tw, Object *root, LONG width, LONG height, CONST_STRPTR title)
{
    MUIMasterLibraryInstall();
    tw->app = tw->window = nullptr;
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_Width, width,
                                   MUIA_Window_Height, height, MUIA_Window_RootObject, root);
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Test", MUIA_Application_Base, "TEST",
                                MUIA_Application_Window, window);
    // On failure both fields of tw stay null, since they were cleared before anything was built.
    if (!app)
        return false;
    tw->app = app;
    tw->window = window;
    return true;
}

bool MuiTestOpen(MuiTestWindow *tw)
{
    // Setting the attribute reports no result, so it is read back to learn whether the window
    // really opened.
    SetAttrs(tw->window, MUIA_Window_Open, TRUE);
    IPTR open = 0;
    GetAttr(MUIA_Window_Open, tw->window, &open);
    return open != 0;
}

void MuiTestDispose(MuiTestWindow *tw)
{
    // Disposing the application also disposes its window and that window's object tree, so root
    // must not be disposed separately afterwards.
    MUI_DisposeObject(tw->app);
    tw->app = tw->window = nullptr;
}

void MuiTestRawKey(UWORD code, UWORD qualifier, bool up)
{
    // A release is the key code with the up bit added: 0x45 pressed becomes 0xC5 released.
    InputFeedKey(UWORD(code | (up ? IECODE_UP_PREFIX : 0)), qualifier);
}

void MuiTestKey(UWORD code, UWORD qualifier) { InputFeedKeyPress(code, qualifier); }

bool MuiTestType(const std::string &latin1)
{
    return InputFeedTypeN(latin1.data(), LONG(latin1.size())) == LONG(latin1.size());
}

// Coordinates count from the window's outer top-left corner, borders included. With LeftEdge 20, x
// = 5 is fed as screen position 25. Without an open window no event is sent.
void MuiTestMouseButton(Object *window, WORD x, WORD y, UWORD code, UWORD qualifier)
{
    if (Window *w = IntuitionWindowOf(window))
        InputFeedButton(code, WORD(w->LeftEdge + x), WORD(w->TopEdge + y), qualifier);
}

void MuiTestMouseMove(Object *window, WORD x, WORD y, UWORD qualifier)
{
    if (Window *w = IntuitionWindowOf(window))
        InputFeedMove(WORD(w->LeftEdge + x), WORD(w->TopEdge + y), qualifier);
}

void MuiTestClick(Object *window, WORD x, WORD y, UWORD qualifier)
{
    MuiTestMouseMove(window, x, y, qualifier);
    MuiTestMouseButton(window, x, y, SELECTDOWN, qualifier);
    MuiTestMouseButton(window, x, y, SELECTUP, qualifier);
}

// The pointer jumps from start to end in one move with the button held; there are no intermediate
// positions.
void MuiTestDrag(Object *window, WORD x0, WORD y0, WORD x1, WORD y1)
{
    MuiTestMouseMove(window, x0, y0);
    MuiTestMouseButton(window, x0, y0, SELECTDOWN);
    MuiTestMouseMove(window, x1, y1);
    MuiTestMouseButton(window, x1, y1, SELECTUP);
}

void MuiTestWheel(Object *window, WORD x, WORD y, WORD dx, WORD dy)
{
    // The wheel calls take no position, so the pointer must already be over the target.
    MuiTestMouseMove(window, x, y);
    if (dx)
        InputFeedWheel(dx < 0 ? IECODE_WHEEL_LEFT : IECODE_WHEEL_RIGHT, dx < 0 ? -dx : dx, 0);
    // The sign picks the direction and the magnitude the count: dy = -3 feeds IECODE_WHEEL_UP with
    // 3.
    if (dy)
        InputFeedWheel(dy < 0 ? IECODE_WHEEL_UP : IECODE_WHEEL_DOWN, dy < 0 ? -dy : dy, 0);
}

// Makes one input pass without waiting. The signal mask starts empty and whatever is written back
// to it is dropped; the caller gets only the method's result.
IPTR MuiTestPump(Object *app)
{
    ULONG signals = 0;
    return DoMethod(app, MUIM_Application_NewInput, &signals);
}

Object *MuiTestContextMenu(Object *window) { return MuiWindowContextStrip(window); }

// Delivers the choice directly to the object owning the context menu, with no simulated mouse
// input.
IPTR MuiTestChooseContextItem(Object *window, Object *item)
{
    Object *obj = MuiWindowContextObject(window);
    if (!obj || !item)
        return 0;
    return DoMethod(obj, MUIM_ContextMenuChoice, item);
}

ULONG MuiTestScreenToFrontCount(Object *window) { return MuiWindowScreenToFrontCount(window); }

namespace {

// Walks the tree parent first. An object that isn't set up gets no message, but its children are
// still visited.
void TellConfigChanged(Object *obj, ULONG item)
{
    if (!obj)
        return;
    if (MuiAreaOf(obj) && (_flags(obj) & MADF_SETUP))
        DoMethod(obj, MUIM_ConfigItemChanged, item);
    if (ChildList *kids = MuiChildrenOf(obj))
        for (ULONG i = 0; i < kids->count; ++i)
            TellConfigChanged(kids->items[i], item);
}

}  // namespace

bool MuiTestSetConfigPen(Object *app, ULONG item, CONST_STRPTR spec)
{
    // The pen is stored before anyone is told, so handlers that look it up see the new value. A
    // rejected spec notifies nobody.
    if (!MuiApplicationSetConfigPen(app, item, spec))
        return false;
    MuiGlobals &g = Muig();
    for (ULONG i = 0; i < g.openWindowCount; ++i) {
        Object *window = g.openWindows[i];
        // The open-window list is global, so windows of other applications are filtered out.
        if (MuiApplicationOf(window) == app)
            TellConfigChanged(reinterpret_cast<Object *>(AttrOf(window, MUIA_Window_RootObject)), item);
    }
    return true;
}

// Reads the screen's bitmap, so anything overlapping the window is captured too. Returns false
// with the outputs untouched if the window isn't open.
bool MuiTestWindowPixels(Object *window, std::vector<ULONG> &argb, ULONG &width, ULONG &height)
{
    Window *w = IntuitionWindowOf(window);
    if (!w)
        return false;
    width = ULONG(w->Width);
    height = ULONG(w->Height);
    argb.assign(size_t(width) * height, 0);
    Screen *s = w->WScreen;
    for (ULONG y = 0; y < height; ++y) {
        for (ULONG x = 0; x < width; ++x) {
            ULONG pen = 0;
            // Pixels are stored row by row: at width 100, x = 5, y = 2 lands at index 205.
            // Unreadable pixels keep the initial 0, whose zero alpha sets them apart from opaque
            // black, 0xFF000000.
            if (ReadBitMapPixel(s->ScreenBitMap, w->LeftEdge + LONG(x), w->TopEdge + LONG(y), &pen))
                argb[size_t(y) * width + x] = 0xFF000000u | s->Palette[pen & 0xFF];
        }
    }
    return true;
}

LONG MuiTestWindowPen(Object *window, WORD x, WORD y)
{
    Window *w = IntuitionWindowOf(window);
    // Without the bounds test, a position outside the window would read a neighbouring screen
    // pixel. The error value is -1 because 0 is a valid pen.
    if (!w || x < 0 || y < 0 || x >= w->Width || y >= w->Height)
        return -1;
    ULONG pen = 0;
    if (!ReadBitMapPixel(w->WScreen->ScreenBitMap, w->LeftEdge + x, w->TopEdge + y, &pen))
        return -1;
    return LONG(pen);
}

// Returns the raw palette entry, without the opaque alpha that MuiTestWindowPixels adds. Only the
// low 8 bits of pen count, so 0x102 selects entry 2.
ULONG MuiTestPenColour(Object *window, ULONG pen)
{
    Window *w = IntuitionWindowOf(window);
    return w ? w->WScreen->Palette[pen & 0xFF] : 0;
}
