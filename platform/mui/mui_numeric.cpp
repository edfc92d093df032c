// mui: Numeric.mui and its gadgets Slider.mui and Numericbutton.mui.
//
// The value lies in [Min, Max] at all times: every set is clamped, and so is
// the value when Min or Max moves; a clamp that changes the value notifies
// the value taken. Texts, sizes and the scale come from methods sent to the
// object itself (MUIM_Numeric_Stringify, _ScaleToValue, _ValueToScale), so a
// subclass's answer is what is drawn, what sizes the gadget and what a drag
// sets.
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstring>

namespace {

// Owned by the Numeric class and shared with the gadgets, which reach it through NumericOf. They
// change value only through SetValue, so that clamping, redraw and notification happen together.
struct NumericData {
    LONG min, max, value, def;
    // The caller's pointer, not a copy, so the string has to live as long as it is set here.
    CONST_STRPTR format;
    bool checkAll;
    // The result of MUIM_Numeric_Stringify. There is one buffer per object, so the next call
    // overwrites the text returned before.
    char text[64];
};

NumericData *NumericOf(Object *obj) { return static_cast<NumericData *>(INST_DATA(MuiClassSet().numeric, obj)); }

// The caller's format made safe for one long argument: exactly one integer
// conversion (d, D, u, U, x, X, i, o with flags, width and precision), the
// rest plain text and "%%". Anything else formats as "%ld".
void SafeFormat(CONST_STRPTR format, char *out, size_t size)
{
    size_t o = 0;
    int conversions = 0;
    bool ok = format != nullptr;
    for (CONST_STRPTR p = format; ok && *p; ++p) {
        auto put = [&](char c) {
            // Keeps one byte for the terminator. A format that does not fit is given up as a whole
            // rather than cut, since a cut could fall inside a conversion.
            if (o + 1 < size)
                out[o++] = c;
            else
                ok = false;
        };
        if (*p != '%') {
            put(*p);
            continue;
        }
        // Copied as a pair, so the later snprintf still prints one percent sign.
        if (p[1] == '%') {
            put('%');
            put('%');
            ++p;
            continue;
        }
        put('%');
        ++p;
        while (*p && std::strchr("-+ 0#", *p))
            put(*p++);
        while (*p >= '0' && *p <= '9')
            put(*p++);
        if (*p == '.') {
            put(*p++);
            while (*p >= '0' && *p <= '9')
                put(*p++);
        }
        // One "l" of the caller is dropped, because one is always written below: "%3d" and "%3ld"
        // both become "%3ld". A second "l" fails the next test.
        if (*p == 'l')
            ++p;
        // This also catches a "%" at the very end; leaving the loop there keeps ++p from stepping
        // past the terminator. "%s" and "%*d" end here too.
        if (!*p || !std::strchr("dDuUxXio", *p)) {
            ok = false;
            break;
        }
        put('l');
        put(*p == 'D' ? 'd' : *p == 'U' ? 'u' : *p);
        ++conversions;
    }
    // None or two conversions would not match the single argument. The doubled percent sign makes
    // snprintf write the text "%ld" itself.
    if (!ok || conversions != 1) {
        std::snprintf(out, size, "%%ld");
        return;
    }
    out[o] = 0;
}

LONG Clamp(const NumericData *nd, LONG v)
{
    // Min may be greater than Max, so the bounds are sorted first: with Min 10 and Max 0, a value
    // of 12 becomes 10.
    LONG lo = nd->min < nd->max ? nd->min : nd->max, hi = nd->min < nd->max ? nd->max : nd->min;
    return v < lo ? lo : v > hi ? hi : v;
}

void Changed(Object *obj)
{
    // An object that is not shown needs no redraw; its next drawing reads the new value anyway.
    if (_flags(obj) & MADF_SHOWN)
        MUI_Redraw(obj, MADF_DRAWOBJECT);
}

void SetValue(Object *obj, NumericData *nd, LONG v, const TagItem *list)
{
    v = Clamp(nd, v);
    // Compared after clamping, so a step beyond the end of the range neither redraws nor notifies.
    if (v == nd->value)
        return;
    // Stored before the redraw and the notification, as both lead to code that reads the value
    // back.
    nd->value = v;
    Changed(obj);
    MuiNotifyChanged(obj, MUIA_Numeric_Value, IPTR(v), list);
}

CONST_STRPTR Stringify(Object *obj, LONG v)
{
    // Sent as a method so that a subclass can supply the text; a NULL answer is turned into an
    // empty string for the callers.
    auto text = reinterpret_cast<CONST_STRPTR>(DoMethod(obj, MUIM_Numeric_Stringify, IPTR(v)));
    return text ? text : "";
}

// The widest text the gadget shows: of Min and Max, or of every value.
LONG WidestText(Object *obj, NumericData *nd)
{
    TextFont *font = _font(obj);
    LONG lo = nd->min < nd->max ? nd->min : nd->max, hi = nd->min < nd->max ? nd->max : nd->min;
    LONG widest = 0;
    auto measure = [&](LONG v) {
        // Each text is measured at once, because the next Stringify may reuse the buffer.
        LONG w = MuiTextWidth(font, Stringify(obj, v));
        widest = w > widest ? w : widest;
    };
    if (nd->checkAll) {
        for (LONG v = lo;; ++v) {
            measure(v);
            // The test comes before ++v, so the loop also ends without overflow when hi is the
            // largest LONG.
            if (v == hi)
                break;
        }
    } else {
        measure(lo);
        measure(hi);
    }
    return widest;
}

// ---------------------------------------------------------------- the gadgets

// A slider's knob and a numeric button's invisible one: what a drag moves.
struct SliderData {
    bool button;  // a numeric button: no track, the whole gadget is the knob's way
    bool horiz;
    bool dragging;
    // Kept so that the knob does not jump under the pointer: a press 10 pixels into the knob keeps
    // that distance for the whole drag.
    LONG grab;  // where in the knob the drag took hold
    // The knob's width depends on this, so MUIM_AskMinMax has to come before any drawing or event.
    LONG textWidth;  // the widest text, from the last size query
    MUI_EventHandlerNode handler;
    bool handlerAdded;
};

LONG KnobWidth(Object *, SliderData *sd, NumericData *)
{
    return sd->button ? 0 : sd->textWidth + 8;
}

// The knob's travel in pixels, and where the value puts it.
LONG Travel(Object *obj, SliderData *sd, NumericData *nd)
{
    // With an inner width of 150 and a widest text of 22 the knob is 30 wide and travels 120
    // pixels. A gadget narrower than its knob has no travel.
    LONG t = _mwidth(obj) - KnobWidth(obj, sd, nd);
    return t > 0 ? t : 0;
}

LONG KnobAt(Object *obj, SliderData *sd, NumericData *nd)
{
    LONG travel = Travel(obj, sd, nd);
    // The scale runs from 0 to the travel, so the answer is the knob's left edge in pixels. It is
    // clamped below because a subclass may answer with something else.
    LONG s = LONG(DoMethod(obj, MUIM_Numeric_ValueToScale, IPTR(0), IPTR(travel)));
    return s < 0 ? 0 : s > travel ? travel : s;
}


IPTR SliderEvent(Object *obj, SliderData *sd, NumericData *nd, IntuiMessage *imsg, LONG muikey)
{
    if (MuiEffectiveDisabled(obj))
        return 0;
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTDOWN && MuiInside(obj, imsg->MouseX, imsg->MouseY)) {
        // A gadget taken hold of is the active one, for the keys that follow.
        if (MuiAreaOf(obj)->cycleChain && !MuiIsActiveObject(obj))
            SetAttrs(MuiWindowOf(obj), MUIA_Window_ActiveObject, obj);
        LONG knob = KnobAt(obj, sd, nd), x = imsg->MouseX - _mleft(obj);
        LONG kw = KnobWidth(obj, sd, nd);
        // A numeric button can be taken hold of anywhere; a slider only on its knob.
        if (sd->button || (x >= knob && x < knob + kw)) {
            sd->dragging = true;
            sd->grab = sd->button ? 0 : x - knob;
            if (sd->button) {
                // The button's value jumps to the place pressed, with the whole width as the
                // scale, since its knob is 0 wide.
                LONG v = LONG(DoMethod(obj, MUIM_Numeric_ScaleToValue, IPTR(0), IPTR(Travel(obj, sd, nd)), IPTR(x)));
                SetValue(obj, nd, v, nullptr);
            }
        } else {
            // Beside the knob: one step towards the press.
            SetValue(obj, nd, nd->value + (x < knob ? -1 : 1), nullptr);
        }
        return MUI_EventHandlerRC_Eat;
    }
    // The position is not tested: a release outside the gadget has to end the drag as well.
    if (imsg->Class == IDCMP_MOUSEBUTTONS && imsg->Code == SELECTUP && sd->dragging) {
        sd->dragging = false;
        return MUI_EventHandlerRC_Eat;
    }
    if (imsg->Class == IDCMP_MOUSEMOVE && sd->dragging) {
        LONG travel = Travel(obj, sd, nd);
        LONG s = imsg->MouseX - _mleft(obj) - sd->grab;
        // The pointer may leave the gadget during a drag; the knob then stays at the end of its
        // travel.
        s = s < 0 ? 0 : s > travel ? travel : s;
        SetValue(obj, nd, LONG(DoMethod(obj, MUIM_Numeric_ScaleToValue, IPTR(0), IPTR(travel), IPTR(s))), nullptr);
        return MUI_EventHandlerRC_Eat;
    }
    // Keys count only for the active object. Those not listed return 0, so they are not eaten.
    if (imsg->Class == IDCMP_RAWKEY && MuiIsActiveObject(obj)) {
        switch (muikey) {
        case MUIKEY_LEFT:
        case MUIKEY_DOWN: SetValue(obj, nd, nd->value - 1, nullptr); break;
        case MUIKEY_RIGHT:
        case MUIKEY_UP: SetValue(obj, nd, nd->value + 1, nullptr); break;
        case MUIKEY_WORDLEFT:
        case MUIKEY_LINESTART: SetValue(obj, nd, nd->min, nullptr); break;
        case MUIKEY_WORDRIGHT:
        case MUIKEY_LINEEND: SetValue(obj, nd, nd->max, nullptr); break;
        default: return 0;
        }
        return MUI_EventHandlerRC_Eat;
    }
    return 0;
}

IPTR SliderDispatch(IClass *cl, Object *obj, Msg msg, bool button)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *list = SetList(msg);
        // The class's frame and background come first, with the caller's tags chained behind them.
        // Without a caller's list the array has to end in TAG_DONE, as TAG_MORE needs a list to go
        // on to.
        IPTR words[] = {MUIA_Frame,       button ? MUIV_Frame_Button : MUIV_Frame_Slider,
                        MUIA_Background,  button ? MUII_ButtonBack : MUII_PropBack,
                        list ? TAG_MORE : TAG_DONE, reinterpret_cast<IPTR>(list)};
        opSet create = {OM_NEW, const_cast<TagItem *>(AsTagList(words)), nullptr};
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, o));
        sd->button = button;
        sd->horiz = GetTagData(MUIA_Slider_Horiz, TRUE, list);
        return reinterpret_cast<IPTR>(o);
    }
    case MUIM_AskMinMax: {
        DoSuperMethodA(cl, obj, msg);
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
        NumericData *nd = NumericOf(obj);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        LONG text = WidestText(obj, nd);
        // Remembered for KnobWidth, so that the knob is drawn and hit with the width the layout
        // was made for.
        sd->textWidth = text;
        WORD h = WORD((_font(obj) ? _font(obj)->tf_YSize : 13) + (button ? 0 : 2));
        // A slider needs its knob, which is the text plus 8, and some travel: at least 24 pixels,
        // 80 by default. A text of 22 gives 54 and 110.
        LONG minW = button ? text : text + 8 + 24, defW = button ? text : text + 8 + 80;
        // The superclass has already filled in its own sizes, so these are added to them. Only a
        // slider's maximum width is replaced, which lets it stretch; the same h in all three
        // heights adds no room to grow vertically.
        mm->MinWidth = WORD(mm->MinWidth + minW);
        mm->DefWidth = WORD(mm->DefWidth + defW);
        mm->MaxWidth = button ? WORD(mm->MaxWidth + text) : MUI_MAXMAX;
        mm->MinHeight = WORD(mm->MinHeight + h);
        mm->DefHeight = WORD(mm->DefHeight + h);
        mm->MaxHeight = WORD(mm->MaxHeight + h);
        return TRUE;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        if (!(MsgWord(msg, 1) & MADF_DRAWOBJECT))
            return 0;
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
        NumericData *nd = NumericOf(obj);
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        TextFont *font = _font(obj);
        if (!mri || !font)
            return 0;
        RastPort *rp = mri->mri_RastPort;
        ULONG *pens = mri->mri_Pens;
        LONG l = _mleft(obj), t = _mtop(obj), h = _mheight(obj);
        // The pointer may lead to the object's one text buffer, so no other Stringify may come
        // before the text is drawn. KnobAt only asks for the scale.
        CONST_STRPTR text = Stringify(obj, nd->value);
        APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
        LONG y = t + (h - font->tf_YSize) / 2;
        if (sd->button) {
            MuiDrawTextLine(obj, text, l, y, _mwidth(obj), 'c');
        } else {
            // A raised knob carrying the value's text.
            LONG kw = KnobWidth(obj, sd, nd), kx = l + KnobAt(obj, sd, nd);
            MuiFillRect(rp, pens[MPEN_BACKGROUND], kx, t, kw, h);
            MuiBevel(rp, kx, t, kw, h, pens[MPEN_SHINE], pens[MPEN_SHADOW]);
            MuiDrawTextLine(obj, text, kx, y, kw, 'c');
        }
        MUI_RemoveClipping(mri, clip);
        return 0;
    }
    case MUIM_Setup: {
        // The handler is added only once the superclass is set up, and MUIM_Cleanup takes it away
        // before the superclass cleans up.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
        MuiAddClassHandler(obj, cl, &sd->handler, &sd->handlerAdded, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE | IDCMP_RAWKEY);
        return TRUE;
    }
    case MUIM_Cleanup: {
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
        MuiRemClassHandler(obj, &sd->handler, &sd->handlerAdded);
        // Without the handler the button release would not arrive, and the drag would go on after
        // the next setup.
        sd->dragging = false;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: {
        auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
        auto *imsg = reinterpret_cast<IntuiMessage *>(MsgWord(msg, 1));
        return imsg ? SliderEvent(obj, sd, NumericOf(obj), imsg, LONG(MsgWord(msg, 2))) : 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

}  // namespace

ULONG MuiSizeofNumeric() { return sizeof(NumericData); }

bool MuiNumericKnob(Object *obj, LONG *knobLeft, LONG *knobWidth, LONG *travelLeft, LONG *travel)
{
    // The class found here decides where INST_DATA looks, so it must be the one that holds the
    // SliderData, not a subclass of it. For any other object the result is false and the four
    // outputs stay untouched.
    IClass *cl = MuiIsA(obj, MuiClassSet().slider)          ? MuiClassSet().slider
                 : MuiIsA(obj, MuiClassSet().numericbutton) ? MuiClassSet().numericbutton
                                                            : nullptr;
    if (!cl)
        return false;
    auto *sd = static_cast<SliderData *>(INST_DATA(cl, obj));
    NumericData *nd = NumericOf(obj);
    *knobLeft = _mleft(obj) + KnobAt(obj, sd, nd);
    *knobWidth = KnobWidth(obj, sd, nd);
    *travelLeft = _mleft(obj);
    *travel = Travel(obj, sd, nd);
    return true;
}
ULONG MuiSizeofSlider() { return sizeof(SliderData); }

IPTR MuiNumericDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, o));
        const TagItem *list = SetList(msg);
        // Min and Max have to be known before anything is clamped. Default falls back to Min and
        // Value to Default: with Min 10 and Max 20 alone both are 10, and a Value of 50 becomes
        // 20.
        nd->min = LONG(GetTagData(MUIA_Numeric_Min, 0, list));
        nd->max = LONG(GetTagData(MUIA_Numeric_Max, 100, list));
        nd->format = reinterpret_cast<CONST_STRPTR>(GetTagData(MUIA_Numeric_Format, 0, list));
        if (!nd->format)
            nd->format = "%ld";
        nd->checkAll = GetTagData(MUIA_Numeric_CheckAllSizes, FALSE, list);
        nd->def = Clamp(nd, LONG(GetTagData(MUIA_Numeric_Default, IPTR(nd->min), list)));
        nd->value = Clamp(nd, LONG(GetTagData(MUIA_Numeric_Value, IPTR(nd->def), list)));
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        bool redraw = false;
        // The range before the value, so one set of all three lands in range.
        const TagItem *state = list;
        while (TagItem *t = NextTagItem(&state)) {
            LONG v = LONG(t->ti_Data);
            switch (t->ti_Tag) {
            case MUIA_Numeric_Min:
            case MUIA_Numeric_Max: {
                LONG &field = t->ti_Tag == MUIA_Numeric_Min ? nd->min : nd->max;
                if (field != v) {
                    field = v;
                    redraw = true;
                    MuiNotifyChanged(obj, t->ti_Tag, t->ti_Data, list);
                }
                break;
            }
            case MUIA_Numeric_Format:
                nd->format = t->ti_Data ? reinterpret_cast<CONST_STRPTR>(t->ti_Data) : "%ld";
                redraw = true;
                break;
            case MUIA_Numeric_Default: nd->def = v; break;
            case MUIA_Numeric_CheckAllSizes: nd->checkAll = t->ti_Data; break;
            default: break;
            }
        }
        TagItem *value = FindTagItem(MUIA_Numeric_Value, list);
        // Without a Value tag the old value is run through the clamp again: at 80, a new Max of 50
        // makes it 50 and notifies. If it still fits, SetValue returns at once.
        SetValue(obj, nd, value ? LONG(value->ti_Data) : nd->value, list);
        // A new range or format can change the picture although the value stayed the same.
        if (redraw)
            Changed(obj);
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        IPTR *s = opg->opg_Storage;
        switch (opg->opg_AttrID) {
        case MUIA_Numeric_Min: *s = IPTR(nd->min); return TRUE;
        case MUIA_Numeric_Max: *s = IPTR(nd->max); return TRUE;
        case MUIA_Numeric_Value: *s = IPTR(nd->value); return TRUE;
        case MUIA_Numeric_Default: *s = IPTR(nd->def); return TRUE;
        case MUIA_Numeric_Format: *s = reinterpret_cast<IPTR>(nd->format); return TRUE;
        case MUIA_Numeric_CheckAllSizes: *s = nd->checkAll; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Numeric_Stringify: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        char format[64];
        SafeFormat(nd->format, format, sizeof format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format now holds exactly one conversion for a long, and the size limit cuts a text
        // made too long by its width or its plain characters.
        std::snprintf(nd->text, sizeof nd->text, format, long(LONG(MsgWord(msg, 1))));
#pragma GCC diagnostic pop
        return reinterpret_cast<IPTR>(nd->text);
    }
    case MUIM_Numeric_ScaleToValue: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        int64_t smin = LONG(MsgWord(msg, 1)), smax = LONG(MsgWord(msg, 2)), s = LONG(MsgWord(msg, 3));
        // An empty scale, such as that of a gadget without travel, would divide by zero below.
        if (smax == smin)
            return IPTR(nd->min);
        s = s < smin ? smin : s > smax ? smax : s;
        // Worked in 64 bits, because the difference of two LONGs need not fit in one.
        int64_t range = int64_t(nd->max) - nd->min, span = smax - smin;
        // To the nearest value.
        int64_t v = nd->min + ((s - smin) * range * 2 + span) / (2 * span);
        return IPTR(Clamp(nd, LONG(v)));
    }
    case MUIM_Numeric_ValueToScale: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        int64_t smin = LONG(MsgWord(msg, 1)), smax = LONG(MsgWord(msg, 2));
        int64_t range = int64_t(nd->max) - nd->min;
        // With Min equal to Max there is only one place for the value, the start of the scale.
        if (range == 0)
            return IPTR(LONG(smin));
        // The division cuts here: 33 of 0 to 100 on a scale of 0 to 120 lands on 39, from 39.6.
        // MUIM_Numeric_ScaleToValue rounds 39 back to 33.
        return IPTR(LONG(smin + (int64_t(nd->value) - nd->min) * (smax - smin) / range));
    }
    case MUIM_Numeric_Increase:
    case MUIM_Numeric_Decrease: {
        auto *nd = static_cast<NumericData *>(INST_DATA(cl, obj));
        LONG amount = LONG(MsgWord(msg, 1));
        // The result is TRUE even when the value was at its limit already and nothing changed.
        SetValue(obj, nd, msg->MethodID == MUIM_Numeric_Increase ? nd->value + amount : nd->value - amount, nullptr);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Both gadget classes share one dispatcher and one layout of instance data; the flag is stored at
// creation and chooses between track and button from then on.
IPTR MuiSliderDispatcher(IClass *cl, Object *obj, Msg msg) { return SliderDispatch(cl, obj, msg, false); }
IPTR MuiNumericbuttonDispatcher(IClass *cl, Object *obj, Msg msg) { return SliderDispatch(cl, obj, msg, true); }
