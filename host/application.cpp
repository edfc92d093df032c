// The host's user-interface classes for the components: its application
// (CVApplication), its string gadget and its dialog window, with the table
// of the host's internal commands.
#include "host/host.h"
#include "host/hostclasses.h"
#include "intuition/answers.h"
#include "mui/muitest.h"
#include "support/cvmui.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <vector>

namespace {

// The commands a user action may name; the action editor offers them.
constexpr HostCommand kCommands[] = {
    {"OPENURL", "OPENURL URL/A: shows the page at URL", 0},
    {"BACK", "BACK: goes back one page", 0},
    {"FORWARD", "FORWARD: goes forward one page", 0},
    {"RELOAD", "RELOAD: loads the page again", 0},
    {"STOP", "STOP: stops loading", 0},
    {"SAVEAS", "SAVEAS FILE/A: saves the page to FILE", 0},
    {"PRINT", "PRINT: prints the page", 0},
    {"QUIT", nullptr, 0},
    {nullptr, nullptr, 0},
};

// ---------------------------------------------------------------- CVApplication

struct AppState {
    std::vector<ULONG> masks;  // every PrefsChanged set, in order
    ULONG prefsButtons = 0;
    // When set, pushed methods wait for the next input pass; when clear they run at once.
    bool queuePushes = false;
    bool echo = false;
    std::deque<std::vector<IPTR>> pushed;  // target, then the method words
    std::vector<Object *> owned;           // windows handed over with OpenWindow
    std::vector<Object *> closing;         // of those, the ones asked to close
};

// The instance data holds just a pointer, because BOOPSI hands out raw memory and runs no C++
// constructors for the containers in AppState.
struct AppData {
    AppState *state;
};

// Private to this file: sent back to the application by the notification that OpenWindow sets up.
constexpr IPTR MUIM_CVApplication_WindowClosed = 0x816af003;  // window

AppState *StateOf(IClass *cl, Object *obj) { return static_cast<AppData *>(INST_DATA(cl, obj))->state; }

// Shared by OM_NEW and OM_SET. Tags not handled here still reach the superclass, since both
// callers also pass the whole message up.
void ApplyAppTags(AppState *st, const TagItem *tags, bool init)
{
    const TagItem *state = tags;
    while (TagItem *t = NextTagItem(&state)) {
        switch (t->ti_Tag) {
        case MUIA_CVApplication_PrefsChanged:
            // A mask given at creation is no change, so it is neither recorded nor echoed.
            if (init)
                break;
            st->masks.push_back(static_cast<ULONG>(t->ti_Data));
            if (st->echo)
                std::printf("preferences changed: mask 0x%04lX\n", static_cast<unsigned long>(t->ti_Data));
            break;
        case MUIA_CVApplication_QueuePushes:
            st->queuePushes = t->ti_Data != 0;
            break;
        case MUIA_CVApplication_Echo:
            st->echo = t->ti_Data != 0;
            break;
        default:
            break;
        }
    }
}

// Windows the application took over are disposed once they asked to
// close, never from inside their own notification.
void DisposeClosedWindows(Object *app, AppState *st)
{
    // Swapped out first, so a close request raised while a window is being disposed lands in the
    // emptied list and can't disturb this loop.
    std::vector<Object *> closing;
    closing.swap(st->closing);
    for (Object *window : closing) {
        // A window that asked twice is listed twice. The first round takes it out of owned, so the
        // second finds nothing and leaves the disposed pointer alone.
        auto it = std::find(st->owned.begin(), st->owned.end(), window);
        if (it == st->owned.end())
            continue;
        st->owned.erase(it);
        // Detached before it is disposed, or the application would keep a dead child and dispose
        // it again at its own end.
        DoMethod(app, OM_REMMEMBER, window);
        DisposeObject(window);
    }
}

void RunPushedMethods(AppState *st)
{
    // Methods pushed while these run wait for the pump after.
    std::deque<std::vector<IPTR>> due;
    due.swap(st->pushed);
    // Word 0 is the target and the message starts at word 1: {window, method, 5} sends {method, 5}
    // to window.
    for (std::vector<IPTR> &call : due)
        DoMethodA(reinterpret_cast<Object *>(call[0]), reinterpret_cast<Msg>(call.data() + 1));
}

IPTR ApplicationDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *st = new (std::nothrow) AppState;
        static_cast<AppData *>(INST_DATA(cl, o))->state = st;
        // The null pointer is already stored, so the OM_DISPOSE sent here reads it and deletes
        // nullptr, which does nothing. CoerceMethod enters this class directly, not a subclass
        // whose own part isn't set up yet.
        if (!st) {
            CoerceMethod(cl, o, OM_DISPOSE);
            return 0;
        }
        ApplyAppTags(st, reinterpret_cast<opSet *>(msg)->ops_AttrList, true);
        return reinterpret_cast<IPTR>(o);
    }
    case OM_DISPOSE: {
        // Fetched before the super call, which frees the instance data it is read from. The state
        // itself is deleted afterwards, so it is still there for methods that arrive while the
        // windows go down.
        AppState *st = StateOf(cl, obj);
        IPTR result = DoSuperMethodA(cl, obj, msg);  // disposes every window, those handed over too
        delete st;
        return result;
    }
    case OM_SET:
        ApplyAppTags(StateOf(cl, obj), reinterpret_cast<opSet *>(msg)->ops_AttrList, false);
        return DoSuperMethodA(cl, obj, msg);
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        AppState *st = StateOf(cl, obj);
        switch (get->opg_AttrID) {
        case MUIA_CVApplication_PrefsChanged:
            *get->opg_Storage = st->masks.empty() ? 0 : st->masks.back();
            return TRUE;
        case MUIA_CVApplication_PrefsButtons:
            *get->opg_Storage = st->prefsButtons;
            return TRUE;
        // Gives the address of the live list, not a copy: it is good only while the application
        // exists, and a later set can change what it shows.
        case MUIA_CVApplication_PrefsChanges:
            *get->opg_Storage = reinterpret_cast<IPTR>(&st->masks);
            return TRUE;
        default:
            return DoSuperMethodA(cl, obj, msg);
        }
    }
    case MUIM_CVApplication_PrefsButton:
        ++StateOf(cl, obj)->prefsButtons;
        return 0;
    case MUIM_CVApplication_PushMethod: {
        auto *target = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // The low four bits count the words to send, method ID included, so at most 15 get
        // through; 0x13 counts as 3.
        ULONG count = static_cast<ULONG>(MsgWord(msg, 2)) & 0xF;
        if (!target || count == 0)
            return FALSE;
        std::vector<IPTR> call = {reinterpret_cast<IPTR>(target)};
        for (ULONG i = 0; i < count; ++i)
            call.push_back(MsgWord(msg, 3 + i));
        AppState *st = StateOf(cl, obj);
        // Run at once, the caller gets the method's own result; queued, it gets TRUE. Only the
        // words are copied, so whatever they point to must last until the next input pass.
        if (!st->queuePushes)
            return DoMethodA(target, reinterpret_cast<Msg>(call.data() + 1));
        st->pushed.push_back(std::move(call));
        return TRUE;
    }
    case MUIM_CVApplication_OpenWindow: {
        auto *window = reinterpret_cast<Object *>(MsgWord(msg, 1));
        if (!window)
            return 0;
        IPTR parent = 0;
        GetAttr(MUIA_ApplicationObject, window, &parent);
        // A window that already belongs to this application isn't added a second time.
        if (reinterpret_cast<Object *>(parent) != obj && !DoMethod(obj, OM_ADDMEMBER, window))
            return 0;
        SetAttrs(window, MUIA_Window_Open, TRUE);
        // Opening can fail, so the attribute is read back. A window that stayed shut is not
        // recorded in owned and gets no close notification.
        IPTR open = 0;
        GetAttr(MUIA_Window_Open, window, &open);
        if (!open)
            return 0;
        AppState *st = StateOf(cl, obj);
        st->owned.push_back(window);
        // The 2 counts the words that follow the target: the method and its window argument.
        DoMethod(window, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, obj, 2, MUIM_CVApplication_WindowClosed,
                 window);
        return TRUE;
    }
    case MUIM_CVApplication_WindowClosed: {
        auto *window = reinterpret_cast<Object *>(MsgWord(msg, 1));
        // Shut at once for the user, but only listed here, since this runs inside the window's own
        // notification.
        SetAttrs(window, MUIA_Window_Open, FALSE);
        StateOf(cl, obj)->closing.push_back(window);
        return 0;
    }
    case MUIM_Application_NewInput:
    case MUIM_Application_Input: {
        // Both input methods do this housekeeping before the superclass handles events, so a
        // method queued during that handling waits for the following call.
        AppState *st = StateOf(cl, obj);
        DisposeClosedWindows(obj, st);
        RunPushedMethods(st);
        return DoSuperMethodA(cl, obj, msg);
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- HostStringClass

constexpr IPTR kDefaultStringMax = 8192;

// Changes the MUI string gadget in two places, a default length limit and one extra readable
// attribute. It has no instance data, so OM_NEW can return the superclass's object as it is.
IPTR StringDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        auto *set = reinterpret_cast<opSet *>(msg);
        if (FindTagItem(MUIA_String_MaxLen, set->ops_AttrList))
            return DoSuperMethodA(cl, obj, msg);
        // TAG_MORE chains the caller's tags behind the default, so the caller's own list is left
        // unaltered.
        return reinterpret_cast<IPTR>(
            CV_DoSuperNew(cl, obj, MUIA_String_MaxLen, kDefaultStringMax, TAG_MORE, set->ops_AttrList));
    }
    case OM_GET: {
        auto *get = reinterpret_cast<opGet *>(msg);
        if (get->opg_AttrID != MUIA_NameValueList_ActiveValue)
            return DoSuperMethodA(cl, obj, msg);
        // The attribute is an alias for the gadget's contents, written straight to the caller's
        // storage.
        GetAttr(MUIA_String_Contents, obj, get->opg_Storage);
        return TRUE;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

// ---------------------------------------------------------------- HostDialogClass

struct DialogData {
    // 2 stands for cancelled; a run uses this value only once closed is TRUE.
    LONG result;
    BOOL closed;
};

// Meant for the dialog class, whose cl_UserData HostCreateClasses fills in.
CVHostBase *HostOfClass(IClass *cl) { return static_cast<CVHostBase *>(cl->cl_UserData); }

// A press of the button as the person makes it: a click on its middle.
void Press(Object *window, Object *button)
{
    // A missing button is no error: nothing is pressed and the dialog's loop goes on.
    if (!button)
        return;
    // A left edge of 10 and a width of 21 give a click at 10 + 10 = 20.
    MuiTestClick(window, WORD(_mleft(button) + _mwidth(button) / 2), WORD(_mtop(button) + _mheight(button) / 2));
}

// The person's next action in a dialog: what a test queued for it, else a
// scripted answer (confirm, cancel or close, or a button's number). false
// when nothing is left to do.
bool NextAction(CVHostBase *host, Object *window, Object *confirm, Object *cancel)
{
    auto &queued = host->Private->DialogActions;
    if (!queued.empty()) {
        // Taken off the queue before it runs, so an action may queue others or run a nested dialog
        // without being started twice.
        HostDialogAction action = std::move(queued.front());
        queued.pop_front();
        action(window, confirm, cancel);
        return true;
    }
    ScriptedRequest request{};
    request.kind = "dialog";
    IPTR title = 0;
    GetAttr(MUIA_Window_Title, window, &title);
    request.title = title ? reinterpret_cast<CONST_STRPTR>(title) : "";
    request.gadgets = "confirm|cancel|close";
    ScriptedAnswer answer = ScriptedAnswerFor(request);
    // No answer ends the run, which then counts as cancelled.
    if (!answer)
        return false;
    if (*answer == "confirm" || *answer == "1")
        Press(window, confirm);
    else if (*answer == "cancel" || *answer == "2")
        Press(window, cancel);
    else if (*answer == "close")
        SetAttrs(window, MUIA_Window_CloseRequest, TRUE);
    else {
        std::fprintf(stderr, "*** the answer \"%s\" is no action of a dialog; cancelled\n", answer->c_str());
        return false;
    }
    return true;
}

IPTR DialogDispatcher(IClass *cl, Object *obj, Msg msg)
{
    switch (msg->MethodID) {
    case OM_NEW: {
        Object *o = reinterpret_cast<Object *>(DoSuperMethodA(cl, obj, msg));
        if (!o)
            return 0;
        auto *d = static_cast<DialogData *>(INST_DATA(cl, o));
        d->result = 2;
        d->closed = FALSE;
        // The close gadget cancels, as the cancel button does.
        DoMethod(o, MUIM_Notify, MUIA_Window_CloseRequest, TRUE, MUIV_Notify_Self, 2, MUIM_CVDialog_Close, 2);
        return reinterpret_cast<IPTR>(o);
    }
    case MUIM_CVDialog_Close: {
        auto *d = static_cast<DialogData *>(INST_DATA(cl, obj));
        d->result = static_cast<LONG>(MsgWord(msg, 1));
        d->closed = TRUE;
        return 0;
    }
    case MUIM_CVDialog_Run: {
        auto *d = static_cast<DialogData *>(INST_DATA(cl, obj));
        auto *confirm = reinterpret_cast<Object *>(MsgWord(msg, 1));
        auto *cancel = reinterpret_cast<Object *>(MsgWord(msg, 2));
        CVHostBase *host = HostOfClass(cl);
        IPTR app = 0;
        GetAttr(MUIA_ApplicationObject, obj, &app);
        // Reset for each run, so the answer of an earlier run of the same dialog doesn't end this
        // one.
        d->result = 2;
        d->closed = FALSE;
        SetAttrs(obj, MUIA_Window_Open, TRUE);
        IPTR open = 0;
        GetAttr(MUIA_Window_Open, obj, &open);
        if (!app || !open || !host)
            return 2;
        // Each round lets the application handle input, checks closed, then makes one action.
        // Closing by that action is noticed after the next round's input pass, so the application
        // gets one more pass before the window shuts.
        for (;;) {
            ULONG signals = 0;
            DoMethod(reinterpret_cast<Object *>(app), MUIM_Application_NewInput, &signals);
            if (d->closed)
                break;
            if (!NextAction(host, obj, confirm, cancel))
                break;
        }
        SetAttrs(obj, MUIA_Window_Open, FALSE);
        return d->closed ? d->result : 2;
    }
    default:
        return DoSuperMethodA(cl, obj, msg);
    }
}

}  // namespace

bool HostCreateClasses(CVHostBase *host)
{
    MUIMasterLibraryInstall();
    HostPrivate *p = host->Private;
    host->InternalCommands = kCommands;
    p->ApplicationClass = MUI_CreateCustomClass(nullptr, MUIC_Application, nullptr, sizeof(AppData),
                                                ApplicationDispatcher);
    host->StringClass = MUI_CreateCustomClass(nullptr, MUIC_String, nullptr, 0, StringDispatcher);
    host->DialogClass = MUI_CreateCustomClass(nullptr, MUIC_Window, nullptr, sizeof(DialogData), DialogDispatcher);
    // The dispatcher is only given its class, so the host travels in cl_UserData; NextAction needs
    // it to reach the queued actions.
    if (host->DialogClass)
        host->DialogClass->mcc_Class->cl_UserData = host;
    // The bar classes are tried only when the other three exist.
    return p->ApplicationClass && host->StringClass && host->DialogClass && HostCreateBarClasses(host);
}

void HostDeleteClasses(CVHostBase *host)
{
    HostDeleteBarClasses(host);
    MUI_DeleteCustomClass(host->DialogClass);
    MUI_DeleteCustomClass(host->StringClass);
    MUI_DeleteCustomClass(host->Private->ApplicationClass);
    host->DialogClass = host->StringClass = nullptr;
    // With the pointer cleared, HostNewApplication returns nullptr instead of using a deleted
    // class.
    host->Private->ApplicationClass = nullptr;
}

Object *HostNewApplication(CVHostBase *host, Object *window)
{
    if (!host->Private->ApplicationClass)
        return nullptr;
    // A NULL window would fail the application: leave the tag out then.
    return NewObject(host->Private->ApplicationClass->mcc_Class, nullptr, MUIA_Application_Title, "Corvane",
                     MUIA_Application_Base, "CORVANE", window ? MUIA_Application_Window : TAG_IGNORE, window);
}

std::vector<ULONG> HostApplicationPrefsChanges(Object *app)
{
    IPTR masks = 0;
    if (!app || !GetAttr(MUIA_CVApplication_PrefsChanges, app, &masks) || !masks)
        return {};
    // Copied, so the result outlives the application; a null app or an object without the
    // attribute gives an empty list.
    return *reinterpret_cast<const std::vector<ULONG> *>(masks);
}

void HostQueueDialogAction(CVHostBase *host, HostDialogAction action)
{
    // Queued actions run in order, one per round of a dialog's loop, and come before scripted
    // answers.
    host->Private->DialogActions.push_back(std::move(action));
}

bool HostCreateWindow(CVHostBase *host, MuiTestWindow *tw, Object *root, LONG width, LONG height, CONST_STRPTR title)
{
    // Cleared first, so a false return leaves no stale pointers in tw.
    tw->app = tw->window = nullptr;
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, title, MUIA_Window_Width, width,
                                   MUIA_Window_Height, height, MUIA_Window_RootObject, root);
    if (!window)
        return false;
    Object *app = HostNewApplication(host, window);
    if (!app)
        return false;
    SetAttrs(app, MUIA_CVApplication_Echo, TRUE);
    tw->app = app;
    // The window went in as the application's child, so disposing the application disposes it too.
    tw->window = window;
    return true;
}
