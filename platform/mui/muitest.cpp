// muitest: the test and demonstration driver of the toolkit.
#include "mui/muitest.h"

#include "commodities/commodities.h"
#include "devices/inputfeed.h"
#include "keymap/keymap.h"
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// The result starts at 0, so an attribute that GetAttr does not store reads as 0. Callers cast the
// IPTR back to LONG where the value may be negative.
IPTR AttrOf(Object *obj, IPTR attr)
{
    IPTR value = 0;
    GetAttr(attr, obj, &value);
    return value;
}

// Gives nullptr for a null window object and for one that is not open. The helpers below use that
// as their test for "is it open" before they touch coordinates or pixels.
Window *IntuitionWindowOf(Object *window)
{
    return window ? reinterpret_cast<Window *>(AttrOf(window, MUIA_Window_Window)) : nullptr;
}

}  // namespace

bool MuiTestCreate(MuiTestWindow *tw, Object *root, LONG width, LONG height, CONST_STRPTR title)
{
    // Must come before the first MUI_NewObject, which needs the library's classes.
    MUIMasterLibraryInstall();
    tw->app = tw->window = nullptr;
    // The window is made first because it goes into the application as a tag. From then on the
    // application owns it, and the window owns root.
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_Width, width,
                                   MUIA_Window_Height, height, MUIA_Window_RootObject, root);
    Object *app = MUI_NewObject(MUIC_Application, MUIA_Application_Title, "Test", MUIA_Application_Base, "TEST",
                                MUIA_Application_Window, window);
    if (!app)
        return false;
    tw->app = app;
    tw->window = window;
    return true;
}

bool MuiTestOpen(MuiTestWindow *tw)
{
    // Setting the attribute reports no failure, so the state is read back: it stays FALSE when the
    // window could not open.
    SetAttrs(tw->window, MUIA_Window_Open, TRUE);
    IPTR open = 0;
    GetAttr(MUIA_Window_Open, tw->window, &open);
    return open != 0;
}

void MuiTestDispose(MuiTestWindow *tw)
{
    // Disposing the application takes the window and its root object along, so the window must not
    // be disposed separately. Both pointers are cleared because both objects are gone.
    MUI_DisposeObject(tw->app);
    tw->app = tw->window = nullptr;
}

void MuiTestRawKey(UWORD code, UWORD qualifier, bool up)
{
    // A release is the press code with the up bit set: 0x44 becomes 0xC4.
    InputFeedKey(UWORD(code | (up ? IECODE_UP_PREFIX : 0)), qualifier);
}

void MuiTestKey(UWORD code, UWORD qualifier) { InputFeedKeyPress(code, qualifier); }

bool MuiTestType(const std::string &latin1)
{
    // True only when the feed reports as many characters as the text has.
    return InputFeedTypeN(latin1.data(), LONG(latin1.size())) == LONG(latin1.size());
}

// Input events carry screen coordinates, so the window's position is added: with the window at
// (100, 50), the point (10, 20) is sent as (110, 70). When the window is not open nothing is sent,
// and the caller is not told.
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

// The pointer is moved first, so that the window has seen it at the point before the button goes
// down.
void MuiTestClick(Object *window, WORD x, WORD y, UWORD qualifier)
{
    MuiTestMouseMove(window, x, y, qualifier);
    MuiTestMouseButton(window, x, y, SELECTDOWN, qualifier);
    MuiTestMouseButton(window, x, y, SELECTUP, qualifier);
}

// The pointer jumps from start to end in a single move. Use MuiTestDragPath when the places in
// between matter.
void MuiTestDrag(Object *window, WORD x0, WORD y0, WORD x1, WORD y1)
{
    MuiTestMouseMove(window, x0, y0);
    MuiTestMouseButton(window, x0, y0, SELECTDOWN);
    MuiTestMouseMove(window, x1, y1);
    MuiTestMouseButton(window, x1, y1, SELECTUP);
}

// The wheel calls take no position, so the pointer has to be put over the target first. The sign
// selects the direction code and the magnitude is passed as the amount: dy = -3 sends
// IECODE_WHEEL_UP with 3.
void MuiTestWheel(Object *window, WORD x, WORD y, WORD dx, WORD dy)
{
    MuiTestMouseMove(window, x, y);
    if (dx)
        InputFeedWheel(dx < 0 ? IECODE_WHEEL_LEFT : IECODE_WHEEL_RIGHT, dx < 0 ? -dx : dx, 0);
    if (dy)
        InputFeedWheel(dy < 0 ? IECODE_WHEEL_UP : IECODE_WHEEL_DOWN, dy < 0 ? -dy : dy, 0);
}

// Makes one NewInput call and does not wait. The signal mask it fills in is dropped, as callers
// simply pump again.
IPTR MuiTestPump(Object *app)
{
    ULONG signals = 0;
    return DoMethod(app, MUIM_Application_NewInput, &signals);
}

Object *MuiTestContextMenu(Object *window) { return MuiWindowContextStrip(window); }

// The choice is sent straight to the object the menu belongs to, without input events. The result
// is 0 when there is no such object or no item.
IPTR MuiTestChooseContextItem(Object *window, Object *item)
{
    Object *obj = MuiWindowContextObject(window);
    if (!obj || !item)
        return 0;
    return DoMethod(obj, MUIM_ContextMenuChoice, item);
}

ULONG MuiTestScreenToFrontCount(Object *window) { return MuiWindowScreenToFrontCount(window); }

namespace {

// Walks the tree depth first, parents before their children.
void TellConfigChanged(Object *obj, ULONG item)
{
    if (!obj)
        return;
    // An object that is not set up is passed over, but the walk still goes on into its children.
    if (MuiAreaOf(obj) && (_flags(obj) & MADF_SETUP))
        DoMethod(obj, MUIM_ConfigItemChanged, item);
    if (ChildList *kids = MuiChildrenOf(obj))
        for (ULONG i = 0; i < kids->count; ++i)
            TellConfigChanged(kids->items[i], item);
}

}  // namespace

// The item is changed before anyone is told, so objects that look it up while handling the message
// find the new pen. A refused specification returns false and no object hears of it.
bool MuiTestSetConfigPen(Object *app, ULONG item, CONST_STRPTR spec)
{
    if (!MuiApplicationSetConfigPen(app, item, spec))
        return false;
    MuiGlobals &g = Muig();
    // The list of open windows is shared by all applications, hence the check of the owner.
    for (ULONG i = 0; i < g.openWindowCount; ++i) {
        Object *window = g.openWindows[i];
        if (MuiApplicationOf(window) == app)
            TellConfigChanged(reinterpret_cast<Object *>(AttrOf(window, MUIA_Window_RootObject)), item);
    }
    return true;
}

bool MuiTestWindowPixels(Object *window, std::vector<ULONG> &argb, ULONG &width, ULONG &height)
{
    Window *w = IntuitionWindowOf(window);
    if (!w)
        return false;
    width = ULONG(w->Width);
    height = ULONG(w->Height);
    // Starts all zero, so a pixel that cannot be read, such as one off the screen's bitmap, stays
    // 0 with alpha 0. Pixels that were read have alpha 0xFF.
    argb.assign(size_t(width) * height, 0);
    Screen *s = w->WScreen;
    for (ULONG y = 0; y < height; ++y) {
        for (ULONG x = 0; x < width; ++x) {
            ULONG pen = 0;
            // Pixels come from the screen's bitmap, so whatever is drawn over the window there is
            // included. In a window 200 wide, pixel (5, 2) lands at index 405.
            if (ReadBitMapPixel(s->ScreenBitMap, w->LeftEdge + LONG(x), w->TopEdge + LONG(y), &pen))
                argb[size_t(y) * width + x] = 0xFF000000u | s->Palette[pen & 0xFF];
        }
    }
    return true;
}

LONG MuiTestWindowPen(Object *window, WORD x, WORD y)
{
    Window *w = IntuitionWindowOf(window);
    // Without the bounds check, a point outside the window would read a pen belonging to something
    // else on the screen.
    if (!w || x < 0 || y < 0 || x >= w->Width || y >= w->Height)
        return -1;
    ULONG pen = 0;
    if (!ReadBitMapPixel(w->WScreen->ScreenBitMap, w->LeftEdge + x, w->TopEdge + y, &pen))
        return -1;
    return LONG(pen);
}

// Only the low 8 bits of the pen count: 0x101 gives the colour of pen 1. A window that is not open
// gives 0, which is also the value of black.
ULONG MuiTestPenColour(Object *window, ULONG pen)
{
    Window *w = IntuitionWindowOf(window);
    return w ? w->WScreen->Palette[pen & 0xFF] : 0;
}

// ---------------------------------------------------------------- acting on gadgets

namespace {

// Returns the object's window only while it is open, so one null check covers both "in no window"
// and "window closed".
Object *OpenWindowOf(Object *obj)
{
    Object *window = MuiWindowOf(obj);
    return window && IntuitionWindowOf(window) ? window : nullptr;
}

// A point a person can reach: inside the window's inner box and inside every
// group around the object (a virtual group shows only part of its contents).
bool PointReachable(Object *obj, LONG x, LONG y)
{
    Object *window = OpenWindowOf(obj);
    Window *w = IntuitionWindowOf(window);
    // The right and bottom limits are exclusive: with Width 200 and BorderRight 4, x = 195 is the
    // last column inside.
    if (!w || x < w->BorderLeft || y < w->BorderTop || x >= w->Width - w->BorderRight ||
        y >= w->Height - w->BorderBottom)
        return false;
    // Starts at the object itself and climbs to the window. Ancestors without area data have no
    // box and cannot rule the point out.
    for (Object *o = obj; o && o != window; o = MuiParentOf(o))
        if (MuiAreaOf(o) && !MuiInside(o, WORD(x), WORD(y)))
            return false;
    return true;
}

LONG CentreX(Object *obj) { return _left(obj) + _width(obj) / 2; }
LONG CentreY(Object *obj) { return _top(obj) + _height(obj) / 2; }

}  // namespace

// Judges by the centre alone, since that is where the clicks go: an object scrolled so that only
// an edge shows counts as unreachable. The null check has to stay first, because the later terms
// read the object's area data.
bool MuiReachable(Object *obj)
{
    AreaData *ad = MuiAreaOf(obj);
    return ad && (ad->mad.mad_Flags & MADF_SHOWN) && !MuiEffectiveDisabled(obj) && OpenWindowOf(obj) &&
           _width(obj) > 0 && _height(obj) > 0 && PointReachable(obj, CentreX(obj), CentreY(obj));
}

namespace {

// True means that the click was sent, not that the gadget reacted to it.
bool ClickCentre(Object *obj)
{
    if (!MuiReachable(obj))
        return false;
    MuiTestClick(MuiWindowOf(obj), WORD(CentreX(obj)), WORD(CentreY(obj)));
    return true;
}

// A radio button sits two levels below its Radio: the button in a row, the row in the Radio.
bool InRadio(Object *obj)
{
    Object *row = MuiParentOf(obj);
    return row && MuiIsA(MuiParentOf(row), MuiClassSet().radio);
}

}  // namespace

bool MuiTestToggle(Object *gadget)
{
    AreaData *ad = MuiAreaOf(gadget);
    // Radio buttons are accepted for their place in the tree, whatever their input mode is.
    if (!ad || !(ad->inputMode == MUIV_InputMode_Toggle || ad->inputMode == MUIV_InputMode_Immediate || InRadio(gadget)))
        return false;
    return ClickCentre(gadget);
}

bool MuiTestPress(Object *gadget)
{
    AreaData *ad = MuiAreaOf(gadget);
    // RelVerify gadgets act on the release and Immediate ones on the press. A full click serves
    // both.
    if (!ad || !(ad->inputMode == MUIV_InputMode_RelVerify || ad->inputMode == MUIV_InputMode_Immediate))
        return false;
    return ClickCentre(gadget);
}

bool MuiTestChoose(Object *gadget, ULONG entry)
{
    if (MuiIsA(gadget, MuiClassSet().cycle)) {
        auto *entries = reinterpret_cast<CONST_STRPTR const *>(AttrOf(gadget, MUIA_Cycle_Entries));
        ULONG count = 0;
        // The entries end with a null pointer. With three of them, entry 3 is refused before any
        // click is sent.
        while (entries && entries[count])
            ++count;
        if (entry >= count || !MuiReachable(gadget))
            return false;
        // Each click steps to the next entry, wrapping at the end: with 4 entries and entry 3
        // active, entry 1 takes two clicks. The limit of count clicks ends the loop when the
        // gadget does not follow, and the final comparison then returns false.
        for (ULONG i = 0; i < count && AttrOf(gadget, MUIA_Cycle_Active) != entry; ++i)
            ClickCentre(gadget);
        return AttrOf(gadget, MUIA_Cycle_Active) == entry;
    }
    if (MuiIsA(gadget, MuiClassSet().radio)) {
        ChildList *rows = MuiChildrenOf(gadget);
        if (!rows || entry >= rows->count || !MuiReachable(gadget))
            return false;
        // The Radio's children are its rows, so the entry number indexes them directly.
        // ClickCentre checks the row once more, as it can be out of reach while the Radio's own
        // centre is not.
        return ClickCentre(rows->items[entry]);
    }
    if (MuiIsA(gadget, MuiClassSet().reg)) {
        LONG l, t, w, h;
        // The tab needs its own check, because MuiReachable only looks at the centre of the whole
        // register.
        if (!MuiRegisterTab(gadget, entry, &l, &t, &w, &h) || !MuiReachable(gadget) ||
            !PointReachable(gadget, l + w / 2, t + h / 2))
            return false;
        MuiTestClick(MuiWindowOf(gadget), WORD(l + w / 2), WORD(t + h / 2));
        return true;
    }
    return false;
}

// Works in three stages: take hold of the knob, search for the pixel whose value is nearest, then
// finish with cursor keys. False is returned only before any input is sent; true does not promise
// that the value was reached, so read the slider to be sure.
bool MuiTestSlide(Object *slider, LONG value)
{
    LONG knob, knobWidth, travelLeft, travel;
    if (!MuiNumericKnob(slider, &knob, &knobWidth, &travelLeft, &travel) || !MuiReachable(slider))
        return false;
    LONG lo = LONG(AttrOf(slider, MUIA_Numeric_Min)), hi = LONG(AttrOf(slider, MUIA_Numeric_Max));
    // Min may be larger than max on a reversed slider, so the limits are sorted for the check:
    // with min 100 and max 0, the value 30 is accepted.
    if (value < (lo < hi ? lo : hi) || value > (lo < hi ? hi : lo))
        return false;
    Object *window = MuiWindowOf(slider);
    WORD y = WORD(CentreY(slider));
    // Take hold of the knob where the value puts it, then look for the place
    // that gives the value: the scale is a subclass's, so only its answers
    // tell where a value lies.
    LONG grab = knob + knobWidth / 2;
    MuiTestMouseMove(window, WORD(grab), y);
    MuiTestMouseButton(window, WORD(grab), y, SELECTDOWN);
    // The pointer holds the knob by its middle, so each target adds this offset to the knob's left
    // edge. A knob at 50 with width 10 is grabbed at 55, giving offset 5; to put it 20 pixels
    // along a travel that starts at 40, the pointer goes to 65.
    LONG offset = grab - knob;
    // A binary search over knob positions 0 to travel, which relies on the value running in one
    // direction along the scale. With travel 100 it probes 50, then 24 or 75. best stays -1 only
    // if nothing was probed.
    LONG from = 0, to = travel, best = -1, bestDistance = 0;
    while (from <= to) {
        LONG mid = (from + to) / 2;
        MuiTestMouseMove(window, WORD(travelLeft + mid + offset), y);
        LONG got = LONG(AttrOf(slider, MUIA_Numeric_Value));
        LONG distance = got > value ? got - value : value - got;
        if (best < 0 || distance < bestDistance) {
            best = mid;
            bestDistance = distance;
        }
        if (got == value)
            break;
        // On a reversed slider the comparison flips. With min 100 and max 0, got 40 and wanted 60,
        // the test is true == false, so the search goes left, where the values are larger.
        if ((got < value) == (lo <= hi))
            from = mid + 1;
        else
            to = mid - 1;
    }
    // The last probe need not be the nearest one, so the knob returns to the best position before
    // the button is released.
    if (best >= 0)
        MuiTestMouseMove(window, WORD(travelLeft + best + offset), y);
    MuiTestMouseButton(window, WORD(travelLeft + (best >= 0 ? best : 0) + offset), y, SELECTUP);
    // The last steps no pixel reaches: the cursor keys of the active gadget.
    for (int steps = 0; steps < 10000; ++steps) {
        LONG got = LONG(AttrOf(slider, MUIA_Numeric_Value));
        // Keys go to the window's active object, so stepping stops once that is not the slider.
        if (got == value || AttrOf(window, MUIA_Window_ActiveObject) != reinterpret_cast<IPTR>(slider))
            break;
        MuiTestKey(got < value ? RAWKEY_CRSRRIGHT : RAWKEY_CRSRLEFT);
        // A key that changes nothing would do the same on every further round, so give up here.
        if (LONG(AttrOf(slider, MUIA_Numeric_Value)) == got)
            break;
    }
    return true;
}

bool MuiTestTypeInto(Object *string, const std::string &latin1)
{
    if (!MuiIsA(string, MuiClassSet().string) || !ClickCentre(string))
        return false;
    // The keys reach whatever object is active. If the click did not activate the string, typing
    // would end up elsewhere.
    if (AttrOf(MuiWindowOf(string), MUIA_Window_ActiveObject) != reinterpret_cast<IPTR>(string))
        return false;
    size_t from = 0;
    // "ab\ncd" is typed as "ab", Return, "cd". The <= lets a text ending in "\n" make one last
    // round with an empty part, which sends nothing.
    while (from <= latin1.size()) {
        size_t end = latin1.find('\n', from);
        std::string part = latin1.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // When a part fails, the parts and Returns before it have already been entered.
        if (!part.empty() && !MuiTestType(part))
            return false;
        if (end == std::string::npos)
            break;
        MuiTestKey(RAWKEY_RETURN);
        from = end + 1;
    }
    return true;
}

bool MuiTestClose(Object *window)
{
    if (!IntuitionWindowOf(window))
        return false;
    WORD l, t, w, h;
    MuiWindowCloseGadget(window, &l, &t, &w, &h);
    MuiTestClick(window, WORD(l + w / 2), WORD(t + h / 2));
    return true;
}

bool MuiTestBubble(Object *window, WORD x, WORD y, std::string *text)
{
    // Cleared first, so that a false return never leaves an earlier text behind.
    text->clear();
    Window *w = IntuitionWindowOf(window);
    if (!w || x < 0 || y < 0 || x >= w->Width || y >= w->Height)
        return false;
    // The pointer has to be at the place before the bubble there is asked for.
    MuiTestMouseMove(window, x, y);
    char help[512];
    if (!MuiWindowBubble(window, x, y, help, sizeof help))
        return false;
    *text = help;
    return true;
}

// ---------------------------------------------------------------- the tree printout

namespace {

CONST_STRPTR ClassName(Object *obj)
{
    // A class without an ID is named after its nearest superclass that has one; PrintTree then
    // adds "(subclass)".
    for (IClass *c = OCLASS(obj); c; c = c->cl_Super)
        if (c->cl_ID)
            return c->cl_ID;
    return "?";
}

void PrintTree(Object *obj, int depth, std::string &out)
{
    if (!obj)
        return;
    out.append(size_t(depth) * 2, ' ');
    IClass *cl = OCLASS(obj);
    out += ClassName(obj);
    if (!cl->cl_ID)
        out += "(subclass)";
    char line[160];
    if (AreaData *ad = MuiAreaOf(obj)) {
        std::snprintf(line, sizeof line, " [%d,%d %dx%d]", _left(obj), _top(obj), _width(obj), _height(obj));
        out += line;
        if (ad->disabled)
            out += " disabled";
        if (ad->selected)
            out += " selected";
        if (!(ad->mad.mad_Flags & MADF_SHOWN))
            out += " hidden";
    }
    MuiClasses &c = MuiClassSet();
    auto value = [&](CONST_STRPTR name, IPTR v) {
        // Going through LONG keeps the sign: a value of -5 prints as -5, not as a huge unsigned
        // number.
        std::snprintf(line, sizeof line, " %s=%ld", name, long(LONG(v)));
        out += line;
    };
    if (MuiIsA(obj, c.numeric))
        value("value", AttrOf(obj, MUIA_Numeric_Value));
    else if (MuiIsA(obj, c.cycle))
        value("active", AttrOf(obj, MUIA_Cycle_Active));
    else if (MuiIsA(obj, c.radio))
        value("active", AttrOf(obj, MUIA_Radio_Active));
    else if (MuiIsA(obj, c.prop))
        value("first", AttrOf(obj, MUIA_Prop_First));
    else if (MuiIsA(obj, c.group) && AttrOf(obj, MUIA_Group_PageMode))
        value("page", AttrOf(obj, MUIA_Group_ActivePage));
    std::string text;
    if (MuiIsA(obj, c.string)) {
        auto *s = reinterpret_cast<CONST_STRPTR>(AttrOf(obj, MUIA_String_Contents));
        text = s ? s : "";
        // Keeps a secret out of the printout, though its length still shows.
        if (AttrOf(obj, MUIA_String_Secret))
            text.assign(text.size(), '*');
    } else if (MuiIsA(obj, c.text)) {
        auto *s = reinterpret_cast<CONST_STRPTR>(AttrOf(obj, MUIA_Text_Contents));
        text = s ? s : "";
    } else if (MuiIsA(obj, c.numeric)) {
        // The text the object makes of its value, which can differ from the plain number printed
        // above.
        auto *s = reinterpret_cast<CONST_STRPTR>(
            DoMethod(obj, MUIM_Numeric_Stringify, AttrOf(obj, MUIA_Numeric_Value)));
        text = s ? s : "";
    } else if (MuiIsA(obj, c.cycle)) {
        auto *entries = reinterpret_cast<CONST_STRPTR const *>(AttrOf(obj, MUIA_Cycle_Entries));
        // An empty entry array has no active entry to index.
        if (entries && entries[0])
            text = entries[AttrOf(obj, MUIA_Cycle_Active)];
    }
    // A String is printed even when empty, as "", so that an empty field can be seen in the
    // output.
    if (!text.empty() || MuiIsA(obj, c.string)) {
        std::string shown;
        // Escape and newline characters are spelled out, which keeps each object on one line.
        for (char ch : text)
            shown += ch == '\33' ? std::string("\\e") : ch == '\n' ? std::string("\\n") : std::string(1, ch);
        out += " \"" + shown + "\"";
    }
    out += "\n";
    // A window's contents hang from its root object attribute, so they are fetched there instead
    // of from a child list.
    if (MuiIsA(obj, c.window)) {
        PrintTree(reinterpret_cast<Object *>(AttrOf(obj, MUIA_Window_RootObject)), depth + 1, out);
        return;
    }
    if (ChildList *kids = MuiChildrenOf(obj))
        for (ULONG i = 0; i < kids->count; ++i)
            PrintTree(kids->items[i], depth + 1, out);
}

}  // namespace

std::string MuiTestTree(Object *obj)
{
    std::string out;
    PrintTree(obj, 0, out);
    return out;
}

// ---------------------------------------------------------------- lists, trees, drags and pop-ups

namespace {

// Turns a Listview into the List inside it and hands back anything else unchanged. Applying it
// twice does no harm, which lets the row functions call one another freely.
Object *ListIn(Object *obj)
{
    IPTR list = 0;
    if (obj && GetAttr(MUIA_Listview_List, obj, &list) && list)
        return reinterpret_cast<Object *>(list);
    return obj;
}

}  // namespace

std::vector<MuiDragCall> MuiTestDragPath(Object *window, const std::vector<MuiPoint> &path)
{
    std::vector<MuiDragCall> record;
    // front() and back() below need at least one point. A path of one point is a press and release
    // in place.
    if (path.empty())
        return record;
    MuiTestRecordDrags(&record);
    MuiTestMouseMove(window, path.front().x, path.front().y);
    MuiTestMouseButton(window, path.front().x, path.front().y, SELECTDOWN);
    for (size_t i = 1; i < path.size(); ++i)
        MuiTestMouseMove(window, path[i].x, path[i].y);
    MuiTestMouseButton(window, path.back().x, path.back().y, SELECTUP);
    // The recorder holds a pointer to the local vector, so recording must stop before this
    // function returns.
    MuiTestRecordDrags(nullptr);
    return record;
}

bool MuiTestRowPoint(Object *list, LONG row, MuiPoint *at)
{
    list = ListIn(list);
    WORD box[4];
    // Column -1 asks for the box of the whole row, used for the height; column 0 gives the left
    // edge. A zero result means the row has no box to click.
    if (!list || !DoMethod(list, MUIM_List_RowBox, row, -1, box))
        return false;
    WORD cell[4];
    DoMethod(list, MUIM_List_RowBox, row, 0, cell);
    at->x = WORD(cell[0] + 2);
    // The box holds left, top, width and height: top 40 and height 11 give y = 45.
    at->y = WORD(box[1] + box[3] / 2);
    return true;
}

bool MuiTestSelectRow(Object *window, Object *list, LONG row)
{
    list = ListIn(list);
    MuiPoint at{};
    // MuiTestRowPoint accepts -1 for the title, but a title is not a row to select, so negative
    // rows are refused here.
    if (!MuiReachable(list) || row < 0 || !MuiTestRowPoint(list, row, &at))
        return false;
    MuiTestClick(window, at.x, at.y);
    return true;
}

bool MuiTestDoubleClickRow(Object *window, Object *list, LONG row)
{
    list = ListIn(list);
    MuiPoint at{};
    if (!MuiReachable(list) || row < 0 || !MuiTestRowPoint(list, row, &at))
        return false;
    // Both clicks hit the same point with nothing pumped in between, so that they count as a
    // double click.
    MuiTestClick(window, at.x, at.y);
    MuiTestClick(window, at.x, at.y);
    return true;
}

bool MuiTestSelectNode(Object *window, Object *tree, MUI_ListtreeTreeNode *node)
{
    tree = ListIn(tree);
    // A node without a row number comes back negative and is refused before any click.
    LONG row = LONG(DoMethod(tree, MUIM_Listtree_GetNr, node));
    return row >= 0 && MuiTestSelectRow(window, tree, row);
}

std::vector<std::string> MuiTestRowTexts(Object *list, LONG row)
{
    list = ListIn(list);
    std::vector<std::string> texts;
    char buffer[512];
    // Columns are read until the list refuses one. Each text is copied into its own string, so the
    // buffer can be reused.
    for (ULONG c = 0; DoMethod(list, MUIM_List_ColumnText, row, c, buffer, sizeof buffer); ++c)
        texts.emplace_back(buffer);
    return texts;
}

bool MuiTestOpenPopup(Object *window, Object *popup)
{
    IPTR button = 0;
    GetAttr(MUIA_Popstring_Button, popup, &button);
    auto *b = reinterpret_cast<Object *>(button);
    // The pop-up and its button are separate objects, and both must be reachable for the click to
    // be sent.
    if (!MuiReachable(popup) || !MuiReachable(b))
        return false;
    MuiTestClick(window, WORD(_left(b) + _width(b) / 2), WORD(_top(b) + _height(b) / 2));
    return true;
}

bool MuiTestPopupChoose(Object *popup, LONG row)
{
    IPTR object = 0, open = 0;
    GetAttr(MUIA_Popobject_Object, popup, &object);
    GetAttr(MUIA_Popstring_IsOpen, popup, &open);
    Object *list = nullptr;
    // The first list in the pop-up's object.
    std::vector<Object *> todo{reinterpret_cast<Object *>(object)};
    // Searches the object tree with a stack of its own, stopping at the first List it takes off.
    while (!todo.empty() && !list) {
        Object *o = todo.back();
        todo.pop_back();
        if (!o)
            continue;
        if (MuiIsA(o, MuiClassSet().list))
            list = o;
        else if (ChildList *kids = MuiChildrenOf(o))
            for (ULONG i = 0; i < kids->count; ++i)
                todo.push_back(kids->items[i]);
    }
    if (!open || !list)
        return false;
    // The click goes to the list's own window, not to the one that holds the pop-up gadget.
    if (!MuiTestDoubleClickRow(MuiWindowOf(list), list, row))
        return false;
    // The double click may already have closed the pop-up, so the state is read again. If it is
    // still open, closing it with TRUE reports success, as a completed choice would.
    GetAttr(MUIA_Popstring_IsOpen, popup, &open);
    if (open)
        DoMethod(popup, MUIM_Popstring_Close, TRUE);
    return true;
}
