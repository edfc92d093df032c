// mui: Register.mui, a page group with a row of titled tabs above its pages.
// The shown page is the group's MUIA_Group_ActivePage; a click on a tab
// sets it.
#include "mui/mui_internal.h"

namespace {

// The titles array is held by pointer, not copied, so it must live as long as the object. It ends
// with a null pointer; OM_NEW counts the entries once, and titles added later are not seen.
struct RegisterData {
    CONST_STRPTR const *titles;
    ULONG count;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

constexpr WORD TAB_PAD = 8;  // on each side of a title

// Without a font a height of 13 is assumed, which gives 19. Setup, drawing and the hit test all
// take the height from here, so they agree.
LONG TabHeight(Object *obj) { return (_font(obj) ? _font(obj)->tf_YSize : 13) + 6; }

LONG TabWidth(Object *obj, CONST_STRPTR title) { return MuiTextWidth(_font(obj), title) + 2 * TAB_PAD; }

// The tab under a point, or -1.
LONG TabAt(Object *obj, RegisterData *rd, WORD x, WORD y)
{
    if (y < _top(obj) || y >= _top(obj) + TabHeight(obj))
        return -1;
    // The row starts 4 pixels in from the left edge. MuiRegisterTab and MUIM_Draw use the same
    // offset; change one alone and clicks miss the drawn tabs.
    LONG at = _left(obj) + 4;
    for (ULONG i = 0; i < rd->count; ++i) {
        LONG w = TabWidth(obj, rd->titles[i]);
        // The right edge belongs to the next tab. With a left edge of 0 and widths 40 and 50, the
        // tabs cover 4 to 43 and 44 to 93, so x 44 gives 1 and x 3 gives -1.
        if (x >= at && x < at + w)
            return LONG(i);
        at += w;
    }
    return -1;
}

// The dark lines are drawn after the light ones, so the corners they share come out dark.
void Bevel(RastPort *rp, ULONG light, ULONG dark, LONG l, LONG t, LONG w, LONG h, bool openBottom)
{
    MuiFillRect(rp, light, l, t, w, 1);
    MuiFillRect(rp, light, l, t, 1, h);
    MuiFillRect(rp, dark, l + w - 1, t, 1, h);
    if (!openBottom)
        MuiFillRect(rp, dark, l, t + h - 1, w, 1);
}

}  // namespace

ULONG MuiSizeofRegister() { return sizeof(RegisterData); }

// The results are written only when true is returned; for another class or a number past the last
// tab they keep their old values.
bool MuiRegisterTab(Object *obj, ULONG n, LONG *left, LONG *top, LONG *width, LONG *height)
{
    if (!MuiIsA(obj, MuiClassSet().reg))
        return false;
    auto *rd = static_cast<RegisterData *>(INST_DATA(MuiClassSet().reg, obj));
    if (n >= rd->count)
        return false;
    LONG at = _left(obj) + 4;
    for (ULONG i = 0; i < n; ++i)
        at += TabWidth(obj, rd->titles[i]);
    *left = at;
    *top = _top(obj);
    *width = TabWidth(obj, rd->titles[n]);
    *height = TabHeight(obj);
    return true;
}

IPTR MuiRegisterDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // The group's own settings come first, with the caller's tags chained behind them. The
        // inner top of 25 is the fontless tab height of 19 plus 6, and holds until MUIM_Setup
        // knows the font.
        const TagItem *list = SetList(msg);
        IPTR words[] = {MUIA_Group_PageMode, TRUE, MUIA_Frame, MUIV_Frame_None, MUIA_InnerLeft, 6, MUIA_InnerRight, 6,
                        MUIA_InnerTop, 25, MUIA_InnerBottom, 6, list ? TAG_MORE : TAG_DONE,
                        reinterpret_cast<IPTR>(list)};
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, o));
        rd->titles = reinterpret_cast<CONST_STRPTR const *>(GetTagData(MUIA_Register_Titles, 0, list));
        // Without a titles array the count stays 0 and the group has no tabs.
        while (rd->titles && rd->titles[rd->count])
            ++rd->count;
        return reinterpret_cast<IPTR>(o);
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, obj));
        // The pages start below the tabs, whose height the font gives.
        AreaData *ad = MuiAreaOf(obj);
        // A font 15 high gives tabs of 21 and an inner top of 27.
        ad->inner[2] = WORD(TabHeight(obj) + 6);
        MuiComputeSpacing(ad);
        MuiAddClassHandler(obj, cl, &rd->handler, &rd->handlerAdded, IDCMP_MOUSEBUTTONS);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, obj));
        // CloseNow in mui_window.cpp aborts when a window still has handlers after MUIM_Cleanup,
        // so this must undo the MuiAddClassHandler of MUIM_Setup.
        MuiRemClassHandler(obj, &rd->handler, &rd->handlerAdded);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        // 4 pixels on either side of the row. Tabs of 40 and 50 need 98: a minimum of 80 rises to
        // 98, one of 120 stays.
        LONG tabs = 8;
        for (ULONG i = 0; i < rd->count; ++i)
            tabs += TabWidth(obj, rd->titles[i]);
        WORD need = WORD(tabs);
        mm->MinWidth = mm->MinWidth < need ? need : mm->MinWidth;
        mm->DefWidth = mm->DefWidth < need ? need : mm->DefWidth;
        // The maximum is raised too, or it could end up below the new minimum.
        mm->MaxWidth = mm->MaxWidth < need ? need : mm->MaxWidth;
        return TRUE;
    }
    case MUIM_HandleEvent: {
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        if (!imsg || imsg->Class != IDCMP_MOUSEBUTTONS || imsg->Code != SELECTDOWN || MuiEffectiveDisabled(obj) ||
            !(_flags(obj) & MADF_SHOWN))
            return 0;
        LONG tab = TabAt(obj, rd, imsg->MouseX, imsg->MouseY);
        if (tab < 0)
            return 0;
        // MUIA_Group_Forward FALSE keeps the page number from being passed on to the members,
        // where a nested group would switch its page as well.
        SetAttrs(obj, MUIA_Group_Forward, FALSE, MUIA_Group_ActivePage, tab);
        return MUI_EventHandlerRC_Eat;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        auto *rd = static_cast<RegisterData *>(INST_DATA(cl, obj));
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        TextFont *font = _font(obj);
        if (!mri || !font)
            return 0;
        RastPort *rp = mri->mri_RastPort;
        ULONG *pens = mri->mri_Pens;
        IPTR active = 0;
        GetAttr(MUIA_Group_ActivePage, obj, &active);
        LONG th = TabHeight(obj);
        LONG l = _left(obj), t = _top(obj), w = _width(obj), h = _height(obj);
        // The pages' box, raised, then the tabs on its top edge.
        MuiFillRect(rp, MuiBackgroundPen(MuiParentOf(obj) ? MuiParentOf(obj) : obj), l, t, w, th);
        // The box begins below the tab row, so it is lower than the object by the tab height.
        Bevel(rp, pens[MPEN_SHINE], pens[MPEN_SHADOW], l, t + th, w, h - th, false);
        LONG at = l + 4;
        for (ULONG i = 0; i < rd->count; ++i) {
            LONG tw = TabWidth(obj, rd->titles[i]);
            bool on = i == active;
            LONG top = on ? t : t + 2;
            MuiFillRect(rp, pens[on ? MPEN_BACKGROUND : MPEN_HALFSHADOW], at + 1, top + 1, tw - 2, t + th - top);
            // The active tab reaches one row further, over the box's top line: with t 0 and th 19
            // it covers rows 0 to 19. Background colour in that row lets the tab open into the
            // page.
            Bevel(rp, pens[MPEN_SHINE], pens[MPEN_SHADOW], at, top, tw, t + th - top + (on ? 1 : 0), true);
            if (on)
                MuiFillRect(rp, pens[MPEN_BACKGROUND], at + 1, t + th, tw - 2, 1);
            // The tab height is the font's plus 6, so the title starts 3 rows below the top of its
            // own tab.
            MuiDrawTextLine(obj, rd->titles[i], at, top + (th - 2 - font->tf_YSize) / 2 + 1, tw, 'c');
            at += tw;
        }
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
