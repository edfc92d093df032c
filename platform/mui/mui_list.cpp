// mui: List.mui and Listview.mui, and NList.mcc and NListview.mcc over the
// same code under their own numbers.
//
// A list keeps an array of entries, each what its construct hook returned;
// rows are drawn in the columns of its format through its display hook.
// Drag-sorting and drops from other objects land at MUIA_List_DropMark.
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The limit sizes several arrays that must agree: the columns of a list, the text pointers a
// display hook fills, and the cells of a row. Edge arrays hold one element more, for the right end
// of the last column. Format columns past the sixteenth are dropped.
constexpr ULONG MAX_COLUMNS = 16;
constexpr ULONG PREPARSE_MAX = 32;
// Counts the closing NUL, so a cell shows at most 511 characters, its preparse included.
constexpr ULONG CELL_MAX = 512;
constexpr LONG CELL_PAD = 2;           // pixels left of a cell's text
constexpr ULONG DOUBLE_CLICK_MICROS = 500000;

struct ListColumn {
    char preparse[PREPARSE_MAX];
    LONG weight;
    bool bar;
};

struct ListData {
    // A NULL construct or destruct hook means entries are stored as given and not freed. The two
    // string flags below take the place of these pointers when the caller asks for the built-in
    // string handling.
    Hook *construct, *destruct, *compare, *display;
    bool stringConstruct, stringDestruct;
    // Handed to the construct and destruct hooks as their object, and the source of the built-in
    // string copies. It lives until OM_DISPOSE, after the last entry has been destructed.
    APTR pool;
    // Holds count valid pointers in room for capacity. Grow enlarges it by allocating anew, so a
    // pointer into the array does not survive an insertion.
    APTR *entries;
    ULONG count, capacity;
    LONG active;  // -1: none
    LONG insertPosition;
    // Index of the topmost row shown. ClampFirst keeps it between 0 and the last position that
    // still fills the view; row positions and hit tests are reckoned from it.
    LONG first;
    bool quiet;
    bool title;
    bool adjustWidth;
    bool dragSortable;
    bool input;
    IPTR dragType;
    bool draggable;
    ListColumn columns[MAX_COLUMNS];
    ULONG columnCount;
    // The insertion index, 0 to count, which stays readable through MUIA_List_DropMark after a
    // drag is over. The drawn mark below is kept apart from it, since MUIM_DragFinish clears only
    // the drawing.
    LONG dropMark;  // where a drop lands, -1 none
    LONG markRow;   // the mark drawn: row and kind (1 above, 2 below, 3 onto)
    LONG markKind;
    // Both are borrowed from the Listview, which owns them and sets them by private attributes.
    // They are NULL for a list used without a view.
    Object *listview;
    Object *scrollbar;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
    ULONG redraws;
    LONG lastClickRow;
    ULONG lastClickSeconds, lastClickMicros;
    // Set at the start of OM_DISPOSE. From then on the helpers neither draw, touch the scroll bar
    // nor notify, though they still run to release the entries.
    bool disposing;
};

ListData *DataOf(Object *obj) { return static_cast<ListData *>(INST_DATA(MuiClassSet().list, obj)); }

// ---------------------------------------------------------------- format

void ParseFormat(ListData *ld, CONST_STRPTR format)
{
    // Every column goes back to weight 100, no bar and no preparse before parsing, so nothing of
    // an earlier format remains. A NULL format leaves one such column. "BAR W=200,,W=50" gives
    // three columns: weight 200 with a bar, 100 by default, and 50.
    ld->columnCount = 1;
    for (ListColumn &c : ld->columns)
        c = ListColumn{{0}, 100, false};
    if (!format)
        return;
    ULONG col = 0;
    CONST_STRPTR p = format;
    while (true) {
        // One column's options up to the next comma.
        CONST_STRPTR end = std::strchr(p, ',');
        if (!end)
            end = p + std::strlen(p);
        ListColumn &c = ld->columns[col];
        CONST_STRPTR q = p;
        while (q < end) {
            while (q < end && *q == ' ')
                ++q;
            CONST_STRPTR word = q;
            // A comma ends the column even inside a preparse, and a blank ends the option, so a
            // preparse can hold neither. Characters beyond the 31 that fit are skipped rather than
            // taken for the next option.
            if (std::strncmp(word, "PREPARSE=", 9) == 0 || std::strncmp(word, "P=", 2) == 0) {
                q = std::strchr(word, '=') + 1;
                // The text runs to the next blank or the column's end; escape
                // codes keep their letter.
                ULONG n = 0;
                while (q < end && *q != ' ') {
                    if (n + 1 < PREPARSE_MAX)
                        c.preparse[n++] = *q;
                    ++q;
                }
                c.preparse[n] = 0;
                continue;
            }
            if (std::strncmp(word, "BAR", 3) == 0) {
                c.bar = true;
            } else if (std::strncmp(word, "W=", 2) == 0 || std::strncmp(word, "WEIGHT=", 7) == 0) {
                c.weight = std::atol(std::strchr(word, '=') + 1);
                if (c.weight < 0)
                    c.weight = 0;
            }
            // Skips the rest of the word, which also passes over options not known here; the loop
            // then goes on at the next blank or at the column's end.
            while (q < end && *q != ' ')
                ++q;
        }
        if (!*end || col + 1 >= MAX_COLUMNS)
            break;
        ++col;
        p = end + 1;
    }
    ld->columnCount = col + 1;
}

// ---------------------------------------------------------------- entries

bool Grow(ListData *ld)
{
    // Makes room for one more entry. Capacity goes 16, 32, 64 and so on. The new array is
    // allocated before the old one is freed, so on failure the list keeps its entries and stays
    // usable.
    if (ld->count < ld->capacity)
        return true;
    ULONG capacity = ld->capacity ? ld->capacity * 2 : 16;
    auto *items = static_cast<APTR *>(AllocVec(capacity * sizeof(APTR), MEMF_CLEAR));
    if (!items)
        return false;
    if (ld->entries)
        std::memcpy(items, ld->entries, ld->count * sizeof(APTR));
    FreeVec(ld->entries);
    ld->entries = items;
    ld->capacity = capacity;
    return true;
}

// Turns what the caller passed into what the list stores. The string variant copies into the pool
// and makes a NULL text an empty string, so there NULL can only mean that memory ran out.
APTR Construct(ListData *ld, APTR entry)
{
    if (ld->stringConstruct) {
        CONST_STRPTR text = static_cast<CONST_STRPTR>(entry);
        ULONG n = ULONG(text ? std::strlen(text) : 0);
        auto *copy = static_cast<char *>(AllocPooled(ld->pool, n + 1));
        if (!copy)
            return nullptr;
        if (n)
            std::memcpy(copy, text, n);
        copy[n] = 0;
        return copy;
    }
    if (ld->construct)
        return reinterpret_cast<APTR>(CallHookPkt(ld->construct, ld->pool, entry));
    return entry;
}

void Destruct(ListData *ld, APTR entry)
{
    // The pool needs the size that was allocated, and it is worked out again from the text. A
    // stored string must therefore keep its length for as long as it is in the list.
    if (ld->stringDestruct) {
        auto *text = static_cast<char *>(entry);
        if (text)
            FreePooled(ld->pool, text, ULONG(std::strlen(text) + 1));
        return;
    }
    if (ld->destruct)
        CallHookPkt(ld->destruct, ld->pool, entry);
}

// A negative result sorts a before b. Without a compare hook the entries are compared as C
// strings, with NULL as an empty one, so a list of structures needs a hook before
// MUIV_List_Insert_Sorted can be used on it.
LONG Compare(ListData *ld, APTR a, APTR b)
{
    if (ld->compare)
        return LONG(CallHookPkt(ld->compare, a, b));
    return std::strcmp(a ? static_cast<CONST_STRPTR>(a) : "", b ? static_cast<CONST_STRPTR>(b) : "");
}

// Font height plus one pixel; with no font yet, 13 + 1 = 14. The result is used as a divisor in
// VisibleRows, RowAt and DropIndexAt, so it must stay above zero.
LONG RowHeight(Object *obj)
{
    TextFont *font = _font(obj);
    return (font ? font->tf_YSize : 13) + 1;
}

LONG TitleHeight(Object *obj, ListData *ld) { return ld->title ? RowHeight(obj) + 2 : 0; }

// Counts whole rows only. With an inner height of 100, 14-pixel rows and a title of 16, (100 - 16)
// / 14 gives 6. Before setup the answer is 0, which callers take as "size not known yet".
LONG VisibleRows(Object *obj, ListData *ld)
{
    if (!(_flags(obj) & MADF_SETUP))
        return 0;
    LONG h = _mheight(obj) - TitleHeight(obj, ld);
    return h > 0 ? h / RowHeight(obj) : 0;
}

void UpdateScrollbar(Object *obj, ListData *ld)
{
    if (!ld->scrollbar || ld->disposing)
        return;
    // The view's notification on MUIA_Prop_First sets MUIA_List_First on this list. MUIA_NoNotify
    // keeps this update from coming back through it.
    SetAttrs(ld->scrollbar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, ld->count, MUIA_Prop_Visible,
             VisibleRows(obj, ld), MUIA_Prop_First, ld->first);
}

void Redraw(Object *obj, ListData *ld)
{
    // Changes made while quiet are not drawn one by one; switching MUIA_List_Quiet off draws the
    // list once for all of them.
    if (ld->quiet || ld->disposing)
        return;
    MUI_Redraw(obj, MADF_DRAWOBJECT);
}

// Keeps the first row so that the active row is shown.
void ShowRow(Object *obj, ListData *ld, LONG row)
{
    // Scrolls by the least amount that brings the row into view. With 6 visible rows and first 0,
    // row 8 sets first to 3, showing rows 3 to 8. A row already in view changes nothing.
    LONG visible = VisibleRows(obj, ld);
    if (row < 0 || visible <= 0)
        return;
    if (row < ld->first)
        ld->first = row;
    else if (row >= ld->first + visible)
        ld->first = row - visible + 1;
}

void ClampFirst(Object *obj, ListData *ld)
{
    // With 20 entries and 6 visible rows the highest first row is 14. When no size is known, one
    // visible row is assumed. The check against 0 comes last because a list shorter than its view
    // gives a negative maximum.
    LONG visible = VisibleRows(obj, ld);
    LONG maxFirst = LONG(ld->count) - (visible > 0 ? visible : 1);
    if (ld->first > maxFirst)
        ld->first = maxFirst;
    if (ld->first < 0)
        ld->first = 0;
}

LONG WidestRow(Object *obj, ListData *ld);

// To be called once after a change to the array, with the count from before it. A batch of
// insertions so causes one notification, and a change that leaves the count equal causes none.
// Drawing is left to the caller.
void EntriesChanged(Object *obj, ListData *ld, ULONG before)
{
    ClampFirst(obj, ld);
    // A list that takes its widest row's width asks for room again when a
    // new row would be cut off (a tree's group opened, say).
    if (ld->adjustWidth && !ld->disposing && (_flags(obj) & MADF_SHOWN) && WidestRow(obj, ld) > _mwidth(obj)) {
        // The layout is run again before the scroll bar is updated, so the bar gets the number of
        // rows that fit the new size.
        if (Object *window = MuiWindowOf(obj)) {
            MuiWindowRelayout(window);
            MuiWindowRedraw(window);
        }
    }
    UpdateScrollbar(obj, ld);
    if (ld->count != before && !ld->disposing)
        MuiNotifyChanged(obj, MUIA_List_Entries, ld->count, nullptr);
}

// Turns the special values into a row index, with -1 for none. Up and Down stop at the ends
// instead of wrapping. From no active row both lead to row 0, and in an empty list every case
// gives -1. An index out of range also means none.
LONG ResolveActive(ListData *ld, IPTR value)
{
    LONG n = LONG(ld->count);
    switch (value) {
    case MUIV_List_Active_Off: return -1;
    case MUIV_List_Active_Top: return n ? 0 : -1;
    case MUIV_List_Active_Bottom: return n - 1;
    case MUIV_List_Active_Up: return ld->active > 0 ? ld->active - 1 : (n ? 0 : -1);
    case MUIV_List_Active_Down: return ld->active < n - 1 ? ld->active + 1 : n - 1;
    default: return LONG(value) < n && LONG(value) >= 0 ? LONG(value) : -1;
    }
}

// The active entry moved to another index: the attribute changed.
void ShiftActive(Object *obj, ListData *ld, LONG row)
{
    // Unlike SetActive this writes the index directly: the same entry stays active, so the list is
    // not scrolled to it and the redraw is left to the caller.
    ld->active = row;
    if (!ld->disposing)
        MuiNotifyChanged(obj, MUIA_List_Active, IPTR(row), nullptr);
}

// The active row changes through OM_SET of the object's own class, so a
// subclass sees every change (a click included).
void SetActive(Object *obj, LONG row) { SetAttrs(obj, MUIA_List_Active, IPTR(row < 0 ? MUIV_List_Active_Off : row)); }

// Returns the index the entry landed at, or -1 with the list unchanged. It neither updates the
// scroll bar nor draws; callers follow up with EntriesChanged and Redraw, once for a whole batch.
LONG InsertAt(Object *obj, ListData *ld, APTR entry, IPTR position)
{
    APTR copy = Construct(ld, entry);
    // With a construct hook, NULL is its way to refuse the entry. Without one, the NULL came from
    // the caller and is not treated as a failure.
    if (!copy && (ld->construct || ld->stringConstruct))
        return -1;
    if (!Grow(ld)) {
        // The entry has been constructed but has no place in the array, so it must be destructed
        // here or its memory would be lost to the list.
        Destruct(ld, copy);
        return -1;
    }
    LONG n = LONG(ld->count);
    LONG at;
    switch (position) {
    case MUIV_List_Insert_Top: at = 0; break;
    // The new entry goes in front of the active one, or at the end when no row is active.
    case MUIV_List_Insert_Active: at = ld->active >= 0 ? ld->active : n; break;
    case MUIV_List_Insert_Bottom: at = n; break;
    case MUIV_List_Insert_Sorted:
        // Before the first entry the new one sorts below: equal entries keep
        // the order they came in.
        at = n;
        for (LONG i = 0; i < n; ++i)
            if (Compare(ld, copy, ld->entries[i]) < 0) {
                at = i;
                break;
            }
        break;
    default: at = LONG(position) >= 0 && LONG(position) < n ? LONG(position) : n; break;
    }
    // Moves the n - at pointers from the insertion point up by one; Grow has made sure of the
    // extra slot. When appending, nothing moves.
    std::memmove(ld->entries + at + 1, ld->entries + at, size_t(n - at) * sizeof(APTR));
    ld->entries[at] = copy;
    ++ld->count;
    ld->insertPosition = at;
    // An entry put at or above the active row pushes it down, so the index goes up with it and the
    // same entry stays active. With active 2, inserting at 2 makes it 3.
    if (ld->active >= at)
        ShiftActive(obj, ld, ld->active + 1);
    return at;
}

// The caller must have checked that the index is valid. The entry leaves the array and the count
// drops before Destruct runs, so a hook that asks the list no longer finds it there.
void RemoveAt(Object *obj, ListData *ld, LONG at)
{
    APTR entry = ld->entries[at];
    std::memmove(ld->entries + at, ld->entries + at + 1, size_t(LONG(ld->count) - at - 1) * sizeof(APTR));
    --ld->count;
    Destruct(ld, entry);
    // Removing row 1 of four makes the new row 1 active: the index is equal but the entry is
    // another. OM_SET ignores an unchanged index, hence the impossible value -2 first. Removing
    // the last of three rows activates row 1, and removing the only row leaves none active.
    if (ld->active == at) {
        // The row that takes its place becomes active, the one above at the end.
        LONG next = at < LONG(ld->count) ? at : LONG(ld->count) - 1;
        ld->active = -2;  // forces the notification
        SetActive(obj, next);
    } else if (ld->active > at) {
        ShiftActive(obj, ld, ld->active - 1);
    }
}

void ClearAll(Object *obj, ListData *ld)
{
    ULONG before = ld->count;
    for (ULONG i = 0; i < ld->count; ++i)
        Destruct(ld, ld->entries[i]);
    // The count must be zero before SetActive below, as that redraws the list and would otherwise
    // show entries already destructed.
    ld->count = 0;
    ld->first = 0;
    // During disposal the index is reset directly, because SetActive would send OM_SET to an
    // object, and perhaps a subclass, that is being taken down.
    if (ld->active != -1) {
        if (ld->disposing)
            ld->active = -1;
        else
            SetActive(obj, -1);
    }
    EntriesChanged(obj, ld, before);
}

// ---------------------------------------------------------------- display

struct Cells {
    // These point into storage of the same structure, so a Cells must be used in place; a copy
    // would still point at the texts of the first.
    char *columns[MAX_COLUMNS];
    char storage[MAX_COLUMNS][CELL_MAX];
    // Pixels the first column is moved right, at MUI_TREE_INDENT per tree level.
    LONG indent;
    // 0 for no sign, 1 for a closed group (a plus), 2 for an open one (a minus).
    LONG sign;
};

// The texts of a row (entry NULL: the title) with each column's preparse in front.
void RowCells(Object *obj, ListData *ld, APTR entry, Cells *cells)
{
    CONST_STRPTR texts[MAX_COLUMNS] = {};
    cells->indent = 0;
    cells->sign = 0;
    // Sent as a method instead of calling the hook here, so a subclass can supply the texts, the
    // indent and the sign. Columns it leaves alone stay NULL and become empty cells.
    DoMethod(obj, MUIM_List_PrivateDisplay, entry, texts, &cells->indent, &cells->sign);
    for (ULONG c = 0; c < MAX_COLUMNS; ++c) {
        cells->columns[c] = cells->storage[c];
        std::snprintf(cells->storage[c], CELL_MAX, "%s%s", entry ? ld->columns[c].preparse : "",
                      texts[c] ? texts[c] : "");
    }
}

// The width the widest row (or the title) needs, at least 60.
LONG WidestRow(Object *obj, ListData *ld)
{
    LONG width = 60;
    TextFont *font = _font(obj);
    if (!font)
        return width;
    // Row -1 stands for the title. At most the first 200 entries are measured, since each one runs
    // the display method and its hook, and this is called on layout and on changes with
    // MUIA_List_AdjustWidth.
    for (LONG r = -1; r < LONG(ld->count) && r < 200; ++r) {
        if (r < 0 && !ld->title)
            continue;
        Cells cells;
        RowCells(obj, ld, r < 0 ? nullptr : ld->entries[r], &cells);
        LONG w = cells.indent;
        // Each cell adds 2 * 2 + 4 = 8 pixels around its text. An indent of 14 with texts of 50
        // and 30 pixels needs 14 + 58 + 38 = 110.
        for (ULONG c = 0; c < ld->columnCount; ++c)
            w += MuiTextWidth(font, cells.columns[c]) + 2 * CELL_PAD + 4;
        width = w > width ? w : width;
    }
    return width;
}

// Column c spans [x[c], x[c + 1]) of the inner box.
void ColumnEdges(Object *obj, ListData *ld, LONG *x)
{
    LONG total = 0;
    for (ULONG c = 0; c < ld->columnCount; ++c)
        total += ld->columns[c].weight;
    LONG width = _mwidth(obj);
    LONG acc = 0;
    x[0] = _mleft(obj);
    // Edges come from the running sum of weights, so rounding does not add up and the last edge
    // meets the inner box exactly. A width of 200 with weights 100, 50 and 50 gives edges at 0,
    // 100, 150 and 200. If all weights are 0 the columns share the width equally.
    for (ULONG c = 0; c < ld->columnCount; ++c) {
        acc += ld->columns[c].weight;
        x[c + 1] = _mleft(obj) + (total > 0 ? width * acc / total : width * LONG(c + 1) / LONG(ld->columnCount));
    }
}

LONG RowTop(Object *obj, ListData *ld, LONG row) { return _mtop(obj) + TitleHeight(obj, ld) + (row - ld->first) * RowHeight(obj); }

// Fills the whole row first, which also erases column bars and a drop mark crossing it; DrawList
// paints those again afterwards. For the title the row index is not used, and neither indent nor
// highlight applies.
void DrawRow(Object *obj, ListData *ld, RastPort *rp, const LONG *x, LONG row, bool title)
{
    ULONG *pens = _pens(obj);
    LONG top = title ? _mtop(obj) : RowTop(obj, ld, row);
    LONG h = RowHeight(obj);
    bool active = !title && row == ld->active;
    MuiFillRect(rp, active ? pens[MPEN_FILL] : MuiBackgroundPen(obj), _mleft(obj), top, _mwidth(obj), h);
    Cells cells;
    RowCells(obj, ld, title ? nullptr : ld->entries[row], &cells);
    ULONG pen = active ? MPEN_SHINE : MPEN_TEXT;
    for (ULONG c = 0; c < ld->columnCount; ++c) {
        LONG left = x[c] + CELL_PAD;
        // The bar is drawn at x[c + 1] - 2, so the text's last pixel is one to the left of it.
        // Without a bar the text may use the column up to its last pixel.
        LONG right = x[c + 1] - (ld->columns[c].bar ? 3 : 1);
        if (c == 0 && !title && cells.indent > 0) {
            if (cells.sign) {
                // A box with a minus (open) or a plus (closed) in the last indent step.
                LONG s = 9, sx = left + cells.indent - MUI_TREE_INDENT + 2, sy = top + (h - s) / 2;
                ULONG line = active ? pens[MPEN_SHINE] : pens[MPEN_SHADOW];
                MuiFillRect(rp, line, sx, sy, s, 1);
                MuiFillRect(rp, line, sx, sy + s - 1, s, 1);
                MuiFillRect(rp, line, sx, sy, 1, s);
                MuiFillRect(rp, line, sx + s - 1, sy, 1, s);
                MuiFillRect(rp, line, sx + 2, sy + s / 2, s - 4, 1);
                if (cells.sign == 1)
                    MuiFillRect(rp, line, sx + s / 2, sy + 2, 1, s - 4);
            }
            left += cells.indent;
        }
        // A deep indent or a narrow column can leave no room for text, and a clip rectangle with
        // its edges crossed must not be pushed.
        if (right <= left)
            continue;
        // The rectangle's edges are inclusive, hence the - 1 at the bottom. Each push is paired
        // with the pop after the text, or later drawing would stay confined to this cell.
        Rectangle clip = {WORD(left), WORD(top), WORD(right), WORD(top + h - 1)};
        APTR handle = RastPortPushClip(rp, &clip);
        MuiDrawTextLine(obj, cells.columns[c], left, top, right - left + 1, 'l', pen);
        RastPortPopClip(rp, handle);
    }
}

void DrawMark(Object *obj, ListData *ld, RastPort *rp)
{
    if (ld->markKind == 0 || ld->markRow < 0)
        return;
    ULONG pen = _pens(obj)[MPEN_TEXT];
    LONG visible = VisibleRows(obj, ld);
    LONG row = ld->markRow;
    LONG h = RowHeight(obj);
    // A drop onto a row is shown as a frame around it, and only if that row is in view.
    if (ld->markKind == 3) {
        if (row < ld->first || row >= ld->first + visible || row >= LONG(ld->count))
            return;
        LONG top = RowTop(obj, ld, row);
        MuiFillRect(rp, pen, _mleft(obj), top, _mwidth(obj), 1);
        MuiFillRect(rp, pen, _mleft(obj), top + h - 1, _mwidth(obj), 1);
        MuiFillRect(rp, pen, _mleft(obj), top, 1, h);
        MuiFillRect(rp, pen, _mright(obj), top, 1, h);
        return;
    }
    // A line between rows: above row r is below row r - 1.
    LONG line = ld->markKind == 1 ? row : row + 1;
    // The line may lie one past the last visible row, which is the lower edge of the view. For the
    // topmost row the line would fall into the title or above the box, so it is moved down below.
    if (line < ld->first || line > ld->first + visible)
        return;
    LONG y = RowTop(obj, ld, line) - 1;
    if (y < _mtop(obj) + TitleHeight(obj, ld))
        y = _mtop(obj) + TitleHeight(obj, ld);
    MuiFillRect(rp, pen, _mleft(obj), y, _mwidth(obj), 2);
}

// A negative onlyRow draws everything; otherwise just that row, if it is in view. Bars and the
// drop mark are painted in both cases, after the rows, because filling a row wipes them out.
void DrawList(Object *obj, ListData *ld, LONG onlyRow)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    TextFont *font = _font(obj);
    if (!mri || !font)
        return;
    RastPort *rp = mri->mri_RastPort;
    APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    SetFont(rp, font);
    LONG x[MAX_COLUMNS + 1];
    ColumnEdges(obj, ld, x);
    LONG visible = VisibleRows(obj, ld);
    ULONG *pens = _pens(obj);
    if (onlyRow < 0) {
        // Counts full redraws only; MUIA_List_Redraws reads it.
        ++ld->redraws;
        MuiFillRect(rp, MuiBackgroundPen(obj), _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
        if (ld->title) {
            DrawRow(obj, ld, rp, x, -1, true);
            MuiFillRect(rp, pens[MPEN_SHADOW], _mleft(obj), _mtop(obj) + RowHeight(obj), _mwidth(obj), 1);
        }
        for (LONG r = ld->first; r < LONG(ld->count) && r < ld->first + visible; ++r)
            DrawRow(obj, ld, rp, x, r, false);
    } else if (onlyRow >= ld->first && onlyRow < ld->first + visible && onlyRow < LONG(ld->count)) {
        DrawRow(obj, ld, rp, x, onlyRow, false);
    }
    // The last column is left out: a bar separates two columns, so one set on the last column is
    // not drawn.
    for (ULONG c = 0; c + 1 < ld->columnCount; ++c)
        if (ld->columns[c].bar)
            MuiFillRect(rp, pens[MPEN_SHADOW], x[c + 1] - 2, _mtop(obj), 1, _mheight(obj));
    DrawMark(obj, ld, rp);
    MUI_RemoveClipping(mri, clip);
}

// ---------------------------------------------------------------- input

LONG RowAt(Object *obj, ListData *ld, LONG x, LONG y)
{
    if (!(_flags(obj) & MADF_SHOWN) || x < _mleft(obj) || x > _mright(obj))
        return -1;
    LONG top = _mtop(obj) + TitleHeight(obj, ld);
    if (y < top || y > _mbottom(obj))
        return -1;
    LONG row = ld->first + (y - top) / RowHeight(obj);
    // The space under the last entry and a row cut off at the bottom edge both count as no row, in
    // line with VisibleRows.
    return row < LONG(ld->count) && row < ld->first + VisibleRows(obj, ld) ? row : -1;
}

IPTR HandleClick(Object *obj, ListData *ld, IntuiMessage *imsg)
{
    if (imsg->Class != IDCMP_MOUSEBUTTONS || imsg->Code != SELECTDOWN || MuiEffectiveDisabled(obj))
        return 0;
    LONG row = RowAt(obj, ld, imsg->MouseX, imsg->MouseY);
    if (row < 0)
        return 0;
    Cells cells;
    RowCells(obj, ld, ld->entries[row], &cells);
    // The sign takes the last 14 pixels of the indent. With an indent of 28 that is pixels 16 to
    // 29 from the left edge. This test comes before the input check and before SetActive, so a
    // click on the sign works in a list without input and leaves the active row alone.
    if (cells.sign && imsg->MouseX >= _mleft(obj) + CELL_PAD + cells.indent - MUI_TREE_INDENT &&
        imsg->MouseX < _mleft(obj) + CELL_PAD + cells.indent) {
        DoMethod(obj, MUIM_List_PrivateSign, row);
        return 0;
    }
    if (!ld->input)
        return 0;
    // Unsigned arithmetic lets the microseconds go below zero and come back. A press at 10 s
    // 900000 and one at 11 s 100000 give 1000000 + 100000 - 900000 = 200000, within the limit.
    ULONG since = (imsg->Seconds - ld->lastClickSeconds) * 1000000u + imsg->Micros - ld->lastClickMicros;
    bool twice = row == ld->lastClickRow && since <= DOUBLE_CLICK_MICROS;
    SetActive(obj, row);
    if (twice) {
        // Forgetting the row makes a third quick click start a new pair instead of counting as
        // another double click.
        ld->lastClickRow = -1;
        if (ld->listview)
            SetAttrs(ld->listview, MUIA_Listview_DoubleClick, TRUE);
    } else {
        ld->lastClickRow = row;
        ld->lastClickSeconds = imsg->Seconds;
        ld->lastClickMicros = imsg->Micros;
    }
    // The press is not eaten, so other handlers in the window still get it.
    return 0;
}

// The cursor keys move the active row of the active list; a tree opens and
// closes groups with right and left (MUIM_List_PrivateSign).
IPTR HandleKey(Object *obj, ListData *ld, LONG muikey)
{
    // Keys are left to others unless this list accepts input, is enabled, is the window's active
    // object and has entries. The code below relies on at least one entry being there.
    if (!ld->input || MuiEffectiveDisabled(obj) || !MuiIsActiveObject(obj) || ld->count == 0)
        return 0;
    // A page is one row less than the view, so one row stays in sight as a landmark; it is at
    // least 1 so that the keys still move in a tiny view.
    LONG page = VisibleRows(obj, ld) > 1 ? VisibleRows(obj, ld) - 1 : 1;
    LONG last = LONG(ld->count) - 1, row = ld->active;
    switch (muikey) {
    case MUIKEY_UP: row = row < 0 ? last : (row > 0 ? row - 1 : 0); break;
    case MUIKEY_DOWN: row = row < 0 ? 0 : (row < last ? row + 1 : last); break;
    case MUIKEY_TOP: row = 0; break;
    case MUIKEY_BOTTOM: row = last; break;
    case MUIKEY_PAGEUP: row = row - page < 0 ? 0 : row - page; break;
    case MUIKEY_PAGEDOWN: row = row + page > last ? last : row + page; break;
    case MUIKEY_LEFT:
    case MUIKEY_RIGHT: {
        // With no active row there is no group to open or close, and the key is passed on. With
        // one, the key is eaten even if the row has no sign.
        if (row < 0)
            return 0;
        Cells cells;
        RowCells(obj, ld, ld->entries[row], &cells);
        // Right opens a closed group, left closes an open one.
        if ((muikey == MUIKEY_RIGHT && cells.sign == 1) || (muikey == MUIKEY_LEFT && cells.sign == 2))
            DoMethod(obj, MUIM_List_PrivateSign, row);
        return MUI_EventHandlerRC_Eat;
    }
    default: return 0;
    }
    SetActive(obj, row);
    return MUI_EventHandlerRC_Eat;
}

// The insertion index for a pointer at window y: the row boundary nearest to it.
LONG DropIndexAt(Object *obj, ListData *ld, LONG y)
{
    LONG top = _mtop(obj) + TitleHeight(obj, ld);
    LONG h = RowHeight(obj);
    // Adding half a row rounds to the nearest boundary. With 14-pixel rows and first 0, 6 pixels
    // down gives (6 + 7) / 14 = 0, before the first row, while 8 pixels gives 15 / 14 = 1, after
    // it.
    LONG at = ld->first + (y - top + h / 2) / h;
    if (y < top)
        at = ld->first;
    if (at > LONG(ld->count))
        at = LONG(ld->count);
    if (at < 0)
        at = 0;
    return at;
}

void SetMark(Object *obj, ListData *ld, LONG row, LONG kind)
{
    // A drag reports many positions over the same row; without this check each report would redraw
    // the whole list.
    if (ld->markRow == row && ld->markKind == kind)
        return;
    ld->markRow = row;
    ld->markKind = kind;
    Redraw(obj, ld);
}

// Turns an insertion index into a row and a side. The index after the last entry has no row to be
// drawn above, so with 5 entries index 5 becomes the line below row 4. In an empty list the row
// comes out as -1 and DrawMark shows nothing.
void SetDropIndex(Object *obj, ListData *ld, LONG at)
{
    ld->dropMark = at;
    if (at < 0)
        SetMark(obj, ld, -1, 0);
    else if (at < LONG(ld->count))
        SetMark(obj, ld, at, 1);
    else
        SetMark(obj, ld, at - 1, 2);
}

// ---------------------------------------------------------------- attributes

void ApplyHooks(ListData *ld, const TagItem *list)
{
    // Run ahead of SetAttrsOf and of any insertion, so the place of the hooks in the tag list does
    // not matter. The String values are constants and not hook addresses: they set a flag and
    // leave the pointer NULL, so they are not called.
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        switch (t->ti_Tag) {
        case MUIA_List_ConstructHook:
            ld->stringConstruct = t->ti_Data == MUIV_List_ConstructHook_String;
            ld->construct = ld->stringConstruct ? nullptr : reinterpret_cast<Hook *>(t->ti_Data);
            break;
        case MUIA_List_DestructHook:
            ld->stringDestruct = t->ti_Data == MUIV_List_DestructHook_String;
            ld->destruct = ld->stringDestruct ? nullptr : reinterpret_cast<Hook *>(t->ti_Data);
            break;
        case MUIA_List_CompareHook: ld->compare = reinterpret_cast<Hook *>(t->ti_Data); break;
        case MUIA_List_DisplayHook: ld->display = reinterpret_cast<Hook *>(t->ti_Data); break;
        default: break;
        }
    }
}

void SetAttrsOf(Object *obj, ListData *ld, const TagItem *list, bool creating)
{
    const TagItem *state = list;
    while (TagItem *t = NextTagItem(&state)) {
        IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_List_Format:
            ParseFormat(ld, reinterpret_cast<CONST_STRPTR>(v));
            if (!creating)
                Redraw(obj, ld);
            break;
        case MUIA_List_Title: ld->title = v; break;
        case MUIA_List_AdjustWidth: ld->adjustWidth = v; break;
        case MUIA_List_DragSortable: ld->dragSortable = v; break;
        case MUIA_Draggable: ld->draggable = v; break;
        case MUIA_List_PrivateListview: ld->listview = reinterpret_cast<Object *>(v); break;
        case MUIA_List_PrivateScrollbar: ld->scrollbar = reinterpret_cast<Object *>(v); break;
        case MUIA_List_PrivateInput: ld->input = v; break;
        case MUIA_List_PrivateDragType: ld->dragType = v; break;
        case MUIA_List_Quiet:
            // Turning quiet off catches up with one scroll bar update and one redraw. Setting it
            // on, or off when it was off already, only stores the value.
            if (ld->quiet && !v) {
                ld->quiet = false;
                UpdateScrollbar(obj, ld);
                Redraw(obj, ld);
            } else {
                ld->quiet = v;
            }
            break;
        case MUIA_List_First:
            if (LONG(v) != ld->first) {
                ld->first = LONG(v);
                // The position asked for may lie past the end. After clamping, the scroll bar is
                // set again so that it shows the position really taken.
                ClampFirst(obj, ld);
                UpdateScrollbar(obj, ld);
                Redraw(obj, ld);
            }
            break;
        case MUIA_List_Active: {
            if (creating) {
                ld->active = ResolveActive(ld, v);
                break;
            }
            LONG row = ResolveActive(ld, v);
            // Setting the row that is already active is silent, which also ends a loop between
            // objects that set each other through notifications.
            if (row == ld->active)
                break;
            // The index is stored before the list scrolls, draws and notifies, so whoever reads
            // MUIA_List_Active in response gets the new row.
            ld->active = row;
            ShowRow(obj, ld, row);
            UpdateScrollbar(obj, ld);
            Redraw(obj, ld);
            if (!ld->disposing)
                MuiNotifyChanged(obj, MUIA_List_Active, IPTR(row < 0 ? MUIV_List_Active_Off : row), list);
            break;
        }
        default: break;
        }
    }
}

}  // namespace

ULONG MuiSizeofList() { return sizeof(ListData); }

IPTR MuiListDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        ListData *ld = DataOf(o);
        // Index 0 is a real row, so the fields that mean "none" need -1 before anything is
        // inserted or clicked.
        ld->active = -1;
        ld->insertPosition = -1;
        ld->dropMark = -1;
        ld->markRow = -1;
        ld->lastClickRow = -1;
        ld->input = true;
        ParseFormat(ld, nullptr);
        ld->pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 2048, ASOPOOL_Threshold, 1024, ASOPOOL_Name,
                                      "List.mui entries");
        if (!ld->pool) {
            // OM_DISPOSE is sent to this class directly, past any subclass whose own OM_NEW has
            // not finished. It copes with the missing pool by skipping the entries.
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        const TagItem *list = SetList(msg);
        if (!FindTagItem(MUIA_Background, list))
            SetAttrs(o, MUIA_Background, MUII_ListBack);
        // The hooks must be in place before the source array is read, because each of its entries
        // goes through Construct.
        ApplyHooks(ld, list);
        SetAttrsOf(o, ld, list, true);
        // The array ends at the first NULL. Its entries are inserted without a redraw or a
        // notification of MUIA_List_Entries.
        if (auto *source = reinterpret_cast<APTR *>(GetTagData(MUIA_List_SourceArray, 0, list)))
            for (; *source; ++source)
                InsertAt(o, ld, *source, MUIV_List_Insert_Bottom);
        // The list was empty when SetAttrsOf met MUIA_List_Active, so any row came out as none. It
        // is resolved again now that the entries exist: 2 with a source array of three selects the
        // last one.
        ld->active = ResolveActive(ld, GetTagData(MUIA_List_Active, MUIV_List_Active_Off, list));
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        ListData *ld = DataOf(obj);
        // The order matters: the flag silences the helpers, the entries are destructed while the
        // pool they may live in exists, then the pool and the array go. The superclass comes last,
        // as it releases the instance data that ld points to.
        ld->disposing = true;
        if (ld->pool) {
            ClearAll(obj, ld);
            FreeSysObject(ASOT_MEMPOOL, ld->pool);
        }
        FreeVec(ld->entries);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        ListData *ld = DataOf(obj);
        ApplyHooks(ld, SetList(msg));
        SetAttrsOf(obj, ld, SetList(msg), false);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        ListData *ld = DataOf(obj);
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *s = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        case MUIA_List_Active: *s = ld->active < 0 ? MUIV_List_Active_Off : IPTR(ld->active); return TRUE;
        case MUIA_List_Entries: *s = ld->count; return TRUE;
        case MUIA_List_InsertPosition: *s = IPTR(ld->insertPosition); return TRUE;
        case MUIA_List_Quiet: *s = ld->quiet; return TRUE;
        case MUIA_List_Title: *s = ld->title; return TRUE;
        case MUIA_List_DragSortable: *s = ld->dragSortable; return TRUE;
        case MUIA_List_DropMark: *s = IPTR(ld->dropMark); return TRUE;
        case MUIA_List_Pool: *s = reinterpret_cast<IPTR>(ld->pool); return TRUE;
        case MUIA_List_First: *s = IPTR(ld->first); return TRUE;
        case MUIA_List_Visible: *s = IPTR(VisibleRows(obj, ld)); return TRUE;
        case MUIA_List_Redraws: *s = ld->redraws; return TRUE;
        case MUIA_List_AdjustWidth: *s = ld->adjustWidth; return TRUE;
        // A list answers with itself, so code that asks for the list gets it from a Listview and
        // from a bare list alike.
        case MUIA_Listview_List: *s = reinterpret_cast<IPTR>(obj); return TRUE;
        case MUIA_Draggable: *s = ld->draggable || ld->dragType == MUIV_Listview_DragType_Immediate; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_List_InsertSingle: {
        ListData *ld = DataOf(obj);
        ULONG before = ld->count;
        LONG at = InsertAt(obj, ld, reinterpret_cast<APTR>(MsgWord(msg, 1)), MsgWord(msg, 2));
        if (at < 0)
            return 0;
        // EntriesChanged corrects the first row, so it has to run before the redraw.
        EntriesChanged(obj, ld, before);
        Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_Insert: {
        ListData *ld = DataOf(obj);
        auto *entries = reinterpret_cast<APTR *>(MsgWord(msg, 1));
        LONG count = LONG(MsgWord(msg, 2));
        IPTR position = MsgWord(msg, 3);
        ULONG before = ld->count;
        // A negative count means the array ends at a NULL; otherwise exactly count entries are
        // read. An entry that cannot be inserted is skipped and the rest still go in.
        for (LONG i = 0; entries && (count < 0 ? entries[i] != nullptr : i < count); ++i) {
            // Inserting A and B at the top of a list holding X puts A at 0 and makes the next
            // position 1, so the result is A, B, X. If the next position equals the count,
            // InsertAt appends.
            LONG at = InsertAt(obj, ld, entries[i], position);
            // Later entries follow the ones before them.
            if (at >= 0 && position != MUIV_List_Insert_Sorted && position != MUIV_List_Insert_Bottom)
                position = IPTR(at + 1);
        }
        EntriesChanged(obj, ld, before);
        Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_Remove: {
        ListData *ld = DataOf(obj);
        IPTR position = MsgWord(msg, 1);
        LONG n = LONG(ld->count);
        // With no active row, or with Last on an empty list, this gives -1 and the range check
        // below refuses it.
        LONG at = position == MUIV_List_Remove_Active ? ld->active
                  : position == MUIV_List_Remove_Last  ? n - 1
                                                       : LONG(position);
        if (at < 0 || at >= n)
            return FALSE;
        ULONG before = ld->count;
        RemoveAt(obj, ld, at);
        EntriesChanged(obj, ld, before);
        Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_GetEntry: {
        ListData *ld = DataOf(obj);
        IPTR position = MsgWord(msg, 1);
        auto **store = reinterpret_cast<APTR *>(MsgWord(msg, 2));
        LONG at = position == MUIV_List_GetEntry_Active ? ld->active : LONG(position);
        // Any position out of range gives NULL, so a caller can count up from 0 until NULL comes
        // back. The entry remains the list's own and is good until it is removed.
        APTR entry = at >= 0 && at < LONG(ld->count) ? ld->entries[at] : nullptr;
        if (store)
            *store = entry;
        return reinterpret_cast<IPTR>(entry);
    }
    case MUIM_List_Clear: {
        ListData *ld = DataOf(obj);
        bool had = ld->count > 0;
        ClearAll(obj, ld);
        if (had)
            Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_Redraw: {
        ListData *ld = DataOf(obj);
        IPTR position = MsgWord(msg, 1);
        // A single row is drawn directly and not through MUIM_Draw, so quiet and the shown state
        // have to be checked here.
        if (ld->quiet || !(_flags(obj) & MADF_SHOWN))
            return TRUE;
        if (position == MUIV_List_Redraw_All) {
            Redraw(obj, ld);
        } else {
            LONG row = position == MUIV_List_Redraw_Active ? ld->active : LONG(position);
            // DrawList takes a negative row as "everything", so a missing active row must not
            // reach it.
            if (row >= 0)
                DrawList(obj, ld, row);
        }
        return TRUE;
    }
    case MUIM_List_Exchange:
    case MUIM_List_Move: {
        ListData *ld = DataOf(obj);
        LONG a = LONG(MsgWord(msg, 1)), b = LONG(MsgWord(msg, 2));
        LONG n = LONG(ld->count);
        // The Off value as the first index stands for the active row; if there is none, the range
        // check refuses the call.
        if (a == LONG(MUIV_List_Active_Off))
            a = ld->active;
        if (a < 0 || a >= n || b < 0 || b >= n)
            return FALSE;
        if (msg->MethodID == MUIM_List_Exchange) {
            APTR t = ld->entries[a];
            ld->entries[a] = ld->entries[b];
            ld->entries[b] = t;
            // The active index follows its entry to the new place.
            if (ld->active == a)
                ld->active = b;
            else if (ld->active == b)
                ld->active = a;
        } else if (a != b) {
            // b is the index the entry has afterwards. Moving 0 to 2 in A B C D shifts B and C up
            // and gives B C A D; if B was active at 1, its index becomes 0.
            APTR moved = ld->entries[a];
            if (a < b)
                std::memmove(ld->entries + a, ld->entries + a + 1, size_t(b - a) * sizeof(APTR));
            else
                std::memmove(ld->entries + b + 1, ld->entries + b, size_t(a - b) * sizeof(APTR));
            ld->entries[b] = moved;
            if (ld->active == a)
                ld->active = b;
            else if (a < b && ld->active > a && ld->active <= b)
                --ld->active;
            else if (b < a && ld->active >= b && ld->active < a)
                ++ld->active;
        }
        Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_ColumnText: {
        ListData *ld = DataOf(obj);
        LONG row = LONG(MsgWord(msg, 1));
        ULONG column = ULONG(MsgWord(msg, 2));
        auto *buffer = reinterpret_cast<char *>(MsgWord(msg, 3));
        ULONG size = ULONG(MsgWord(msg, 4));
        // Row -1 asks for the title. The text returned includes the column's preparse, except for
        // the title, and is cut to fit the buffer with its closing NUL.
        if (!buffer || size == 0 || column >= ld->columnCount || row < -1 || row >= LONG(ld->count))
            return FALSE;
        Cells cells;
        RowCells(obj, ld, row < 0 ? nullptr : ld->entries[row], &cells);
        std::snprintf(buffer, size, "%s", cells.columns[column]);
        return TRUE;
    }
    case MUIM_List_RowAt: {
        ListData *ld = DataOf(obj);
        // The cast to WORD comes first so that a negative 16-bit coordinate keeps its sign.
        return IPTR(RowAt(obj, ld, LONG(WORD(MsgWord(msg, 1))), LONG(WORD(MsgWord(msg, 2)))));
    }
    case MUIM_List_RowBox: {
        // row, column (-1: the whole row; a column: where its text starts), WORD box[4]
        ListData *ld = DataOf(obj);
        LONG row = LONG(MsgWord(msg, 1));
        LONG column = LONG(MsgWord(msg, 2));
        auto *box = reinterpret_cast<WORD *>(MsgWord(msg, 3));
        if (!(_flags(obj) & MADF_SHOWN) || row < -1 || row >= LONG(ld->count) || column >= LONG(ld->columnCount))
            return FALSE;
        // A row scrolled out of view has no box. The title, row -1, is exempt as it does not
        // scroll.
        if (row >= 0 && (row < ld->first || row >= ld->first + VisibleRows(obj, ld)))
            return FALSE;
        LONG x[MAX_COLUMNS + 1];
        ColumnEdges(obj, ld, x);
        LONG top = row < 0 ? _mtop(obj) : RowTop(obj, ld, row);
        LONG left = column < 0 ? _mleft(obj) : x[column] + CELL_PAD;
        LONG right = column < 0 ? _mright(obj) + 1 : x[column + 1] - (ld->columns[column].bar ? 2 : 0);
        // The first column's text starts after the tree indent, so the display method is asked for
        // it; the title has no indent.
        if (column == 0 && row >= 0) {
            Cells cells;
            RowCells(obj, ld, ld->entries[row], &cells);
            left += cells.indent;
        }
        box[0] = WORD(left);
        box[1] = WORD(top);
        box[2] = WORD(right - left);
        box[3] = WORD(RowHeight(obj));
        return TRUE;
    }
    case MUIM_List_PrivateDisplay: {
        ListData *ld = DataOf(obj);
        APTR entry = reinterpret_cast<APTR>(MsgWord(msg, 1));
        auto *texts = reinterpret_cast<CONST_STRPTR *>(MsgWord(msg, 2));
        // The hook gets the array of column texts as its object and the entry as its message, NULL
        // for the title. Without a hook the entry itself is taken as the text of the first column.
        if (ld->display)
            CallHookPkt(ld->display, texts, entry);
        else
            texts[0] = static_cast<CONST_STRPTR>(entry);
        return 0;
    }
    case MUIM_List_PrivateSetEntries: {
        ListData *ld = DataOf(obj);
        auto *entries = reinterpret_cast<APTR *>(MsgWord(msg, 1));
        ULONG count = ULONG(MsgWord(msg, 2));
        ULONG before = ld->count;
        // The entries are all replaced, so the old contents are not copied over. If memory fails,
        // the old array and count stay as they were.
        if (count > ld->capacity) {
            auto *items = static_cast<APTR *>(AllocVec(count * sizeof(APTR), MEMF_CLEAR));
            if (!items)
                return FALSE;
            FreeVec(ld->entries);
            ld->entries = items;
            ld->capacity = count;
        }
        // The pointers are taken over raw, without the construct or destruct hooks: whoever sends
        // this method keeps charge of the entries and must keep them alive while the list shows
        // them.
        if (count)
            std::memcpy(ld->entries, entries, count * sizeof(APTR));
        ld->count = count;
        if (ld->active >= LONG(count))
            ld->active = -1;
        EntriesChanged(obj, ld, before);
        Redraw(obj, ld);
        return TRUE;
    }
    case MUIM_List_PrivateSetMark: {
        ListData *ld = DataOf(obj);
        SetMark(obj, ld, LONG(MsgWord(msg, 1)), LONG(MsgWord(msg, 2)));
        return TRUE;
    }
    case MUIM_List_PrivateSign:
        // A plain list has no groups to open. A subclass that reports signs from
        // MUIM_List_PrivateDisplay handles this method itself.
        return 0;
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        ListData *ld = DataOf(obj);
        // Added only once the superclass has set up, and taken out before it cleans up, so the
        // handler is in place only while the object is set up.
        MuiAddClassHandler(obj, cl, &ld->handler, &ld->handlerAdded, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY);
        return TRUE;
    }
    case MUIM_Cleanup: {
        ListData *ld = DataOf(obj);
        MuiRemClassHandler(obj, &ld->handler, &ld->handlerAdded);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        ListData *ld = DataOf(obj);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        LONG rowH = RowHeight(obj);
        // The widest row decides the default width (and the least one with
        // AdjustWidth).
        LONG width = WidestRow(obj, ld);
        mm->MinWidth = WORD(mm->MinWidth + (ld->adjustWidth ? width : 40));
        mm->DefWidth = WORD(mm->DefWidth + width);
        mm->MaxWidth = MUI_MAXMAX;
        // The default height shows the entries there are, but at least 4 and at most 10 rows. With
        // 14-pixel rows and no title, 5 entries ask for 70 pixels, and the minimum of two rows is
        // 28.
        LONG rows = LONG(ld->count) < 4 ? 4 : LONG(ld->count) > 10 ? 10 : LONG(ld->count);
        mm->MinHeight = WORD(mm->MinHeight + TitleHeight(obj, ld) + 2 * rowH);
        mm->DefHeight = WORD(mm->DefHeight + TitleHeight(obj, ld) + rows * rowH);
        mm->MaxHeight = MUI_MAXMAX;
        return TRUE;
    }
    case MUIM_Layout: {
        ListData *ld = DataOf(obj);
        // A new size changes how many rows fit, so the first row is clamped, then moved if the
        // active row fell out of view, and only then passed to the scroll bar.
        ClampFirst(obj, ld);
        ShowRow(obj, ld, ld->active);
        UpdateScrollbar(obj, ld);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Draw: {
        ListData *ld = DataOf(obj);
        // Returns before the superclass draws, so what is on the screen stays as it is until quiet
        // ends.
        if (ld->quiet)
            return 0;
        DoSuperMethodA(cl, obj, msg);
        if (MsgWord(msg, 1) & MADF_DRAWOBJECT)
            DrawList(obj, ld, -1);
        return 0;
    }
    case MUIM_HandleEvent: {
        ListData *ld = DataOf(obj);
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        // For keys the message's second word is the MUIKEY code, which HandleKey uses in place of
        // the raw key.
        if (imsg && imsg->Class == IDCMP_RAWKEY)
            return HandleKey(obj, ld, LONG(MsgWord(msg, 2)));
        return imsg ? HandleClick(obj, ld, imsg) : 0;
    }
    case MUIM_DragQuery: {
        ListData *ld = DataOf(obj);
        auto *source = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // Only the list itself is accepted as a source, for sorting by dragging, and there must be
        // an active row, because that is the row a drop moves.
        return source == obj && ld->dragSortable && ld->active >= 0 ? MUIV_DragQuery_Accept : MUIV_DragQuery_Refuse;
    }
    case MUIM_DragReport: {
        ListData *ld = DataOf(obj);
        LONG at = DropIndexAt(obj, ld, LONG(WORD(MsgWord(msg, 3))));
        // When the index changed and the fourth word does not yet allow drawing, the index is
        // noted and a refresh is asked for. The mark is drawn on a report with that word set, or
        // on one where the index is unchanged.
        if (at != ld->dropMark && !MsgWord(msg, 4)) {
            ld->dropMark = at;
            return MUIV_DragReport_Refresh;
        }
        SetDropIndex(obj, ld, at);
        return MUIV_DragReport_Continue;
    }
    case MUIM_DragFinish: {
        ListData *ld = DataOf(obj);
        SetMark(obj, ld, -1, 0);
        return 0;
    }
    case MUIM_DragDrop: {
        ListData *ld = DataOf(obj);
        auto *source = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (source != obj || ld->active < 0)
            return 0;
        // The index counts positions with the dragged row still in place. With row 1 active, a
        // drop at index 4 moves it to 3, while drops at 1 or 2 both leave it where it is.
        LONG at = DropIndexAt(obj, ld, LONG(WORD(MsgWord(msg, 3))));
        // The index the row ends at once it has left its place.
        LONG to = at > ld->active ? at - 1 : at;
        if (to != ld->active) {
            LONG from = ld->active;
            DoMethod(obj, MUIM_List_Move, from, to);
            // MUIM_List_Move updates the active index without a notification. Putting the old
            // value back makes SetActive see a change and report it.
            ld->active = from;  // the move carried it; notify the new place
            SetActive(obj, to);
        }
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Listview.mui

namespace {

struct ListviewData {
    // Both are children of the group and are disposed with it; these pointers are only for
    // reaching them.
    Object *list;
    Object *scrollbar;
};

}  // namespace

ULONG MuiSizeofListview() { return sizeof(ListviewData); }

IPTR MuiListviewDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *given = SetList(msg);
        auto *list = reinterpret_cast<Object *>(GetTagData(MUIA_Listview_List, 0, given));
        if (!list)
            return 0;
        Object *scrollbar = MUI_NewObject(MUIC_Scrollbar);
        if (!scrollbar) {
            // On failure the list given is disposed here, as the group would have done had it been
            // created far enough to own it.
            DisposeObject(list);
            return 0;
        }
        TagItem tags[] = {
            {MUIA_Group_Horiz, TRUE},
            {MUIA_Group_Spacing, 0},
            {MUIA_Group_Child, reinterpret_cast<IPTR>(list)},
            {MUIA_Group_Child, reinterpret_cast<IPTR>(scrollbar)},
            {TAG_MORE, reinterpret_cast<IPTR>(given)},
        };
        // The superclass gets a copy of the message, with these tags chained in front of the
        // caller's, so the caller's own message is left as it was.
        opSet create = *reinterpret_cast<opSet *>(msg);
        create.ops_AttrList = tags;
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;  // the group disposed its children
        auto *lv = static_cast<ListviewData *>(INST_DATA(cl, o));
        lv->list = list;
        lv->scrollbar = scrollbar;
        SetAttrs(list, MUIA_List_PrivateListview, o, MUIA_List_PrivateScrollbar, scrollbar, MUIA_List_PrivateInput,
                 GetTagData(MUIA_Listview_Input, TRUE, given), MUIA_List_PrivateDragType,
                 GetTagData(MUIA_Listview_DragType, MUIV_Listview_DragType_None, given));
        // Moving the scroll bar sets the list's first row. The other direction is UpdateScrollbar,
        // which sets the bar without notifying, so the two do not chase each other.
        DoMethod(scrollbar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, list, 3, MUIM_Set, MUIA_List_First,
                 MUIV_TriggerValue);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_GET: {
        auto *lv = static_cast<ListviewData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Listview_List) {
            *opg->opg_Storage = reinterpret_cast<IPTR>(lv->list);
            return TRUE;
        }
        // The view stores no double click: the list sets this attribute to TRUE as a signal, and
        // reading it gives 0.
        if (opg->opg_AttrID == MUIA_Listview_DoubleClick) {
            *opg->opg_Storage = 0;
            return TRUE;
        }
        // The list's own attributes read through its view.
        if ((opg->opg_AttrID & 0xFFFFFF00u) == 0x80421000u || (opg->opg_AttrID & 0xFFFF0000u) == 0x80020000u)
            return DoMethodA(lv->list, msg);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_DISPOSE: {
        // The scroll bar goes first among the children.
        auto *lv = static_cast<ListviewData *>(INST_DATA(cl, obj));
        // The list may still try to update its scroll bar while the children are being disposed,
        // and would then reach an object that is gone.
        SetAttrs(lv->list, MUIA_List_PrivateScrollbar, nullptr);
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        // The list's methods sent to its view go on to the list.
        if ((msg->MethodID & 0xFFFFFF00u) == 0x80421000u || (msg->MethodID & 0xFFFF0000u) == 0x80020000u) {
            auto *lv = static_cast<ListviewData *>(INST_DATA(cl, obj));
            // The private numbers from 0x804210F0 up lie in the first range too, so those methods
            // also reach the list.
            return DoMethodA(lv->list, msg);
        }
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- NList.mcc and NListview.mcc

namespace {

Tag NListTag(Tag tag)
{
    switch (tag) {
    case MUIA_NList_ConstructHook: return MUIA_List_ConstructHook;
    case MUIA_NList_DestructHook: return MUIA_List_DestructHook;
    case MUIA_NList_DisplayHook: return MUIA_List_DisplayHook;
    case MUIA_NList_Format: return MUIA_List_Format;
    case MUIA_NList_Quiet: return MUIA_List_Quiet;
    case MUIA_NList_Title: return MUIA_List_Title;
    // Tags without a counterpart here pass unchanged, so the list's own attributes can be given to
    // an NList as well.
    default: return tag;
    }
}

// The message with its tag list in the list's own numbers.
IPTR WithListTags(IClass *cl, Object *obj, Msg msg)
{
    auto *ops = reinterpret_cast<opSet *>(msg);
    const TagItem *given = ops->ops_AttrList;
    ULONG n = 0;
    // Counts through NextTagItem, as the copy below does, so chained and skipped items are treated
    // alike in both passes and the array fits, with one more slot for TAG_DONE.
    for (const TagItem *state = given; NextTagItem(&state);)
        ++n;
    auto *tags = static_cast<TagItem *>(AllocVec((n + 1) * sizeof(TagItem), 0));
    if (!tags)
        return 0;
    ULONG i = 0;
    const TagItem *state = given;
    while (TagItem *t = NextTagItem(&state))
        tags[i++] = TagItem{NListTag(t->ti_Tag), t->ti_Data};
    tags[i] = TagItem{TAG_DONE, 0};
    opSet copy = *ops;
    copy.ops_AttrList = tags;
    IPTR rc = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&copy));
    // The translated array lives only for this call; the classes above may keep the values of the
    // tags but not the tag list itself.
    FreeVec(tags);
    return rc;
}

}  // namespace

// What NList keeps of its own: its input switch, which the stand-in only
// hands back.
struct NListData {
    IPTR input;
};

ULONG MuiSizeofNList() { return sizeof(NListData); }

IPTR MuiNListDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The superclass builds the object first, because the instance data exists only
        // afterwards. If the tags cannot be copied the result is 0 and creation fails.
        IPTR rc = WithListTags(cl, obj, msg);
        if (rc)
            static_cast<NListData *>(INST_DATA(cl, reinterpret_cast<Object *>(rc)))->input =
                GetTagData(MUIA_NList_Input, TRUE, SetList(msg));
        return rc;
    }
    case OM_SET:
        if (TagItem *t = FindTagItem(MUIA_NList_Input, SetList(msg)))
            static_cast<NListData *>(INST_DATA(cl, obj))->input = t->ti_Data;
        return WithListTags(cl, obj, msg);
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_NList_Input) {
            *opg->opg_Storage = static_cast<NListData *>(INST_DATA(cl, obj))->input;
            return TRUE;
        }
        // The request is copied before its number is changed, while the storage pointer stays the
        // caller's, so the superclass writes the answer straight to it.
        opGet copy = *opg;
        copy.opg_AttrID = NListTag(opg->opg_AttrID);
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&copy));
    }
    case MUIM_NList_Clear:
        return DoSuperMethod(cl, obj, MUIM_List_Clear);
    case MUIM_NList_InsertSingle:
        return DoSuperMethod(cl, obj, MUIM_List_InsertSingle, MsgWord(msg, 1), MsgWord(msg, 2));
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiNListviewDispatcher(IClass *cl, Object *obj, Msg msg)
{
    if (msg->MethodID == OM_NEW) {
        const TagItem *given = SetList(msg);
        // The list given under the NListview number is passed on as MUIA_Listview_List, which the
        // superclass needs to create the view at all; the caller's other tags follow it.
        TagItem tags[] = {
            {MUIA_Listview_List, GetTagData(MUIA_NListview_NList, 0, given)},
            {TAG_MORE, reinterpret_cast<IPTR>(given)},
        };
        opSet create = *reinterpret_cast<opSet *>(msg);
        create.ops_AttrList = tags;
        return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create));
    }
    if (msg->MethodID == OM_GET && reinterpret_cast<opGet *>(msg)->opg_AttrID == MUIA_NListview_NList) {
        auto *opg = reinterpret_cast<opGet *>(msg);
        return GetAttr(MUIA_Listview_List, obj, opg->opg_Storage);
    }
    if (msg->MethodID == MUIM_NList_Clear || msg->MethodID == MUIM_NList_InsertSingle) {
        IPTR list = 0;
        GetAttr(MUIA_Listview_List, obj, &list);
        // The message goes on unchanged, since the NList dispatcher turns these two methods into
        // the list's own.
        return list ? DoMethodA(reinterpret_cast<Object *>(list), msg) : 0;
    }
    return DoSuperMethodA(cl, obj, msg);
}
