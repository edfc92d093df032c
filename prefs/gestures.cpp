// GestureRecorderClass and the gesture routines: recording a drag with the
// left button as strokes, the texts for a code, matching a recorded
// gesture, and drawing a code as a path on a grid; and the gesture page
// that lists the gestures with their commands.
#include "prefs/gestures.h"

#include "prefs/actionedit.h"
#include "prefs/menuedit.h"
#include "prefs/page_builder.h"
#include "prefs/page_state.h"
#include "prefs/page_buttonbar.h"

#include "devices/inputevent.h"
#include "graphics/graphics.h"
#include "graphics/text.h"
#include "support/cvmui.h"
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Changing this rescales every drawn path: Layout copies it to Grid, which DrawPath multiplies by.
constexpr LONG kCell = 16;      // pixels between two grid points
constexpr LONG kPassShift = 4;  // pixels a stroke moves aside for each earlier pass
constexpr WORD kExtra = 80;     // the drawing's room beyond the frame

GestureRecorderData *DataOf(IClass *cl, Object *obj) { return static_cast<GestureRecorderData *>(INST_DATA(cl, obj)); }

// A code holds its strokes four bits each, the first in the top bits. For 0xAB000000, i = 0 shifts
// by 28 and gives 0xA, i = 1 shifts by 24 and gives 0xB. The index must stay within 0 to 7.
ULONG Stroke(ULONG code, LONG i) { return (code >> (28 - 4 * i)) & 0xF; }

// The first four bits that match no direction mark the end of a code; each loop over the strokes
// stops there.
bool Valid(ULONG stroke)
{
    return stroke == GESTURE_RIGHT || stroke == GESTURE_UP || stroke == GESTURE_LEFT || stroke == GESTURE_DOWN;
}

// Moves one grid point, with y growing downward as on the screen. Anything that is not right, left
// or down counts as up, so callers test the stroke with Valid first.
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

// Adds a word to a list separated by commas, given the size of the whole buffer rather than the
// room left. The buffer must already hold a terminated text, if only an empty one. With "left" in
// a buffer of 10 bytes, the separator takes two and the word gets the remaining 4.
void Append(STRPTR buffer, ULONG size, CONST_STRPTR word)
{
    ULONG used = ULONG(std::strlen(buffer));
    // The comma operator keeps the copy and the advance in the same branch, so used moves on only
    // if the separator was written.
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

// MUI takes a handler's events when it is added, so the handler is removed, changed and added
// again. HandlerAdded keeps the result, so that it is removed later only if the window really has
// it.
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
    // The path starts in the middle of this square, and its size lets all strokes run in one
    // direction without leaving the array.
    constexpr LONG kSpan = 2 * GESTURE_STROKES + 1;
    UBYTE passes[kSpan][kSpan] = {};
    LONG x = 0, y = 0, minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The start point counts as visited, so a stroke that returns to it is moved aside.
    passes[GESTURE_STROKES][GESTURE_STROKES] = 1;
    for (LONG i = 0; i < GESTURE_STROKES; ++i) {
        ULONG s = Stroke(d->Shown, i);
        // Offsets after the end of the code keep their old values, which is harmless because
        // DrawPath stops at the same stroke.
        d->StepX[i] = d->StepY[i] = 0;
        if (!Valid(s))
            break;
        Step(s, &x, &y);
        UBYTE &cell = passes[y + GESTURE_STROKES][x + GESTURE_STROKES];
        // The count belongs to the cell the stroke arrives in. For right then left, the first
        // stroke enters a new cell and is not shifted; the second comes back to the start, which
        // has one pass, and is drawn 4 pixels lower, so both lines can be seen.
        LONG shift = LONG(cell) * kPassShift;
        // A stroke moves across its own direction, since a shift along it would still cover the
        // earlier line.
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
    // Centres the whole path rather than its start. With left edge 10, width 100 and two strokes
    // left, minX is -2 and Columns 2, so StartX is 10 + 34 + 32 = 76. The path then runs from 76
    // to 44, around the middle at 60.
    d->StartX = _mleft(obj) + (_mwidth(obj) - d->Columns * kCell) / 2 - minX * kCell;
    d->StartY = _mtop(obj) + (_mheight(obj) - d->Rows * kCell) / 2 - minY * kCell;
    d->LaidOut = 1;
}

void DrawPath(Object *obj, GestureRecorderData *d)
{
    MUI_RenderInfo *mri = muiRenderInfo(obj);
    RastPort *rp = _rp(obj);
    // A long path can be larger than the box, so the drawing is confined to it until the clip is
    // removed below.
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
        // Both ends of a stroke use the same offset, which keeps the line straight. The start is
        // worked out before Step moves x and y on to the end.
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
    // Shown is what is drawn and returned, Rec.Code what the recorder has gathered. They start out
    // equal, but a later set of the attribute changes Shown alone.
    d->Rec.Code = d->Shown;
    d->Handler.ehn_Priority = 0;
    d->Handler.ehn_Object = self;
    d->Handler.ehn_Class = cl;
    // The handler is only prepared here. It is added during setup, once the object belongs to a
    // window.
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
        // Before setup there is nothing to draw into; the new code is then picked up by the first
        // draw.
        if (muiAreaData(obj)->mad_Flags & MADF_SETUP)
            MUI_Redraw(obj, MADF_DRAWOBJECT);
    }
    // The superclass sees the attribute as well, and this is what triggers notifications on it.
    // The page's list learns of each recorded stroke in this way.
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
}

IPTR Draw(IClass *cl, Object *obj, MUIP_Draw *msg)
{
    IPTR result = DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(msg));
    // The path is drawn only when the whole object is; a partial update changes nothing here.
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
            // Gesture_Find refuses a state with this mark. It stays until the next press inside
            // the box, when Gesture_Start clears the whole state.
            d->Rec.Outside = 1;
            return 0;
        }
        Gesture_Start(&d->Rec, im->MouseX, im->MouseY);
        // Empties the drawing for the new gesture and also tells listeners that the code is now 0.
        SetAttrs(obj, MUIA_GestureRecorder_Gesture, 0);
        SetEvents(obj, d, IDCMP_MOUSEBUTTONS | IDCMP_MOUSEMOVE);
    } else if (im->Class == IDCMP_MOUSEMOVE && (im->Qualifier & IEQUALIFIER_LEFTBUTTON)) {
        // The requested events double as the sign of a running drag: mouse moves are asked for
        // only after a press inside the box.
        if (d->Handler.ehn_Events & IDCMP_MOUSEMOVE) {
            // The attribute is set only when a stroke was added, so there is one redraw and one
            // notification for each stroke and not for each mouse move.
            if (Gesture_AddPoint(&d->Rec, im->MouseX, im->MouseY))
                SetAttrs(obj, MUIA_GestureRecorder_Gesture, d->Rec.Code);
        }
    } else if (im->Class == IDCMP_MOUSEMOVE || (im->Class == IDCMP_MOUSEBUTTONS && im->Code == SELECTUP)) {
        // A move without the left button ends the drag just as the release does, so a release that
        // never arrived does not leave recording on.
        if (d->Handler.ehn_Events & IDCMP_MOUSEMOVE)
            SetEvents(obj, d, IDCMP_MOUSEBUTTONS);
    }
    // Zero means the event is not consumed, so other handlers in the window still receive it.
    return 0;
}

}  // namespace

void Gesture_Start(GestureState *st, LONG x, LONG y)
{
    // Besides the code this clears the stroke count, the current run and the outside mark, so
    // nothing of the last gesture carries over.
    std::memset(st, 0, sizeof *st);
    st->LastX = x;
    st->LastY = y;
}

// Feeds one mouse position into the recording and returns 1 only when it completes a new stroke.
// Movement is gathered in runs of one direction, and a run becomes a stroke once it is long enough
// and differs from the stroke before it.
LONG Gesture_AddPoint(GestureState *st, LONG x, LONG y)
{
    // Once all strokes are used, further movement is ignored; another one would need a negative
    // shift or leave the code.
    if (st->Strokes >= GESTURE_STROKES)
        return 0;
    // The movement is from the previous position, so it is taken before
    // that position is replaced.
    LONG dx = x - st->LastX, dy = y - st->LastY;
    st->LastX = x;
    st->LastY = y;
    // The larger axis decides, and the chain settles the diagonals so that exactly one branch
    // applies: (5, 2) is right by 5, (5, 5) is right, (5, -5) is up and (-5, 5) is down. No
    // movement counts as down with a length of 0.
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
    // Several small moves in one direction add up to a stroke, while a change of direction starts
    // the count again with this move.
    if (direction == st->CurrentDirection)
        st->Travel += amount;
    else
        st->CurrentDirection = direction, st->Travel = amount;
    // The length must exceed the minimum, not just reach it. As a stroke equal to the last one is
    // skipped, a short wobble in the middle of a long move right still leaves a single right.
    if (direction == st->LastStroke || st->Travel <= GESTURE_MIN_TRAVEL)
        return 0;
    // The code starts as 0, so each stroke can simply be ORed into its own four bits: the first at
    // shift 28, the second at 24. The count must go up only afterwards.
    st->Code |= ULONG(direction) << (28 - 4 * st->Strokes);
    st->LastStroke = direction;
    ++st->Strokes;
    return 1;
}

// A code of right then down gives "Right, down". One with no valid first stroke gives "None",
// since the capital is set after the fallback.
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

// Options 3 gives "Link, image". With neither bit set the text is "Page".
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
    // A code of 0 never matches. Without this test, a plain click would fire a newly added
    // gesture, which is enabled but has no strokes yet.
    if (!st || st->Outside || st->Code == 0 || !record || !record->Gestures)
        return nullptr;
    for (ULONG i = 0; i < record->GestureCount; ++i) {
        const GestureRow &row = record->Gestures[i];
        // The first enabled row with exactly this code wins, so the order of the list decides
        // between duplicates. The result points into the record and is valid only as long as its
        // rows are.
        if (row.Enabled && row.Code == st->Code)
            return &row;
    }
    return nullptr;
}

// The hook's object argument carries the recorded state and its message the record.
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
        // Returns the code on display, which may have been set from outside and not drawn by the
        // user.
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
        // The sum is limited before it is cut to a WORD, which a superclass maximum near the limit
        // could otherwise overflow.
        mm->MaxWidth = WORD(mm->MaxWidth + kExtra > MUI_MAXMAX ? MUI_MAXMAX : mm->MaxWidth + kExtra);
        mm->MaxHeight = WORD(mm->MaxHeight + kExtra > MUI_MAXMAX ? MUI_MAXMAX : mm->MaxHeight + kExtra);
        return result;
    }
    case MUIM_Setup: {
        // A failed setup gets no cleanup, so the handler may be added only once the superclass has
        // succeeded.
        if (!DoSuperMethodA(cl, obj, msg))
            return FALSE;
        GestureRecorderData *d = DataOf(cl, obj);
        // Removing the object in the middle of a drag leaves mouse moves in the event mask; a new
        // setup must begin without them.
        d->Handler.ehn_Events = IDCMP_MOUSEBUTTONS;
        d->HandlerAdded = ULONG(DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->Handler) != 0);
        return TRUE;
    }
    case MUIM_Cleanup: {
        GestureRecorderData *d = DataOf(cl, obj);
        // The handler has to leave the window before the superclass cleans up, while the object
        // can still reach it.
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

// ---------------------------------------------------------------- page


namespace {

constexpr ULONG BIT_GESTURES = 0x2;

GesturesPageState *PageOf(Hook *hook) { return static_cast<GesturesPageState *>(hook->h_Data); }


// Gives the list's own row, not a copy, so changes through the pointer take effect at once. It is
// NULL while no row is active.
GestureEntry *ActiveEntry(GesturesPageState *st)
{
    GestureEntry *entry = nullptr;
    DoMethod(st->List, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, &entry);
    return entry;
}

void RedrawActive(GesturesPageState *st) { DoMethod(st->List, MUIM_List_Redraw, MUIV_List_Redraw_Active); }

// Makes the row the list keeps. The structure is copied whole, then the action is duplicated so
// that the row owns it. The pool is remembered because EntryEdit later replaces the action from
// the same pool. Returning 0 tells the list not to insert the row.
IPTR EntryConstruct(Hook *, APTR pool, APTR message)
{
    auto *given = static_cast<const GestureEntry *>(message);
    auto *entry = static_cast<GestureEntry *>(CV_AllocVecPooled(pool, sizeof(GestureEntry)));
    if (!entry || !given)
        return PrefsFreePooled(pool, entry), 0;
    *entry = *given;
    entry->Name[GESTURE_NAME_BYTES - 1] = '\0';
    entry->Pool = pool;
    // Drops the caller's pointer from the copy, so the row never holds an action it does not own.
    entry->Action = nullptr;
    if (given->Action && !(entry->Action = CV_StrDupPooled(pool, given->Action)))
        return PrefsFreePooled(pool, entry), 0;
    return reinterpret_cast<IPTR>(entry);
}

IPTR EntryDestruct(Hook *, APTR pool, APTR message)
{
    auto *entry = static_cast<GestureEntry *>(message);
    if (entry) {
        // The action goes first, because its pointer is stored in the row freed next.
        PrefsFreePooled(pool, entry->Action);
        PrefsFreePooled(pool, entry);
    }
    return 0;
}

IPTR EntryDisplay(Hook *hook, APTR columns, APTR message)
{
    GesturesPageState *st = PageOf(hook);
    auto **texts = static_cast<CONST_STRPTR *>(columns);
    auto *entry = static_cast<const GestureEntry *>(message);
    // The list asks for its title line by passing no entry.
    if (!entry) {
        texts[0] = "S", texts[1] = "Title", texts[2] = "Start on", texts[3] = "Gesture";
        return 0;
    }
    texts[0] = entry->Enabled ? "E" : "D";
    if (entry->Kind == MENUITEM_USER) {
        texts[1] = entry->Name;
    } else {
        CONST_STRPTR label = MenuEdit_CommandLabel(st->Base, entry->Kind);
        if (!label) {
            // The texts must still exist after the hook returns, so the number and both
            // descriptions are built in the page state. These buffers are shared by all rows and
            // overwritten by the next call.
            CV_SNPrintf(st->Number, sizeof st->Number, "%ld", LONG(entry->Kind));
            label = st->Number;
        }
        texts[1] = label;
    }
    Gesture_DescribeOptions(entry->Options, st->Columns[0], sizeof st->Columns[0]);
    Gesture_Describe(entry->Code, st->Columns[1], sizeof st->Columns[1]);
    texts[2] = st->Columns[0];
    texts[3] = st->Columns[1];
    return 0;
}

// The texts flag also governs the remove button and both option marks, so a row that is not the
// user's own can be neither removed nor renamed. The recorder has its own flag because those rows
// may still be given another gesture.
void EnableEditor(GesturesPageState *st, BOOL texts, BOOL recorder)
{
    CV_SetDisabled(st->Name, !texts);
    CV_SetDisabled(st->Action, !texts);
    CV_SetDisabled(st->Remove, !texts);
    CV_SetDisabled(st->OnLink, !texts);
    CV_SetDisabled(st->OnImage, !texts);
    CV_SetDisabled(st->Recorder, !recorder);
}

IPTR EntryActive(Hook *hook, APTR, APTR)
{
    GesturesPageState *st = PageOf(hook);
    GestureEntry *entry = ActiveEntry(st);
    if (!entry) {
        EnableEditor(st, FALSE, FALSE);
        return 0;
    }
    bool user = entry->Kind == MENUITEM_USER;
    EnableEditor(st, user ? TRUE : FALSE, TRUE);
    // The gadgets are filled without notification. Otherwise each of these lines would call
    // EntryEdit and write the value straight back into the row.
    CV_SetAttrNoNotify(st->Name, MUIA_String_Contents, reinterpret_cast<IPTR>(user ? entry->Name : ""));
    CV_SetAttrNoNotify(st->Action, MUIA_ActionEdit_Action,
                       reinterpret_cast<IPTR>(user && entry->Action ? entry->Action : ""));
    CV_SetAttrNoNotify(st->Recorder, MUIA_GestureRecorder_Gesture, entry->Code);
    CV_SetAttrNoNotify(st->OnLink, MUIA_Selected, (entry->Options & 0x1) ? TRUE : FALSE);
    CV_SetAttrNoNotify(st->OnImage, MUIA_Selected, (entry->Options & 0x2) ? TRUE : FALSE);
    return 0;
}

// message: {which, value}: 0 the name, 1 the action, 2 the gesture, 3 and 4 the options.
IPTR EntryEdit(Hook *hook, APTR, APTR message)
{
    GesturesPageState *st = PageOf(hook);
    GestureEntry *entry = ActiveEntry(st);
    if (!entry || !message)
        return 0;
    auto *words = static_cast<IPTR *>(message);
    switch (words[0]) {
    case 0: {
        // The name and action are read from their gadgets, so the notified value in words[1]
        // matters only to the gesture and the options.
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->Name, MUIA_String_Contents));
        CV_StrNCopy(entry->Name, text ? text : "", sizeof entry->Name);
        break;
    }
    case 1: {
        auto action = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(st->Action, MUIA_ActionEdit_Action));
        // The copy is made before the old action is freed, so a lack of memory leaves the row with
        // its old action. There is no redraw because no column shows the action.
        STRPTR copy = CV_StrDupPooled(entry->Pool, action ? action : "");
        if (!copy)
            return 0;
        PrefsFreePooled(entry->Pool, entry->Action);
        entry->Action = copy;
        return 0;
    }
    case 2: entry->Code = ULONG(words[1]); break;
    case 3:
    case 4: {
        // Only the bit of the clicked mark changes: with options 1, setting the image mark gives
        // 3, and clearing the link mark then gives 2.
        ULONG bit = words[0] == 3 ? 0x1 : 0x2;
        entry->Options = words[1] ? (entry->Options | bit) : (entry->Options & ~bit);
        break;
    }
    default: return 0;
    }
    RedrawActive(st);
    return 0;
}

IPTR EntryAdd(Hook *hook, APTR, APTR)
{
    GesturesPageState *st = PageOf(hook);
    GestureEntry entry = {};
    entry.Kind = MENUITEM_USER;
    // A new gesture is in use from the start: nothing else would switch it on.
    entry.Enabled = 1;
    // The entry can live on the stack because the construct hook makes the list's own copy.
    DoMethod(st->List, MUIM_List_InsertSingle, &entry, MUIV_List_Insert_Bottom);
    // Activating the row runs EntryActive, which enables the editor and fills it, so the name
    // field is ready before it receives the cursor.
    CV_SetAttr(st->List, MUIA_List_Active, MUIV_List_Active_Bottom);
    if (st->Data->Window)
        CV_SetAttr(st->Data->Window, MUIA_Window_ActiveObject, reinterpret_cast<IPTR>(st->Name));
    return 0;
}

void Notify2(Object *obj, Tag attr, Hook *hook, IPTR which)
{
    // The 4 counts the arguments after it. MUIM_CallHook hands those behind the hook over as its
    // message, so EntryEdit receives {which, new value}.
    DoMethod(obj, MUIM_Notify, attr, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook, hook, which, MUIV_TriggerValue);
}

GesturesPageState *MakePageState(CVPrefsWindowData *data)
{
    // The functions must stand in the order of the GESTURES_HOOK numbers, as the page picks its
    // hooks by these indexes.
    static constexpr PrefsHookEntry kEntries[] = {EntryConstruct, EntryDestruct, EntryDisplay,
                                                EntryActive,    EntryEdit,     EntryAdd};
    GesturesPageState *st = PrefsPageState(data, &PrefsBase::GesturesPage, kEntries);
    return st;
}

// NULL equals only NULL, so a missing text and an empty one count as different.
bool SameText(CONST_STRPTR a, CONST_STRPTR b)
{
    if (!a || !b)
        return !a && !b;
    return std::strcmp(a, b) == 0;
}

}  // namespace

Object *GesturesPage_CreatePage(CVPrefsWindowData *data)
{
    using namespace prefspage;
    GesturesPageState *st = MakePageState(data);
    MUI_CustomClass *recorder = data->Base->Classes[CLASS_GESTURE_RECORDER];
    if (!st || !recorder)
        return nullptr;
    Hook *hooks = st->Hooks;
    st->Enabled = Checkmark(FALSE);
    st->Threshold = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 1, MUIA_Numeric_Max, 5, MUIA_CycleChain, TRUE);
    Object *top = Row({MUI_MakeObject(MUIO_Label, "Enable Mouse Gestures", 0), st->Enabled,
                       MUI_MakeObject(MUIO_Label, "Mouse gesture threshold:", 0), st->Threshold});
    st->List = MUI_NewObject(MUIC_NList, MUIA_Frame, MUIV_Frame_InputList, MUIA_NList_Title, TRUE, MUIA_NList_Format,
                             "BAR,BAR,BAR,", MUIA_NList_ConstructHook, &hooks[GESTURES_HOOK_CONSTRUCT],
                             MUIA_NList_DestructHook, &hooks[GESTURES_HOOK_DESTRUCT], MUIA_NList_DisplayHook,
                             &hooks[GESTURES_HOOK_DISPLAY]);
    Object *listview = st->List ? MUI_NewObject(MUIC_NListview, MUIA_NListview_NList, st->List) : nullptr;
    // Without a listview nothing owns the list yet, so it has to be disposed of by hand.
    if (!listview && st->List)
        MUI_DisposeObject(st->List);
    st->Add = CV_MakeButton(Text(data, 217));
    st->Remove = CV_MakeButton(Text(data, 218));
    Object *buttons = Row({st->Add, st->Remove});
    st->OnLink = Checkmark(FALSE);
    st->OnImage = Checkmark(FALSE);
    Object *options = Row({Label(data, 1242), st->OnLink, MarkLabel(data, 1243), st->OnImage, MarkLabel(data, 1244)});
    st->Recorder = NewObject(recorder->mcc_Class, nullptr);
    st->Name = NewString(GESTURE_NAME_BYTES);
    st->Action = PrefsActionEditor(data, 920);
    Object *editor = Row({st->Recorder, Columns(2, {Label(data, 1034), st->Name, Label(data, 692), st->Action})});
    Object *page = Group({}, {top, listview, buttons, options, editor});
    if (!page) {
        // Clears the gadget pointers, so that the transfer functions find no list and do nothing.
        std::memset(st, 0, sizeof *st);
        return nullptr;
    }
    // Notifications are set up only now because a page that was made means its gadgets exist.
    DoMethod(st->List, MUIM_Notify, MUIA_List_Active, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
             &hooks[GESTURES_HOOK_ACTIVE], MUIV_TriggerValue);
    Notify2(st->Recorder, MUIA_GestureRecorder_Gesture, &hooks[GESTURES_HOOK_EDIT], 2);
    Notify2(st->Name, MUIA_String_Contents, &hooks[GESTURES_HOOK_EDIT], 0);
    Notify2(st->Action, MUIA_ActionEdit_Action, &hooks[GESTURES_HOOK_EDIT], 1);
    Notify2(st->OnLink, MUIA_Selected, &hooks[GESTURES_HOOK_EDIT], 3);
    Notify2(st->OnImage, MUIA_Selected, &hooks[GESTURES_HOOK_EDIT], 4);
    DoMethod(st->Add, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_CallHook, &hooks[GESTURES_HOOK_ADD], 0);
    // The list removes its active row itself, and the destruct hook then frees the row's memory.
    DoMethod(st->Remove, MUIM_Notify, MUIA_Pressed, FALSE, st->List, 2, MUIM_List_Remove, MUIV_List_Remove_Active);
    EnableEditor(st, FALSE, FALSE);
    return page;
}

void GesturesPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    GesturesPageState *st = data->Base->GesturesPage;
    if (!st || !st->List)
        return;
    // Rows of an earlier load go first; without this, each load would append to them.
    DoMethod(st->List, MUIM_List_Clear);
    for (ULONG i = 0; record->Gestures && i < record->GestureCount; ++i) {
        const GestureRow &row = record->Gestures[i];
        GestureEntry entry = {};
        entry.Kind = row.Kind;
        // The name field holds 129 characters, as an edit does.
        CV_StrNCopy(entry.Name, row.Name ? row.Name : "", sizeof entry.Name);
        // The record's pointer is only lent for the insertion, since EntryConstruct duplicates the
        // text.
        entry.Action = row.Action;
        entry.Code = row.Code;
        entry.Options = row.Options;
        entry.Enabled = row.Enabled;
        DoMethod(st->List, MUIM_List_InsertSingle, &entry, MUIV_List_Insert_Bottom);
    }
    CV_SetAttr(st->Threshold, MUIA_Numeric_Value, record->GestureThreshold);
    PrefsLoad_Bool(st->Enabled, record->GesturesEnabled);
}

ULONG GesturesPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    GesturesPageState *st = data->Base->GesturesPage;
    if (!st || !st->List)
        return 0;
    ULONG n = ULONG(CV_GetAttr(st->List, MUIA_List_Entries));
    // Equal counts and an existing array are established first, because the loop reads the old
    // rows by the list's index.
    bool same = n == oldPrefs->GestureCount && (n == 0 || oldPrefs->Gestures);
    for (ULONG i = 0; same && i < n; ++i) {
        GestureEntry *entry = nullptr;
        DoMethod(st->List, MUIM_List_GetEntry, i, &entry);
        const GestureRow &row = oldPrefs->Gestures[i];
        same = entry && SameText(entry->Name, row.Name) && SameText(entry->Action, row.Action) &&
               entry->Code == row.Code && entry->Options == row.Options && entry->Enabled == row.Enabled;
    }
    ULONG bits = 0;
    if (!same) {
        GestureRow *rows = nullptr;
        if (n) {
            // One changed row rebuilds the whole array. Rows and texts come from the new record's
            // pool, so they live as long as that record and need no freeing one by one. An empty
            // list leaves a NULL array with a count of 0.
            rows = static_cast<GestureRow *>(CV_AllocVecPooled(newPrefs->Pool, n * ULONG(sizeof(GestureRow))));
            if (!rows)
                return PREFS_CHANGE_FAILED;
        }
        for (ULONG i = 0; i < n; ++i) {
            GestureEntry *entry = nullptr;
            DoMethod(st->List, MUIM_List_GetEntry, i, &entry);
            GestureRow &row = rows[i];
            row = {};
            row.Kind = entry->Kind;
            row.Name = CV_StrDupPooled(newPrefs->Pool, entry->Name);
            row.Action = entry->Action ? CV_StrDupPooled(newPrefs->Pool, entry->Action) : nullptr;
            // On failure the new record's array and count have not been touched; what was already
            // allocated stays in its pool.
            if (!row.Name || (entry->Action && !row.Action))
                return PREFS_CHANGE_FAILED;
            row.Code = entry->Code;
            row.Options = entry->Options;
            row.Enabled = entry->Enabled;
        }
        newPrefs->Gestures = rows;
        newPrefs->GestureCount = n;
        bits |= BIT_GESTURES;
    }
    // The threshold, the switch and the rows all report the same bit, so a caller learns that the
    // gestures changed but not which part.
    bits |= PrefsField_Integer(st->Threshold, MUIA_Numeric_Value, newPrefs, oldPrefs, &CVPrefs::GestureThreshold,
                               BIT_GESTURES);
    bits |= PrefsField_Bool(st->Enabled, newPrefs, oldPrefs, &CVPrefs::GesturesEnabled, BIT_GESTURES);
    return bits;
}

void GesturesPage_FreeState(PrefsBase *base) { PrefsFreePageState(base, &PrefsBase::GesturesPage); }
