// GestureRecorderClass and the gesture routines: recording a drag with the
// left button as strokes, the texts for a code, matching a recorded
// gesture, and drawing a code as a path on a grid.
#include "prefs/gestures.h"

#include "devices/inputevent.h"
#include "graphics/graphics.h"
#include "graphics/text.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

constexpr LONG kCell = 16;      // pixels between two grid points
constexpr LONG kPassShift = 4;  // pixels a stroke moves aside for each earlier pass
constexpr WORD kExtra = 80;     // the drawing's room beyond the frame

GestureRecorderData *DataOf(IClass *cl, Object *obj) { return static_cast<GestureRecorderData *>(INST_DATA(cl, obj)); }

ULONG Stroke(ULONG code, LONG i) { return (code >> (28 - 4 * i)) & 0xF; }

bool Valid(ULONG stroke)
{
    return stroke == GESTURE_RIGHT || stroke == GESTURE_UP || stroke == GESTURE_LEFT || stroke == GESTURE_DOWN;
}

void Step(ULONG stroke, LONG *x, LONG *y)
{
    switch (stroke) {
    case GESTURE_RIGHT: ++*x; break;
    case GESTURE_LEFT: --*x; break;
    case GESTURE_DOWN: ++*y; break;
    default: --*y; break;
    }
}

CONST_STRPTR StrokeWord(ULONG stroke)
{
    switch (stroke) {
    case GESTURE_RIGHT: return "right";
    case GESTURE_UP: return "up";
    case GESTURE_LEFT: return "left";
    default: return "down";
    }
}

void Append(STRPTR buffer, ULONG size, CONST_STRPTR word)
{
    ULONG used = ULONG(std::strlen(buffer));
    if (used && used + 2 < size)
        CV_StrNCopy(buffer + used, ", ", LONG(size - used)), used += 2;
    if (used < size)
        CV_StrNCopy(buffer + used, word, LONG(size - used));
}

void Capitalise(STRPTR text)
{
    if (*text >= 'a' && *text <= 'z')
        *text = char(*text - 'a' + 'A');
}

void SetEvents(Object *obj, GestureRecorderData *d, ULONG events)
{
    Object *win = _win(obj);
    if (d->HandlerAdded)
        DoMethod(win, MUIM_Window_RemEventHandler, &d->Handler);
    d->Handler.ehn_Events = events;
    d->HandlerAdded = ULONG(DoMethod(win, MUIM_Window_AddEventHandler, &d->Handler) != 0);
}

// The strokes of the shown code on the grid: the extent of the visited
// cells, the start cell and, per stroke, how far earlier passes through its
// cell push it aside.
void Layout(Object *obj, GestureRecorderData *d)
{
    constexpr LONG kSpan = 2 * GESTURE_STROKES + 1;
    UBYTE passes[kSpan][kSpan] = {};
    LONG x = 0, y = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
    passes[GESTURE_STROKES][GESTURE_STROKES] = 1;
    for (LONG i = 0; i < GESTURE_STROKES; ++i) {
        ULONG s = Stroke(d->Shown, i);
        d->StepX[i] = d->StepY[i] = 0;
        if (!Valid(s))
            break;
        Step(s, &x, &y);
        UBYTE &cell = passes[y + GESTURE_STROKES][x + GESTURE_STROKES];
        LONG shift = LONG(cell) * kPassShift;
        if (s == GESTURE_RIGHT || s == GESTURE_LEFT)
            d->StepY[i] = BYTE(shift);
        else
            d->StepX[i] = BYTE(shift);
        if (cell < 255)
            ++cell;
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
    }
    d->Columns = maxX - minX;
    d->Rows = maxY - minY;
    d->Grid = kCell;
    d->StartX = _mleft(obj) + (_mwidth(obj) - d->Columns * kCell) / 2 - minX * kCell;
    d->StartY = _mtop(obj) + (_mheight(obj) - d->Rows * kCell) / 2 - minY * kCell;
    d->LaidOut = 1;
}

void DrawPath(Object *obj, GestureRecorderData *d)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    RastPort *rp = _rp(obj);
    APTR clip = MUI_AddClipping(mri, _mleft(obj), _mtop(obj), _mwidth(obj), _mheight(obj));
    SetAPen(rp, mri->mri_DrawInfo->dri_Pens[TEXTPEN]);
    LONG px = d->StartX, py = d->StartY;
    // The start cross: five pixels.
    RectFill(rp, px - 1, py, px + 1, py);
    RectFill(rp, px, py - 1, px, py + 1);
    LONG x = 0, y = 0;
    for (LONG i = 0; i < GESTURE_STROKES; ++i) {
        ULONG s = Stroke(d->Shown, i);
        if (!Valid(s))
            break;
        LONG fromX = d->StartX + x * d->Grid + d->StepX[i], fromY = d->StartY + y * d->Grid + d->StepY[i];
        Step(s, &x, &y);
        Move(rp, fromX, fromY);
        Draw(rp, d->StartX + x * d->Grid + d->StepX[i], d->StartY + y * d->Grid + d->StepY[i]);
    }
    MUI_RemoveClipping(mri, clip);
}

IPTR New(IClass *cl, Object *obj, opSet *msg)
{
    Object *self = CV_DoSuperNew(cl, obj, MUIA_Frame, MUIV_Frame_String, MUIA_Background, MUII_TextBack, TAG_MORE,
                                 reinterpret_cast<IPTR>(msg->ops_AttrList));
    if (!self)
        return 0;
    GestureRecorderData *d = DataOf(cl, self);
    std::memset(d, 0, sizeof *d);
    d->Shown = ULONG(GetTagData(MUIA_GestureRecorder_Gesture, 0, msg->ops_AttrList));
    d->Rec.Code = d->Shown;
    d->Handler.ehn_Priority = 0;
    d->Handler.ehn_Object = self;
    d->Handler.ehn_Class = cl;
    d->Handler.ehn_Events = IDCMP_MOUSEBUTTONS;
    return reinterpret_cast<IPTR>(self);
}

IPTR Set(IClass *cl, Object *obj, opSet *msg)
{
    GestureRecorderData *d = DataOf(cl, obj);
    const TagItem *state = msg->ops_AttrList;
    while (TagItem *tag = NextTagItem(&state)) {
        if (tag->ti_Tag != MUIA_GestureRecorder_Gesture)
            continue;
        DebugPrintF("setting gesture\n");
        d->Shown = ULONG(tag->ti_Data);
        d->LaidOut = 0;
        if (muiAreaData(obj)->mad_Flags & MADF_SETUP)
            MUI_Redraw(obj, MADF_DRAWOBJECT);
    }
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR Draw(IClass *cl, Object *obj, MUIP_Draw *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    if (!(msg->flags & MADF_DRAWOBJECT))
        return result;
    GestureRecorderData *d = DataOf(cl, obj);
    // The box may have moved since the last layout: lay out on every draw
    // of a changed code or a new box.
    Layout(obj, d);
    DrawPath(obj, d);
    return result;
}

bool Inside(Object *obj, LONG x, LONG y)
{
    return x >= _mleft(obj) && x <= _mright(obj) && y >= _mtop(obj) && y <= _mbottom(obj);
}

IPTR HandleEvent(IClass *cl, Object *obj, MUIP_HandleEvent *msg)
{
    GestureRecorderData *d = DataOf(cl, obj);
    IntuiMessage *im = msg->imsg;
    if (!im)
        return 0;
    if (im->Class == IDCMP_MOUSEBUTTONS && im->Code == SELECTDOWN) {
        if (!Inside(obj, im->MouseX, im->MouseY)) {
            d->Rec.Outside = 1;
            return 0;
        }
        Gesture_Start(&d->Rec, im->MouseX, im->MouseY);
        SetAttrs(obj, MUIA_GestureRecorder_Gesture, 0);
        SetEvents(obj, d, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE);
    } else if (im->Class == IDCMP_MOUSEMOVE && (im->Qualifier & IEQUALIFIER_LEFTBUTTON)) {
        if (d->Handler.ehn_Events & IDCMP_MOUSEMOVE) {
            if (Gesture_AddPoint(&d->Rec, im->MouseX, im->MouseY))
                SetAttrs(obj, MUIA_GestureRecorder_Gesture, d->Rec.Code);
        }
    } else if (im->Class == IDCMP_MOUSEMOVE || (im->Class == IDCMP_MOUSEBUTTONS && im->Code == SELECTUP)) {
        if (d->Handler.ehn_Events & IDCMP_MOUSEMOVE)
            SetEvents(obj, d, IDCMP_MOUSEBUTTONS);
    }
    return 0;
}

}  // namespace

void Gesture_Start(GestureState *st, LONG x, LONG y)
{
    std::memset(st, 0, sizeof *st);
    st->LastX = x;
    st->LastY = y;
}

LONG Gesture_AddPoint(GestureState *st, LONG x, LONG y)
{
    if (st->Strokes >= GESTURE_STROKES)
        return 0;
    // The movement is from the previous position, so it is taken before
    // that position is replaced.
    LONG dx = x - st->LastX, dy = y - st->LastY;
    st->LastX = x;
    st->LastY = y;
    UBYTE direction;
    LONG amount;
    if (dx == 0 && dy == 0)
        direction = GESTURE_DOWN, amount = 0;
    else if (dx >= dy && dx > -dy)
        direction = GESTURE_RIGHT, amount = dx;
    else if (dx > dy && dx <= -dy)
        direction = GESTURE_UP, amount = -dy;
    else if (dx < dy && dx >= -dy)
        direction = GESTURE_DOWN, amount = dy;
    else
        direction = GESTURE_LEFT, amount = -dx;  // dx <= dy and dx < -dy: the up-left diagonal too
    if (direction == st->CurrentDirection)
        st->Travel += amount;
    else
        st->CurrentDirection = direction, st->Travel = amount;
    if (direction == st->LastStroke || st->Travel <= GESTURE_MIN_TRAVEL)
        return 0;
    st->Code |= ULONG(direction) << (28 - 4 * st->Strokes);
    st->LastStroke = direction;
    ++st->Strokes;
    return 1;
}

void Gesture_Describe(ULONG code, STRPTR buffer, ULONG size)
{
    if (!size)
        return;
    buffer[0] = '\0';
    for (LONG i = 0; i < GESTURE_STROKES; ++i) {
        ULONG s = Stroke(code, i);
        if (!Valid(s))
            break;
        Append(buffer, size, StrokeWord(s));
    }
    if (!buffer[0])
        CV_StrNCopy(buffer, "none", LONG(size));
    Capitalise(buffer);
}

void Gesture_DescribeOptions(ULONG options, STRPTR buffer, ULONG size)
{
    if (!size)
        return;
    buffer[0] = '\0';
    if (options & 0x1)
        Append(buffer, size, "link");
    if (options & 0x2)
        Append(buffer, size, "image");
    if (!buffer[0])
        CV_StrNCopy(buffer, "Page", LONG(size));
    Capitalise(buffer);
}

const GestureRow *Gesture_Find(const GestureState *st, const CVPrefs *record)
{
    DebugPrintF("matching mouse gesture\n");
    if (!st || st->Outside || st->Code == 0 || !record || !record->Gestures)
        return nullptr;
    for (ULONG i = 0; i < record->GestureCount; ++i) {
        const GestureRow &row = record->Gestures[i];
        if (row.Enabled && row.Code == st->Code)
            return &row;
    }
    return nullptr;
}

IPTR Gesture_FindHook(Hook *, APTR state, APTR record)
{
    return reinterpret_cast<IPTR>(Gesture_Find(static_cast<const GestureState *>(state), static_cast<const CVPrefs *>(record)));
}

IPTR GestureRecorder_Dispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: return New(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_SET: return Set(cl, obj, reinterpret_cast<opSet *>(msg));
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        if (get->opg_AttrID == MUIA_GestureRecorder_Gesture) {
            *get->opg_Storage = DataOf(cl, obj)->Shown;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        IPTR result = DoSuperMethodA(cl, obj, msg);
        MUI_MinMax *mm = reinterpret_cast<MUIP_AskMinMax *>(msg)->MinMaxInfo;
        mm->MinWidth += kExtra, mm->MinHeight += kExtra;
        mm->DefWidth += kExtra, mm->DefHeight += kExtra;
        mm->MaxWidth = WORD(mm->MaxWidth + kExtra > MUI_MAXMAX ? MUI_MAXMAX : mm->MaxWidth + kExtra);
        mm->MaxHeight = WORD(mm->MaxHeight + kExtra > MUI_MAXMAX ? MUI_MAXMAX : mm->MaxHeight + kExtra);
        return result;
    }
    case MUIM_Setup: {
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        GestureRecorderData *d = DataOf(cl, obj);
        d->Handler.ehn_Events = IDCMP_MOUSEBUTTONS;
        d->HandlerAdded = ULONG(DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->Handler) != 0);
        return TRUE;
    }
    case MUIM_Cleanup: {
        GestureRecorderData *d = DataOf(cl, obj);
        if (d->HandlerAdded)
            DoMethod(_win(obj), MUIM_Window_RemEventHandler, &d->Handler);
        d->HandlerAdded = 0;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_HandleEvent: return HandleEvent(cl, obj, reinterpret_cast<MUIP_HandleEvent *>(msg));
    case MUIM_Draw: return Draw(cl, obj, reinterpret_cast<MUIP_Draw *>(msg));
    default: return DoSuperMethodA(cl, obj, msg);
    }
}
