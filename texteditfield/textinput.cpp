// The input side of the editing area: cursor keys and typing, the mouse and
// its wheel, and the commodity pair that lets Right-Amiga shortcuts reach the
// active field before the application's menus take them.
#include "texteditfield/textedit_private.h"

#include "locale/locale.h"
#include "support/cvmui.h"

#include <cstring>

namespace {

// ---------------------------------------------------------------- movements

// The common end of a cursor movement.
IPTR MoveAndShow(Object *obj, TextEditData *data, LONG line, LONG column)
{
    // The cell is turned into a buffer position and then back into a line and column, so Cursor,
    // PendingLine and PendingColumn agree afterwards. The movement keys start from the pending
    // pair, and a mismatch would make the next key jump.
    data->Cursor = TextEditArea_CellPosition(data, line, column);
    TextEditArea_LocatePosition(data, data->Cursor, &data->PendingLine, &data->PendingColumn);
    // The flag is cleared and the inner area marked before the redraw, so that one redraw both
    // moves the cursor and removes the highlight.
    if (data->Flags & TEXTEDIT_SELECTION_SHOWN) {
        data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
        TextEditArea_MarkInner(obj, data);
    }
    TextEditArea_ScrollToCursor(obj, data);
    MUI_Redraw(obj, MADF_DRAWUPDATE);
    return 1;
}

// For movements found by walking through the buffer, where the target may lie on another line. The
// lookup supplies the line and column that MoveAndShow expects.
IPTR MoveToPosition(Object *obj, TextEditData *data, STRPTR position)
{
    LONG line, column;
    TextEditArea_LocatePosition(data, position, &line, &column);
    return MoveAndShow(obj, data, line, column);
}

// A movement that cannot happen only drops a shown selection.
IPTR Edge(Object *obj, TextEditData *data)
{
    TextEditArea_DropSelection(obj, data);
    // Returns 1 like a real movement, so a cursor key at the edge of the text still counts as used
    // by the field.
    return 1;
}

LONG LastLine(const TextEditData *data) { return data->LineCount - 1; }

// The column kept on another line: at most that line's last position.
LONG LimitColumn(const TextEditData *data, LONG line, LONG column)
{
    // The length includes the character that ends the line, so "abc" has length 4 and last column
    // 3, just behind the c. An empty line still has column 0.
    LONG last = TextEditArea_LineLength(data, line) - 1;
    return column < last ? column : last;
}

IPTR ToLine(Object *obj, TextEditData *data, LONG line)
{
    // The limited column becomes the new PendingColumn. Going down from column 10 through a line
    // whose last column is 3 leaves the cursor at column 3 on the next line too, however long that
    // line is.
    return MoveAndShow(obj, data, line, LimitColumn(data, line, data->PendingColumn));
}

// A page is three quarters of the visible rows, and at least one row.
LONG PageStep(const TextEditData *data)
{
    // With 10 visible rows the step is 7, which leaves some lines in view as context. With a
    // single row the division gives 0, and without the minimum of 1 the page keys would not move
    // at all.
    LONG step = data->VisibleRows * 3 / 4;
    return step > 0 ? step : 1;
}

IPTR PageUp(Object *obj, TextEditData *data)
{
    if (data->PendingLine <= 0)
        return Edge(obj, data);
    LONG line = data->PendingLine - PageStep(data);
    return ToLine(obj, data, line < 0 ? 0 : line);
}

IPTR PageDown(Object *obj, TextEditData *data)
{
    if (data->PendingLine >= LastLine(data))
        return Edge(obj, data);
    LONG line = data->PendingLine + PageStep(data);
    return ToLine(obj, data, line > LastLine(data) ? LastLine(data) : line);
}

IPTR Top(Object *obj, TextEditData *data)
{
    return data->PendingLine <= 0 ? Edge(obj, data) : ToLine(obj, data, 0);
}

IPTR Bottom(Object *obj, TextEditData *data)
{
    return data->PendingLine >= LastLine(data) ? Edge(obj, data) : ToLine(obj, data, LastLine(data));
}

// NUL is ruled out explicitly so that the end of the text never counts as part of a word.
bool AlNum(UBYTE c) { return c != 0 && IsAlNum(c); }

// Carries out the keys that are movements or edit commands. For the others it sets *typing and the
// return value means nothing; RawKey then passes the key on to Typing. The caller must have
// cleared *typing, as it is never set to false here.
IPTR MuiKey(Object *obj, TextEditData *data, LONG muikey, bool *typing)
{
    const LONG line = data->PendingLine, column = data->PendingColumn;
    switch (muikey) {
    case MUIKEY_UP: return line <= 0 ? Edge(obj, data) : ToLine(obj, data, line - 1);
    case MUIKEY_DOWN: return line >= LastLine(data) ? Edge(obj, data) : ToLine(obj, data, line + 1);
    case MUIKEY_PAGEUP: return PageUp(obj, data);
    case MUIKEY_PAGEDOWN: return PageDown(obj, data);
    case MUIKEY_TOP: return Top(obj, data);
    case MUIKEY_BOTTOM: return Bottom(obj, data);
    case MUIKEY_LEFT:
        if (column > 0)
            return MoveAndShow(obj, data, line, column - 1);
        if (line <= 0)
            return Edge(obj, data);
        // From the start of a line the cursor goes to the last position of the line above, the one
        // on its ending character.
        return MoveAndShow(obj, data, line - 1, TextEditArea_LineLength(data, line - 1) - 1);
    case MUIKEY_RIGHT:
        if (*data->Cursor == '\0')
            return Edge(obj, data);
        // Moves by one buffer position and not by one column, so a step off the end of a line
        // lands at the start of the next one without a special case.
        return MoveToPosition(obj, data, data->Cursor + 1);
    case MUIKEY_WORDLEFT: {
        if (data->Cursor <= data->Buffer)
            return Edge(obj, data);
        STRPTR p = data->Cursor;
        // Stepping back first lets a cursor at the start of a word leave it. In "foo bar" with the
        // cursor on the b, p goes to the space, the next loop takes it to the last o, and the last
        // loop to the f. From the a, it stops at the b.
        if (AlNum(UBYTE(*p)))
            --p;
        while (p > data->Buffer && !AlNum(UBYTE(*p)))
            --p;
        while (p > data->Buffer && AlNum(UBYTE(p[-1])))
            --p;
        return MoveToPosition(obj, data, p);
    }
    case MUIKEY_WORDRIGHT: {
        if (*data->Cursor == '\0')
            return Edge(obj, data);
        STRPTR p = data->Cursor;
        // Leaves the current word, then skips what separates it from the next: in "foo bar" the
        // cursor goes from the f to the b. Behind the last word it stops at the NUL.
        while (*p && AlNum(UBYTE(*p)))
            ++p;
        while (*p && !AlNum(UBYTE(*p)))
            ++p;
        return MoveToPosition(obj, data, p);
    }
    case MUIKEY_LINESTART: return column <= 0 ? Edge(obj, data) : MoveAndShow(obj, data, line, 0);
    case MUIKEY_LINEEND: {
        LONG last = TextEditArea_LineLength(data, line) - 1;
        return column >= last ? Edge(obj, data) : MoveAndShow(obj, data, line, last);
    }
    case MUIKEY_GADGET_NEXT:
    case MUIKEY_GADGET_PREV:
    case MUIKEY_GADGET_OFF:
        // Returns 0, unlike the movements, so the key stays available for moving the focus to
        // another gadget.
        TextEditArea_DropSelection(obj, data);
        return 0;
    case MUIKEY_CUT:
    case MUIKEY_COPY:
    case MUIKEY_PASTE:
    case MUIKEY_UNDO:
    case MUIKEY_REDO: {
        // Indexed by the distance from MUIKEY_CUT, so the order must be that of the MUI keys.
        // These have undo before redo, while the action numbers have redo (4) before undo (5),
        // which is why the action cannot simply be computed.
        static constexpr LONG kActions[] = {TEXTEDIT_ACTION_CUT, TEXTEDIT_ACTION_COPY, TEXTEDIT_ACTION_PASTE,
                                            TEXTEDIT_ACTION_UNDO, TEXTEDIT_ACTION_REDO};
        // The edit runs before the selection is dropped, because cut and copy need to know what is
        // selected.
        DoMethod(obj, MUIM_CVTextEditField_Edit, kActions[muikey - MUIKEY_CUT]);
        TextEditArea_DropSelection(obj, data);
        return 1;
    }
    default:
        // Every other MUI key (DEL and BS among them) is typing.
        *typing = true;
        return 0;
    }
}

// ---------------------------------------------------------------- typing

void AfterEdit(Object *obj, TextEditData *data)
{
    TextEditArea_ScrollToCursor(obj, data);
    MUI_Redraw(obj, MADF_DRAWUPDATE);
}

bool DeleteSelection(Object *obj, TextEditData *data)
{
    STRPTR start, end;
    if (!TextEditArea_GetSelection(data, &start, &end) || start >= end)
        return false;
    // Text is deleted forwards from the cursor, so the cursor must stand at the start of the
    // selection first. It may be at either end, depending on the direction of the drag.
    data->Cursor = start;
    return TextEditArea_DeleteText(obj, data, ULONG(end - start)) != 0;
}

// Turns a key press into text through the keymap and applies it as backspace, delete or inserted
// characters. The edits gather in one flag, so a key that maps to several characters causes one
// scroll and redraw at the end.
IPTR Typing(Object *obj, TextEditData *data, IntuiMessage *imsg)
{
    // Cursor keys that no MUI key claimed, for example because of their qualifiers, would map to
    // escape sequences. They are treated as a movement that cannot happen.
    if (imsg->Code >= RAWKEY_CRSRUP && imsg->Code <= RAWKEY_CRSRLEFT)
        return Edge(obj, data);
    InputEvent event = RawKeyEventOf(imsg);
    char mapped[16];
    IKeymap *keymap = data->Base->IKeymap_;
    WORD n = keymap ? keymap->MapRawKey(keymap, &event, mapped, sizeof mapped, nullptr)
                    : MapRawKey(&event, mapped, sizeof mapped, nullptr);
    // Nothing was typed, as with a qualifier key alone, or the mapping did not fit the buffer.
    // This leaves before the selection is touched, so pressing Shift does not drop it.
    if (n <= 0)
        return 1;
    // The flag is cleared just below, so the local copy tells the branches that follow whether
    // there was a selection to replace.
    bool selection = (data->Flags & TEXTEDIT_SELECTION_SHOWN) != 0;
    if (selection) {
        data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
        TextEditArea_MarkInner(obj, data);
    }
    bool shift = (imsg->Qualifier & (IEQUALIFIER_LSHIFT | IEQUALIFIER_RSHIFT)) != 0;
    bool edited = false;
    UBYTE first = UBYTE(mapped[0]);
    if (n == 1 && first == 8) {
        // Shift with backspace deletes from the start of the line to the cursor. At column 5 the
        // cursor goes back 5 characters and 5 are deleted; at column 0 nothing happens, and the
        // line is not joined to the one above.
        if (shift) {
            LONG line, column;
            TextEditArea_LocatePosition(data, data->Cursor, &line, &column);
            if (column > 0) {
                data->Cursor -= column;
                edited = TextEditArea_DeleteText(obj, data, ULONG(column)) != 0;
            }
        } else if (selection) {
            edited = DeleteSelection(obj, data);
        } else if (data->Cursor > data->Buffer) {
            // Backspace is a step back followed by a forward delete of one character. The check
            // above keeps the cursor from leaving the start of the buffer.
            --data->Cursor;
            edited = TextEditArea_DeleteText(obj, data, 1) != 0;
        }
    } else if (n == 1 && first == 127) {
        if (shift) {
            LONG line, column;
            TextEditArea_LocatePosition(data, data->Cursor, &line, &column);
            STRPTR last = data->Lines[line + 1] - 1;  // its LF, break character or NUL stays
            if (data->Cursor < last)
                edited = TextEditArea_DeleteText(obj, data, ULONG(last - data->Cursor)) != 0;
        } else if (selection) {
            edited = DeleteSelection(obj, data);
        } else if (*data->Cursor) {
            edited = TextEditArea_DeleteText(obj, data, 1) != 0;
        }
    } else {
        for (WORD i = 0; i < n; ++i) {
            UBYTE c = UBYTE(mapped[i]);
            // A control character other than return ends the input, as do 127 and 155, the byte
            // that opens the escape sequences of function keys. What came before it in the mapped
            // string stays inserted.
            if ((c < 32 && c != '\r') || c == 127 || c == 155)
                break;
            // The selection is deleted only when a printable character or return is about to
            // replace it, and only once. A function key thus removes the highlight but not the
            // text.
            if (selection) {
                edited |= DeleteSelection(obj, data);
                selection = false;
            }
            char one[2] = {char(c), '\0'};
            if (TextEditArea_InsertText(obj, data, one))
                edited = true;
        }
    }
    // Even without an edit the dropped highlight may have marked something dirty, and that still
    // has to be redrawn.
    if (edited)
        AfterEdit(obj, data);
    else if (data->DirtyTop != TEXTEDIT_NO_DIRTY)
        MUI_Redraw(obj, MADF_DRAWUPDATE);
    return 1;
}

IPTR RawKey(Object *obj, TextEditData *data, IntuiMessage *imsg, LONG muikey)
{
    if (!data->Active)
        return 0;
    // A value below MUIKEY_NONE, which MUI uses for a release, skips all movements. Otherwise the
    // page, home and end keys are recognised by their raw codes first, so they work whatever MUI
    // key they are mapped to.
    if (muikey >= MUIKEY_NONE) {
        switch (imsg->Code) {
        case RAWKEY_PAGEUP: return PageUp(obj, data);
        case RAWKEY_PAGEDOWN: return PageDown(obj, data);
        case RAWKEY_HOME: return Top(obj, data);
        case RAWKEY_END: return Bottom(obj, data);
        default: break;
        }
        // MUIKEY_NONE means that MUI found no function for the key, so it is typing at once. For
        // other keys MuiKey decides, and those it does not know, such as delete, end up in Typing
        // as well.
        bool typing = muikey == MUIKEY_NONE;
        if (!typing) {
            IPTR rc = MuiKey(obj, data, muikey, &typing);
            if (!typing)
                return rc;
        }
    }
    return Typing(obj, data, imsg);
}

// ---------------------------------------------------------------- mouse

bool Inside(Object *obj, const IntuiMessage *imsg)
{
    return imsg->MouseX >= _mleft(obj) && imsg->MouseX <= _mright(obj) && imsg->MouseY >= _mtop(obj) &&
           imsg->MouseY <= _mbottom(obj);
}

// The cell under the mouse, limited to the text.
void CellAt(Object *obj, const TextEditData *data, const IntuiMessage *imsg, LONG *line, LONG *column)
{
    LONG x = imsg->MouseX - _mleft(obj) + data->ScrollX;
    LONG y = imsg->MouseY - _mtop(obj) + data->ScrollY;
    LONG l = y < 0 ? -1 : y / LONG(data->CellHeight);
    LONG c = x < 0 ? 0 : x / LONG(data->CellWidth);
    if (l > LastLine(data))
        l = LastLine(data);
    if (l < 0)
        l = 0;
    *line = l;
    *column = LimitColumn(data, l, c);
}

void SetEventMask(Object *obj, TextEditData *data, ULONG events)
{
    // _win reads through the render info, which an object has only while it is set up, so that is
    // checked first.
    Object *win = muiRenderInfo(obj) ? _win(obj) : nullptr;
    if (!win)
        return;
    // The handler is taken out of the window before its event mask changes and added again
    // afterwards, because MUI must not find a registered handler altered. HandlerAdded records
    // whether adding it worked, so that the next call removes only what is really there.
    if (data->HandlerAdded)
        DoMethod(win, MUIM_Window_RemEventHandler, &data->EventHandler);
    data->EventHandler.ehn_Events = events;
    data->HandlerAdded = ULONG(DoMethod(win, MUIM_Window_AddEventHandler, &data->EventHandler) != 0);
}

IPTR MouseButtons(Object *obj, TextEditData *data, IntuiMessage *imsg)
{
    if (imsg->Code == SELECTDOWN) {
        if (!Inside(obj, imsg)) {
            // A click elsewhere takes the focus from an active field. Returning 0 leaves the click
            // to whatever object it was meant for.
            if (data->Active && muiRenderInfo(obj))
                SetAttrs(_win(obj), MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
            return 0;
        }
        data->Flags |= TEXTEDIT_DRAGGING;
        data->HostSelStart = -1;
        // Mouse movements are requested only for the length of a drag; the button's release takes
        // them out of the mask again.
        SetEventMask(obj, data, data->EventHandler.ehn_Events | IDCMP_MOUSEMOVE);
        LONG line, column;
        CellAt(obj, data, imsg, &line, &column);
        data->PendingLine = line;
        data->PendingColumn = column;
        data->Cursor = data->Lines[line] + column;
        // An old selection is marked while its anchor still stands, before the new one replaces
        // it.
        if (data->Flags & TEXTEDIT_SELECTION_SHOWN)
            TextEditArea_MarkInner(obj, data);
        // The anchor is the fixed end of the selection and the cursor the moving one. Both start
        // at the clicked cell, so the selection is empty until MouseMove shifts the cursor.
        data->AnchorColumn = column;
        data->AnchorLine = line;
        data->Flags |= TEXTEDIT_SELECTION_SHOWN;
        TextEditArea_ScrollToCursor(obj, data);
        if (!data->Active)
            SetAttrs(_win(obj), MUIA_Window_ActiveObject, obj);
        MUI_Redraw(obj, MADF_DRAWUPDATE);
        return 0;
    }
    // The release is accepted outside the area too, since a drag may end anywhere. Without a drag
    // of our own it is ignored.
    if (imsg->Code == SELECTUP && (data->Flags & TEXTEDIT_DRAGGING)) {
        LONG line, column;
        CellAt(obj, data, imsg, &line, &column);
        // A click without a move selects nothing.
        if (line == data->AnchorLine && column == data->AnchorColumn)
            data->Flags &= UBYTE(~TEXTEDIT_SELECTION_SHOWN);
        data->Flags &= UBYTE(~TEXTEDIT_DRAGGING);
        SetEventMask(obj, data, data->EventHandler.ehn_Events & ~ULONG(IDCMP_MOUSEMOVE));
    }
    return 0;
}

IPTR MouseMove(Object *obj, TextEditData *data, IntuiMessage *imsg)
{
    if (!(data->Flags & TEXTEDIT_DRAGGING))
        return 0;
    LONG line, column;
    CellAt(obj, data, imsg, &line, &column);
    // Movements within one cell change nothing, so they cause no scrolling or redraw.
    if (line == data->PendingLine && column == data->PendingColumn)
        return 0;
    data->PendingLine = line;
    data->PendingColumn = column;
    data->Cursor = data->Lines[line] + column;
    // When the mouse is dragged past the edge, the cursor moves beyond the visible part and this
    // scrolls the text after it.
    TextEditArea_ScrollToCursor(obj, data);
    TextEditArea_MarkInner(obj, data);
    MUI_Redraw(obj, MADF_DRAWUPDATE);
    return 0;
}

IPTR Wheel(Object *obj, TextEditData *data, IntuiMessage *imsg)
{
    // The event is used only when its code says that IAddress points to wheel data. The mouse must
    // be over the area, but the field need not be active.
    if (!(imsg->Code & IMSGCODE_INTUIWHEELDATA) || !imsg->IAddress || !Inside(obj, imsg))
        return 0;
    const auto *wheel = static_cast<const IntuiWheelData *>(imsg->IAddress);
    struct {
        Object *bar;
        LONG d;
    } steps[] = {{data->HorizBar, wheel->WheelX}, {data->VertBar, wheel->WheelY}};
    // The wheel moves the bars and not the area; their notifications set the scroll offsets, so
    // both stay in step. The sign picks the method and the amount is passed as a positive number:
    // a WheelY of -3 decreases the vertical bar by 3.
    for (auto &s : steps)
        if (s.bar && s.d != 0)
            DoMethod(s.bar, s.d > 0 ? MUIM_Prop_Increase : MUIM_Prop_Decrease, IPTR(s.d > 0 ? s.d : -s.d));
    return 1;
}

// ---------------------------------------------------------------- shortcuts

LONG ShortcutAction(const TextEditFieldBase *base, UBYTE c)
{
    // EventCharacter gives 0 for a key without a single character. It must not be looked up, as it
    // could match an entry whose character was never filled in.
    if (c == 0)
        return TEXTEDIT_ACTION_NONE;
    for (const TextEditShortcut &s : base->Shortcuts) {
        if (s.action == TEXTEDIT_ACTION_NONE)
            break;
        if (s.character == c)
            return s.action;
    }
    return TEXTEDIT_ACTION_NONE;
}

// The one lower-case character a key event types, 0 when none.
UBYTE EventCharacter(const TextEditFieldBase *base, const InputEvent *ie)
{
    InputEvent copy = *ie;
    // The copy is cut off from the event chain so that this one key alone is mapped and the
    // original event stays unchanged.
    copy.ie_NextEvent = nullptr;
    char mapped[4];
    IKeymap *keymap = base->IKeymap_;
    WORD n = keymap ? keymap->MapRawKey(keymap, &copy, mapped, sizeof mapped, nullptr)
                    : MapRawKey(&copy, mapped, sizeof mapped, nullptr);
    return n == 1 ? UBYTE(ToLower(UBYTE(mapped[0]))) : 0;
}

// Compares pointers without ever following area, so it can be asked about an id from a message
// that does not belong to a field.
TextEditData *FindActive(const TextEditFieldBase *base, Object *area)
{
    for (TextEditData *d = base->ActiveAreas; d; d = d->NextActive)
        if (d->Self == area)
            return d;
    return nullptr;
}

// Finds an active field of the same application, leaving out except. Adding a chain uses this to
// borrow the saved hook of another field; removing one uses it to see whether any field is left.
TextEditData *FindActiveOfApp(const TextEditFieldBase *base, Object *app, const TextEditData *except)
{
    for (TextEditData *d = base->ActiveAreas; d; d = d->NextActive)
        if (d != except && d->App == app)
            return d;
    return nullptr;
}

}  // namespace

IPTR TextEditArea_HandleEvent(Object *obj, TextEditData *data, IntuiMessage *imsg, LONG muikey)
{
    // Without lines there are no positions to move to, and without render info the coordinate
    // macros used below cannot be read.
    if (!data->Lines || !imsg || !muiRenderInfo(obj))
        return 0;
    switch (imsg->Class) {
    case IDCMP_RAWKEY: return RawKey(obj, data, imsg, muikey);
    case IDCMP_MOUSEBUTTONS: return MouseButtons(obj, data, imsg);
    case IDCMP_MOUSEMOVE: return MouseMove(obj, data, imsg);
    case IDCMP_EXTENDEDMOUSE: return Wheel(obj, data, imsg);
    default: return 0;
    }
}

void TextEditArea_CxFilter(CxMsg *msg, CxObj *object)
{
    auto *data = reinterpret_cast<TextEditData *>(CxMsgID(msg));
    // Runs for events passing through the broker, in the context of Commodities and not of the
    // application. It therefore only looks at the event and routes it; the edit itself is left to
    // TextEditArea_BrokerHook.
    if (!data || !data->Active || !data->Window_ || !(data->Window_->Flags & WFLG_WINDOWACTIVE))
        return;
    ICommodities *cx = data->Base->ICommodities_;
    if (cx->CxMsgType(cx, msg) != CXM_IEVENT)
        return;
    const auto *ie = static_cast<const InputEvent *>(cx->CxMsgData(cx, msg));
    // Only a press together with Right-Amiga counts. Releases and the Right-Amiga key itself go on
    // unchanged.
    if (!ie || ie->ie_Class != IECLASS_RAWKEY || !(ie->ie_Qualifier & IEQUALIFIER_RCOMMAND) ||
        (ie->ie_Code & IECODE_UP_PREFIX) || ie->ie_Code == RAWKEY_RAMIGA)
        return;
    // Only the field's own shortcuts: the host's other menu keys go on.
    if (ShortcutAction(data->Base, EventCharacter(data->Base, ie)) == TEXTEDIT_ACTION_NONE)
        return;
    // Sends the event into the list below our own object: the sender there posts it to the broker
    // port, then the translator without a replacement removes it. The application's menus thus do
    // not see the same shortcut.
    cx->DivertCxMsg(cx, msg, object, object);
}

IPTR TextEditArea_BrokerHook(Hook *hook, APTR application, APTR message)
{
    auto *base = static_cast<TextEditFieldBase *>(hook->h_Data);
    auto *msg = static_cast<CxMsg *>(message);
    ICommodities *cx = base->ICommodities_;
    // The sender was created with the area object as its id, whereas the filter's id is the
    // instance data. Looking the object up in the active list also covers a message that arrives
    // after its field went inactive.
    auto *area = reinterpret_cast<Object *>(cx->CxMsgID(cx, msg));
    TextEditData *data = FindActive(base, area);
    if (!data) {
        // Not from a field: what the application's own hook would have seen.
        TextEditData *any = FindActiveOfApp(base, static_cast<Object *>(application), nullptr);
        // Every active field of an application holds the same saved hook, so any of them will do.
        if (any && any->SavedBrokerHook)
            return CallHookPkt(any->SavedBrokerHook, application, message);
        return 0;
    }
    if (cx->CxMsgType(cx, msg) != CXM_IEVENT)
        return 0;
    const auto *ie = static_cast<const InputEvent *>(cx->CxMsgData(cx, msg));
    // The action is worked out again from the event, because the message carries only the area and
    // not what the filter found.
    LONG action = ie ? ShortcutAction(base, EventCharacter(base, ie)) : TEXTEDIT_ACTION_NONE;
    if (action != TEXTEDIT_ACTION_NONE)
        DoMethod(area, MUIM_CVTextEditField_Edit, action);
    return 0;
}

void TextEditArea_AddShortcutChain(Object *obj, TextEditData *data)
{
    TextEditFieldBase *base = data->Base;
    ICommodities *cx = base->ICommodities_;
    if (data->CxObject || !cx)
        return;
    Object *app = _app(obj);
    if (!app)
        return;
    auto *port = reinterpret_cast<MsgPort *>(CV_GetAttr(app, MUIA_Application_BrokerPort));
    auto *broker = reinterpret_cast<CxObj *>(CV_GetAttr(app, MUIA_Application_Broker));
    if (!port || !broker)
        return;
    CxObj *custom = cx->CxCustom(cx, TextEditArea_CxFilter, reinterpret_cast<IPTR>(data));
    CxObj *sender = cx->CxSender(cx, port, reinterpret_cast<IPTR>(obj));
    CxObj *translate = cx->CxTranslate(cx, nullptr);
    if (!custom || !sender || !translate) {
        // The three objects are not attached to each other yet, so each one that was made has to
        // be deleted separately.
        for (CxObj *o : {custom, sender, translate})
            if (o)
                cx->DeleteCxObj(cx, o);
        return;
    }
    // The sender must come before the translator, which would otherwise drop the event before it
    // is posted. The small tree is complete before it is attached to the broker, from where events
    // can reach it.
    cx->AttachCxObj(cx, custom, sender);
    cx->AttachCxObj(cx, custom, translate);
    cx->AttachCxObj(cx, broker, custom);
    data->CxObject = custom;
    data->App = app;
    // The application's own hook is kept to be restored when the last of
    // its fields goes inactive.
    auto *current = reinterpret_cast<Hook *>(CV_GetAttr(app, MUIA_Application_BrokerHook));
    // If our hook is already installed, the application's own one is known only to its other
    // active fields. With fields A and B active, B copies the hook from A, so it can still be
    // restored after A has gone first. Saving our own hook here would make it call itself.
    if (current != &base->BrokerHook)
        data->SavedBrokerHook = current;
    else if (TextEditData *other = FindActiveOfApp(base, app, data))
        data->SavedBrokerHook = other->SavedBrokerHook;
    SetAttrs(app, MUIA_Application_BrokerHook, &base->BrokerHook);
    // The field joins the list only after the search for another one, and from then on
    // TextEditArea_BrokerHook accepts its messages.
    data->NextActive = base->ActiveAreas;
    base->ActiveAreas = data;
    cx->ActivateCxObj(cx, broker, TRUE);
}

void TextEditArea_RemShortcutChain(Object *obj, TextEditData *data)
{
    TextEditFieldBase *base = data->Base;
    if (!data->CxObject)
        return;
    ICommodities *cx = base->ICommodities_;
    // Deletes the filter together with the sender and translator attached to it, so no further
    // event reaches this field's data.
    cx->DeleteCxObjAll(cx, data->CxObject);
    data->CxObject = nullptr;
    // Walking over the links and not the entries lets the first field be removed like any other.
    // It has to leave the list before the search below, which would otherwise find this field
    // itself and never restore the application's hook.
    for (TextEditData **link = &base->ActiveAreas; *link; link = &(*link)->NextActive) {
        if (*link == data) {
            *link = data->NextActive;
            break;
        }
    }
    // The hook is put back only if ours is still the installed one; a hook set by someone else in
    // the meantime is kept.
    data->NextActive = nullptr;
    // Ours stays while another field of the application still has a chain.
    if (!FindActiveOfApp(base, data->App, nullptr) &&
        reinterpret_cast<Hook *>(CV_GetAttr(data->App, MUIA_Application_BrokerHook)) == &base->BrokerHook)
        SetAttrs(data->App, MUIA_Application_BrokerHook, data->SavedBrokerHook);
    // Cleared last, since the search and the restoring above still need both the application and
    // its saved hook.
    data->App = nullptr;
    data->SavedBrokerHook = nullptr;
    (void)obj;
}
