// mui: Image.mui, the built-in images (check mark, radio button, the cycle
// glyph and the pop-up buttons), drawn with the MUI pens to fit their box.
#include "mui/mui_internal.h"

namespace {

struct ImageData {
    IPTR spec;
    // A free direction can stretch without limit; otherwise the image adds just its natural size
    // to the maximum.
    bool freeVert, freeHoriz;
};

// A line of squares of the given thickness from (x0, y0) to (x1, y1).
void Line(RastPort *rp, ULONG pen, LONG x0, LONG y0, LONG x1, LONG y1, LONG thick)
{
    LONG dx = x1 - x0, dy = y1 - y0;
    // One step per pixel of the longer axis leaves no holes: from (0, 0) to (6, 3) there are 6
    // steps, and step 3 lands on (3, 1). Start and end at the same point give 0 steps and one
    // square, and the checks below avoid dividing by 0. Thickness grows right and down from the
    // line.
    LONG steps = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx) : (dy < 0 ? -dy : dy);
    for (LONG i = 0; i <= steps; ++i) {
        LONG x = steps ? x0 + dx * i / steps : x0, y = steps ? y0 + dy * i / steps : y0;
        MuiFillRect(rp, pen, x, y, thick, thick);
    }
}

bool IsPopUp(IPTR spec)
{
    // 42 is the pop-up image some pages ask for by number; it looks like MUII_PopUp.
    return spec == MUII_PopUp || spec == 42;
}

// The natural inner size of an image in the object's font.
void NaturalSize(IPTR spec, TextFont *font, WORD *w, WORD *h)
{
    // Sizes follow the font height, with 13 standing in when there is no font. For a height of 13
    // a check mark or radio button is 15 by 11.
    WORD fh = font ? WORD(font->tf_YSize) : 13;
    if (spec == MUII_CheckMark || spec == MUII_RadioButton) {
        *w = WORD(fh + 2);
        *h = WORD(fh - 2);
    } else if (spec == MUII_Cycle) {
        *w = 12;
        *h = WORD(fh);
    } else {
        *w = 16;
        *h = WORD(fh - 1);
    }
}

}  // namespace

void MuiDrawImage(Object *obj, IPTR spec, bool selected, LONG l, LONG t, LONG w, LONG h)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    // Without render info there is no RastPort or pen table to draw with, and an empty box has
    // nothing to show.
    if (!mri || w <= 0 || h <= 0)
        return;
    RastPort *rp = mri->mri_RastPort;
    ULONG *pens = mri->mri_Pens;
    ULONG ink = pens[MuiEffectiveDisabled(obj) ? MPEN_HALFSHADOW : MPEN_TEXT];
    LONG cx = l + w / 2, cy = t + h / 2;
    if (spec == MUII_CheckMark) {
        // Draws nothing when unselected, so the background must already have been drawn; MUIM_Draw
        // calls the superclass first for this.
        if (!selected)
            return;
        // Two strokes inside a centred square. In a 15 by 11 box s is 9, and they run from (3, 5)
        // down to (6, 8) and up to (12, 1), counted from the box's corner.
        LONG s = (w < h ? w : h) - 2;
        LONG x0 = cx - s / 2, y0 = cy - s / 2;
        Line(rp, ink, x0, y0 + s / 2, x0 + s / 3, y0 + s - 2, 2);
        Line(rp, ink, x0 + s / 3, y0 + s - 2, x0 + s, y0, 2);
    } else if (spec == MUII_RadioButton) {
        // The largest radius that fits the shorter side: 11 pixels give 5, for a circle 11 wide.
        // Below 2 there is no room for ring and dot.
        LONG r = ((w < h ? w : h) - 1) / 2;
        if (r < 2)
            return;
        // A recessed ring: dark above and left, light below and right.
        for (LONG y = -r; y <= r; ++y) {
            for (LONG x = -r; x <= r; ++x) {
                LONG d = x * x + y * y;
                // Compares squared distances, so no root is needed; r * r + r is close to (r +
                // 0.5) squared, which gives a rounder edge than r * r. For r = 5 the circle ends
                // at 30, the ring starts at 20 and the selected dot covers distances up to 6.
                if (d > r * r + r)
                    continue;
                ULONG pen = d >= (r - 1) * (r - 1) + (r - 1) ? (x + y < 0 ? pens[MPEN_SHADOW] : pens[MPEN_SHINE])
                            : pens[MPEN_HALFSHINE];
                if (selected && d <= (r / 2) * (r / 2) + r / 2)
                    pen = pens[MuiEffectiveDisabled(obj) ? MPEN_HALFSHADOW : MPEN_FILL];
                MuiFillRect(rp, pen, cx + x, cy + y, 1, 1);
            }
        }
    } else if (IsPopUp(spec)) {
        // An arrow pointing down over a bar.
        LONG s = (w < h ? w : h) / 2;
        // Rows shrink by two pixels: with s = 5 they are 9, 7, 5, 3 and 1 wide. The bar below is
        // as wide as the top row, with one empty row between it and the tip.
        for (LONG i = 0; i < s; ++i)
            MuiFillRect(rp, ink, cx - s + i + 1, cy - s / 2 + i, 2 * (s - i) - 1, 1);
        MuiFillRect(rp, ink, cx - s + 1, cy + s / 2 + 2, 2 * s - 1, 1);
    } else if (spec == MUII_PopFile) {
        // A page with its corner folded.
        LONG pw = w * 2 / 3 > 6 ? w * 2 / 3 : 6, ph = h - 2;
        LONG x = cx - pw / 2, y = t + 1, fold = pw / 3;
        MuiFillRect(rp, pens[MPEN_SHINE], x + 1, y + 1, pw - 2, ph - 2);
        Line(rp, ink, x, y, x + pw - fold, y, 1);
        Line(rp, ink, x + pw - fold, y, x + pw - 1, y + fold, 1);
        Line(rp, ink, x + pw - 1, y + fold, x + pw - 1, y + ph - 1, 1);
        Line(rp, ink, x, y + ph - 1, x + pw - 1, y + ph - 1, 1);
        Line(rp, ink, x, y, x, y + ph - 1, 1);
        Line(rp, ink, x + pw - fold, y, x + pw - fold, y + fold, 1);
        Line(rp, ink, x + pw - fold, y + fold, x + pw - 1, y + fold, 1);
    } else if (spec == MUII_PopDrawer) {
        // A drawer: a box with a tab on its top.
        LONG dw = w - 4 > 8 ? w - 4 : 8, dh = h * 2 / 3;
        LONG x = cx - dw / 2, y = cy - dh / 2 + 1;
        MuiFillRect(rp, pens[MPEN_MARK], x + 1, y + 1, dw - 2, dh - 2);
        Line(rp, ink, x, y, x + dw - 1, y, 1);
        Line(rp, ink, x, y + dh - 1, x + dw - 1, y + dh - 1, 1);
        Line(rp, ink, x, y, x, y + dh - 1, 1);
        Line(rp, ink, x + dw - 1, y, x + dw - 1, y + dh - 1, 1);
        Line(rp, ink, x, y - 2, x + dw / 3, y - 2, 1);
        Line(rp, ink, x, y - 2, x, y, 1);
        Line(rp, ink, x + dw / 3, y - 2, x + dw / 3 + 2, y, 1);
        MuiFillRect(rp, ink, cx - 2, y + dh / 2, 5, 1);
    } else if (spec == MUII_Cycle) {
        // A loop with an arrow head: the cycle gadget's glyph.
        LONG top = cy - h / 3, bottom = cy + h / 3;
        Line(rp, ink, l + 2, top, l + 2, bottom, 1);
        Line(rp, ink, l + 2, bottom, l + w - 4, bottom, 1);
        Line(rp, ink, l + w - 4, bottom, l + w - 4, top + 2, 1);
        Line(rp, ink, l + w - 6, top + 4, l + w - 4, top + 2, 1);
        Line(rp, ink, l + w - 2, top + 4, l + w - 4, top + 2, 1);
        Line(rp, ink, l + 2, top, l + w / 2, top, 1);
    }
}

ULONG MuiSizeofImage() { return sizeof(ImageData); }

IPTR MuiImageDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *id = static_cast<ImageData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        id->spec = GetTagData(MUIA_Image_Spec, 0, list);
        id->freeVert = GetTagData(MUIA_Image_FreeVert, FALSE, list);
        id->freeHoriz = GetTagData(MUIA_Image_FreeHoriz, FALSE, list);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *id = static_cast<ImageData *>(INST_DATA(cl, obj));
        const TagItem *state = SetList(msg);
        while (TagItem *t = NextTagItem(&state)) {
            // Redraws just for a real change, so setting the same image again does not flicker.
            // The new value is stored first, as the redraw reads it. Other tags are left to the
            // superclass.
            if (t->ti_Tag == MUIA_Image_Spec && t->ti_Data != id->spec) {
                id->spec = t->ti_Data;
                MUI_Redraw(obj, MADF_DRAWOBJECT);
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *id = static_cast<ImageData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Image_Spec) {
            *opg->opg_Storage = id->spec;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        // The superclass fills in its part first and the image's size is added to it. For a free
        // direction MUI_MAXMAX replaces the sum, since adding to it would go past the limit.
        DoSuperMethodA(cl, obj, msg);
        auto *id = static_cast<ImageData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        WORD w, h;
        NaturalSize(id->spec, _font(obj), &w, &h);
        mm->MinWidth = WORD(mm->MinWidth + w);
        mm->DefWidth = WORD(mm->DefWidth + w);
        mm->MaxWidth = id->freeHoriz ? MUI_MAXMAX : WORD(mm->MaxWidth + w);
        mm->MinHeight = WORD(mm->MinHeight + h);
        mm->DefHeight = WORD(mm->DefHeight + h);
        mm->MaxHeight = id->freeVert ? MUI_MAXMAX : WORD(mm->MaxHeight + h);
        return TRUE;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        // For other kinds of redraw the superclass's work is enough, and the image is not painted
        // again.
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        auto *id = static_cast<ImageData *>(INST_DATA(cl, obj));
        AreaData *ad = MuiAreaOf(obj);
        // The selected state is kept in the area data and not in ImageData, so it is read anew for
        // each drawing.
        MuiDrawImage(obj, id->spec, ad->selected, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
