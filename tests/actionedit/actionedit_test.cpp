// The action editor: what a value shows and gives back, ghosting, when it
// notifies, the placeholder and internal-command pop-ups, the bubble help,
// and creation with too little memory.
#include "prefswindow/prefs_fixture.h"

#include "mui/mui_lists.h"
#include "prefs/actionedit.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Show creates the editor in its own window and fills tw, editor and d, which the tests then use
// to compare the visible fields with the action the editor gives back. Disposing the window
// disposes the editor too, so editor and d are stale from then on until the next Show.
class ActionEdit : public prefstest::PrefsTest {
protected:
    void TearDown() override
    {
        // A test that disposes its window itself resets tw to zero, which keeps this from
        // disposing it twice. The window goes before the base fixture, since the editor's class
        // comes from that fixture's base.
        if (tw.app)
            MuiTestDispose(&tw);
        PrefsTest::TearDown();
    }
    IClass *Class() { return base->Classes[CLASS_ACTION_EDIT]->mcc_Class; }
    Object *NewEditor(BOOL twoModes, CONST_STRPTR placeholders = "%a the address|%s the subject")
    {
        return NewObject(Class(), nullptr, MUIA_ActionEdit_TwoModes, twoModes, MUIA_ActionEdit_Placeholders,
                         placeholders);
    }
    // An editor shown in a window of its own.
    bool Show(BOOL twoModes, CONST_STRPTR placeholders = "%a the address|%s the subject|longword x|")
    {
        editor = NewEditor(twoModes, placeholders);
        // Checked before INST_DATA, which would otherwise compute an address from a NULL object.
        if (!editor)
            return false;
        // This points into the object's own instance data, so it needs no freeing and lives just
        // as long as the editor.
        d = static_cast<ActionEditData *>(INST_DATA(Class(), editor));
        return MuiTestCreate(&tw, editor, 600, 120) && MuiTestOpen(&tw);
    }
    static std::string Text(Object *string)
    {
        // A NULL attribute becomes "(null)", so a test can tell it from an empty text and no
        // std::string is built from NULL.
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        return text ? text : "(null)";
    }
    std::string Got()
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(editor, MUIA_ActionEdit_Action));
        return text ? text : "(null)";
    }
    void Set(CONST_STRPTR value) { CV_SetAttr(editor, MUIA_ActionEdit_Action, reinterpret_cast<IPTR>(value)); }
    // The index of the cycle's active entry: 0 script, 1 command, and 2 plain text, which the
    // cases below expect only when TwoModes is FALSE.
    ULONG Kind() { return ULONG(CV_GetAttr(d->Mode, MUIA_Cycle_Active)); }

    MuiTestWindow tw{};
    Object *editor = nullptr;
    ActionEditData *d = nullptr;
};

// The byte between a name and its arguments. As a separate string it also keeps a following letter
// out of the hex escape: "\xA0all" would read the a as a further hex digit, which is why literals
// below are split after \xA0.
const std::string A = "\xA0";

TEST_F(ActionEdit, ValuesShowAndComeBack)
{
    // 300 characters of arguments show that neither the field nor the returned action cuts a long
    // value.
    const std::string longArgs(300, 'x');
    const std::string longAction = "x-command:///c:echo" + A + longArgs;
    struct Case {
        BOOL twoModes;
        const char *value;  // NULL: a NULL value
        ULONG kind;
        std::string name, args, plain;  // what the fields show
        std::string got;
    };
    // The scheme is matched in any case and comes back in lower case, and a script action always
    // ends its name with the separator, even without arguments. Only the first 0xA0 separates:
    // "a\xA0" "b" stays as it is in the argument field but comes back as "a b". With two modes
    // "hello" has no field to appear in, so the editor shows an empty script yet must still return
    // it.
    const Case cases[] = {
        {FALSE, "X-REXX:///Foo", 0, "Foo", "", "", "x-rexx:///Foo" + A},
        {TRUE, "X-Rexx:///Foo", 0, "Foo", "", "", "x-rexx:///Foo" + A},
        {FALSE, "x-command:///c:list\xA0" "all", 1, "c:list", "all", "", "x-command:///c:list" + A + "all"},
        {TRUE, "X-COMMAND:///c:list\xA0" "a\xA0" "b", 1, "c:list", "a\xA0" "b", "",
         "x-command:///c:list" + A + "a b"},
        {FALSE, "hello", 2, "", "", "hello", "hello"},
        {TRUE, "hello", 0, "", "", "", "hello"},
        {TRUE, "", 0, "", "", "", ""},
        {TRUE, nullptr, 0, "", "", "", ""},
        {FALSE, nullptr, 2, "", "", "", ""},
        {TRUE, longAction.c_str(), 1, "c:echo", longArgs, "", longAction},
        {TRUE, "x-rexx:///", 0, "", "", "", "x-rexx:///" + A},
    };
    // TwoModes is given at creation, so each setting needs an editor and a window of its own.
    for (BOOL twoModes : {FALSE, TRUE}) {
        ASSERT_TRUE(Show(twoModes));
        // A reused editor: each value replaces whatever the last one left.
        for (const Case &c : cases) {
            if (c.twoModes != twoModes)
                continue;
            SCOPED_TRACE(c.value ? c.value : "NULL");
            Set(c.value);
            EXPECT_EQ(Kind(), c.kind);
            Object *name = c.kind == 1 ? d->CommandField : d->ScriptField;
            Object *args = c.kind == 1 ? d->CommandArgsField : d->ScriptArgsField;
            // Plain text has a single field, so kind 2 is compared with that one instead of the
            // name and arguments.
            if (c.kind != 2) {
                EXPECT_EQ(Text(name), c.name);
                EXPECT_EQ(Text(args), c.args);
            } else {
                EXPECT_EQ(Text(d->PlainField), c.plain);
            }
            EXPECT_EQ(Got(), c.got);
            // Reading the action must not change it, so the same answer is expected again.
            EXPECT_EQ(Got(), c.got) << "a second get";
        }
        MuiTestDispose(&tw);
        // Zeroed so that the next Show starts fresh and TearDown does not dispose the window
        // again.
        tw = {};
    }
}

TEST_F(ActionEdit, AValueInReadOnlyMemoryIsReadWithoutAWrite)
{
    ASSERT_TRUE(Show(FALSE));
    // Protection works on whole pages, so the value gets a mapping of its own, writable until it
    // has been copied in.
    long page = sysconf(_SC_PAGESIZE);
    void *block = mmap(nullptr, size_t(page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    // Two actions lie in one array, divided by the \0; sizeof copies both along with the closing
    // NUL.
    const char value[] = "x-command:///c:dir\xA0-l\0x-rexx:///Go";
    std::memcpy(block, value, sizeof value);
    // From here on a write into the text, such as a temporary NUL at the separator, would fault
    // and end the test.
    ASSERT_EQ(mprotect(block, size_t(page), PROT_READ), 0);
    auto *text = static_cast<CONST_STRPTR>(block);
    Set(text);
    EXPECT_EQ(Text(d->CommandField), "c:dir");
    EXPECT_EQ(Got(), "x-command:///c:dir" + A + "-l");
    Set(text + std::strlen(text) + 1);
    EXPECT_EQ(Got(), "x-rexx:///Go" + A);
    munmap(block, size_t(page));
}

TEST_F(ActionEdit, TypedNamesAndArgumentsBuildTheAction)
{
    ASSERT_TRUE(Show(FALSE));
    // An empty script action selects the script kind, so its fields are the ones shown and can be
    // typed into.
    Set("x-rexx:///");
    ASSERT_TRUE(MuiTestTypeInto(d->ScriptField, "my script"));
    // A 0xA0 in a name is kept apart from the separator: it becomes a space.
    CV_SetAttr(d->ScriptField, MUIA_String_Contents, IPTR("my\xA0script"));
    ASSERT_TRUE(MuiTestTypeInto(d->ScriptArgsField, "%a"));
    // Had the 0xA0 in the name been passed on, the action would split after "my" when it is read
    // back.
    EXPECT_EQ(Got(), "x-rexx:///my script" + A + "%a");
    ASSERT_TRUE(MuiTestChoose(d->Mode, 2));
    // A typed 0xA0 in plain text becomes a space too.
    CV_SetAttr(d->PlainField, MUIA_String_Contents, IPTR("plain\xA0text"));
    EXPECT_EQ(Got(), "plain text");
    // The kinds keep their fields while another is shown.
    ASSERT_TRUE(MuiTestChoose(d->Mode, 0));
    // The script and its arguments were last touched before the switch to plain text, so they must
    // have survived it.
    EXPECT_EQ(Got(), "x-rexx:///my script" + A + "%a");
}

TEST_F(ActionEdit, DisablingGhostsAndKeepsTheAction)
{
    ASSERT_TRUE(Show(TRUE));
    // The command lives in visible fields, while "hello" in a two-mode editor is not shown
    // anywhere; both must survive ghosting.
    for (const std::string &value : {"x-command:///sendmail" + A + "-t %a", std::string("hello")}) {
        Set(value.c_str());
        CV_SetAttr(editor, MUIA_Disabled, TRUE);
        EXPECT_TRUE(CV_GetAttr(editor, MUIA_Disabled));
        EXPECT_FALSE(MuiTestTypeInto(d->CommandField, "x"));
        EXPECT_FALSE(MuiTestChoose(d->Mode, 0));
        EXPECT_EQ(Got(), value);
        CV_SetAttr(editor, MUIA_Disabled, FALSE);
        EXPECT_FALSE(CV_GetAttr(editor, MUIA_Disabled));
        EXPECT_EQ(Got(), value);
    }
    // "hello" left the cycle at 0, so the command kind has to be chosen before its field can take
    // text. This also shows that both gadgets react again.
    ASSERT_TRUE(MuiTestChoose(d->Mode, 1));
    EXPECT_TRUE(MuiTestTypeInto(d->CommandField, "c:x"));
}

TEST_F(ActionEdit, OlderStringClassesAreGhostedPartByPart)
{
    MUIMasterSetNewstringVersion(19);
    bool shown = Show(TRUE);
    // Restored before the assertion below, which leaves the test on failure and would otherwise
    // leave version 19 set for the tests that follow.
    MUIMasterSetNewstringVersion(20);
    ASSERT_TRUE(shown);
    Set(("x-rexx:///OPENURL" + A + "x").c_str());
    // The parts are listed one by one, the pop-up's button included, because each must carry the
    // disabled state itself here.
    Object *parts[] = {d->ScriptField, d->ScriptArgsField, d->CommandField, d->CommandArgsField, d->InternalButton,
                       reinterpret_cast<Object *>(CV_GetAttr(d->ScriptPopup, MUIA_Popstring_Button))};
    for (BOOL flag : {TRUE, FALSE}) {
        CV_SetAttr(editor, MUIA_Disabled, flag);
        for (Object *part : parts)
            EXPECT_EQ(CV_GetAttr(part, MUIA_Disabled) != 0, flag != FALSE);
        EXPECT_EQ(CV_GetAttr(d->Mode, MUIA_Disabled) != 0, flag != FALSE);
    }
    EXPECT_EQ(Got(), "x-rexx:///OPENURL" + A + "x");
}

TEST_F(ActionEdit, TheInternalCommandButtonEndsTheScriptRow)
{
    ASSERT_TRUE(Show(TRUE));
    Object *row = _parent(d->ScriptPopup);
    ASSERT_NE(row, nullptr);
    // The button touches the right inner edge of the row and the pop-up the left one, with the
    // pop-up ending before the button begins.
    EXPECT_EQ(_right(d->InternalButton), _mright(row));
    EXPECT_EQ(_left(d->ScriptPopup), _mleft(row));
    EXPECT_LT(_right(d->ScriptPopup), _left(d->InternalButton));
    // The file field is as tall as it wants, centred in the row.
    EXPECT_LE(_height(d->ScriptPopup), _mheight(row));
    // The space above and below may differ by one pixel, as an odd remainder cannot be halved: 5
    // spare pixels give 2 and 3.
    EXPECT_LE(std::abs((_top(d->ScriptPopup) - _mtop(row)) - (_mbottom(row) - _bottom(d->ScriptPopup))), 1);
    ASSERT_TRUE(MuiTestTypeInto(d->ScriptField, "go"));
    ASSERT_TRUE(MuiTestOpenPopup(tw.window, d->InternalPopup));
    EXPECT_TRUE(CV_GetAttr(d->InternalPopup, MUIA_Popstring_IsOpen));
}

TEST_F(ActionEdit, DisablingAGroupReachesEveryMember)
{
    Object *string = MUI_NewObject(MUIC_String);
    // Built without Show, so editor and d stay NULL and only tw is used. A NULL child makes the
    // group's creation fail, so the check below covers the editor as well.
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, NewEditor(TRUE), MUIA_Group_Child, string);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(MuiTestCreate(&tw, group, 500, 120) && MuiTestOpen(&tw));
    CV_SetAttr(group, MUIA_Disabled, TRUE);
    EXPECT_TRUE(CV_GetAttr(string, MUIA_Disabled));
    EXPECT_FALSE(MuiTestTypeInto(string, "x"));
    CV_SetAttr(group, MUIA_Disabled, FALSE);
    EXPECT_TRUE(MuiTestTypeInto(string, "x"));
}

// Counts its calls in the int behind h_Data. The message starts with the value that triggered the
// notification, which must be a text and not NULL.
IPTR Count(Hook *hook, APTR, APTR message)
{
    ++*static_cast<int *>(hook->h_Data);
    auto text = reinterpret_cast<CONST_STRPTR>(*static_cast<IPTR *>(message));
    EXPECT_NE(text, nullptr);
    return 0;
}

TEST_F(ActionEdit, OnlyEditsNotify)
{
    ASSERT_TRUE(Show(FALSE));
    int seen = 0;
    Hook hook{{nullptr, nullptr}, Count, nullptr, &seen};
    // The 3 counts the words that follow it: the method, the hook and MUIV_TriggerValue, which is
    // replaced by the new action on each call.
    DoMethod(editor, MUIM_Notify, MUIA_ActionEdit_Action, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook, &hook,
             MUIV_TriggerValue);
    // The cast gives the NULL the same type as the literals, without which the list's element type
    // could not be deduced.
    for (CONST_STRPTR value : {"x-rexx:///a", "plain", "", static_cast<CONST_STRPTR>(nullptr), "x-command:///b\xA0" "c"})
        Set(value);
    CV_SetAttr(editor, MUIA_Disabled, TRUE);
    CV_SetAttr(editor, MUIA_Disabled, FALSE);
    // Neither setting a value from the program nor ghosting counts as an edit.
    EXPECT_EQ(seen, 0);
    ASSERT_TRUE(MuiTestTypeInto(d->CommandField, "z"));
    EXPECT_EQ(seen, 1);
    // The typed z lands at the end of the name, and the arguments stay as they were.
    EXPECT_EQ(Got(), "x-command:///bz" + A + "c");
    ASSERT_TRUE(MuiTestChoose(d->Mode, 2));
    // Choosing another kind changes the action too, so it notifies once more.
    EXPECT_EQ(seen, 2);
}

TEST_F(ActionEdit, PlaceholdersGoInAtTheCursor)
{
    ASSERT_TRUE(Show(TRUE));
    Set("x-rexx:///s");
    // Through the pop-up: the token and a space at the cursor.
    ASSERT_TRUE(MuiTestTypeInto(d->ScriptArgsField, "ab"));
    CV_SetAttr(d->ScriptArgsField, MUIA_String_BufferPos, 1);
    ASSERT_TRUE(MuiTestOpenPopup(tw.window, d->ScriptArgsPopup));
    ASSERT_TRUE(MuiTestPopupChoose(d->ScriptArgsPopup, 1));
    EXPECT_EQ(Text(d->ScriptArgsField), "a%s b");
    EXPECT_EQ(CV_GetAttr(d->ScriptArgsField, MUIA_String_BufferPos), 4u);
    EXPECT_EQ(Got(), "x-rexx:///s" + A + "a%s b");

    // The hook is called directly below with a list and a target field, so the list of the command
    // pop-up can serve the script's argument field.
    auto *listview = reinterpret_cast<Object *>(CV_GetAttr(d->CommandArgsPopup, MUIA_Popobject_Object));
    auto *list = reinterpret_cast<Object *>(CV_GetAttr(listview, MUIA_Listview_List));
    ASSERT_NE(list, nullptr);
    Object *field = d->ScriptArgsField;
    struct Case {
        LONG line;  // -1: no active line
        size_t length, pos;
        bool inserted;
        std::string token;
        size_t tokenLength;  // of the chosen line's token, inserted or not
    };
    // The lines follow Show's default placeholders: 0 is "%a", 2 is "longword x", and 3 is the
    // empty one after the final bar.
    const Case cases[] = {
        {2, 0, 0, true, "lon ", 4},    // a long first word: three characters
        {3, 5, 5, true, " ", 1},       // an empty line: the space alone
        {0, 249, 249, true, "%a ", 3}, // the last place that takes one
        {0, 250, 250, false, "", 3},   // too far: only the cursor moves
        {0, 250, 249, false, "", 3},   // nor before it in a text that long
        {-1, 10, 3, false, "", 0},     // nothing chosen: nothing happens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string text(c.length, 'y');
        CV_SetAttr(field, MUIA_String_Contents, IPTR(text.c_str()));
        CV_SetAttr(field, MUIA_String_BufferPos, c.pos);
        // Cleared so that the check below can tell whether the hook made the field active.
        CV_SetAttr(tw.window, MUIA_Window_ActiveObject, 0);
        CV_SetAttr(list, MUIA_List_Active, c.line < 0 ? MUIV_List_Active_Off : IPTR(c.line));
        ActionEdit_InsertPlaceholderHook(nullptr, listview, field);
        size_t pos = std::min(c.pos, c.length);
        std::string expect = c.inserted ? text.substr(0, pos) + c.token + text.substr(pos) : text;
        EXPECT_EQ(Text(field), expect);
        if (c.line >= 0) {
            EXPECT_EQ(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(field));
            // The cursor moves by the token's length even when nothing was inserted, but stops at
            // the end of the text: 249 + 3 is 252 after an insertion, while at length 250 it ends
            // at 250.
            EXPECT_EQ(CV_GetAttr(field, MUIA_String_BufferPos), std::min(pos + c.tokenLength, expect.size()));
        } else {
            EXPECT_EQ(CV_GetAttr(tw.window, MUIA_Window_ActiveObject), 0u);
        }
    }
}

TEST_F(ActionEdit, InternalCommandsAreOfferedSorted)
{
    ASSERT_TRUE(Show(FALSE));
    auto *listview = reinterpret_cast<Object *>(CV_GetAttr(d->InternalPopup, MUIA_Popobject_Object));
    auto *list = reinterpret_cast<Object *>(CV_GetAttr(listview, MUIA_Listview_List));
    ULONG count = 0;
    // The table ends at the row whose Name is NULL, so that row is not counted.
    for (const HostCommand *row = host->InternalCommands; row->Name; ++row)
        ++count;
    ASSERT_EQ(CV_GetAttr(list, MUIA_List_Entries), count);
    std::string previous;
    for (ULONG i = 0; i < count; ++i) {
        CONST_STRPTR entry = nullptr;
        DoMethod(list, MUIM_List_GetEntry, i, &entry);
        ASSERT_NE(entry, nullptr);
        // A strict comparison, so a name listed twice fails as well as one out of order. The first
        // entry is compared with an empty string.
        EXPECT_LT(previous, entry);
        previous = entry;
    }
    ASSERT_TRUE(MuiTestOpenPopup(tw.window, d->InternalPopup));
    ASSERT_TRUE(MuiTestPopupChoose(d->InternalPopup, 0));
    CONST_STRPTR first = nullptr;
    DoMethod(list, MUIM_List_GetEntry, 0, &first);
    // Entry 0 was picked in the pop-up, so the script field must hold the first name in sorted
    // order, not the table's first row.
    EXPECT_EQ(Text(d->ScriptField), first);
    EXPECT_EQ(Got(), std::string("x-rexx:///") + first + A);
    MuiTestDispose(&tw);
    tw = {};

    // A host without a table: an empty list.
    const HostCommand *table = host->InternalCommands;
    // The table is gone only while the editor is created and is put back before any check can
    // leave the test. The list still counts 0 entries afterwards, so it is filled at creation.
    host->InternalCommands = nullptr;
    Object *bare = NewEditor(FALSE);
    host->InternalCommands = table;
    ASSERT_NE(bare, nullptr);
    auto *bd = static_cast<ActionEditData *>(INST_DATA(Class(), bare));
    listview = reinterpret_cast<Object *>(CV_GetAttr(bd->InternalPopup, MUIA_Popobject_Object));
    EXPECT_EQ(CV_GetAttr(reinterpret_cast<Object *>(CV_GetAttr(listview, MUIA_Listview_List)), MUIA_List_Entries), 0u);
    // This editor was never put in a window, so TearDown would not dispose it.
    MUI_DisposeObject(bare);
}

TEST_F(ActionEdit, BubbleHelpNamesTheInternalCommand)
{
    ASSERT_TRUE(Show(FALSE));
    const HostCommand *withHelp = nullptr, *without = nullptr;
    // Takes the first row with a help text and the first without; the cases need one of each,
    // hence the two assertions below.
    for (const HostCommand *row = host->InternalCommands; row->Name; ++row) {
        if (row->Help && !withHelp)
            withHelp = row;
        if (!row->Help && !without)
            without = row;
    }
    ASSERT_NE(withHelp, nullptr);
    ASSERT_NE(without, nullptr);
    auto middle = [](Object *o, WORD *x, WORD *y) {
        *x = WORD(_left(o) + _width(o) / 2);
        *y = WORD(_top(o) + _height(o) / 2);
    };
    WORD ax, ay, sx, sy;
    middle(d->ScriptArgsField, &ax, &ay);
    middle(d->ScriptField, &sx, &sy);
    // The name is lower-cased to show that the command is found whatever its case.
    std::string lower = withHelp->Name;
    for (char &c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    struct Case {
        std::string script;
        bool overArgs;
        std::string help;
    };
    // A known command without help falls back to the host's string 673, while an unknown one gives
    // no bubble text. The last case points at the script field itself, where even a command with
    // help shows nothing.
    const Case cases[] = {
        {lower, true, withHelp->Help},
        {without->Name, true, base->IHost_->Host_GetString(base->IHost_, 673)},
        {"no such command", true, ""},
        {withHelp->Name, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        CV_SetAttr(d->ScriptField, MUIA_String_Contents, IPTR(c.script.c_str()));
        std::string text;
        ASSERT_TRUE(MuiTestBubble(tw.window, c.overArgs ? ax : sx, c.overArgs ? ay : sy, &text));
        EXPECT_EQ(text, c.help);
    }
}

TEST_F(ActionEdit, CreationFailsWholeAndDisposalLeavesNothing)
{
    // Each of these two calls leaves out one attribute, and the second also passes a zero
    // placeholder list; creation must refuse both.
    EXPECT_EQ(NewObject(Class(), nullptr, MUIA_ActionEdit_TwoModes, TRUE), nullptr);
    EXPECT_EQ(NewObject(Class(), nullptr, MUIA_ActionEdit_Placeholders, 0), nullptr);
    size_t live = MUI_LiveObjects(), blocks = ExecLiveBlocks();
    for (BOOL twoModes : {TRUE, FALSE}) {
        int failures = 0;
        // Lets the nth allocation fail, one later on each round, until creation gets by without
        // reaching it. If it took 30 allocations, rounds 1 to 30 would fail and round 31 succeed.
        for (ULONG nth = 1; nth < 400; ++nth) {
            ExecFailAllocation(nullptr, nth);
            Object *made = NewEditor(twoModes);
            // Switched off at once, so that the checks and the disposal run with normal memory.
            ExecFailAllocation(nullptr, 0);
            if (made) {
                // A value is set and read before disposal, so that whatever the editor allocates
                // for it is included in the block count.
                CV_SetAttr(made, MUIA_ActionEdit_Action, IPTR("x-rexx:///a\xA0" "b"));
                EXPECT_EQ(CV_GetAttr(made, MUIA_ActionEdit_Action) != 0, true);
                MUI_DisposeObject(made);
                ASSERT_EQ(ExecLiveBlocks(), blocks) << "disposed";
                break;
            }
            ++failures;
            // A failed creation must give back everything made before the failure, so both counts
            // are compared with those taken before the first attempt.
            ASSERT_EQ(MUI_LiveObjects(), live) << "allocation " << nth;
            ASSERT_EQ(ExecLiveBlocks(), blocks) << "allocation " << nth;
        }
        // Guards against a loop that proves nothing: if the forced failures had no effect, the
        // first round would succeed and the count stay 0.
        EXPECT_GE(failures, 5);
    }
}

}  // namespace
