// muitest: the test and demonstration driver of the toolkit.
#include "mui/muitest.h"

#include "commodities/commodities.h"
#include "devices/inputfeed.h"
#include "keymap/keymap.h"
#include "mui/mui_internal.h"

#include <cstring>

namespace {

IPTR AttrOf(Object *obj, IPTR attr)
{
    IPTR value = 0;
    GetAttr(attr, obj, &value);
    return value;
}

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
    if (!app)
        return false;
    tw->app = app;
    tw->window = window;
    return true;
}

bool MuiTestOpen(MuiTestWindow *tw)
{
    SetAttrs(tw->window, MUIA_Window_Open, TRUE);
    IPTR open = 0;
    GetAttr(MUIA_Window_Open, tw->window, &open);
    return open != 0;
}

void MuiTestDispose(MuiTestWindow *tw)
{
    MUI_DisposeObject(tw->app);
    tw->app = tw->window = nullptr;
}

void MuiTestRawKey(UWORD code, UWORD qualifier, bool up)
{
    InputFeedKey(UWORD(code | (up ? IECODE_UP_PREFIX : 0)), qualifier);
}

void MuiTestKey(UWORD code, UWORD qualifier) { InputFeedKeyPress(code, qualifier); }

bool MuiTestType(const std::string &latin1)
{
    return InputFeedTypeN(latin1.data(), LONG(latin1.size())) == LONG(latin1.size());
}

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

void MuiTestDrag(Object *window, WORD x0, WORD y0, WORD x1, WORD y1)
{
    MuiTestMouseMove(window, x0, y0);
    MuiTestMouseButton(window, x0, y0, SELECTDOWN);
    MuiTestMouseMove(window, x1, y1);
    MuiTestMouseButton(window, x1, y1, SELECTUP);
}

void MuiTestWheel(Object *window, WORD x, WORD y, WORD dx, WORD dy)
{
    MuiTestMouseMove(window, x, y);
    if (dx)
        InputFeedWheel(dx < 0 ? IECODE_WHEEL_LEFT : IECODE_WHEEL_RIGHT, dx < 0 ? -dx : dx, 0);
    if (dy)
        InputFeedWheel(dy < 0 ? IECODE_WHEEL_UP : IECODE_WHEEL_DOWN, dy < 0 ? -dy : dy, 0);
}

IPTR MuiTestPump(Object *app)
{
    ULONG signals = 0;
    return DoMethod(app, MUIM_Application_NewInput, &signals);
}

Object *MuiTestContextMenu(Object *window) { return MuiWindowContextStrip(window); }

IPTR MuiTestChooseContextItem(Object *window, Object *item)
{
    Object *obj = MuiWindowContextObject(window);
    if (!obj || !item)
        return 0;
    return DoMethod(obj, MUIM_ContextMenuChoice, item);
}

ULONG MuiTestScreenToFrontCount(Object *window) { return MuiWindowScreenToFrontCount(window); }

namespace {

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
    if (!MuiApplicationSetConfigPen(app, item, spec))
        return false;
    MuiGlobals &g = Muig();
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
    argb.assign(size_t(width) * height, 0);
    Screen *s = w->WScreen;
    for (ULONG y = 0; y < height; ++y) {
        for (ULONG x = 0; x < width; ++x) {
            ULONG pen = 0;
            if (ReadBitMapPixel(s->ScreenBitMap, w->LeftEdge + LONG(x), w->TopEdge + LONG(y), &pen))
                argb[size_t(y) * width + x] = 0xFF000000u | s->Palette[pen & 0xFF];
        }
    }
    return true;
}

LONG MuiTestWindowPen(Object *window, WORD x, WORD y)
{
    Window *w = IntuitionWindowOf(window);
    if (!w || x < 0 || y < 0 || x >= w->Width || y >= w->Height)
        return -1;
    ULONG pen = 0;
    if (!ReadBitMapPixel(w->WScreen->ScreenBitMap, w->LeftEdge + x, w->TopEdge + y, &pen))
        return -1;
    return LONG(pen);
}

ULONG MuiTestPenColour(Object *window, ULONG pen)
{
    Window *w = IntuitionWindowOf(window);
    return w ? w->WScreen->Palette[pen & 0xFF] : 0;
}

// ---------------------------------------------------------------- lists, trees, drags and pop-ups

namespace {

bool Usable(Object *obj) { return obj && MuiAreaOf(obj) && (_flags(obj) & MADF_SHOWN) && !MuiEffectiveDisabled(obj); }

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
    if (path.empty())
        return record;
    MuiTestRecordDrags(&record);
    MuiTestMouseMove(window, path.front().x, path.front().y);
    MuiTestMouseButton(window, path.front().x, path.front().y, SELECTDOWN);
    for (size_t i = 1; i < path.size(); ++i)
        MuiTestMouseMove(window, path[i].x, path[i].y);
    MuiTestMouseButton(window, path.back().x, path.back().y, SELECTUP);
    MuiTestRecordDrags(nullptr);
    return record;
}

bool MuiTestRowPoint(Object *list, LONG row, MuiPoint *at)
{
    list = ListIn(list);
    WORD box[4];
    if (!list || !DoMethod(list, MUIM_List_RowBox, row, -1, box))
        return false;
    WORD cell[4];
    DoMethod(list, MUIM_List_RowBox, row, 0, cell);
    at->x = WORD(cell[0] + 2);
    at->y = WORD(box[1] + box[3] / 2);
    return true;
}

bool MuiTestSelectRow(Object *window, Object *list, LONG row)
{
    list = ListIn(list);
    MuiPoint at{};
    if (!Usable(list) || row < 0 || !MuiTestRowPoint(list, row, &at))
        return false;
    MuiTestClick(window, at.x, at.y);
    return true;
}

bool MuiTestDoubleClickRow(Object *window, Object *list, LONG row)
{
    list = ListIn(list);
    MuiPoint at{};
    if (!Usable(list) || row < 0 || !MuiTestRowPoint(list, row, &at))
        return false;
    MuiTestClick(window, at.x, at.y);
    MuiTestClick(window, at.x, at.y);
    return true;
}

bool MuiTestSelectNode(Object *window, Object *tree, MUI_ListtreeTreeNode *node)
{
    tree = ListIn(tree);
    LONG row = LONG(DoMethod(tree, MUIM_Listtree_GetNr, node));
    return row >= 0 && MuiTestSelectRow(window, tree, row);
}

std::vector<std::string> MuiTestRowTexts(Object *list, LONG row)
{
    list = ListIn(list);
    std::vector<std::string> texts;
    char buffer[512];
    for (ULONG c = 0; DoMethod(list, MUIM_List_ColumnText, row, c, buffer, sizeof buffer); ++c)
        texts.emplace_back(buffer);
    return texts;
}

bool MuiTestOpenPopup(Object *window, Object *popup)
{
    IPTR button = 0;
    GetAttr(MUIA_Popstring_Button, popup, &button);
    auto *b = reinterpret_cast<Object *>(button);
    if (!Usable(popup) || !Usable(b))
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
    if (!MuiTestDoubleClickRow(MuiWindowOf(list), list, row))
        return false;
    GetAttr(MUIA_Popstring_IsOpen, popup, &open);
    if (open)
        DoMethod(popup, MUIM_Popstring_Close, TRUE);
    return true;
}
