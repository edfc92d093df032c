// The external editor round trip of the editing area. The text is written
// to a file of our private T: directory and the user's editor is started on
// it; the area then follows every save through a DOS notification whose
// messages arrive on the port all areas share.
//
// The editor setting is the user's own command and goes to the shell as it
// stands; the file name never does: it is handed over as a separate
// argument, so nothing in it (nor in the extension the host chose) can turn
// into a command.
#include "texteditfield/textexternal.h"

#include "interfaces/texteditfield.h"
#include "texteditfield/textmodel.h"

#include "support/cvsupport.h"

#include <cstring>

namespace {

constexpr CONST_STRPTR kDefaultExtension = "txt";
constexpr CONST_STRPTR kDefaultEditor = "C:ed";
constexpr ULONG kNameProbes = 1000;  // names tried before a press gives up
constexpr ULONG kHostPathSize = 1024;

bool IsAsciiAlnum(UBYTE c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The part after the last dot is the extension; "xt" does not match ".txt".
bool HasExtension(CONST_STRPTR name, CONST_STRPTR extension)
{
    CONST_STRPTR dot = std::strrchr(name, '.');
    return dot && std::strcmp(dot + 1, extension) == 0;
}

void FreeName(TextEditData *data)
{
    if (data->TempName)
        CV_FreeVecPooled(data->Base->Pool, data->TempName);
    data->TempName = nullptr;
}

// The file and the name go together: no name stays behind for a file that
// is gone, and no file for a name that is forgotten.
void DeleteTempFile(TextEditData *data)
{
    if (!data->TempName)
        return;
    DeleteFile(data->TempName);
    FreeName(data);
}

void StopNotify(TextEditData *data)
{
    if (!data->NotifyActive)
        return;
    EndNotify(&data->Notify);
    // Only while the node is still added: a disposed application took it off.
    if (Object *app = MuiInputHandlerApplication(&data->InputHandler))
        DoMethod(app, MUIM_Application_RemInputHandler, &data->InputHandler);
    data->NotifyActive = 0;
}

// Appends text to the command under construction; false once it no longer
// fits (the command is then unusable).
struct Command {
    char text[TEXTEDIT_COMMAND_SIZE];
    ULONG length;
    bool fits;
};

void Append(Command *c, CONST_STRPTR text, ULONG n)
{
    if (!c->fits || n >= TEXTEDIT_COMMAND_SIZE - c->length) {
        c->fits = false;
        return;
    }
    std::memcpy(c->text + c->length, text, n);
    c->length += n;
    c->text[c->length] = '\0';
}

// The editor's command line: the variable "editor" as it stands, or the
// default editor's host path quoted for the shell. False when it does not
// fit its bounds. A default editor whose directory is not assigned stays as
// it is named, and the shell then simply finds no such program.
bool EditorCommand(Command *c)
{
    c->length = 0;
    c->text[0] = '\0';
    c->fits = true;
    // One byte more than the command holds tells a setting that fits from
    // one that GetVar cut short.
    char setting[TEXTEDIT_COMMAND_SIZE + 1];
    LONG n = GetVar("editor", setting, LONG(sizeof setting), 0);
    if (n > 0) {
        Append(c, setting, ULONG(n));
        return c->fits;
    }
    char host[kHostPathSize];
    if (!DosPathToHost(kDefaultEditor, host, sizeof host)) {
        Append(c, kDefaultEditor, ULONG(std::strlen(kDefaultEditor)));
        return c->fits;
    }
    Append(c, "'", 1);
    for (CONST_STRPTR p = host; *p; ++p) {
        if (*p == '\'')
            Append(c, "'\\''", 4);
        else
            Append(c, p, 1);
    }
    Append(c, "'", 1);
    return c->fits;
}

// A new name with the counter and the extension, created exclusively so that
// whatever already stands at a name (a file, a link) is never written
// through. The file open for writing, or 0 with no name kept.
BPTR CreateNewName(TextEditData *data, CONST_STRPTR extension)
{
    auto *block = static_cast<TextEditTempName *>(CV_AllocVecPooled(data->Base->Pool, sizeof(TextEditTempName)));
    if (!block)
        return 0;
    data->TempName = block->Name;
    for (ULONG probe = 0; probe < kNameProbes; ++probe, ++data->NameCounter) {
        ULONG wanted = CV_SNPrintf(block->Name, TEXTEDIT_TEMPNAME_SIZE, "T:TextEditFieldTemp_%lu.%s",
                                   data->NameCounter, extension);
        if (wanted >= TEXTEDIT_TEMPNAME_SIZE)
            break;
        BPTR file = Open(block->Name, MODE_NEWEXCLUSIVE);
        if (file)
            return file;
        if (IoErr() != ERROR_OBJECT_EXISTS)
            break;
    }
    FreeName(data);
    return 0;
}

// Starts the notification on the temporary file and the area's input handler
// on the shared port's signal; false (nothing left running) when either
// cannot be had.
bool StartTempNotify(Object *area, TextEditData *data)
{
    MsgPort *port = data->Base->NotifyPort;
    // The handler belongs to the application of the window the area is in.
    Object *app = _app(area);
    if (!app && data->OuterGroup)
        app = _app(data->OuterGroup);
    if (!port || !app)
        return false;
    std::memset(&data->Notify, 0, sizeof data->Notify);
    data->Notify.nr_Name = data->TempName;
    data->Notify.nr_UserData = reinterpret_cast<IPTR>(area);
    data->Notify.nr_Flags = NRF_SEND_MESSAGE;
    data->Notify.nr_stuff.nr_Msg.nr_Port = port;
    data->InputHandler.ihn_Object = area;
    data->InputHandler.ihn_Signals = 1u << port->mp_SigBit;
    data->InputHandler.ihn_Method = MUIM_CVTextEditField_HandleNotify;
    if (!DoMethod(app, MUIM_Application_AddInputHandler, &data->InputHandler))
        return false;
    if (!StartNotify(&data->Notify)) {
        DoMethod(app, MUIM_Application_RemInputHandler, &data->InputHandler);
        return false;
    }
    data->NotifyActive = 1;
    return true;
}

void RunEditor(TextEditData *data, const Command *command)
{
    char host[kHostPathSize];
    if (!DosPathToHost(data->TempName, host, sizeof host))
        return;
    BPTR input = Open("NIL:", MODE_NEWFILE);
    BPTR output = Open("NIL:", MODE_NEWFILE);
    if (!input || !output) {
        Close(input);
        Close(output);
        return;
    }
    LONG rc = SystemTags(command->text, SYS_Input, input, SYS_Output, output, SYS_Asynch, TRUE, SYS_Argument,
                         static_cast<CONST_STRPTR>(host), NP_Name, "Corvane_Editor", NP_StackSize, 65536);
    // A command that did not start leaves its files with us.
    if (rc != 0) {
        Close(input);
        Close(output);
    }
}

LONG InnerWidth(Object *area, const TextEditData *data)
{
    return (_flags(area) & MADF_SETUP) ? _mwidth(area) : data->VisibleColumns * LONG(data->CellWidth);
}

LONG InnerHeight(Object *area, const TextEditData *data)
{
    return (_flags(area) & MADF_SETUP) ? _mheight(area) : data->VisibleRows * LONG(data->CellHeight);
}

}  // namespace

CONST_STRPTR TextEditArea_TempExtension(const TextEditData *data)
{
    CONST_STRPTR ext = data->Extension;
    if (!ext)
        return kDefaultExtension;
    ULONG n = 0;
    for (; ext[n]; ++n) {
        if (n >= TEXTEDIT_EXTENSION_MAX || !IsAsciiAlnum(UBYTE(ext[n])))
            return kDefaultExtension;
    }
    return n > 0 ? ext : kDefaultExtension;
}

IPTR TextEditArea_EditExternal(Object *area, TextEditData *data)
{
    // Without a command that fits, nothing at all is done.
    Command command;
    if (!EditorCommand(&command)) {
        DisplayBeep(nullptr);
        return 1;
    }

    CONST_STRPTR extension = TextEditArea_TempExtension(data);
    // Our own write is not a save of the editor.
    StopNotify(data);
    if (data->TempName && !HasExtension(data->TempName, extension))
        DeleteTempFile(data);

    BPTR file = data->TempName ? Open(data->TempName, MODE_NEWFILE) : CreateNewName(data, extension);
    if (!file)
        return 1;
    // A short copy would come back as the text at the editor's first save.
    bool written = FPuts(file, data->Buffer ? data->Buffer : "") == 0;
    written = Close(file) && written;
    if (!written) {
        DeleteTempFile(data);
        return 1;
    }

    // Without the notification the editor's saves would be lost.
    if (!StartTempNotify(area, data)) {
        DeleteTempFile(data);
        return 1;
    }
    RunEditor(data, &command);
    return 1;
}

IPTR TextEditArea_HandleNotify(Object *, TextEditData *data)
{
    MsgPort *port = data->Base->NotifyPort;
    if (!port)
        return 0;
    // Whichever area runs first serves the messages of all of them.
    while (Message *m = GetMsg(port)) {
        NotifyRequest *request = reinterpret_cast<NotifyMessage *>(m)->nm_NReq;
        auto *target = request ? reinterpret_cast<Object *>(request->nr_UserData) : nullptr;
        if (target)
            DoMethod(target, MUIM_CVTextEditField_Reload);
        ReplyMsg(m);
    }
    return 0;
}

namespace {

// A save came back: the host hears of it, the field shows it and its window
// comes forward.
void AnnounceReload(Object *area, TextEditData *data)
{
    if (data->OuterGroup)
        SetAttrs(data->OuterGroup, MUIA_CVTextEditField_ExternalChange, TRUE);
    if (_flags(area) & MADF_SETUP) {
        MUI_Redraw(area, MADF_DRAWOBJECT);
        if (Object *window = _win(area))
            DoMethod(window, MUIM_Window_ScreenToFront);
    }
}

}  // namespace

IPTR TextEditArea_Reload(Object *area, TextEditData *data)
{
    if (!data->TempName)
        return 0;
    APTR pool = data->Base->Pool;
    BPTR file = Open(data->TempName, MODE_OLDFILE);
    if (!file)
        return 0;
    QUAD size = GetFileSize(file);
    if (size < 0 || size > TEXTEDIT_RELOAD_MAX) {
        Close(file);
        return 0;
    }
    auto *text = static_cast<STRPTR>(CV_AllocVecPooled(pool, ULONG(size) + 1));
    if (!text) {
        Close(file);
        return 0;
    }
    // The file may have shrunk since its size was taken: the text ends at
    // what was read.
    LONG got = size > 0 ? Read(file, text, LONG(size)) : 0;
    Close(file);
    if (got < 0) {
        CV_FreeVecPooled(pool, text);
        return 0;
    }
    text[got] = '\0';
    // An editor's save can come as several changes of the file, and a save
    // may bring the same text again: that is no edit, and replacing the text
    // would only fill the undo records with copies. It is still a save the
    // user made, so it is announced all the same.
    if (std::strcmp(text, data->Buffer ? data->Buffer : "") == 0) {
        CV_FreeVecPooled(pool, text);
        AnnounceReload(area, data);
        return 0;
    }

    // The reload is an edit like any other: without a record of the old
    // text the older records would apply at wrong places in the new one.
    if (data->Buffer && data->UndoRecording)
        TextEditArea_PushUndo(data, TEXTEDIT_UNDO_REPLACED, data->Buffer, data->Length);
    LONG replaced = TextEditArea_SetText(data, text);
    CV_FreeVecPooled(pool, text);
    if (!replaced)
        return 0;
    TextEditArea_Layout(data);
    TextEditArea_ShowNewText(data);
    data->Flags &= UBYTE(~TEXTEDIT_DRAGGING);

    if (data->VertBar)
        SetAttrs(data->VertBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries,
                 IPTR(LONG(data->CellHeight) * data->LineCount), MUIA_Prop_Visible, IPTR(InnerHeight(area, data)),
                 MUIA_Prop_First, 0);
    if (data->HorizBar)
        SetAttrs(data->HorizBar, MUIA_NoNotify, TRUE, MUIA_Prop_Entries,
                 IPTR(LONG(data->CellWidth) * data->LongestLine), MUIA_Prop_Visible, IPTR(InnerWidth(area, data)),
                 MUIA_Prop_First, 0);
    AnnounceReload(area, data);
    return 0;
}

void TextEditArea_EndExternal(Object *, TextEditData *data)
{
    StopNotify(data);
    // The file holds the user's text (form data, perhaps): it goes whether
    // or not a notification still ran.
    DeleteTempFile(data);
    if (data->Extension)
        CV_FreeVecPooled(data->Base->Pool, data->Extension);
    data->Extension = nullptr;
}
