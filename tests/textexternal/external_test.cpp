// The external editor round trip: naming and creating the temporary file,
// the editor's command, the saves coming back through the notification, the
// reload itself, and the end of it all at dispose.
#include "external_fixture.h"

#include "intuition/intuition.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using exttest::Exists;
using exttest::ExternalTest;
using cvtest::ReadFile;
using cvtest::WriteFile;

mode_t Mode(const std::string &path)
{
    struct stat st;
    // Follows links and keeps the permission bits only. A failed stat gives mode_t(-1), which
    // equals none of the modes the tests expect.
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Lines 0 to n - 1, each "line <i>" and the tail.
std::string NumberedLines(int n, const std::string &tail)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "line " + std::to_string(i) + tail + "\n";
    return text;
}

// ---------------------------------------------------------------- naming

TEST(TempExtension, OnlyShortRunsOfAsciiLettersAndDigitsAreTaken)
{
    // Fifteen characters are the longest run taken. One more, or a single character outside ASCII
    // letters and digits, gives "txt" for the whole; nothing is cut short or filtered.
    const struct {
        const char *given;
        const char *taken;
    } cases[] = {
        {nullptr, "txt"},
        {"", "txt"},
        {"html", "html"},
        {"TXT2", "TXT2"},
        {"abcdefghijklmno", "abcdefghijklmno"},  // 15
        {"abcdefghijklmnop", "txt"},             // 16
        {"a b", "txt"},
        {"../../etc", "txt"},
        {"txt;touch${IFS}X", "txt"},
        {"$(id)", "txt"},
        {"`id`", "txt"},
        {"tar.gz", "txt"},
        {"caf\xe9", "txt"},  // a Latin-1 letter is no ASCII letter
    };
    for (const auto &c : cases) {
        // Only Extension is set, in an otherwise zeroed structure; no model, pool or window is
        // needed for this function.
        TextEditData data{};
        data.Extension = const_cast<STRPTR>(c.given);
        EXPECT_STREQ(TextEditArea_TempExtension(&data), c.taken) << (c.given ? c.given : "(none)");
    }
}

TEST_F(ExternalTest, FirstPressCreatesAPrivateFileWithTheText)
{
    Open("Hello\nworld");
    EXPECT_EQ(Press(one), 1u);
    EXPECT_EQ(one.Name(), "T:TextEditFieldTemp_0.txt");
    std::string host = tdir + "/TextEditFieldTemp_0.txt";
    EXPECT_EQ(ReadFile(host), "Hello\nworld");
    // The mode is part of the promise: the text in the field may be private, so group and others
    // get no access to the file.
    EXPECT_EQ(Mode(host), mode_t(0600));
    EXPECT_TRUE(one.data->NotifyActive);
}

TEST_F(ExternalTest, TheDefaultTemporaryDirectoryIsPrivate)
{
    SetAssign("T", nullptr);  // the platform's own
    Open("x");
    Press(one);
    std::string host = Host(one.Name());
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(Mode(host.substr(0, host.rfind('/'))), mode_t(0700));
    EXPECT_EQ(Mode(host), mode_t(0600));
    // Disposed here and not left to TearDown, so that the removal of the file can be checked
    // outside the test's own directory, where no later clean-up would reach it.
    MuiTestDispose(&tw);
    EXPECT_FALSE(Exists(host));
}

// Whatever stands at a name already, a link to someone's file included, is
// passed by and never written through.
TEST_F(ExternalTest, AnExistingNameIsPassedByNotWrittenThrough)
{
    std::string victim = dir + "/victim";
    WriteFile(victim, "precious");
    // Number 0 is taken by a link and number 1 by a plain file, so the first free number is 2.
    // Opening number 0 the ordinary way would follow the link and overwrite the victim.
    ASSERT_EQ(symlink(victim.c_str(), (tdir + "/TextEditFieldTemp_0.txt").c_str()), 0);
    WriteFile(tdir + "/TextEditFieldTemp_1.txt", "someone's");
    Open("mine");
    Press(one);
    EXPECT_EQ(one.Name(), "T:TextEditFieldTemp_2.txt");
    EXPECT_EQ(ReadFile(tdir + "/TextEditFieldTemp_2.txt"), "mine");
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ReadFile(tdir + "/TextEditFieldTemp_1.txt"), "someone's");
}

TEST_F(ExternalTest, PressingAgainReusesTheNameWithTheCurrentText)
{
    Open("first");
    Press(one);
    std::string name = one.Name();
    // Changes the model behind the window's back, so the second press has to write the text as it
    // is then and not what the first press wrote.
    ASSERT_TRUE(TextEditArea_SetText(one.data, "second"));
    TextEditArea_Layout(one.data);
    Press(one);
    EXPECT_EQ(one.Name(), name);
    EXPECT_EQ(ReadFile(Host(name)), "second");
    // The whole listing is compared: a second press that took a new number would leave
    // TextEditFieldTemp_1.txt beside the first file.
    EXPECT_EQ(TempFiles(), "TextEditFieldTemp_0.txt\n");
}

TEST_F(ExternalTest, ANewExtensionReplacesTheOldFile)
{
    Open("<p>");
    Press(one);
    std::string txt = Host(one.Name());
    SetAttrs(one.area, MUIA_CVTextEditField_FileExtension, "html");
    Press(one);
    // The old file is deleted along with its name, and the new one starts at number 0 again
    // because no .html file is in the way.
    EXPECT_FALSE(Exists(txt));
    EXPECT_EQ(one.Name().substr(one.Name().rfind('.')), ".html");
    EXPECT_EQ(ReadFile(Host(one.Name())), "<p>");
    EXPECT_EQ(TempFiles(), "TextEditFieldTemp_0.html\n");
    // "xt" is no match for ".txt": the part after the dot decides.
    SetAttrs(one.area, MUIA_CVTextEditField_FileExtension, "tml");
    // The kept name ends in ".html", whose last three characters are "tml". A comparison of bare
    // endings would call that a match and keep the old file.
    Press(one);
    EXPECT_EQ(TempFiles(), "TextEditFieldTemp_0.tml\n");
}

TEST_F(ExternalTest, HostileExtensionsGiveTxtAndRunNothing)
{
    // This file comes into being only if a shell runs part of an extension, so its absence is the
    // proof.
    std::string mark = dir + "/MARK";
    const std::vector<std::string> hostile = {
        "txt;touch${IFS}" + mark, "$(touch " + mark + ")", "`touch " + mark + "`", "x\";touch " + mark + ";\""};
    Open("t");
    for (const std::string &ext : hostile) {
        SetAttrs(one.area, MUIA_CVTextEditField_FileExtension, ext.c_str());
        Press(one);
        // Each of the four extensions falls back to "txt", so the name of the first press fits
        // every later one and is used again.
        EXPECT_EQ(one.Name(), "T:TextEditFieldTemp_0.txt") << ext;
    }
    Settle();
    EXPECT_FALSE(Exists(mark));
    EXPECT_EQ(TempFiles(), "TextEditFieldTemp_0.txt\n");
}

// ---------------------------------------------------------------- the command

TEST_F(ExternalTest, TheFileNameReachesTheEditorLiterally)
{
    // The directory's name holds both kinds of quotes, command substitutions, a variable and
    // blanks, so any quoting that leaves one of them to the shell changes the path that is
    // recorded.
    std::string odd = dir + "/it's a \"dir\" $(id) `id` ${IFS}";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    SetAssign("T", odd.c_str());
    // The file name is put after the setting, and the shell accepts a redirection before further
    // arguments; the name therefore becomes the argument of printf, and arg receives exactly what
    // the editor was given.
    Editor("printf '%s' >'" + dir + "/arg'");
    Open("x");
    Press(one);
    Settle();
    EXPECT_EQ(ReadFile(dir + "/arg"), odd + "/TextEditFieldTemp_0.txt");
}

TEST_F(ExternalTest, WithoutTheVariableTheDefaultEditorOfCRuns)
{
    // The quote in the directory's name checks that the path of the editor is quoted as well, not
    // only that of the file.
    std::string cdir = dir + "/c'dir";
    ASSERT_EQ(mkdir(cdir.c_str(), 0700), 0);
    WriteFile(cdir + "/ed", "#!/bin/sh\nprintf '%s' \"$1\" >'" + dir + "/arg'\n");
    ASSERT_EQ(chmod((cdir + "/ed").c_str(), 0700), 0);
    SetAssign("C", cdir.c_str());
    // SetUp has set the variable to "true", so it must be removed before the default can come into
    // play.
    SetVar("editor", nullptr, -1, 0);
    Open("x");
    Press(one);
    Settle();
    EXPECT_EQ(ReadFile(dir + "/arg"), tdir + "/TextEditFieldTemp_0.txt");

    // An empty setting is no setting; without C: the run simply fails.
    unlink((dir + "/arg").c_str());
    Editor("");
    SetAssign("C", nullptr);
    Press(one);
    Settle();
    EXPECT_FALSE(Exists(dir + "/arg"));
    // An editor that cannot be started does not undo the press: the file and its notification
    // stay.
    EXPECT_TRUE(one.data->NotifyActive);
}

TEST_F(ExternalTest, AnEditorSettingThatDoesNotFitRunsNothingAndBeeps)
{
    std::string mark = dir + "/ran";
    // The colon is a shell command that ignores its arguments, so the filler and the file name
    // added later have no effect, while touch shows that the line was run.
    std::string head = "touch '" + mark + "'; : ";
    const struct {
        size_t length;
        bool runs;
    } cases[] = {{TEXTEDIT_COMMAND_SIZE - 1, true}, {TEXTEDIT_COMMAND_SIZE, false}, {4000, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        unlink(mark.c_str());
        Open("x");
        // The filler makes the setting exactly c.length characters long, head included.
        // TEXTEDIT_COMMAND_SIZE - 1 is the longest that runs; one character more is refused as a
        // whole, not cut off.
        Editor(head + std::string(c.length - head.size(), 'x'));
        ULONG beeps = DisplayBeepCount();
        Press(one);
        Settle();
        EXPECT_EQ(Exists(mark), c.runs);
        EXPECT_EQ(DisplayBeepCount() - beeps, c.runs ? 0u : 1u);
        // A press that beeps changes nothing at all.
        EXPECT_EQ(one.data->NotifyActive, c.runs ? 1u : 0u);
        EXPECT_EQ(TempFiles(), c.runs ? "TextEditFieldTemp_0.txt\n" : "");
        // Each case gets a window of its own, as a file or notification left by the case before
        // would spoil the checks on the next.
        MuiTestDispose(&tw);
    }
}

// ---------------------------------------------------------------- failures

TEST_F(ExternalTest, AFailedWriteStartsNoEditorAndLeavesNoFile)
{
    std::string mark = dir + "/ran";
    Open("the whole text");
    Press(one);
    ASSERT_TRUE(one.data->NotifyActive);
    // The kept name now leads to a full disk.
    std::string host = Host(one.Name());
    ASSERT_EQ(unlink(host.c_str()), 0);
    // /dev/full can be opened but fails every write for want of space. The second press keeps the
    // name of the first and so writes through this link; afterwards the link itself has to be
    // gone.
    ASSERT_EQ(symlink("/dev/full", host.c_str()), 0);
    Editor("touch '" + mark + "'; :");
    Press(one);
    Settle();
    EXPECT_FALSE(Exists(mark));
    EXPECT_FALSE(Exists(host));
    EXPECT_EQ(one.data->TempName, nullptr);
    EXPECT_EQ(one.data->NotifyActive, 0u);
    EXPECT_EQ(TempFiles(), "");
}

TEST_F(ExternalTest, NoMemoryForTheNameDoesNothing)
{
    std::string mark = dir + "/ran";
    Editor("touch '" + mark + "'; :");
    Open("x");
    // Armed only after Open, so the field's own memory is already there and the failure meets the
    // first allocation of the press.
    ExecFailAllocation(pool, 1);
    Press(one);
    Settle();
    EXPECT_EQ(one.data->TempName, nullptr);
    EXPECT_FALSE(Exists(mark));
    EXPECT_EQ(TempFiles(), "");
}

// ---------------------------------------------------------------- round trip

TEST_F(ExternalTest, EverySaveOfTheEditorComesBack)
{
    const struct {
        const char *how;
        std::string editor;
        std::string after;
    } editors[] = {
        {"sed -i renames a new file over the old", "sed -i -e 's/Hello/Bye/'", "Bye\nworld"},
        {"appending writes in place", "printf 'more\\n' >>", "Hello\nworldmore\n"},
        {"a save of the unchanged text", "sed -i -e 's/Hello/Hello/'", "Hello\nworld"},
    };
    for (const auto &e : editors) {
        SCOPED_TRACE(e.how);
        Open("Hello\nworld");
        Editor(e.editor);
        ULONG fronts = MuiTestScreenToFrontCount(tw.window);
        Press(one);
        // Both halves are needed: for the unchanged save the text matches from the start, and only
        // the announcement shows that the save came back.
        EXPECT_TRUE(PumpUntil([&] { return one.Text() == e.after && one.externalChanges == 1; })) << one.Text();
        EXPECT_GE(MuiTestScreenToFrontCount(tw.window), fronts + 1);
        MuiTestDispose(&tw);
        EXPECT_EQ(TempFiles(), "");
    }
}

TEST_F(ExternalTest, EachFieldReloadsOnlyItsOwnText)
{
    Open("left", "right", true);
    // The command ends in >>, so each press appends "!" to the file of its own field.
    Editor("printf '!' >>");
    Press(one);
    Press(other);
    EXPECT_NE(one.Name(), other.Name());
    EXPECT_TRUE(PumpUntil([&] { return one.Text() == "left!" && other.Text() == "right!"; }))
        << one.Text() << " / " << other.Text();
    // The texts are looked at again after things have settled, since a change delivered to the
    // wrong field could arrive after the wait has ended.
    Settle();
    EXPECT_EQ(one.Text(), "left!");
    EXPECT_EQ(other.Text(), "right!");

    // A save of one file alone reloads that field alone.
    one.externalChanges = other.externalChanges = 0;
    // Written by the test itself, with no press and no editor: the notification lasts beyond the
    // first save.
    WriteFile(Host(other.Name()), "changed");
    EXPECT_TRUE(PumpUntil([&] { return other.Text() == "changed"; }));
    Settle();
    EXPECT_EQ(one.externalChanges, 0);
    EXPECT_EQ(one.Text(), "left!");
}

// ---------------------------------------------------------------- reload

TEST_F(ExternalTest, AReloadPlacesTheCursorAndBarsOnTheNewText)
{
    Open(NumberedLines(30, " of the old text"));
    TextEditData *d = one.data;
    // The old text has 710 characters, ten lines of 23 and twenty of 24, which puts the cursor at
    // 705. The new text has 33, so the old offset lies beyond its end and the cursor must come to
    // rest at 33.
    d->Cursor = d->Buffer + d->Length - 5;
    TextEditArea_LocateCursor(d);
    d->DrawnLine = d->PendingLine;
    d->DrawnColumn = d->PendingColumn;
    d->AnchorLine = 25;
    d->AnchorColumn = 3;
    d->Flags |= TEXTEDIT_SELECTION_SHOWN;
    Press(one);
    WriteFile(Host(one.Name()), "short\nnew text with a longer line");
    EXPECT_TRUE(PumpUntil([&] { return one.Text() == "short\nnew text with a longer line"; }));

    EXPECT_EQ(d->Cursor, d->Buffer + d->Length);
    EXPECT_LT(d->DrawnLine, d->LineCount);
    EXPECT_EQ(d->DrawnLine, d->PendingLine);
    EXPECT_EQ(d->Flags & TEXTEDIT_SELECTION_SHOWN, 0);
    // The bars count pixels, not lines or characters: a line is 13 high and a column 8 wide, so
    // two lines make 26 entries.
    EXPECT_EQ(CV_GetAttr(one.vbar, MUIA_Prop_Entries), IPTR(13 * d->LineCount));
    EXPECT_EQ(CV_GetAttr(one.vbar, MUIA_Prop_Visible), IPTR(_mheight(one.area)));
    EXPECT_EQ(CV_GetAttr(one.hbar, MUIA_Prop_Entries), IPTR(8 * d->LongestLine));
    EXPECT_EQ(CV_GetAttr(one.hbar, MUIA_Prop_Visible), IPTR(_mwidth(one.area)));
    EXPECT_EQ(CV_GetAttr(one.vbar, MUIA_Prop_First), 0u);
}

TEST_F(ExternalTest, AFileThatCannotBeHadLeavesTheTextAlone)
{
    Open("kept");
    Press(one);
    std::string host = Host(one.Name());
    const struct {
        const char *what;
        std::function<void()> make;
    } cases[] = {
        {"gone", [] {}},
        {"a directory", [&] { ASSERT_EQ(mkdir(host.c_str(), 0700), 0); }},
        {"above the cap",
         [&] {
             WriteFile(host, "other");
             // Growing the file by truncate makes it one byte too long for a reload without
             // writing that much data.
             ASSERT_EQ(truncate(host.c_str(), off_t(TEXTEDIT_RELOAD_MAX) + 1), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left nothing, a file or a directory. The call that does not fit
        // simply fails, and its result is of no interest.
        unlink(host.c_str());
        rmdir(host.c_str());
        c.make();
        // Asks for the reload directly instead of waiting for a notification, so the checks can
        // follow at once.
        DoMethod(one.area, MUIM_CVTextEditField_Reload);
        EXPECT_EQ(one.Text(), "kept");
        EXPECT_EQ(one.externalChanges, 0);
    }
    rmdir(host.c_str());
}

TEST_F(ExternalTest, UndoAfterAReloadGivesBackTheTextFromBefore)
{
    Open("abc");
    TextEditData *d = one.data;
    // Recording is switched on by hand, and the cursor at offset 3, the end of "abc", makes the
    // insertion append.
    d->UndoRecording = 1;
    d->Cursor = d->Buffer + 3;
    ASSERT_TRUE(TextEditArea_InsertText(one.area, d, "XYZ"));
    Press(one);
    WriteFile(Host(one.Name()), "Q");
    ASSERT_TRUE(PumpUntil([&] { return one.Text() == "Q"; }));

    // The records from before the reload apply to the text they were made on.
    EXPECT_TRUE(TextEditArea_Undo(one.area, d));
    EXPECT_EQ(one.Text(), "abcXYZ");
    EXPECT_TRUE(TextEditArea_Undo(one.area, d));
    EXPECT_EQ(one.Text(), "abc");
    EXPECT_TRUE(TextEditArea_Redo(one.area, d));
    EXPECT_TRUE(TextEditArea_Redo(one.area, d));
    EXPECT_EQ(one.Text(), "Q");
}

// A save that brings back the very text the field holds is announced like
// any other, but records nothing and leaves the view where it was.
TEST_F(ExternalTest, AnUnchangedSaveIsAnnouncedWithoutACopyInTheUndoRecords)
{
    const std::string text = NumberedLines(30, "");
    Open(text);
    TextEditData *d = one.data;
    d->UndoRecording = 1;
    d->Cursor = d->Buffer + 20;
    d->ScrollY = 26;
    Press(one);
    ULONG fronts = MuiTestScreenToFrontCount(tw.window);
    ULONG draws = exttest::areaDraws;
    // The second round shows that an unchanged save does not end the notification.
    for (int save = 1; save <= 2; ++save) {
        SCOPED_TRACE(save);
        one.externalChanges = 0;
        WriteFile(Host(one.Name()), text);
        EXPECT_TRUE(PumpUntil([&] { return one.externalChanges == 1; }));
        EXPECT_EQ(one.Text(), text);
        EXPECT_EQ(d->UndoPos, 0);
        EXPECT_EQ(d->Cursor, d->Buffer + 20);
        EXPECT_EQ(d->ScrollY, 26);
        // The redraw and the screen coming to front still happen, although the text, the cursor
        // and the records stay as they were.
        EXPECT_GT(exttest::areaDraws, draws);
        EXPECT_GT(MuiTestScreenToFrontCount(tw.window), fronts);
        draws = exttest::areaDraws;
        fronts = MuiTestScreenToFrontCount(tw.window);
    }
}

TEST_F(ExternalTest, BeforeTheFirstShowAReloadRecordsNothing)
{
    Open("abc");
    // The window is open already, so the state before the first show is set by hand. Text the user
    // has never seen is not worth a step back to.
    one.data->UndoRecording = 0;
    Press(one);
    WriteFile(Host(one.Name()), "new");
    ASSERT_TRUE(PumpUntil([&] { return one.Text() == "new"; }));
    EXPECT_EQ(one.data->UndoPos, 0);
}

// ---------------------------------------------------------------- the end

TEST_F(ExternalTest, DisposeEndsTheNotificationAndDeletesTheFile)
{
    Open("secret form data", "other", true);
    Press(one);
    Press(other);
    std::string mine = Host(one.Name()), theirs = Host(other.Name());
    // A change is on its way to the port when the field goes.
    WriteFile(mine, "late");
    WriteFile(theirs, "news");
    // Runs the poll sources alone, without the application's input handlers, so the change can
    // reach the port while no field has dealt with it yet.
    PumpPollSources(50);
    Object *area = one.area;
    // The area must leave its group before it is disposed of; otherwise the group would dispose of
    // it a second time with the window.
    DoMethod(one.group, OM_REMMEMBER, area);
    MUI_DisposeObject(area);
    one = exttest::Field{};
    EXPECT_FALSE(Exists(mine));

    // The signal still comes; only the remaining field hears of it, and the
    // gone one's handler is no longer with the application.
    EXPECT_TRUE(PumpUntil([&] { return other.Text() == "news"; }));
    // Raises the port's signal by hand, so the handlers run once more even with no new message. A
    // handler still registered for the disposed field would now work on freed memory.
    Signal(FindTask(nullptr), 1u << base.NotifyPort->mp_SigBit);
    MuiTestPump(tw.app);
    MuiTestDispose(&tw);
    EXPECT_FALSE(Exists(theirs));
    EXPECT_EQ(TempFiles(), "");
}

}  // namespace

namespace {

TEST_F(ExternalTest, AFieldDisposedAfterItsApplicationLeavesTheApplicationAlone)
{
    // A field taken out of its window while its editor runs, the application
    // disposed, the field last: the field must not reach the application.
    Open("form text");
    Press(one);
    std::string mine = Host(one.Name());
    ASSERT_TRUE(Exists(mine));
    // The handler's node lies inside the area's instance data, so it must be off the application's
    // list before either of the two goes away.
    EXPECT_TRUE(one.data->InputHandler.ihn_Flags & MUIIHNF_ADDED);
    Object *area = one.area;
    DoMethod(one.group, OM_REMMEMBER, area);
    // The area is no longer in the tree and survives this call. The application has to clear the
    // node's flag and its link back, as the checks below show.
    MuiTestDispose(&tw);
    EXPECT_FALSE(one.data->InputHandler.ihn_Flags & MUIIHNF_ADDED);
    EXPECT_EQ(MuiInputHandlerApplication(&one.data->InputHandler), nullptr);
    // OM_DISPOSE now ends the round trip with no application left, and the temporary file still
    // has to be deleted.
    MUI_DisposeObject(area);
    one = exttest::Field{};
    EXPECT_FALSE(Exists(mine));
}

}  // namespace
