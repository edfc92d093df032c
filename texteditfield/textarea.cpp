// TextEditArea: the editing area inside the field. It draws the visible part
// of the text in a grid of fixed-width cells with a block cursor and the
// selection, keeps the field's scroll bars in step, and carries out the edit
// actions of the context menu.
#include "texteditfield/textedit_private.h"
#include "texteditfield/textexternal.h"

#include "graphics/text.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// The configuration items of the pens, in the order of TextEditData::Pens.
constexpr ULONG kPenItems[5] = {133, 132, 135, 134, 240};
constexpr const char *kPenDefaults[5] = {"m5", "m2", "m5", "m2", "m0"};
// These values index kPenItems, kPenDefaults and TextEditData::Pens alike and give the bit in
// PensObtained, so PEN_ACTIVE_BACK is entry 3 and bit 8. A change of order has to be made in all
// of them.
enum : ULONG { PEN_INACTIVE_TEXT = 0, PEN_INACTIVE_BACK = 1, PEN_ACTIVE_TEXT = 2, PEN_ACTIVE_BACK = 3, PEN_CURSOR = 4 };

TextEditData *DataOf(IClass *cl, Object *obj) { return static_cast<TextEditData *>(INST_DATA(cl, obj)); }

bool IsSetUp(Object *obj) { return (_flags(obj) & MADF_SETUP) != 0; }

// Until the object is set up its MUI dimensions can't be used, so the size comes from the whole
// cells last counted: 40 columns of 8 pixels give 320.
LONG InnerWidth(Object *obj, const TextEditData *data)
{
    return IsSetUp(obj) ? _mwidth(obj) : data->VisibleColumns * LONG(data->CellWidth);
}
LONG InnerHeight(Object *obj, const TextEditData *data)
{
    return IsSetUp(obj) ? _mheight(obj) : data->VisibleRows * LONG(data->CellHeight);
}

// MUIA_NoNotify keeps the bar from reporting the value back as a scroll request. A field without
// this bar is skipped.
void SetBar(Object *bar, Tag attr, LONG value)
{
    if (bar)
        SetAttrs(bar, MUIA_NoNotify, TRUE, attr, IPTR(value));
}

// The scroll bars' totals and visible parts, without echoes to the area.
void UpdateBars(Object *obj, TextEditData *data)
{
    // The bars count pixels, not lines, so their position is the scroll offset itself. With 100
    // lines of 16 pixels the total is 1600, and an inner height of 320 shows a fifth of it.
    if (data->VertBar)
        SetAttrs(data->VertBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, IPTR(LONG(data->CellHeight) * data->LineCount),
                 MUIA_Prop_Visible, IPTR(InnerHeight(obj, data)));
    if (data->HorizBar)
        SetAttrs(data->HorizBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, IPTR(LONG(data->CellWidth) * data->LongestLine),
                 MUIA_Prop_Visible, IPTR(InnerWidth(obj, data)));
}

// Tries the user's configured pen first and falls back to the built-in default, both when there is
// no configuration and when the configured pen can't be had. It overwrites the slot, so a pen
// already held must go through ReleasePen first.
void ObtainPen(Object *obj, TextEditData *data, ULONG i)
{
    MUI_PenSpec fallback;
    std::memset(&fallback, 0, sizeof fallback);
    std::strcpy(fallback.buf, kPenDefaults[i]);
    IPTR storage = 0;
    const MUI_PenSpec *spec = &fallback;
    if (DoMethod(obj, MUIM_GetConfigItem, kPenItems[i], &storage) && storage)
        spec = reinterpret_cast<const MUI_PenSpec *>(storage);
    LONG pen = MUI_ObtainPen(muiRenderInfo(obj), spec, 0);
    if (pen < 0 && spec != &fallback)
        pen = MUI_ObtainPen(muiRenderInfo(obj), &fallback, 0);
    data->Pens[i] = ULONG(pen);
    // The bit records that the slot holds a pen to give back. It is taken away again after a
    // failure, so ReleasePen won't hand MUI a negative value.
    data->PensObtained |= 1u << i;
    if (pen < 0)
        data->PensObtained &= ~(1u << i);
}

// Needs the render info the pen was obtained with, so it must run before the superclass cleans up.
// Clearing the bit makes a second call harmless.
void ReleasePen(Object *obj, TextEditData *data, ULONG i)
{
    if (data->PensObtained & (1u << i))
        MUI_ReleasePen(muiRenderInfo(obj), LONG(data->Pens[i]));
    data->PensObtained &= ~(1u << i);
    data->Pens[i] = 0;
}

// Strips the MUI pen to the plain pen number that graphics calls take. Pens keeps the full value
// because MUI_ReleasePen wants that one.
ULONG ScreenPen(const TextEditData *data, ULONG i) { return MUIPEN(LONG(data->Pens[i])); }

// Text of one run of cells, clipped by the caller.
void DrawRun(RastPort *rp, LONG x, LONG baseline, CONST_STRPTR text, ULONG count)
{
    if (count == 0)
        return;
    Move(rp, x, baseline);
    Text(rp, text, count);
}

// What the rows of the text area show on screen, so that an update redraws
// only the rows an edit changed: typing changes a row or two, while the
// update asks for the whole area. A row is drawn again unless the same
// bytes, with the same part selected, would land at the same place in the
// same pens on the same background; anything else that draws into the area
// goes through a full draw, which refills the record.
struct RowKey {
    LONG count;   // bytes shown, -1: not a text row (or not known)
    // Offsets from the first byte shown, not from the start of the line, with s1 exclusive. If 10
    // bytes show and the fourth to sixth are selected, they are 3 and 6. With nothing selected
    // both equal count.
    LONG s0, s1;  // the selected part of them
};

// A single pool block holds this header, the row keys and the row bytes. The fields from rp to
// look describe the conditions of the last full-area draw, and if one of them differs no row may
// be skipped.
struct RowCache {
    RastPort *rp;
    TextFont *font;
    LONG left, top, width, height;
    LONG scrollX, scrollY;
    ULONG textPen, markPen, selectedPen;
    IPTR background;
    ULONG look;
    LONG rows, stride;  // rows recorded, bytes kept per row
    // Lets an update leave the empty area alone as long as the text still ends at the same height.
    LONG tailTop;       // where the background below the text starts
    ULONG valid;
    // rows RowKeys, then rows * stride bytes
};

RowKey *RowKeys(RowCache *c) { return reinterpret_cast<RowKey *>(c + 1); }
// The bytes start behind the last key, so rows and stride must be set before this is called. With
// a stride of 82, row 3 begins 246 bytes into them.
UBYTE *RowBytes(RowCache *c, LONG row)
{
    return reinterpret_cast<UBYTE *>(RowKeys(c) + c->rows) + size_t(row) * size_t(c->stride);
}

// Keeps the block and only marks it unusable. The next draw of the whole inner area paints every
// row and fills it again.
void ForgetRows(TextEditData *data)
{
    if (data->RowCache)
        static_cast<RowCache *>(data->RowCache)->valid = 0;
}

void FreeRowCache(TextEditData *data)
{
    if (data->RowCache)
        CV_FreeVecPooled(data->Base->Pool, data->RowCache);
    data->RowCache = nullptr;
}

// The record for an inner area of this size, NULL when there is no memory
// for it (then every row is drawn).
RowCache *RowCacheFor(TextEditData *data, LONG width, LONG height)
{
    // The 2 extra make room for cells cut off at both edges. A height of 320 with 16 pixel cells
    // holds 20 rows, but scrolled by 8 pixels it shows parts of 21.
    LONG rows = height / LONG(data->CellHeight) + 2, stride = width / LONG(data->CellWidth) + 2;
    auto *c = static_cast<RowCache *>(data->RowCache);
    if (c && c->rows == rows && c->stride == stride)
        return c;
    FreeRowCache(data);
    ULONG bytes = ULONG(sizeof(RowCache) + size_t(rows) * (sizeof(RowKey) + size_t(stride)));
    c = static_cast<RowCache *>(CV_AllocVecPooled(data->Base->Pool, bytes));
    if (!c)
        return nullptr;
    // Clearing the header is enough: valid is 0, and DrawText doesn't read keys or bytes until it
    // has stored them and set valid.
    std::memset(c, 0, sizeof *c);
    c->rows = rows;
    c->stride = stride;
    data->RowCache = c;
    return c;
}

// Draws the text that falls into the rectangle (window coordinates). An
// update of the whole inner area leaves alone the rows that show already
// what they would show.
void DrawText(Object *obj, TextEditData *data, LONG left, LONG top, LONG width, LONG height, bool update)
{
    // Besides having no text, this catches an area without a cell size yet, which would divide by
    // zero below.
    if (!data->Lines || !data->CellWidth || !data->CellHeight)
        return;
    // Only the inner rectangle is ours.
    LONG ml = _mleft(obj), mt = _mtop(obj), mw = _mwidth(obj), mh = _mheight(obj);
    LONG right = left + width, bottom = top + height;
    if (left < ml)
        left = ml;
    if (top < mt)
        top = mt;
    if (right > ml + mw)
        right = ml + mw;
    if (bottom > mt + mh)
        bottom = mt + mh;
    if (right <= left || bottom <= top)
        return;
    width = right - left;
    height = bottom - top;

    RastPort *rp = _rp(obj);
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    TextFont *font = _font(obj);

    STRPTR selStart = nullptr, selEnd = nullptr;
    // Worked out anew in each pass and left for Draw, which reads it afterwards. A selection of at
    // least one byte hides the cursor, an empty one does not.
    data->Flags &= UBYTE(~TEXTEDIT_CURSOR_HIDDEN);
    if ((data->Flags & TEXTEDIT_SELECTION_SHOWN) && TextEditArea_GetSelection(data, &selStart, &selEnd)) {
        if (selStart != selEnd)
            data->Flags |= TEXTEDIT_CURSOR_HIDDEN;
    } else {
        selStart = selEnd = nullptr;
    }

    const LONG cw = data->CellWidth, ch = data->CellHeight;
    const ULONG textPen = _pens(obj)[MPEN_TEXT];
    const ULONG markPen = _pens(obj)[MPEN_MARK];
    const ULONG selectedPen = ScreenPen(data, data->Active ? PEN_ACTIVE_TEXT : PEN_INACTIVE_TEXT);

    // The record of the rows holds for the whole inner area only.
    RowCache *cache = nullptr;
    bool known = false;
    // The record can only vouch for the complete inner rectangle. A draw of a smaller part changes
    // rows behind its back, so the other branch invalidates it.
    if (left == ml && top == mt && width == mw && height == mh) {
        cache = RowCacheFor(data, mw, mh);
        if (cache) {
            const IPTR background = CV_GetAttr(obj, MUIA_Background);
            // Compared before the assignments below overwrite the old conditions. Each value here
            // changes the look or place of all rows at once, so one difference means a complete
            // redraw.
            known = update && cache->valid && cache->rp == rp && cache->font == font && cache->left == left &&
                    cache->top == top && cache->width == width && cache->height == height &&
                    cache->scrollX == data->ScrollX && cache->scrollY == data->ScrollY &&
                    cache->textPen == textPen && cache->markPen == markPen && cache->selectedPen == selectedPen &&
                    cache->background == background && cache->look == data->LookActive;
            cache->rp = rp;
            cache->font = font;
            cache->left = left;
            cache->top = top;
            cache->width = width;
            cache->height = height;
            cache->scrollX = data->ScrollX;
            cache->scrollY = data->ScrollY;
            cache->textPen = textPen;
            cache->markPen = markPen;
            cache->selectedPen = selectedPen;
            cache->background = background;
            cache->look = data->LookActive;
            cache->valid = 0;  // until every row below is recorded
        }
    } else {
        ForgetRows(data);
    }

    APTR clip = nullptr;
    ULONG oldMode = 0;
    bool prepared = false;
    // Clipping and drawing mode are set up only when something is really painted. An update that
    // finds all rows unchanged leaves the RastPort untouched, and the end of the function undoes
    // this only if it happened.
    auto prepare = [&] {
        if (prepared)
            return;
        prepared = true;
        clip = MUI_AddClipping(mri, WORD(left), WORD(top), WORD(width), WORD(height));
        SetFont(rp, font);
        oldMode = GetDrMd(rp);
        SetDrMd(rp, JAM1);
    };

    // The columns the rectangle covers, a partly covered cell included.
    const LONG firstColumn = (left - ml + data->ScrollX) / cw;
    const LONG lastColumn = (right - 1 - ml + data->ScrollX) / cw;
    LONG line = (top - mt + data->ScrollY) / ch;
    if (line < 0)
        line = 0;
    const LONG firstLine = line;
    LONG drawnBottom = top;
    for (; line < data->LineCount; ++line) {
        LONG y = mt + line * ch - data->ScrollY;
        if (y >= bottom)
            break;
        STRPTR start = data->Lines[line];
        // Lines has one entry more than there are lines, so the last line also finds its end in
        // the next entry.
        LONG length = LONG(data->Lines[line + 1] - start);
        UBYTE last = UBYTE(start[length - 1]);
        if (last == '\n' || last == '\0')
            --length;  // the terminator takes a cell but shows nothing
        // The range is from inclusive to exclusive and is cut at the end of the line. A line that
        // ends left of the view gives an empty range, and only its background is drawn.
        LONG from = firstColumn, to = lastColumn + 1;
        if (to > length)
            to = length;
        STRPTR a = from < to ? start + from : start, b = from < to ? start + to : start;
        // The part before the selection, the selection, the part after.
        STRPTR s0 = selStart && selStart > a ? (selStart < b ? selStart : b) : a;
        // The selection is cut to the visible bytes. If bytes 5 to 15 show and 8 to 30 are
        // selected, s0 lands on 8 and s1 on 15.
        STRPTR s1 = selEnd && selEnd > a ? (selEnd < b ? selEnd : b) : a;
        // A selection wholly before or after this row collapses here. With both marks at b the
        // whole row becomes the first, plain run, and all unselected rows get the same key values.
        if (!selStart || s1 <= s0)
            s0 = s1 = b;
        // Must come before the continue below, because the empty area starts under the last text
        // row even if that row was not painted.
        drawnBottom = y + ch;

        LONG row = line - firstLine;
        RowKey key = {LONG(b - a), LONG(s0 - a), LONG(s1 - a)};
        // The bytes are copied into a slot of stride bytes, so a longer run must not be recorded.
        // Such a row is simply drawn each time, and its key is set to -1 so that it can't match
        // later.
        bool recorded = cache && row < cache->rows && key.count <= cache->stride;
        if (recorded) {
            RowKey &old = RowKeys(cache)[row];
            UBYTE *bytes = RowBytes(cache, row);
            // The key is compared first, so memcmp sees equal lengths. A change of colour or
            // position has already been ruled out by known.
            if (known && old.count == key.count && old.s0 == key.s0 && old.s1 == key.s1 &&
                std::memcmp(bytes, a, size_t(key.count)) == 0)
                continue;
            old = key;
            std::memcpy(bytes, a, size_t(key.count));
        } else if (cache && row < cache->rows) {
            RowKeys(cache)[row].count = -1;
        }

        prepare();
        // Covers the full width and not just the text, so that what a longer line left behind
        // disappears when the line gets shorter.
        DoMethod(obj, MUIM_DrawBackground, left, y, width, ch, 0, 0, 0);
        if (b > a) {
            // Starts at the cell edge, which may be left of the area. With a ScrollX of 20 and 8
            // pixel cells the first column is 2 and x is 4 pixels outside, to be clipped.
            LONG x = ml + from * cw - data->ScrollX;
            LONG baseline = y + font->tf_Baseline;
            SetAPen(rp, textPen);
            SetDrMd(rp, JAM1);
            DrawRun(rp, x, baseline, a, ULONG(s0 - a));
            if (s1 > s0) {
                // JAM2 fills the selected cells with the mark pen while writing the letters. The
                // plain runs use JAM1 so that the background just drawn shows through.
                SetABPenDrMd(rp, selectedPen, markPen, JAM2);
                DrawRun(rp, x + LONG(s0 - a) * cw, baseline, s0, ULONG(s1 - s0));
                SetAPen(rp, textPen);
                SetDrMd(rp, JAM1);
            }
            DrawRun(rp, x + LONG(s1 - a) * cw, baseline, s1, ULONG(b - s1));
        }
    }
    if (cache) {
        // The rows below the text are part of the background from now on.
        for (LONG row = line - firstLine; row < cache->rows; ++row)
            RowKeys(cache)[row].count = -1;
    }
    // Painted unless the record proves that the same area was empty before. When 12 rows of text
    // shrink to 10, drawnBottom moves up, the comparison fails and the two freed rows are wiped.
    if (drawnBottom < bottom && !(known && cache->tailTop == drawnBottom)) {
        prepare();
        DoMethod(obj, MUIM_DrawBackground, left, drawnBottom, width, bottom - drawnBottom, 0, 0, 0);
    }
    if (cache) {
        // Set valid last, once rows and tail both match the screen.
        cache->tailTop = drawnBottom;
        cache->valid = 1;
    }
    if (prepared) {
        SetDrMd(rp, oldMode);
        MUI_RemoveClipping(mri, clip);
    }
}

// The cell of the drawn cursor in window coordinates.
void CursorCell(Object *obj, const TextEditData *data, LONG *x, LONG *y)
{
    *x = _mleft(obj) + data->DrawnColumn * LONG(data->CellWidth) - data->ScrollX;
    *y = _mtop(obj) + data->DrawnLine * LONG(data->CellHeight) - data->ScrollY;
}

// Gives 0 if the drawn cursor is on no cell of the text, which can happen after an edit has
// shortened it. The line length includes the terminator, so that can be returned too, and
// PaintCursor shows both as a blank.
UBYTE CharAtDrawnCursor(const TextEditData *data)
{
    if (!data->Lines || data->DrawnLine < 0 || data->DrawnLine >= data->LineCount)
        return 0;
    LONG length = TextEditArea_LineLength(data, data->DrawnLine);
    if (data->DrawnColumn < 0 || data->DrawnColumn >= length)
        return 0;
    return UBYTE(data->Lines[data->DrawnLine][data->DrawnColumn]);
}

// The block cursor (erase: the plain cell again).
void PaintCursor(Object *obj, TextEditData *data, bool erase)
{
    if (!data->Lines)
        return;
    LONG x, y;
    CursorCell(obj, data, &x, &y);
    RastPort *rp = _rp(obj);
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    // The cursor cell may be scrolled partly or completely out of view, and the clipping keeps it
    // off the frame and the neighbouring objects.
    APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    SetFont(rp, _font(obj));
    ULONG oldMode = GetDrMd(rp);
    UBYTE c = CharAtDrawnCursor(data);
    bool shown = c != 0 && c != '\n';
    // On a terminator or past the text a space is written. In JAM2 mode it still fills the cell,
    // so the block stays visible at the end of a line.
    char glyph = shown ? char(c) : ' ';
    LONG baseline = y + _font(obj)->tf_Baseline;
    if (erase) {
        // Brings back the cell as unselected text on the normal background. Rows with a selection
        // in them are repaired by DrawText, not here.
        DoMethod(obj, MUIM_DrawBackground, x, y, LONG(data->CellWidth), LONG(data->CellHeight), 0, 0, 0);
        if (shown) {
            SetABPenDrMd(rp, _pens(obj)[MPEN_TEXT], 0, JAM1);
            DrawRun(rp, x, baseline, &glyph, 1);
        }
    } else {
        ULONG fg, bg;
        // The inactive field keeps a cursor in a muted shade, so the position stays visible
        // without looking like the place where typing goes.
        if (data->Active) {
            fg = ScreenPen(data, PEN_ACTIVE_TEXT);
            bg = ScreenPen(data, PEN_CURSOR);
        } else {
            fg = ScreenPen(data, PEN_INACTIVE_TEXT);
            bg = _pens(obj)[MPEN_HALFSHADOW];
        }
        SetABPenDrMd(rp, fg, bg, JAM2);
        DrawRun(rp, x, baseline, &glyph, 1);
    }
    SetDrMd(rp, oldMode);
    MUI_RemoveClipping(mri, clip);
}

// Relative to the inner area, while CursorCell gives window coordinates. Must be called again
// after the drawn cell or the scroll offset changes.
void CursorPixels(TextEditData *data)
{
    data->CursorX = data->DrawnColumn * LONG(data->CellWidth) - data->ScrollX;
    data->CursorY = data->DrawnLine * LONG(data->CellHeight) - data->ScrollY;
}

// Works in two ways. A full draw paints everything and ends the pending update. An update takes
// the old cursor off, adopts the pending cell, repaints the dirty rectangle if there is one and
// puts the cursor back.
IPTR Draw(IClass *cl, Object *obj, Msg msg)
{
    DoSuperMethodA(cl, obj, msg);
    TextEditData *data = DataOf(cl, obj);
    ULONG flags = ULONG(MsgWord(msg, 1));
    // Leaves the dirty rectangle and the pending cell as they are, so the next draw that is
    // allowed still finds them.
    if (!data->DrawEnabled || !muiRenderInfo(obj))
        return 0;
    if (flags & MADF_DRAWOBJECT) {
        DrawText(obj, data, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj), false);
        CursorPixels(data);
        if (!(data->Flags & TEXTEDIT_CURSOR_HIDDEN))
            PaintCursor(obj, data, false);
        TextEditArea_LocateCursor(data);
        data->DirtyTop = TEXTEDIT_NO_DIRTY;
        data->PendingActive = 0;
        return 0;
    }
    if (flags & MADF_DRAWUPDATE) {
        // The flag still describes the last draw here, and so tells whether there is a cursor on
        // screen to remove. DrawText may change it, and the same test further down then decides
        // about the new cursor.
        if (!(data->Flags & TEXTEDIT_CURSOR_HIDDEN))
            PaintCursor(obj, data, true);
        // Only after the erase, which needs the old cell, and before DrawText and the new cursor,
        // which belong to the new one.
        data->DrawnLine = data->PendingLine;
        data->DrawnColumn = data->PendingColumn;
        if (data->DirtyTop != TEXTEDIT_NO_DIRTY) {
            DrawText(obj, data, data->DirtyLeft, data->DirtyTop, data->DirtyWidth, data->DirtyHeight, true);
            data->DirtyTop = TEXTEDIT_NO_DIRTY;
        }
        CursorPixels(data);
        data->PendingActive = 0;
        if (!(data->Flags & TEXTEDIT_CURSOR_HIDDEN))
            PaintCursor(obj, data, false);
    }
    return 0;
}

// Contents replaced: from outside (the host) the Revert snapshot follows.
void ReplaceContents(Object *obj, TextEditData *data, CONST_STRPTR text, bool outside)
{
    TextEditArea_SetContents(obj, data, text);
    // Before setup there is nothing on screen to bring up to date. Afterwards new contents begin
    // at the top left, and the full redraw makes an older dirty mark pointless.
    if (IsSetUp(obj)) {
        SetBar(data->VertBar, MUIA_Prop_First, 0);
        SetBar(data->HorizBar, MUIA_Prop_First, 0);
        UpdateBars(obj, data);
        data->DirtyTop = TEXTEDIT_NO_DIRTY;
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    }
    // Revert goes back to what the host gave last, not to the last resize.
    if (outside && data->Shown && data->Buffer) {
        STRPTR copy = CV_StrDupPooled(data->Base->Pool, data->Buffer);
        // The old snapshot is freed only when the new copy exists, so running out of memory leaves
        // Revert with the earlier text.
        if (copy) {
            if (data->Snapshot)
                CV_FreeVecPooled(data->Base->Pool, data->Snapshot);
            data->Snapshot = copy;
        }
    }
}

// Reached through the base's SetContents pointer, which the dispatcher sets at OM_NEW. It passes
// false because a change from the model must not move the point Revert goes back to.
void SetContentsFromModel(TextEditFieldBase *, Object *obj, TextEditData *data, CONST_STRPTR text)
{
    ReplaceContents(obj, data, text, false);
}

void MarkDirtyFromModel(TextEditFieldBase *, Object *obj, TextEditData *data) { TextEditArea_MarkInner(obj, data); }

// The pending cursor after the view was scrolled from outside: on the cell
// nearest to it that is fully visible.
void CursorIntoView(Object *obj, TextEditData *data)
{
    const LONG cw = data->CellWidth, ch = data->CellHeight;
    if (!cw || !ch)
        return;
    LONG w = InnerWidth(obj, data), h = InnerHeight(obj, data);
    LONG column = data->DrawnColumn, line = data->DrawnLine;
    // Rounds up to the first cell that is not cut off. At a ScrollX of 20 with 8 pixel cells this
    // is (20 + 7) / 8 = 3, which starts at pixel 24.
    if (column * cw < data->ScrollX)
        column = (data->ScrollX + cw - 1) / cw;
    if (line * ch < data->ScrollY)
        line = (data->ScrollY + ch - 1) / ch;
    // The far edge rounds down instead. With the same offset and a width of 100 the last whole
    // column is 120 / 8 - 1 = 14, which ends exactly at 120.
    if ((column + 1) * cw > data->ScrollX + w)
        column = (w + data->ScrollX) / cw - 1;
    if ((line + 1) * ch > data->ScrollY + h)
        line = (h + data->ScrollY) / ch - 1;
    // An area smaller than one cell makes the far edge come out at -1, hence the lower limits
    // after it.
    if (column < 0)
        column = 0;
    if (line < 0)
        line = 0;
    if (data->Lines && line >= data->LineCount)
        line = data->LineCount - 1;
    data->PendingColumn = column;
    data->PendingLine = line;
}

// The text cursor follows the view, so the next key press works where the user is looking. The
// pending cell has to be settled first, because the position in the buffer is derived from it.
void Scrolled(Object *obj, TextEditData *data)
{
    TextEditArea_MarkInner(obj, data);
    if (!data->Lines)
        return;
    CursorIntoView(obj, data);
    data->Cursor = TextEditArea_CellPosition(data, data->PendingLine, data->PendingColumn);
    MUI_Redraw(obj, MADF_DRAWUPDATE);
}

// A scroll offset from outside, at most the text's extent once the cell
// size is known: nothing lies beyond it, and the cell arithmetic on offsets
// near the top of the range would overflow.
LONG ScrollLimit(LONG offset, LONG cells, UWORD cell)
{
    constexpr int64_t kLargest = 0x7FFFFFFF - 0x20000;  // room for a cell and an inner size
    // Multiplied in 64 bits because cells times cell size can exceed a LONG: 200 million lines of
    // 16 pixels would be 3.2 billion, and the result is then held at kLargest.
    int64_t extent = cell ? int64_t(cells) * cell : kLargest;
    if (extent > kLargest)
        extent = kLargest;
    if (offset < 0)
        return 0;
    return offset > extent ? LONG(extent) : offset;
}

// Takes the attributes it knows and ignores the others. The dispatcher passes the same list on to
// the superclass afterwards.
void Set(IClass *cl, Object *obj, Msg msg)
{
    TextEditData *data = DataOf(cl, obj);
    const TagItem *state = reinterpret_cast<opSet *>(msg)->ops_AttrList;
    while (TagItem *t = NextTagItem(&state)) {
        IPTR v = t->ti_Data;
        switch (t->ti_Tag) {
        case MUIA_CVTextEditField_Contents: ReplaceContents(obj, data, reinterpret_cast<CONST_STRPTR>(v), true); break;
        case MUIA_CVTextEditField_Rows: data->Rows = ULONG(v); break;
        case MUIA_CVTextEditField_Columns: data->Columns = ULONG(v); break;
        case MUIA_CVTextEditField_HorizFirst:
            // A repeated value is dropped here, which saves a redraw when a bar reports the
            // position the area already has.
            if (LONG(v) != data->ScrollX) {
                data->ScrollX = ScrollLimit(LONG(v), data->LongestLine, data->CellWidth);
                Scrolled(obj, data);
            }
            break;
        case MUIA_CVTextEditField_VertFirst:
            if (LONG(v) != data->ScrollY) {
                data->ScrollY = ScrollLimit(LONG(v), data->LineCount, data->CellHeight);
                Scrolled(obj, data);
            }
            break;
        case MUIA_CVTextEditField_DrawEnabled: data->DrawEnabled = ULONG(v); break;
        case MUIA_CVTextEditField_SelStart: data->HostSelStart = LONG(v); break;
        case MUIA_CVTextEditField_SelEnd: data->HostSelEnd = LONG(v); break;
        // The field keeps its own pool copy and frees the previous one. A null value just removes
        // the extension.
        case MUIA_CVTextEditField_FileExtension: {
            APTR pool = data->Base->Pool;
            if (data->Extension)
                CV_FreeVecPooled(pool, data->Extension);
            data->Extension = v ? CV_StrDupSpanPooled(pool, reinterpret_cast<CONST_STRPTR>(v), " ,|") : nullptr;
            break;
        }
        default: break;
        }
    }
}

// The model is initialised before the first step that can fail, because each failure below sends
// OM_DISPOSE through this class and Dispose then works on the same data.
IPTR New(IClass *cl, Object *obj, Msg msg)
{
    auto *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
    if (!o)
        return 0;
    TextEditFieldBase *base = TextEditBaseOf(cl);
    TextEditData *data = DataOf(cl, o);
    TextEditArea_InitModel(data, base);
    data->Self = o;
    data->DrawEnabled = TRUE;
    data->HostSelStart = data->HostSelEnd = -1;
    data->DirtyTop = TEXTEDIT_NO_DIRTY;
    // Counted before the port is tried, so that the decrement in Dispose balances it on the
    // failure path as well.
    ++base->InstanceCount;
    // All areas of the library share one port. The first instance creates it and Dispose of the
    // last one frees it.
    if (!base->NotifyPort)
        base->NotifyPort = static_cast<MsgPort *>(AllocSysObjectTags(ASOT_PORT));
    if (!base->NotifyPort) {
        // CoerceMethod starts at this class, not at the object's true class, so a subclass that
        // hasn't finished its own OM_NEW is not asked to dispose.
        CoerceMethod(cl, o, OM_DISPOSE);
        return 0;
    }
    data->InputHandler.ihn_Object = o;
    data->InputHandler.ihn_Signals = 1u << base->NotifyPort->mp_SigBit;
    data->InputHandler.ihn_Method = MUIM_CVTextEditField_HandleNotify;

    // The creation tags are the caller's: read, never rewritten.
    const TagItem *tags = reinterpret_cast<opSet *>(msg)->ops_AttrList;
    CONST_STRPTR contents = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_CVTextEditField_Contents, 0, tags));
    data->Columns = ULONG(GetTagData(MUIA_CVTextEditField_Columns, 0, tags));
    data->Rows = ULONG(GetTagData(MUIA_CVTextEditField_Rows, 0, tags));
    data->Active = data->LookActive = GetTagData(MUIA_CVTextEditField_Active, FALSE, tags) ? 1 : 0;
    // -1 stands for no selection from the host. GoActive applies one only if the start is 0 or
    // more.
    data->HostSelStart = LONG(GetTagData(MUIA_CVTextEditField_SelStart, IPTR(-1), tags));
    data->HostSelEnd = LONG(GetTagData(MUIA_CVTextEditField_SelEnd, IPTR(-1), tags));
    if (CONST_STRPTR ext = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_CVTextEditField_FileExtension, 0, tags)))
        data->Extension = CV_StrDupSpanPooled(base->Pool, ext, " ,|");
    if (!TextEditArea_SetText(data, contents)) {
        CoerceMethod(cl, o, OM_DISPOSE);
        return 0;
    }
    data->EventHandler.ehn_Priority = 0;
    data->EventHandler.ehn_Flags = MUI_EHF_ALWAYSKEYS | MUI_EHF_GUIMODE;
    data->EventHandler.ehn_Object = o;
    data->EventHandler.ehn_Class = cl;
    // Raw keys are left out on purpose: GoActive adds them and GoInactive takes them away, so an
    // inactive area doesn't see typing.
    data->EventHandler.ehn_Events = IDCMP_MOUSEBUTTONS | IDCMP_EXTENDEDMOUSE;
    data->DrawnLine = data->DrawnColumn = data->PendingLine = data->PendingColumn = 0;
    return reinterpret_cast<IPTR>(o);
}

// Frees only what belongs to this class, and the dispatcher calls the superclass afterwards, when
// the instance data is no longer needed. The external edit is ended while the model and the file
// name still exist.
void Dispose(IClass *cl, Object *obj)
{
    TextEditFieldBase *base = TextEditBaseOf(cl);
    TextEditData *data = DataOf(cl, obj);
    TextEditArea_RemShortcutChain(obj, data);
    TextEditArea_EndExternal(obj, data);
    FreeRowCache(data);
    TextEditArea_FreeModel(data);
    for (STRPTR *field : {&data->TempName, &data->Extension}) {
        if (*field)
            CV_FreeVecPooled(base->Pool, *field);
        *field = nullptr;
    }
    if (base->InstanceCount > 0 && --base->InstanceCount == 0 && base->NotifyPort) {
        FreeSysObject(ASOT_PORT, base->NotifyPort);
        base->NotifyPort = nullptr;
    }
    if (data->MenuStrip)
        MUI_DisposeObject(data->MenuStrip);
    data->MenuStrip = nullptr;
}

// Re-adds the event handler with the events given.
void SetEvents(Object *obj, TextEditData *data, ULONG events)
{
    // Stored even without a window, since Setup later adds the handler with whatever events are
    // noted here.
    data->EventHandler.ehn_Events = events;
    Object *win = muiRenderInfo(obj) ? _win(obj) : nullptr;
    if (!win)
        return;
    // The same handler node can't be in the window's list twice, so it has to come out before it
    // is added with the new events.
    if (data->HandlerAdded)
        DoMethod(win, MUIM_Window_RemEventHandler, &data->EventHandler);
    data->HandlerAdded = ULONG(DoMethod(win, MUIM_Window_AddEventHandler, &data->EventHandler) != 0);
}

// The superclass goes first because font and render info are valid only after it has succeeded. On
// failure nothing has been obtained here that would need releasing.
IPTR Setup(IClass *cl, Object *obj, Msg msg)
{
    if (!DoSuperMethodA(cl, obj, msg))
        return 0;
    TextEditData *data = DataOf(cl, obj);
    TextFont *font = _font(obj);
    // One width serves for every character, so the arithmetic in this file holds for fixed-width
    // fonts.
    data->CellWidth = font->tf_XSize;
    data->CellHeight = font->tf_YSize;
    // One click on a bar's arrow moves by a whole line or column, although the bars count in
    // pixels.
    if (data->VertBar)
        SetAttrs(data->VertBar, MUIA_Prop_DeltaFactor, IPTR(data->CellHeight));
    if (data->HorizBar)
        SetAttrs(data->HorizBar, MUIA_Prop_DeltaFactor, IPTR(data->CellWidth));
    for (ULONG i = 0; i < 5; ++i)
        ObtainPen(obj, data, i);
    data->HandlerAdded = 0;
    SetEvents(obj, data, data->EventHandler.ehn_Events);
    return 1;
}

// The superclass comes last, because releasing the pens and removing the handler need the render
// info and window that it takes away. The row record goes too, as the next setup may bring another
// font.
IPTR Cleanup(IClass *cl, Object *obj, Msg msg)
{
    TextEditData *data = DataOf(cl, obj);
    FreeRowCache(data);
    for (ULONG i = 0; i < 5; ++i)
        ReleasePen(obj, data, i);
    if (data->HandlerAdded)
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, &data->EventHandler);
    data->HandlerAdded = 0;
    return DoSuperMethodA(cl, obj, msg);
}

IPTR AskMinMax(IClass *cl, Object *obj, Msg msg)
{
    DoSuperMethodA(cl, obj, msg);
    TextEditData *data = DataOf(cl, obj);
    MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
    auto add = [](WORD &field, LONG amount) {
        // Added up in a LONG and limited before it is stored, because the sum of two large sizes
        // need not fit in a WORD.
        LONG v = field + amount;
        field = WORD(v > MUI_MAXMAX ? MUI_MAXMAX : v);
    };
    // The host's cell counts may be anything; the sizes stop at MUI_MAXMAX.
    auto cells = [](UWORD cell, ULONG count, LONG fallback) {
        // A count of 0 means the host gave none, and the fixed pixel size is used instead.
        if (!count)
            return fallback;
        uint64_t size = uint64_t(cell) * count;
        return size > uint64_t(MUI_MAXMAX) ? LONG(MUI_MAXMAX) : LONG(size);
    };
    LONG w = cells(data->CellWidth, data->Columns, 350);
    // The minimum is 32 pixels unless the requested size is smaller: 80 columns of 8 pixels give
    // 32, but 3 columns give 24.
    LONG minW = data->Columns ? (w < 32 ? w : 32) : 32;
    LONG h = cells(data->CellHeight, data->Rows, 200);
    LONG minH = data->Rows ? (h < 32 ? h : 32) : 32;
    add(mm->MinWidth, minW);
    add(mm->DefWidth, w);
    add(mm->MaxWidth, MUI_MAXMAX);
    add(mm->MinHeight, minH);
    add(mm->DefHeight, h);
    add(mm->MaxHeight, MUI_MAXMAX);
    return 0;
}

// Runs again after each resize, so it recounts the visible cells, lays out the text anew and then
// scrolls the cursor back into view. The layout must precede the bars, which take their totals
// from it.
IPTR Show(IClass *cl, Object *obj, Msg msg)
{
    DoSuperMethodA(cl, obj, msg);
    TextEditData *data = DataOf(cl, obj);
    // The toolkit shows again after every resize: Revert keeps the text of
    // the first show (or the host's latest).
    if (!data->Shown && data->Buffer) {
        STRPTR copy = CV_StrDupPooled(data->Base->Pool, data->Buffer);
        if (copy) {
            if (data->Snapshot)
                CV_FreeVecPooled(data->Base->Pool, data->Snapshot);
            data->Snapshot = copy;
        }
    }
    data->Shown = 1;
    data->UndoRecording = 1;
    ForgetRows(data);
    if (data->CellWidth && data->CellHeight) {
        // Counts whole cells only: 330 pixels at 16 per line make 20 rows, and the partly visible
        // one is left out so that scrolling doesn't take it for readable.
        data->VisibleRows = _mheight(obj) / LONG(data->CellHeight);
        data->VisibleColumns = _mwidth(obj) / LONG(data->CellWidth);
    }
    TextEditArea_Layout(data);
    TextEditArea_LocateCursor(data);
    UpdateBars(obj, data);
    TextEditArea_ScrollToCursor(obj, data);
    // A full draw follows the show, so the pending cell becomes the drawn one at once and an older
    // dirty rectangle can be dropped.
    data->DrawnLine = data->PendingLine;
    data->DrawnColumn = data->PendingColumn;
    data->DirtyTop = TEXTEDIT_NO_DIRTY;
    return 1;
}

IPTR GoActive(IClass *cl, Object *obj, Msg msg)
{
    DoSuperMethodA(cl, obj, msg);
    TextEditData *data = DataOf(cl, obj);
    data->Window_ = muiRenderInfo(obj) ? _window(obj) : nullptr;
    // The chain exists at most once, whatever drawing did or did not happen.
    TextEditArea_AddShortcutChain(obj, data);
    // Skipped when the keys are already on, which avoids taking the handler out of the window for
    // nothing.
    if (!(data->EventHandler.ehn_Events & IDCMP_RAWKEY))
        SetEvents(obj, data, data->EventHandler.ehn_Events | IDCMP_RAWKEY);
    data->Active = 1;
    if (data->HostSelStart >= 0 && data->Lines) {
        // The end is limited to the text, since the host's numbers may not fit it: with 120 bytes,
        // an end of 500 becomes 120. A negative end counts as 0. The cursor goes there and is
        // scrolled into view before the highlight is marked.
        ULONG end = data->HostSelEnd < 0 ? 0 : ULONG(data->HostSelEnd);
        if (end > data->Length)
            end = data->Length;
        data->Cursor = data->Buffer + end;
        TextEditArea_LocateCursor(data);
        TextEditArea_ScrollToCursor(obj, data);
        data->Flags |= TEXTEDIT_SELECTION_SHOWN | TEXTEDIT_DRAGGING;
        TextEditArea_MarkInner(obj, data);
    }
    // With an outer group the state is set on the group and the look is not touched here. An area
    // on its own has to change its look and redraw itself.
    if (data->OuterGroup)
        SetAttrs(data->OuterGroup, MUIA_CVTextEditField_Active, TRUE);
    else {
        TextEditArea_SetActiveLook(obj, data, 1);
        MUI_Redraw(obj, MADF_DRAWUPDATE);
    }
    return 1;
}

// The counterpart of GoActive. It drops mouse moves along with the keys, so a drag cut short by
// losing focus can't go on extending the selection.
IPTR GoInactive(IClass *cl, Object *obj, Msg msg)
{
    DoSuperMethodA(cl, obj, msg);
    TextEditData *data = DataOf(cl, obj);
    if (data->EventHandler.ehn_Events & (IDCMP_RAWKEY | IDCMP_MOUSEMOVE))
        SetEvents(obj, data, data->EventHandler.ehn_Events & ~ULONG(IDCMP_RAWKEY | IDCMP_MOUSEMOVE));
    TextEditArea_RemShortcutChain(obj, data);
    if (data->Flags & TEXTEDIT_SELECTION_SHOWN) {
        data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
        TextEditArea_MarkInner(obj, data);
    }
    data->Flags &= UBYTE(~TEXTEDIT_DRAGGING);
    data->Active = 0;
    if (data->OuterGroup)
        SetAttrs(data->OuterGroup, MUIA_CVTextEditField_Active, FALSE);
    else {
        TextEditArea_SetActiveLook(obj, data, 0);
        MUI_Redraw(obj, MADF_DRAWUPDATE);
    }
    return 1;
}

// Brings the menu items up to date just before the menu opens, then returns the strip for MUI to
// show. UndoPos separates the two directions: records before it can be undone, and the one at it,
// if not empty, can be redone.
IPTR ContextMenuBuild(IClass *cl, Object *obj)
{
    TextEditData *data = DataOf(cl, obj);
    bool selection = (data->Flags & TEXTEDIT_SELECTION_SHOWN) != 0;
    bool redo = data->UndoPos < TEXTEDIT_UNDO_RECORDS && data->Undo[data->UndoPos].kind != TEXTEDIT_UNDO_EMPTY;
    struct {
        Object *item;
        bool enabled;
    } items[] = {
        {data->MenuUndo, data->UndoPos > 0}, {data->MenuRedo, redo},
        {data->MenuCut, selection},          {data->MenuCopy, selection},
    };
    for (auto &i : items)
        if (i.item)
            SetAttrs(i.item, MUIA_Menuitem_Enabled, IPTR(i.enabled));
    return reinterpret_cast<IPTR>(data->MenuStrip);
}

// Deletes the selection the caller took: the cursor goes to its start.
bool DeleteRange(Object *obj, TextEditData *data, STRPTR start, STRPTR end)
{
    if (start >= end)
        return false;
    // TextEditArea_DeleteText is given only a length, so the cursor must stand on the start of the
    // range beforehand.
    data->Cursor = start;
    return TextEditArea_DeleteText(obj, data, ULONG(end - start)) != 0;
}

// Carries out one action for the menu or a method call. The highlight is dropped whatever the
// action, so whether it was showing is remembered first, and cut, copy and paste depend on that
// memory.
IPTR Edit(IClass *cl, Object *obj, LONG action)
{
    TextEditData *data = DataOf(cl, obj);
    bool shown = (data->Flags & TEXTEDIT_SELECTION_SHOWN) != 0;
    data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
    if (shown)
        TextEditArea_MarkInner(obj, data);  // the highlight goes in any case
    STRPTR start = nullptr, end = nullptr;
    bool selection = shown && TextEditArea_GetSelection(data, &start, &end) && start < end;
    switch (action) {
    case TEXTEDIT_ACTION_CUT:
        if (selection) {
            // Copied before the deletion, because start and end point into the text buffer that
            // the deletion changes.
            TextEdit_WriteClipboard(data->Base, start, ULONG(end - start));
            DeleteRange(obj, data, start, end);
            TextEditArea_ScrollToCursor(obj, data);
        }
        break;
    case TEXTEDIT_ACTION_COPY:
        if (selection)
            TextEdit_WriteClipboard(data->Base, start, ULONG(end - start));
        break;
    case TEXTEDIT_ACTION_PASTE: {
        // Read before anything is deleted, so a clipboard without text leaves the selected text in
        // place. Otherwise the selection goes first and the new text is inserted where it stood.
        STRPTR text = TextEdit_ReadClipboard(data->Base);
        if (!text)
            break;
        if (selection)
            DeleteRange(obj, data, start, end);
        if (TextEditArea_InsertText(obj, data, text))
            TextEditArea_ScrollToCursor(obj, data);
        CV_FreeVecPooled(data->Base->Pool, text);
        break;
    }
    case TEXTEDIT_ACTION_REDO:
    case TEXTEDIT_ACTION_UNDO:
        if (action == TEXTEDIT_ACTION_UNDO)
            TextEditArea_Undo(obj, data);
        else
            TextEditArea_Redo(obj, data);
        TextEditArea_ScrollToCursor(obj, data);
        break;
    case TEXTEDIT_ACTION_REVERT:
        if (data->Snapshot) {
            // The contents change under the snapshot's own copy.
            STRPTR snapshot = CV_StrDupPooled(data->Base->Pool, data->Snapshot);
            if (snapshot) {
                ReplaceContents(obj, data, snapshot, false);
                CV_FreeVecPooled(data->Base->Pool, snapshot);
            }
        }
        // Returns without the update below, since ReplaceContents has already redrawn the whole
        // area. The same holds for clearing.
        return 0;
    case TEXTEDIT_ACTION_CLEAR:
        ReplaceContents(obj, data, "", false);
        return 0;
    default:
        break;
    }
    MUI_Redraw(obj, MADF_DRAWUPDATE);
    return 0;
}

}  // namespace

// The terminator counts as a cell, so "ab" and its newline have length 3. Lines must exist and
// line must be less than LineCount.
LONG TextEditArea_LineLength(const TextEditData *data, LONG line)
{
    return LONG(data->Lines[line + 1] - data->Lines[line]);
}

// Brings any line and column to the nearest real cell. The last cell of a line is its terminator,
// which lets the cursor stand behind the last character: column 9 in a line of length 3 becomes 2.
STRPTR TextEditArea_CellPosition(const TextEditData *data, LONG line, LONG column)
{
    if (line >= data->LineCount)
        line = data->LineCount - 1;
    if (line < 0)
        line = 0;
    LONG last = TextEditArea_LineLength(data, line) - 1;
    if (column > last)
        column = last;
    if (column < 0)
        column = 0;
    return data->Lines[line] + column;
}

// Only notes the area, and nothing appears until a redraw with MADF_DRAWUPDATE. DrawText can still
// skip unchanged rows, so marking everything costs little.
void TextEditArea_MarkInner(Object *obj, TextEditData *data)
{
    if (IsSetUp(obj)) {
        data->DirtyLeft = _mleft(obj);
        data->DirtyTop = _mtop(obj);
        data->DirtyWidth = _mwidth(obj);
        data->DirtyHeight = _mheight(obj);
    } else {
        data->DirtyLeft = data->DirtyTop = 0;
        data->DirtyWidth = InnerWidth(obj, data);
        data->DirtyHeight = InnerHeight(obj, data);
    }
}

// Returns early without a visible selection, so callers may use it freely without causing a
// redraw.
void TextEditArea_DropSelection(Object *obj, TextEditData *data)
{
    if (!(data->Flags & TEXTEDIT_SELECTION_SHOWN))
        return;
    data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
    TextEditArea_MarkInner(obj, data);
    MUI_Redraw(obj, MADF_DRAWUPDATE);
}

void TextEditArea_ScrollToCursor(Object *obj, TextEditData *data)
{
    const LONG cw = data->CellWidth, ch = data->CellHeight;
    if (!data->Lines || !cw || !ch)
        return;
    LONG w = InnerWidth(obj, data), h = InnerHeight(obj, data);
    LONG x = data->ScrollX, y = data->ScrollY;
    // First pulls the view back if it reaches past the end of the text. With 100 lines of 16
    // pixels, 20 visible and y at 1400, the sum 1720 exceeds 1600 and y becomes 1280.
    if (data->VisibleRows * ch + y > data->LineCount * ch) {
        y = (data->LineCount - data->VisibleRows) * ch;
        if (y < 0)
            y = 0;
    }
    if (data->VisibleColumns * cw + x > data->LongestLine * cw) {
        x = (data->LongestLine - data->VisibleColumns) * cw;
        if (x < 0)
            x = 0;
    }
    // Then moves just far enough to show the cursor. Column 50 with 8 pixel cells ends at 408, so
    // a width of 320 needs x = 88. This comes after the pull back so that the cursor has the last
    // word.
    if (data->PendingColumn * cw < x)
        x = data->PendingColumn * cw;
    if (data->PendingLine * ch < y)
        y = data->PendingLine * ch;
    if ((data->PendingColumn + 1) * cw > x + w)
        x = (data->PendingColumn + 1) * cw - w;
    if ((data->PendingLine + 1) * ch > y + h)
        y = (data->PendingLine + 1) * ch - h;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    // Without a change neither the bars nor the dirty mark are touched. After a change the area is
    // only marked, and the caller does the redraw.
    if (x == data->ScrollX && y == data->ScrollY)
        return;
    if (x != data->ScrollX)
        SetBar(data->HorizBar, MUIA_Prop_First, x);
    if (y != data->ScrollY)
        SetBar(data->VertBar, MUIA_Prop_First, y);
    data->ScrollX = x;
    data->ScrollY = y;
    TextEditArea_MarkInner(obj, data);
}

void TextEditArea_SetActiveLook(Object *obj, TextEditData *data, ULONG active)
{
    data->Active = active ? 1 : 0;
    // Compared with LookActive and not with Active, since GoActive and GoInactive have already
    // changed Active before they come here.
    if (data->Active == data->LookActive)
        return;
    data->LookActive = data->Active;
    bool differ = data->Pens[PEN_ACTIVE_TEXT] != data->Pens[PEN_INACTIVE_TEXT] ||
                  data->Pens[PEN_ACTIVE_BACK] != data->Pens[PEN_INACTIVE_BACK];
    // Switches between the two string backgrounds only if the user's pens tell the states apart,
    // and only from a MUI version above the given limit. Otherwise the background stays as it is.
    if (differ && data->Base->MUIVersion > TEXTEDIT_MUI_STRING_BACKS)
        SetAttrs(obj, MUIA_Background, data->Active ? MUII_StringActiveBack : MUII_StringBack);
}

IPTR TextEditArea_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        TextEditFieldBase *base = TextEditBaseOf(cl);
        // Filled in at each creation, and before New, so that the model has its way back into this
        // file from the first object on.
        base->SetContents = SetContentsFromModel;
        base->MarkDirty = MarkDirtyFromModel;
        return New(cl, obj, msg);
    }
    case OM_DISPOSE:
        // Our part goes first, because the instance data is gone once the superclass has disposed
        // of the object.
        Dispose(cl, obj);
        return DoSuperMethodA(cl, obj, msg);
    case OM_SET:
        Set(cl, obj, msg);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *opg = reinterpret_cast<opGet *>(msg);
        TextEditData *data = DataOf(cl, obj);
        switch (opg->opg_AttrID) {
        // Hands out the live buffer, not a copy. The caller must not free it or rely on it after
        // the next edit.
        case MUIA_CVTextEditField_Contents: *opg->opg_Storage = reinterpret_cast<IPTR>(data->Buffer); return TRUE;
        case MUIA_CVTextEditField_Active: *opg->opg_Storage = data->Active; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Setup: return Setup(cl, obj, msg);
    case MUIM_Cleanup: return Cleanup(cl, obj, msg);
    case MUIM_AskMinMax: return AskMinMax(cl, obj, msg);
    case MUIM_Show: return Show(cl, obj, msg);
    case MUIM_Draw: return Draw(cl, obj, msg);
    case MUIM_GoActive: return GoActive(cl, obj, msg);
    case MUIM_GoInactive: return GoInactive(cl, obj, msg);
    case MUIM_HandleEvent: {
        auto *m = reinterpret_cast<MUIP_HandleEvent *>(msg);
        return TextEditArea_HandleEvent(obj, DataOf(cl, obj), m->imsg, LONG(m->muikey));
    }
    case MUIM_ContextMenuBuild: return ContextMenuBuild(cl, obj);
    case MUIM_ContextMenuChoice: {
        // Each menu item carries its action number as user data, so the choice becomes an ordinary
        // Edit method call and takes the same path as one from outside.
        auto *item = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (item)
            DoMethod(obj, MUIM_CVTextEditField_Edit, CV_GetAttr(item, MUIA_UserData));
        return 0;
    }
    case MUIM_ConfigItemChanged: {
        TextEditData *data = DataOf(cl, obj);
        ForgetRows(data);  // pens and backgrounds may differ now
        // Only the cursor pen is exchanged while the object is set up. The old one is released
        // first because ObtainPen writes over its slot, and the cursor is repainted only if it is
        // on screen now.
        if (MsgWord(msg, 1) == kPenItems[PEN_CURSOR] && IsSetUp(obj)) {
            ReleasePen(obj, data, PEN_CURSOR);
            ObtainPen(obj, data, PEN_CURSOR);
            if (!(data->Flags & TEXTEDIT_CURSOR_HIDDEN) && (_flags(obj) & MADF_SHOWN) && data->DrawEnabled)
                PaintCursor(obj, data, false);
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_CVTextEditField_HandleNotify: return TextEditArea_HandleNotify(obj, DataOf(cl, obj));
    case MUIM_CVTextEditField_Reload: return TextEditArea_Reload(obj, DataOf(cl, obj));
    case MUIM_CVTextEditField_Edit: return Edit(cl, obj, LONG(MsgWord(msg, 1)));
    default: return DoSuperMethodA(cl, obj, msg);
    }
}
