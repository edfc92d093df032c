// mui: Cycle.mui (a button that steps through its entries) and Radio.mui (a
// group of round buttons, exactly one set). Both read the caller's entry
// array where it lies, so a caller may refill it and set it again.
#include "mui/mui_internal.h"

#include <cstring>

namespace {

ULONG CountEntries(CONST_STRPTR const *entries)
{
    ULONG n = 0;
    while (entries && entries[n])
        ++n;
    return n;
}

// A new active entry from a set: the special steps, else clamped to the entries.
LONG ClampEntry(IPTR value, LONG current, ULONG count)
{
    if (count == 0)
        return 0;
    LONG n = LONG(count);
    if (value == MUIV_Cycle_Active_Next)
        return (current + 1) % n;
    if (value == MUIV_Cycle_Active_Prev)
        return (current + n - 1) % n;
    LONG v = LONG(value);
    return v < 0 ? 0 : v >= n ? n - 1 : v;
}


// ---------------------------------------------------------------- Cycle.mui

struct CycleData {
    CONST_STRPTR const *entries;
    ULONG count;
    LONG active;
    bool pressed;
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

constexpr LONG GLYPH = 16;  // the cycle glyph and its bar

void CycleSetActive(Object *obj, CycleData *cd, IPTR value, const TagItem *list)
{
    LONG active = ClampEntry(value, cd->active, cd->count);
    if (active == cd->active)
        return;
    cd->active = active;
    MUI_Redraw(obj, MADF_DRAWOBJECT);
    MuiNotifyChanged(obj, MUIA_Cycle_Active, IPTR(active), list);
}

IPTR CycleEvent(Object *obj, CycleData *cd, IntuiMessage *imsg, LONG muikey)
{
    if (MuiEffectiveDisabled(obj))
        return 0;
    bool back = imsg->Qualifier & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT);
    if (imsg->Class == IDCMP_MOUSEBUTTONS) {
        bool inside = MuiInside(obj, imsg->MouseX, imsg->MouseY);
        if (imsg->Code == SELECTDOWN && inside) {
            cd->pressed = true;
            MUI_Redraw(obj, MADF_DRAWOBJECT);
            return MUI_EventHandlerRC_Eat;
        }
        if (imsg->Code == SELECTUP && cd->pressed) {
            cd->pressed = false;
            MUI_Redraw(obj, MADF_DRAWOBJECT);
            if (inside)
                CycleSetActive(obj, cd, back ? MUIV_Cycle_Active_Prev : MUIV_Cycle_Active_Next, nullptr);
            return MUI_EventHandlerRC_Eat;
        }
        return 0;
    }
    if (imsg->Class == IDCMP_RAWKEY && MuiIsActiveObject(obj)) {
        switch (muikey) {
        case MUIKEY_PRESS:
        case MUIKEY_DOWN: CycleSetActive(obj, cd, back ? MUIV_Cycle_Active_Prev : MUIV_Cycle_Active_Next, nullptr); break;
        case MUIKEY_UP: CycleSetActive(obj, cd, MUIV_Cycle_Active_Prev, nullptr); break;
        case MUIKEY_TOP: CycleSetActive(obj, cd, 0, nullptr); break;
        case MUIKEY_BOTTOM: CycleSetActive(obj, cd, cd->count ? cd->count - 1 : 0, nullptr); break;
        default: return 0;
        }
        return MUI_EventHandlerRC_Eat;
    }
    return 0;
}

// ---------------------------------------------------------------- Radio.mui

struct RadioData {
    CONST_STRPTR const *entries;
    ULONG count;
    LONG active;
    Object **buttons;  // the image of each entry
    Object **rows;     // the row (image and label) of each entry
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

void RadioShow(RadioData *rd)
{
    for (ULONG i = 0; i < rd->count; ++i)
        SetAttrs(rd->buttons[i], MUIA_NoNotify, TRUE, MUIA_Selected, LONG(i) == rd->active);
}

void RadioSetActive(Object *obj, RadioData *rd, IPTR value, const TagItem *list)
{
    LONG active = ClampEntry(value, rd->active, rd->count);
    if (active == rd->active)
        return;
    rd->active = active;
    RadioShow(rd);
    MuiNotifyChanged(obj, MUIA_Radio_Active, IPTR(active), list);
}

IPTR RadioEvent(Object *obj, RadioData *rd, IntuiMessage *imsg, LONG muikey)
{
    if (MuiEffectiveDisabled(obj))
        return 0;
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN) {
        for (ULONG i = 0; i < rd->count; ++i) {
            if ((_flags(rd->rows[i]) & MADF_SHOWN) && MuiInside(rd->rows[i], imsg->MouseX, imsg->MouseY)) {
                RadioSetActive(obj, rd, i, nullptr);
                return MUI_EventHandlerRC_Eat;
            }
        }
        return 0;
    }
    if (imsg->Class == IDCMP_RAWKEY && MuiIsActiveObject(obj)) {
        switch (muikey) {
        case MUIKEY_DOWN:
        case MUIKEY_RIGHT:
        case MUIKEY_PRESS: RadioSetActive(obj, rd, MUIV_Cycle_Active_Next, nullptr); break;
        case MUIKEY_UP:
        case MUIKEY_LEFT: RadioSetActive(obj, rd, MUIV_Cycle_Active_Prev, nullptr); break;
        default: return 0;
        }
        return MUI_EventHandlerRC_Eat;
    }
    return 0;
}

}  // namespace

ULONG MuiSizeofCycle() { return sizeof(CycleData); }
ULONG MuiSizeofRadio() { return sizeof(RadioData); }

IPTR MuiCycleDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        IPTR words[] = {MUIA_Frame, MUIV_Frame_Button, MUIA_Background, MUII_ButtonBack, TAG_MORE,
                        reinterpret_cast<IPTR>(list)};
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, o));
        cd->entries = reinterpret_cast<CONST_STRPTR const *>(GetTagData(MUIA_Cycle_Entries, 0, list));
        cd->count = CountEntries(cd->entries);
        cd->active = ClampEntry(GetTagData(MUIA_Cycle_Active, 0, list), 0, cd->count);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        // The entries before the choice, so one set of both lands in range.
        if (TagItem *t = FindTagItem(MUIA_Cycle_Entries, list)) {
            cd->entries = reinterpret_cast<CONST_STRPTR const *>(t->ti_Data);
            cd->count = CountEntries(cd->entries);
            LONG active = ClampEntry(IPTR(cd->active), cd->active, cd->count);
            if (active != cd->active) {
                cd->active = active;
                MuiNotifyChanged(obj, MUIA_Cycle_Active, IPTR(active), list);
            }
            // New texts may need another width.
            if (_flags(obj) & MADF_SHOWN) {
                MuiWindowRelayout(MuiWindowOf(obj));
                MuiWindowRedraw(MuiWindowOf(obj));
            }
        }
        if (TagItem *t = FindTagItem(MUIA_Cycle_Active, list))
            CycleSetActive(obj, cd, t->ti_Data, list);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Cycle_Active: *opg->opg_Storage = IPTR(cd->active); return TRUE;
        case MUIA_Cycle_Entries: *opg->opg_Storage = reinterpret_cast<IPTR>(cd->entries); return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        TextFont *font = _font(obj);
        LONG widest = 0;
        for (ULONG i = 0; i < cd->count; ++i) {
            LONG w = MuiTextWidth(font, cd->entries[i]);
            widest = w > widest ? w : widest;
        }
        WORD h = font ? WORD(font->tf_YSize) : 13;
        mm->MinWidth = WORD(mm->MinWidth + GLYPH + 4 + widest);
        mm->DefWidth = WORD(mm->DefWidth + GLYPH + 4 + widest);
        mm->MaxWidth = MUI_MAXMAX;
        mm->MinHeight = WORD(mm->MinHeight + h);
        mm->DefHeight = WORD(mm->DefHeight + h);
        mm->MaxHeight = WORD(mm->MaxHeight + h);
        return TRUE;
    }
    case MUIM_Draw: {
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        AreaData *ad = MuiAreaOf(obj);
        // Pressed, the button is drawn in; the area draws that for a selected object.
        bool was = ad->selected;
        IPTR mode = ad->inputMode;
        ad->selected = cd->pressed;
        ad->inputMode = MUIV_InputMode_RelVerify;
        DoSuperMethodA(cl, obj, msg);
        ad->selected = was;
        ad->inputMode = mode;
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT) || !ad->mad.mad_RenderInfo)
            return 0;
        MUI_RenderInfo *mri = ad->mad.mad_RenderInfo;
        LONG l = _mleft(obj), t = _mtop(obj), h = _mheight(obj);
        MuiDrawImage(obj, MUII_Cycle, false, l, t, GLYPH - 4, h);
        MuiFillRect(mri->mri_RastPort, mri->mri_Pens[MPEN_SHADOW], l + GLYPH - 2, t, 1, h);
        MuiFillRect(mri->mri_RastPort, mri->mri_Pens[MPEN_SHINE], l + GLYPH - 1, t, 1, h);
        if (cd->count) {
            TextFont *font = _font(obj);
            LONG y = t + (h - (font ? font->tf_YSize : 0)) / 2;
            APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
            MuiDrawTextLine(obj, cd->entries[cd->active], l + GLYPH + 2, y, _mwidth(obj) - GLYPH - 2, 'c');
            MUI_RemoveClipping(mri, clip);
        }
        return 0;
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        MuiAddClassHandler(obj, cl, &cd->handler, &cd->handlerAdded, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        MuiRemClassHandler(obj, &cd->handler, &cd->handlerAdded);
        cd->pressed = false;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *cd = static_cast<CycleData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        return imsg ? CycleEvent(obj, cd, imsg, LONG(MsgWord(msg, 2))) : 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

IPTR MuiRadioDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        auto *entries = reinterpret_cast<CONST_STRPTR const *>(GetTagData(MUIA_Radio_Entries, 0, list));
        ULONG count = CountEntries(entries);
        // One row per entry: the button and its label, given to Group.mui as children.
        ULONG nwords = 2 * count + 2;
        auto *words = static_cast<IPTR *>(AllocVec(nwords * sizeof(IPTR), MEMF_CLEAR));
        auto *buttons = static_cast<Object **>(AllocVec((count + 1) * sizeof(Object *), MEMF_CLEAR));
        auto *rows = static_cast<Object **>(AllocVec((count + 1) * sizeof(Object *), MEMF_CLEAR));
        if (!words || !buttons || !rows) {
            FreeVec(words);
            FreeVec(buttons);
            FreeVec(rows);
            return 0;
        }
        for (ULONG i = 0; i < count; ++i) {
            buttons[i] = MUI_NewObject(MUIC_Image, MUIA_Image_Spec, MUII_RadioButton, MUIA_ShowSelState, FALSE);
            Object *label = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, entries[i], MUIA_Text_SetMax, FALSE);
            rows[i] = buttons[i] && label ? MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Spacing, 4,
                                                          MUIA_Group_Child, buttons[i], MUIA_Group_Child, label)
                                          : nullptr;
            if (!rows[i]) {
                if (!buttons[i] || !label) {
                    MUI_DisposeObject(buttons[i]);
                    MUI_DisposeObject(label);
                }
                buttons[i] = nullptr;
            }
            words[2 * i] = MUIA_Group_Child;
            words[2 * i + 1] = reinterpret_cast<IPTR>(rows[i]);
        }
        words[2 * count] = list ? TAG_MORE : TAG_DONE;
        words[2 * count + 1] = reinterpret_cast<IPTR>(list);
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        // A NULL row fails the group, which disposes the others.
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        FreeVec(words);
        if (!o) {
            FreeVec(buttons);
            FreeVec(rows);
            return 0;
        }
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, o));
        rd->entries = entries;
        rd->count = count;
        rd->buttons = buttons;
        rd->rows = rows;
        rd->active = ClampEntry(GetTagData(MUIA_Radio_Active, 0, list), 0, count);
        RadioShow(rd);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        FreeVec(rd->buttons);
        FreeVec(rd->rows);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        if (TagItem *t = FindTagItem(MUIA_Radio_Active, list))
            RadioSetActive(obj, rd, t->ti_Data, list);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Radio_Active: *opg->opg_Storage = IPTR(rd->active); return TRUE;
        case MUIA_Radio_Entries: *opg->opg_Storage = reinterpret_cast<IPTR>(rd->entries); return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        MuiAddClassHandler(obj, cl, &rd->handler, &rd->handlerAdded, IDCMP_MOUSEBUTTONS | IDCMP_RAWKEY);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        MuiRemClassHandler(obj, &rd->handler, &rd->handlerAdded);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *rd = static_cast<RadioData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        return imsg ? RadioEvent(obj, rd, imsg, LONG(MsgWord(msg, 2))) : 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
