// mui: Balance.mui (a bar that moves weight between its two neighbours),
// Virtgroup.mui (contents larger than the group's box, seen from a corner
// that can move) and Scrollgroup.mui (a virtual group with scroll bars).
#include "mui/mui_internal.h"

namespace {

// Asked anew for each message, so the bar follows a parent whose direction changes. Without a
// parent the answer is horizontal.
bool ParentHoriz(Object *obj)
{
    IPTR horiz = TRUE;
    if (Object *parent = MuiParentOf(obj))
        GetAttr(MUIA_Group_Horiz, parent, &horiz);
    return horiz;
}

// ---------------------------------------------------------------- Balance.mui

struct BalanceData {
    bool dragging;
    // The pointer's place at the press. Moves are measured from here and not from the move before.
    LONG start;
    Object *prev, *next;
    // Sizes, minimums and the sum of the weights as they were at the press. They stay fixed during
    // the drag, so each move is worked out from the same base and rounding does not add up.
    LONG prevSize, nextSize, prevMin, nextMin, weights;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

constexpr WORD BAR = 6;

// Records the members on both sides of the bar for a drag. It fails, and no drag starts, when the
// bar has no parent list or is the first or last member.
bool TakeNeighbours(Object *obj, BalanceData *bd, bool horiz)
{
    ChildList *kids = MuiChildrenOf(MuiParentOf(obj));
    LONG at = kids ? ChildListIndex(kids, obj) : -1;
    // Of three members only index 1 passes: 0 has nothing before it, and for 2 the next index
    // equals the count. An index of -1, not found, is refused by the same test.
    if (at <= 0 || ULONG(at) + 1 >= kids->count)
        return false;
    bd->prev = kids->items[at - 1];
    bd->next = kids->items[at + 1];
    AreaData *p = MuiAreaOf(bd->prev), *n = MuiAreaOf(bd->next);
    if (!p || !n)
        return false;
    bd->prevSize = horiz ? _width(bd->prev) : _height(bd->prev);
    bd->nextSize = horiz ? _width(bd->next) : _height(bd->next);
    bd->prevMin = horiz ? p->mad.mad_MinMax.MinWidth : p->mad.mad_MinMax.MinHeight;
    bd->nextMin = horiz ? n->mad.mad_MinMax.MinWidth : n->mad.mad_MinMax.MinHeight;
    bd->weights = horiz ? p->horizWeight + n->horizWeight : p->vertWeight + n->vertWeight;
    // With a sum of zero there would be nothing to share out, and both sides would stay at weight
    // 0 wherever the bar went.
    if (bd->weights <= 0)
        bd->weights = 200;
    return true;
}

// Turns a pointer distance into new weights. With sizes 100 and 200, minimums 20 and 40, weights
// 200 in all and a delta of 30, the previous member should get 130. That is 110 above its minimum
// against 130 for the next, so the weights become 200 * 110 / 240 = 91 and 109.
void MoveWeight(Object *obj, BalanceData *bd, LONG delta, bool horiz)
{
    LONG total = bd->prevSize + bd->nextSize;
    LONG prev = bd->prevSize + delta;
    // Neither side is pushed below its minimum: the lower bound holds for the previous member, the
    // upper one leaves the next its own.
    prev = prev < bd->prevMin ? bd->prevMin : prev > total - bd->nextMin ? total - bd->nextMin : prev;
    // The space above the minimums goes by weight: shares of it give the sizes.
    LONG extraPrev = prev - bd->prevMin, extraNext = total - prev - bd->nextMin;
    LONG extra = extraPrev + extraNext;
    // The product is taken in 64 bits because weight times pixels may exceed 32. With no space
    // above the minimums the weights are halved, which also avoids dividing by zero.
    LONG wp = extra > 0 ? LONG(int64_t(bd->weights) * extraPrev / extra) : bd->weights / 2;
    // Taken as the remainder, so the sum is exactly the old one and the pair's share against other
    // members of the group does not drift.
    LONG wn = bd->weights - wp;
    Tag attr = horiz ? MUIA_HorizWeight : MUIA_VertWeight;
    SetAttrs(bd->prev, attr, wp);
    SetAttrs(bd->next, attr, wn);
    if (Object *window = MuiWindowOf(obj)) {
        // The new weights show only after a layout, and the members must have their new places
        // before they are drawn.
        MuiWindowRelayout(window);
        MuiWindowRedraw(window);
    }
}

// ---------------------------------------------------------------- Virtgroup.mui

struct VirtgroupData {
    // The corner of the contents that the view shows, from 0 up to the box size less the view
    // size.
    LONG left, top;
    LONG contentW, contentH;  // the contents' size, from the last size query
    LONG boxW, boxH;          // the size the contents were laid out in
    // The directions in which the contents may be larger than the view. In the others the box is
    // as large as the view and nothing can move.
    bool freeHoriz, freeVert;
};

// Does not check the class: the caller must know that the object is a virtual group, as
// MuiVirtgroupSetFree does by testing first.
VirtgroupData *VirtOf(Object *obj) { return static_cast<VirtgroupData *>(INST_DATA(MuiClassSet().virtgroup, obj)); }

// The maximum must not be negative, since it would then be returned for a value of 0. VirtMove
// guards against that, and in MUIM_Layout the box is never smaller than the view.
LONG ClampTo(LONG v, LONG max) { return v < 0 ? 0 : v > max ? max : v; }

// Moves the corner in one direction. With a box of 300 and a view of 100, a request for 250
// becomes 200, and it is this limited value that the notification carries.
void VirtMove(Object *obj, VirtgroupData *vd, Tag attr, LONG v, const TagItem *list)
{
    bool horiz = attr == MUIA_Virtgroup_Left;
    LONG &field = horiz ? vd->left : vd->top;
    LONG room = horiz ? vd->boxW - _mwidth(obj) : vd->boxH - _mheight(obj);
    v = ClampTo(v, room > 0 ? room : 0);
    // No change means no layout, no drawing and no notification.
    if (v == field)
        return;
    field = v;
    // While hidden, only the value is kept; the next MUIM_Layout uses it.
    if (_flags(obj) & MADF_SHOWN) {
        DoMethod(obj, MUIM_Layout);
        MUI_Redraw(obj, MADF_DRAWOBJECT);
    }
    MuiNotifyChanged(obj, attr, IPTR(v), list);
}

// ---------------------------------------------------------------- Scrollgroup.mui

struct ScrollgroupData {
    // A bar is null when its direction is not free. The contents and the bars are members of the
    // group, so these are only references to them.
    Object *contents, *hbar, *vbar;
};

}  // namespace

ULONG MuiSizeofBalance() { return sizeof(BalanceData); }
ULONG MuiSizeofVirtgroup() { return sizeof(VirtgroupData); }
ULONG MuiSizeofScrollgroup() { return sizeof(ScrollgroupData); }

// Other classes are left alone, so Scrollgroup.mui can call this for whatever contents it was
// given. The change counts from the next size query and layout.
void MuiVirtgroupSetFree(Object *virtgroup, bool horiz, bool vert)
{
    if (!MuiIsA(virtgroup, MuiClassSet().virtgroup))
        return;
    VirtOf(virtgroup)->freeHoriz = horiz;
    VirtOf(virtgroup)->freeVert = vert;
}

IPTR MuiBalanceDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        bool horiz = ParentHoriz(obj);
        WORD &thickMin = horiz ? mm->MinWidth : mm->MinHeight, &thickMax = horiz ? mm->MaxWidth : mm->MaxHeight;
        WORD &thickDef = horiz ? mm->DefWidth : mm->DefHeight;
        // The right side is computed once from the old minimum and then given to all three, so the
        // bar has one fixed thickness: a minimum of 0 becomes 6, 2 becomes 8.
        thickMin = thickMax = thickDef = WORD(thickMin + BAR);
        (horiz ? mm->MaxHeight : mm->MaxWidth) = MUI_MAXMAX;
        return TRUE;
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *bd = static_cast<BalanceData *>(INST_DATA(cl, obj));
        MuiAddClassHandler(obj, cl, &bd->handler, &bd->handlerAdded, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *bd = static_cast<BalanceData *>(INST_DATA(cl, obj));
        MuiRemClassHandler(obj, &bd->handler, &bd->handlerAdded);
        // A drag cut short by the window closing must not go on when the window opens again.
        bd->dragging = false;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *bd = static_cast<BalanceData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        if (!imsg)
            return 0;
        bool horiz = ParentHoriz(obj);
        LONG at = horiz ? imsg->MouseX : imsg->MouseY;
        // TakeNeighbours comes last because it overwrites the stored drag values; the cheap tests
        // make sure that it is a press on an enabled bar.
        if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN && MuiInside(obj, imsg->MouseX, imsg->MouseY) &&
            !MuiEffectiveDisabled(obj) && TakeNeighbours(obj, bd, horiz)) {
            bd->dragging = true;
            bd->start = at;
            return MUI_EventHandlerRC_Eat;
        }
        // Whether the pointer is inside the bar matters only for the press. From then on moves
        // count wherever they are, since the bar lags behind or stops at a minimum.
        if (imsg->Class == IDCMP_MOUSEMOVE && bd->dragging) {
            MoveWeight(obj, bd, at - bd->start, horiz);
            return MUI_EventHandlerRC_Eat;
        }
        if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTUP && bd->dragging) {
            bd->dragging = false;
            // The release may lie further on than the last move, so its position is applied too.
            MoveWeight(obj, bd, at - bd->start, horiz);
            return MUI_EventHandlerRC_Eat;
        }
        return 0;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT) || !mri)
            return 0;
        RastPort *rp = mri->mri_RastPort;
        ULONG *pens = mri->mri_Pens;
        LONG l = _left(obj), t = _top(obj), w = _width(obj), h = _height(obj);
        if (ParentHoriz(obj)) {
            MuiFillRect(rp, pens[MPEN_SHINE], l + 1, t, 1, h);
            MuiFillRect(rp, pens[MPEN_SHADOW], l + w - 2, t, 1, h);
        } else {
            MuiFillRect(rp, pens[MPEN_SHINE], l, t + 1, w, 1);
            MuiFillRect(rp, pens[MPEN_SHADOW], l, t + h - 2, w, 1);
        }
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiVirtgroupDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *vd = static_cast<VirtgroupData *>(INST_DATA(cl, o));
        vd->freeHoriz = vd->freeVert = true;
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *vd = static_cast<VirtgroupData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        const TagItem *state = list;
        // The corner is moved here, before the superclass sees the whole list.
        while (TagItem *t = NextTagItem(&state))
            if (t->ti_Tag == MUIA_Virtgroup_Left || t->ti_Tag == MUIA_Virtgroup_Top)
                VirtMove(obj, vd, t->ti_Tag, LONG(t->ti_Data), list);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *vd = static_cast<VirtgroupData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Virtgroup_Left: *opg->opg_Storage = IPTR(vd->left); return TRUE;
        case MUIA_Virtgroup_Top: *opg->opg_Storage = IPTR(vd->top); return TRUE;
        // This is the size of the box the contents were laid out in, not of the view;
        // Scrollgroup.mui uses it as the length of its bars.
        case MUIA_Virtgroup_Width: *opg->opg_Storage = IPTR(vd->boxW); return TRUE;
        case MUIA_Virtgroup_Height: *opg->opg_Storage = IPTR(vd->boxH); return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *vd = static_cast<VirtgroupData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        MUI_AreaData *mad = muiAreaData(obj);
        // Must be read before the defaults are replaced below. With a default width of 500 and a
        // subwidth of 12 the contents are 488 wide, and the group itself then asks for just 28.
        vd->contentW = mm->DefWidth - mad->mad_subwidth;
        vd->contentH = mm->DefHeight - mad->mad_subheight;
        // Seen through a view of any size in the free directions; the view
        // asks for no more than its minimum and takes what the layout gives.
        if (vd->freeHoriz) {
            mm->MinWidth = mm->DefWidth = WORD(mad->mad_subwidth + 16);
            mm->MaxWidth = MUI_MAXMAX;
        }
        if (vd->freeVert) {
            mm->MinHeight = mm->DefHeight = WORD(mad->mad_subheight + 16);
            mm->MaxHeight = MUI_MAXMAX;
        }
        return TRUE;
    }
    case MUIM_Layout: {
        auto *vd = static_cast<VirtgroupData *>(INST_DATA(cl, obj));
        MUI_AreaData *mad = muiAreaData(obj);
        LONG w = _mwidth(obj), h = _mheight(obj);
        // The box is at least as large as the view. Contents of 488 in a view of 200 get 488; in a
        // view of 600 they get 600.
        vd->boxW = vd->freeHoriz && vd->contentW > w ? vd->contentW : w;
        vd->boxH = vd->freeVert && vd->contentH > h ? vd->contentH : h;
        // A view that has grown may leave the corner too far out: contents of 488 allow 288 in a
        // view of 200, but only 188 in one of 300.
        vd->left = ClampTo(vd->left, vd->boxW - w);
        vd->top = ClampTo(vd->top, vd->boxH - h);
        // The group lays its members out in the contents' box, moved by the corner.
        MUI_AreaData saved = *mad;
        // The group's own box is changed for the length of the superclass call, which then places
        // the members in the moved, larger box.
        mad->mad_Left = WORD(mad->mad_Left - vd->left);
        mad->mad_Top = WORD(mad->mad_Top - vd->top);
        mad->mad_Width = WORD(vd->boxW + mad->mad_subwidth);
        mad->mad_Height = WORD(vd->boxH + mad->mad_subheight);
        DoSuperMethodA(cl, obj, msg);
        // Only the four borrowed fields are put back, so whatever else the superclass stored in
        // the area data stays.
        mad->mad_Left = saved.mad_Left;
        mad->mad_Top = saved.mad_Top;
        mad->mad_Width = saved.mad_Width;
        mad->mad_Height = saved.mad_Height;
        return TRUE;
    }
    case MUIM_Draw: {
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        // Members can lie outside the view, so drawing is clipped to the group's box. The clip has
        // to come off again after the superclass has drawn.
        APTR clip = mri ? MUI_AddClipping(mri, _left(obj), _top(obj), _width(obj), _height(obj)) : nullptr;
        DoSuperMethodA(cl, obj, msg);
        MUI_RemoveClipping(mri, clip);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiScrollgroupDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        auto *contents = reinterpret_cast<Object *>(GetTagData(MUIA_Scrollgroup_Contents, 0, list));
        bool freeH = GetTagData(MUIA_Scrollgroup_FreeHoriz, TRUE, list);
        bool freeV = GetTagData(MUIA_Scrollgroup_FreeVert, TRUE, list);
        if (!contents)
            return 0;
        Object *hbar = freeH ? MUI_NewObject(MUIC_Scrollbar, MUIA_Group_Horiz, TRUE) : nullptr;
        Object *vbar = freeV ? MUI_NewObject(MUIC_Scrollbar, MUIA_Group_Horiz, FALSE) : nullptr;
        Object *corner = freeH && freeV ? MUI_NewObject(MUIC_Rectangle) : nullptr;
        if ((freeH && !hbar) || (freeV && !vbar) || (freeH && freeV && !corner)) {
            // The contents are disposed of on failure as well, so the caller must not use them
            // after a null result.
            MUI_DisposeObject(contents);
            MUI_DisposeObject(hbar);
            MUI_DisposeObject(vbar);
            MUI_DisposeObject(corner);
            return 0;
        }
        // At most 14 words are used: spacing 2, columns 2, four members 8, and 2 for the end.
        IPTR words[16];
        ULONG n = 0;
        words[n++] = MUIA_Group_Spacing;
        words[n++] = 0;
        if (freeH && freeV) {
            words[n++] = MUIA_Group_Columns;
            words[n++] = 2;
        } else {
            // A single bar stands beside the contents when it is the vertical one and below them
            // when it is the horizontal one.
            words[n++] = MUIA_Group_Horiz;
            words[n++] = freeV;
        }
        // With two columns this order puts the contents and the vertical bar in the first row, the
        // horizontal bar and the corner filler in the second.
        for (Object *child : {contents, vbar, hbar, corner}) {
            if (child) {
                words[n++] = MUIA_Group_Child;
                words[n++] = reinterpret_cast<IPTR>(child);
            }
        }
        words[n++] = list ? TAG_MORE : TAG_DONE;
        words[n++] = reinterpret_cast<IPTR>(list);
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;
        auto *sd = static_cast<ScrollgroupData *>(INST_DATA(cl, o));
        sd->contents = contents;
        sd->hbar = hbar;
        sd->vbar = vbar;
        // A direction without a bar is not free, so the contents are fitted to the view there.
        MuiVirtgroupSetFree(contents, freeH, freeV);
        if (hbar) {
            // Moving the bar sets the corner of the contents.
            DoMethod(hbar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, contents, 3, MUIM_Set, MUIA_Virtgroup_Left,
                     MUIV_TriggerValue);
            // The way back uses MUIM_NoNotifySet, so that a bar following the contents does not
            // trigger the notification above again.
            DoMethod(contents, MUIM_Notify, MUIA_Virtgroup_Left, MUIV_EveryTime, hbar, 3, MUIM_NoNotifySet,
                     MUIA_Prop_First, MUIV_TriggerValue);
        }
        if (vbar) {
            DoMethod(vbar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, contents, 3, MUIM_Set, MUIA_Virtgroup_Top,
                     MUIV_TriggerValue);
            DoMethod(contents, MUIM_Notify, MUIA_Virtgroup_Top, MUIV_EveryTime, vbar, 3, MUIM_NoNotifySet,
                     MUIA_Prop_First, MUIV_TriggerValue);
        }
        return reinterpret_cast<IPTR>(o);
    }
    case MUIM_Layout: {
        // The superclass lays the contents out first; only then are their box and corner up to
        // date for the bars.
        DoSuperMethodA(cl, obj, msg);
        auto *sd = static_cast<ScrollgroupData *>(INST_DATA(cl, obj));
        IPTR w = 0, h = 0, left = 0, top = 0;
        GetAttr(MUIA_Virtgroup_Width, sd->contents, &w);
        GetAttr(MUIA_Virtgroup_Height, sd->contents, &h);
        GetAttr(MUIA_Virtgroup_Left, sd->contents, &left);
        GetAttr(MUIA_Virtgroup_Top, sd->contents, &top);
        // With contents of 488 in a view of 200 the bar gets 488 entries with 200 visible.
        // MUIA_NoNotify keeps this update from being taken for a move by the user.
        if (sd->hbar)
            SetAttrs(sd->hbar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, w, MUIA_Prop_Visible, IPTR(_mwidth(sd->contents)),
                     MUIA_Prop_First, left);
        if (sd->vbar)
            SetAttrs(sd->vbar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries, h, MUIA_Prop_Visible,
                     IPTR(_mheight(sd->contents)), MUIA_Prop_First, top);
        return TRUE;
    }
    case OM_GET: {
        auto *sd = static_cast<ScrollgroupData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Scrollgroup_Contents) {
            *opg->opg_Storage = reinterpret_cast<IPTR>(sd->contents);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
