// mui: Popstring.mui (a string with a button that opens something),
// Popobject.mui (opens an object in a window of its own under the string),
// Popasl.mui (a file, drawer or font request), and Pendisplay.mui with
// Poppen.mui (a pen specification shown and chosen).
//
// Requests and pen choices are answered through the scripted answers, as a
// user's choice would be.
#include "intuition/answers.h"
#include "mui/mui_internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Button-driven string pop-ups and pen swatches, written as BOOPSI dispatchers: releasing the
// button makes the gadget send an open method to itself. The base pop-up's constructor wires that
// notification, so a subclass's own open method answers it, either by putting a kept object into a
// window or by asking for a scripted answer and writing it into the string. Both subclasses reach
// the base class's string and open flag through PopOf. The pen classes work on one stored
// specification and hold the actual pen between show and hide.
struct PopstringData {
    Object *string;
    Object *button;
    // Both hooks get the pop-up as their object and the string as their message. The open hook's
    // result decides whether the pop-up counts as open; the close hook's result is ignored.
    Hook *openHook, *closeHook;
    // Decides what an open request does to a pop-up that is already open: close it without
    // accepting, or leave it as it is.
    bool toggle;
    bool open;
};

struct PopobjectData {
    // Owned by the pop-up but not passed to the group as a child. It is the window's root object
    // while open and parented to the pop-up otherwise, so OM_DISPOSE frees it separately.
    Object *object;
    // strObj runs before opening and can refuse it; objStr runs on an accepting close to carry the
    // choice back. Both get the object as hook object and the string as message, while windowHook
    // gets the window as message.
    Hook *strObj, *objStr, *windowHook;
    Object *window;  // the pop-up's window while open
    // The window closed last, disposed at the next open or with the pop-up:
    // a close may come from the window's own input (a double click in the
    // list), which goes on reading the window after the notification.
    Object *closed;
};

struct PopaslData {
    ULONG type;
    // The title and pattern pointers are kept as given, without a copy, so the caller's text has
    // to outlive the pop-up.
    CONST_STRPTR title;
    bool drawersOnly;
    bool doPatterns;
    CONST_STRPTR pattern;
    LONG maxHeight;
    // True while a request is being answered, which makes a second open during that time return
    // FALSE.
    bool active;
};

// Looks up the data with the Popstring class instead of the caller's cl, so a subclass dispatcher
// gets the base part of its instance. The object must belong to Popstring or a class derived from
// it.
PopstringData *PopOf(Object *obj) { return static_cast<PopstringData *>(INST_DATA(MuiClassSet().popstring, obj)); }

// A missing string object, a failed GetAttr and null contents all come back as "", so callers need
// no null check.
CONST_STRPTR StringOf(Object *string)
{
    IPTR text = 0;
    if (string)
        GetAttr(MUIA_String_Contents, string, &text);
    return text ? reinterpret_cast<CONST_STRPTR>(text) : "";
}

}  // namespace

// The structures are private to this file, so their sizes go out through these functions. The
// INST_DATA casts below hold only if the classes are created with at least these sizes.
ULONG MuiSizeofPopstring() { return sizeof(PopstringData); }
ULONG MuiSizeofPopobject() { return sizeof(PopobjectData); }
ULONG MuiSizeofPopasl() { return sizeof(PopaslData); }

IPTR MuiPopstringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *given = SetList(msg);
        auto *string = reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_String, 0, given));
        auto *button = reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_Button, 0, given));
        // Without its string the pop-up is nothing; a missing button fails it too.
        if (!string || !button) {
            // The constructor owns both objects even when it fails, so whichever one was given is
            // freed here. DisposeObject does nothing on null.
            DisposeObject(string);
            DisposeObject(button);
            return 0;
        }
        // The string is added before the button, which puts it first in the row. TAG_MORE chains
        // the caller's own attributes on behind these.
        TagItem tags[] = {
            {MUIA_Group_Horiz, TRUE},
            {MUIA_Group_Spacing, 1},
            {MUIA_Group_Child, reinterpret_cast<IPTR>(string)},
            {MUIA_Group_Child, reinterpret_cast<IPTR>(button)},
            {TAG_MORE, reinterpret_cast<IPTR>(given)},
        };
        // The superclass gets a copy of the message with the extended list, leaving the caller's
        // message untouched. The list is on the stack and is valid only during this call.
        opSet create = *reinterpret_cast<opSet *>(msg);
        create.ops_AttrList = tags;
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (!o)
            return 0;
        // The open flag is not set here, so the code counts on instance data starting out as
        // zeros.
        auto *pd = static_cast<PopstringData *>(INST_DATA(cl, o));
        pd->string = string;
        pd->button = button;
        pd->openHook = reinterpret_cast<Hook *>(GetTagData(MUIA_Popstring_OpenHook, 0, given));
        pd->closeHook = reinterpret_cast<Hook *>(GetTagData(MUIA_Popstring_CloseHook, 0, given));
        pd->toggle = GetTagData(MUIA_Popstring_Toggle, FALSE, given);
        // Pressed going to FALSE is the release of the button. The method is sent to the new
        // object itself, so its real class picks the open method and a subclass needs no
        // notification of its own.
        DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, o, 1, MUIM_Popstring_Open);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_GET: {
        auto *pd = static_cast<PopstringData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        switch (opg->opg_AttrID) {
        case MUIA_Popstring_String: *opg->opg_Storage = reinterpret_cast<IPTR>(pd->string); return TRUE;
        case MUIA_Popstring_Button: *opg->opg_Storage = reinterpret_cast<IPTR>(pd->button); return TRUE;
        case MUIA_Popstring_IsOpen: *opg->opg_Storage = pd->open; return TRUE;
        default: return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_Popstring_Open: {
        auto *pd = static_cast<PopstringData *>(INST_DATA(cl, obj));
        if (MuiEffectiveDisabled(obj))
            return FALSE;
        if (pd->open) {
            if (pd->toggle)
                DoMethod(obj, MUIM_Popstring_Close, FALSE);
            return FALSE;
        }
        // Without an open hook there is nothing to open, and a hook returning zero refuses. The
        // flag stays false in both cases, so a later close is a no-op.
        if (!pd->openHook || !CallHookPkt(pd->openHook, obj, pd->string))
            return FALSE;
        pd->open = true;
        return TRUE;
    }
    case MUIM_Popstring_Close: {
        auto *pd = static_cast<PopstringData *>(INST_DATA(cl, obj));
        if (!pd->open)
            return FALSE;
        // Cleared before the hook runs, so a close sent from inside the hook returns at the check
        // above instead of running the hook again.
        pd->open = false;
        // The word after the method ID says whether the choice was accepted. With zero, the pop-up
        // closes but the hook is skipped.
        if (MsgWord(msg, 1) && pd->closeHook)
            CallHookPkt(pd->closeHook, obj, pd->string);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Popobject.mui

namespace {

// Takes the window off the screen and parks it in od->closed instead of freeing it. Calling it
// with no window open does nothing, so OM_DISPOSE can call it unconditionally.
void CloseWindowOf(Object *obj, PopobjectData *od)
{
    if (!od->window)
        return;
    Object *window = od->window;
    od->window = nullptr;
    SetAttrs(window, MUIA_Window_Open, FALSE);
    // The object has to leave the window before the window is disposed, because the pop-up keeps
    // it for the next open and frees it itself.
    SetAttrs(window, MUIA_Window_RootObject, nullptr);
    if (od->closed)
        DisposeObject(od->closed);
    od->closed = window;
    // With the window gone, the object goes back under the pop-up, as the constructor set it up.
    MuiSetParent(od->object, obj);
}

// Frees the parked window. It must not be reached from that window's own input handling; the
// callers are the next open and the pop-up's disposal.
void DisposeClosed(PopobjectData *od)
{
    if (od->closed)
        DisposeObject(od->closed);
    od->closed = nullptr;
}

}  // namespace

IPTR MuiPopobjectDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        const TagItem *given = SetList(msg);
        auto *object = reinterpret_cast<Object *>(GetTagData(MUIA_Popobject_Object, 0, given));
        if (!object) {
            // The superclass has not seen the list yet, so the string and button would be left
            // without an owner if they were not freed here.
            DisposeObject(reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_String, 0, given)));
            DisposeObject(reinterpret_cast<Object *>(GetTagData(MUIA_Popstring_Button, 0, given)));
            return 0;
        }
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o) {
            // The superclass knows nothing of this object, so its failure leaves the object to be
            // freed here.
            DisposeObject(object);
            return 0;
        }
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, o));
        od->object = object;
        od->strObj = reinterpret_cast<Hook *>(GetTagData(MUIA_Popobject_StrObjHook, 0, given));
        od->objStr = reinterpret_cast<Hook *>(GetTagData(MUIA_Popobject_ObjStrHook, 0, given));
        od->windowHook = reinterpret_cast<Hook *>(GetTagData(MUIA_Popobject_WindowHook, 0, given));
        MuiSetParent(object, o);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, obj));
        // The order matters: closing detaches the object and parks the window, the parked window
        // is then freed, and the object goes last. The base class's data is still needed until the
        // superclass call.
        CloseWindowOf(obj, od);
        DisposeClosed(od);
        DisposeObject(od->object);
        od->object = nullptr;
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_SET: {
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, obj));
        const TagItem *state = SetList(msg);
        while (TagItem *t = NextTagItem(&state)) {
            switch (t->ti_Tag) {
            case MUIA_Popobject_StrObjHook: od->strObj = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Popobject_ObjStrHook: od->objStr = reinterpret_cast<Hook *>(t->ti_Data); break;
            case MUIA_Popobject_WindowHook: od->windowHook = reinterpret_cast<Hook *>(t->ti_Data); break;
            default: break;
            }
        }
        // The whole list still goes to the superclass, since the loop picks out just the three
        // hooks.
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Popobject_Object) {
            *opg->opg_Storage = reinterpret_cast<IPTR>(od->object);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Popstring_Open: {
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, obj));
        PopstringData *pd = PopOf(obj);
        if (MuiEffectiveDisabled(obj))
            return FALSE;
        if (pd->open) {
            if (pd->toggle)
                DoMethod(obj, MUIM_Popstring_Close, FALSE);
            return FALSE;
        }
        Object *app = MuiApplicationOf(obj);
        Object *parentWindow = MuiWindowOf(obj);
        // The window needs an application as its parent and the surrounding window for its
        // position, so a pop-up that is not yet part of both cannot open.
        if (!app || !parentWindow)
            return FALSE;
        // Runs before anything is created, so a refusal needs no undoing. A missing hook counts as
        // consent.
        if (od->strObj && !CallHookPkt(od->strObj, od->object, pd->string))
            return FALSE;
        DisposeClosed(od);
        // Under the string, as wide as the pop-up.
        IPTR wl = 0, wt = 0;
        GetAttr(MUIA_Window_LeftEdge, parentWindow, &wl);
        GetAttr(MUIA_Window_TopEdge, parentWindow, &wt);
        // The gadget's coordinates are relative to its window and valid only after setup. With the
        // window at 100,50 and the gadget's left at 20 and bottom at 39, the pop-up goes to
        // 120,90. Before setup, the window's own corner is used.
        LONG left = LONG(wl) + ((_flags(obj) & MADF_SETUP) ? _left(obj) : 0);
        LONG top = LONG(wt) + ((_flags(obj) & MADF_SETUP) ? _bottom(obj) + 1 : 0);
        Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "", MUIA_Window_LeftEdge, left,
                                       MUIA_Window_TopEdge, top, MUIA_Window_Width,
                                       (_flags(obj) & MADF_SETUP) ? _width(obj) - 8 : 0, MUIA_Window_RootObject,
                                       od->object);
        if (!window) {
            // The object stays with the pop-up when no window could be made, so its parent is set
            // again and a later open can retry.
            MuiSetParent(od->object, obj);
            return FALSE;
        }
        // The pop-up's window belongs to the application without being one
        // of its windows: the pop-up disposes it, whatever order the
        // application disposes its windows in.
        MuiSetParent(window, app);
        od->window = window;
        // Called while the window exists but is still closed, so the hook can set it up before it
        // appears.
        if (od->windowHook)
            CallHookPkt(od->windowHook, od->object, window);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        pd->open = true;
        return TRUE;
    }
    case MUIM_Popstring_Close: {
        auto *od = static_cast<PopobjectData *>(INST_DATA(cl, obj));
        PopstringData *pd = PopOf(obj);
        if (!pd->open)
            return FALSE;
        pd->open = false;
        // The hook runs while the window still holds the object, so the selection can be read
        // before CloseWindowOf takes things apart.
        if (MsgWord(msg, 1) && od->objStr)
            CallHookPkt(od->objStr, od->object, pd->string);
        CloseWindowOf(obj, od);
        return TRUE;
    }
    case MUIM_Cleanup:
        // The window the pop-up lies in closes: the pop-up closes unchosen.
        DoMethod(obj, MUIM_Popstring_Close, FALSE);
        return DoSuperMethodA(cl, obj, msg);
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Popasl.mui

IPTR MuiPopaslDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *ad = static_cast<PopaslData *>(INST_DATA(cl, o));
        const TagItem *given = SetList(msg);
        // A missing type means a file request. The attributes are read once here; this class has
        // no OM_SET, so later changes to them are not picked up.
        ad->type = ULONG(GetTagData(MUIA_Popasl_Type, ASL_FileRequest, given));
        ad->title = reinterpret_cast<CONST_STRPTR>(GetTagData(ASLFR_TitleText, 0, given));
        ad->drawersOnly = GetTagData(ASLFR_DrawersOnly, FALSE, given);
        ad->doPatterns = GetTagData(ASLFR_DoPatterns, FALSE, given);
        ad->pattern = reinterpret_cast<CONST_STRPTR>(GetTagData(ASLFR_InitialPattern, 0, given));
        ad->maxHeight = LONG(GetTagData(ASLFO_MaxHeight, 0, given));
        return reinterpret_cast<IPTR>(o);
    }
    case OM_GET: {
        auto *ad = static_cast<PopaslData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Popasl_Active) {
            *opg->opg_Storage = ad->active;
            return TRUE;
        }
        if (opg->opg_AttrID == MUIA_Popasl_Type) {
            *opg->opg_Storage = ad->type;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    // Both methods run the whole request before returning. The base open flag is left alone, so
    // MUIA_Popstring_IsOpen stays false and a Popstring close finds nothing to do.
    case MUIM_Popstring_Open:
    case MUIM_Popasl_Open: {
        auto *ad = static_cast<PopaslData *>(INST_DATA(cl, obj));
        PopstringData *pd = PopOf(obj);
        if (MuiEffectiveDisabled(obj) || ad->active)
            return FALSE;
        ScriptedRequest request{};
        // The font type wins over drawersOnly. Every other type, whatever its value, becomes
        // "drawer" or "file" depending on that flag.
        request.kind = ad->type == ASL_FontRequest ? "font" : ad->drawersOnly ? "drawer" : "file";
        request.title = ad->title ? ad->title : "";
        // A pattern is passed on only when patterns were asked for. "#?" is the AmigaDOS pattern
        // that matches everything.
        if (ad->doPatterns)
            request.pattern = ad->pattern ? ad->pattern : "#?";
        request.initial = StringOf(pd->string);
        // Set around the call so that code running meanwhile reads MUIA_Popasl_Active as true. It
        // must be cleared before the early returns below, or the pop-up would refuse to open from
        // then on.
        ad->active = true;
        ScriptedAnswer answer = ScriptedAnswerFor(request);
        ad->active = false;
        if (!answer)
            return FALSE;
        // A font taller than the request offers is not a choice a user has.
        if (ad->type == ASL_FontRequest && ad->maxHeight > 0) {
            // The size is the number after the last slash. With a limit of 24, "topaz.font/8"
            // gives 8 and passes, while "topaz.font/32" gives 32 and is cancelled. An answer
            // without a slash counts as 0 and passes; a limit of 0 skips the check.
            size_t slash = answer->rfind('/');
            long size = slash == std::string::npos ? 0 : std::strtol(answer->c_str() + slash + 1, nullptr, 10);
            if (size > ad->maxHeight) {
                std::fprintf(stderr, "*** the font \"%s\" is taller than the request's %ld; cancelled\n",
                             answer->c_str(), static_cast<long>(ad->maxHeight));
                return FALSE;
            }
        }
        // The choice goes into the string as the user's own.
        SetAttrs(pd->string, MUIA_String_Contents, answer->c_str());
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- Pendisplay.mui and Poppen.mui

namespace {

struct PendisplayData {
    // Kept zero-filled after its text, since TakeSpec compares all 32 bytes.
    char spec[32];
    LONG pen;  // obtained while shown, else -1
};

// Private method that the button's notification sends to its own object. Its value must differ
// from the other method IDs this dispatcher and its superclasses handle.
constexpr IPTR MUIM_Poppen_Choose = 0x804214F0;

// Takes the 32 bytes of a specification, zero after its text: what follows
// the NUL is never read, so a shorter text is fine too.
bool TakeSpec(PendisplayData *pd, const char *from)
{
    // The text is built in a zeroed buffer and cut to 31 characters, so there is a closing NUL.
    // Setting "m5" over "m12" therefore leaves no stale "2" behind, and equal texts compare equal
    // byte for byte. The result tells the caller whether anything changed.
    char spec[32] = {};
    size_t n = strnlen(from, sizeof spec - 1);
    std::memcpy(spec, from, n);
    if (std::memcmp(spec, pd->spec, sizeof spec) == 0)
        return false;
    std::memcpy(pd->spec, spec, sizeof spec);
    return true;
}

}  // namespace

ULONG MuiSizeofPendisplay() { return sizeof(PendisplayData); }

IPTR MuiPendisplayDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, o));
        // Zero is a valid pen to the tests below, so "no pen" has to be set explicitly as -1.
        pd->pen = -1;
        // The default specification, copied with its NUL. It stays in place when the caller gives
        // none.
        std::memcpy(pd->spec, "m5", 3);
        if (auto *spec = reinterpret_cast<const char *>(GetTagData(MUIA_Pendisplay_Spec, 0, SetList(msg))))
            TakeSpec(pd, spec);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_SET: {
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, obj));
        const TagItem *list = SetList(msg);
        if (TagItem *t = FindTagItem(MUIA_Pendisplay_Spec, list)) {
            // An unchanged specification causes no redraw and no notification, which also ends the
            // loop when two displays notify each other of their specifications.
            if (t->ti_Data && TakeSpec(pd, reinterpret_cast<const char *>(t->ti_Data))) {
                // A pen is exchanged only while one is held. When hidden, just the text changes,
                // and MUIM_Show obtains the matching pen later.
                if (pd->pen >= 0) {
                    MUI_ReleasePen(muiRenderInfo(obj), pd->pen);
                    pd->pen = MUI_ObtainPen(muiRenderInfo(obj), reinterpret_cast<MUI_PenSpec *>(pd->spec), 0);
                    MUI_Redraw(obj, MADF_DRAWOBJECT);
                }
                // Passes the stored copy, not the caller's pointer, so receivers see the text as
                // cut to fit.
                MuiNotifyChanged(obj, MUIA_Pendisplay_Spec, reinterpret_cast<IPTR>(pd->spec), list);
            }
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case OM_GET: {
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, obj));
        auto *opg = reinterpret_cast<opGet *>(msg);
        if (opg->opg_AttrID == MUIA_Pendisplay_Spec) {
            *opg->opg_Storage = reinterpret_cast<IPTR>(pd->spec);
            return TRUE;
        }
        // Reads -1 while no pen is held.
        if (opg->opg_AttrID == MUIA_Pendisplay_Pen) {
            *opg->opg_Storage = IPTR(pd->pen);
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Show: {
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, obj));
        // The test keeps a repeated show from obtaining a second pen and losing the first, which
        // would then not be released.
        if (pd->pen < 0)
            pd->pen = MUI_ObtainPen(muiRenderInfo(obj), reinterpret_cast<MUI_PenSpec *>(pd->spec), 0);
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_Hide: {
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, obj));
        if (pd->pen >= 0)
            MUI_ReleasePen(muiRenderInfo(obj), pd->pen);
        // Marks the pen as given back, so a second hide does not release it again and the next
        // show obtains a new one.
        pd->pen = -1;
        return DoSuperMethodA(cl, obj, msg);
    }
    case MUIM_AskMinMax: {
        // The superclass fills in its sizes first, and the swatch adds to them. Heights of 4 for
        // minimum, default and maximum become 12, 18 and 18, while the width may grow without
        // limit.
        DoSuperMethodA(cl, obj, msg);
        auto *mm = reinterpret_cast<MUI_MinMax *>(MsgWord(msg, 1));
        mm->MinWidth = WORD(mm->MinWidth + 12);
        mm->DefWidth = WORD(mm->DefWidth + 28);
        mm->MaxWidth = MUI_MAXMAX;
        mm->MinHeight = WORD(mm->MinHeight + 8);
        mm->DefHeight = WORD(mm->DefHeight + 14);
        mm->MaxHeight = WORD(mm->MaxHeight + 14);
        return TRUE;
    }
    case MUIM_Draw: {
        DoSuperMethodA(cl, obj, msg);
        auto *pd = static_cast<PendisplayData *>(INST_DATA(cl, obj));
        // Fills on a full draw only, after the superclass has drawn. The one-pixel inset on each
        // side turns an inner width of 28 into a fill 26 wide. MUIPEN extracts the drawing pen
        // from the obtained value.
        if ((MsgWord(msg, 1) & MADF_DRAWOBJECT) && pd->pen >= 0 && muiRenderInfo(obj))
            MuiFillRect(_rp(obj), MUIPEN(pd->pen), _mleft(obj) + 1, _mtop(obj) + 1, _mwidth(obj) - 2,
                        _mheight(obj) - 2);
        return 0;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// Keeps no instance data of its own: the specification and the pen stay with the Pendisplay part
// and are reached through attributes.
IPTR MuiPoppenDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        // Makes the swatch look and act like a button, which the Pressed notification below
        // depends on. The caller's attributes are chained on behind.
        TagItem tags[] = {
            {MUIA_Frame, MUIV_Frame_Button},
            {MUIA_InputMode, MUIV_InputMode_RelVerify},
            {MUIA_Background, MUII_ButtonBack},
            {TAG_MORE, reinterpret_cast<IPTR>(SetList(msg))},
        };
        opSet create = *reinterpret_cast<opSet *>(msg);
        create.ops_AttrList = tags;
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(&create)));
        if (o)
            DoMethod(o, MUIM_Notify, MUIA_Pressed, FALSE, o, 1, MUIM_Poppen_Choose);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_GET:
        if (reinterpret_cast<opGet *>(msg)->opg_AttrID == MUIA_Poppen_Choices) {
            *reinterpret_cast<opGet *>(msg)->opg_Storage = MPEN_COUNT;
            return TRUE;
        }
        return DoSuperMethodA(cl, obj, msg);
    case MUIM_Poppen_Choose: {
        // The choice of pens: a pen specification such as "m5" or "r..." answered.
        if (MuiEffectiveDisabled(obj))
            return FALSE;
        IPTR spec = 0;
        GetAttr(MUIA_Pendisplay_Spec, obj, &spec);
        ScriptedRequest request{};
        request.kind = "pen";
        request.title = "Pen";
        request.initial = reinterpret_cast<const char *>(spec);
        ScriptedAnswer answer = ScriptedAnswerFor(request);
        if (!answer)
            return FALSE;
        // Zeroed, with the last byte left out of the copy, so a long answer is cut but still ends
        // in a NUL.
        MUI_PenSpec chosen{};
        std::strncpy(chosen.buf, answer->c_str(), sizeof chosen.buf - 1);
        // Goes through the object's own OM_SET, which swaps the pen, redraws and notifies. The
        // local buffer is enough because TakeSpec copies the text.
        SetAttrs(obj, MUIA_Pendisplay_Spec, chosen.buf);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}
