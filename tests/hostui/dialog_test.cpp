// The host's dialog window, string gadget, internal commands and plugins.
#include "common/plugin_fixture.h"
#include "hostui/ui_fixture.h"
#include "interfaces/prefs.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using cvtest::HostUITest;

// Builds a dialog with a string field and two buttons inside the application. The buttons close it
// with 1 and 2, and Run returns that number.
class DialogTest : public HostUITest {
protected:
    void SetUp() override
    {
        HostUITest::SetUp();
        confirm = MUI_MakeObject(MUIO_Button, "OK");
        cancel = MUI_MakeObject(MUIO_Button, "Cancel");
        field = MUI_NewObject(MUIC_String, MUIA_String_MaxLen, 64);
        Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, field, MUIA_Group_Child,
                                     MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, confirm,
                                                   MUIA_Group_Child, cancel));
        dialog = OpenWindow(root, host->DialogClass->mcc_Class);
        // MUIA_Pressed going FALSE is the moment the button is let go. The 2 counts the words of
        // the method that follows, and the last word is the result the dialog ends with.
        DoMethod(confirm, MUIM_Notify, MUIA_Pressed, FALSE, dialog, 2, MUIM_CVDialog_Close, 1);
        DoMethod(cancel, MUIM_Notify, MUIA_Pressed, FALSE, dialog, 2, MUIM_CVDialog_Close, 2);
    }
    void TearDown() override
    {
        // The window is taken out of the application before it is disposed. Otherwise the
        // application would dispose it a second time when the base class tears it down.
        DoMethod(app, OM_REMMEMBER, dialog);
        MUI_DisposeObject(dialog);
        HostUITest::TearDown();
    }
    // The buttons are passed along so that a scripted answer such as "confirm" can be matched to
    // one of them.
    IPTR Run() { return DoMethod(dialog, MUIM_CVDialog_Run, confirm, cancel, 0); }
    Object *confirm = nullptr, *cancel = nullptr, *field = nullptr, *dialog = nullptr;
};

}  // namespace

TEST_F(DialogTest, RunEndsWithTheButtonThePersonPressed)
{
    // Closing the window counts as cancelling, and the digit "1" ends the run just as "confirm"
    // does.
    const struct {
        const char *answer;
        IPTR result;
    } cases[] = {{"confirm", 1}, {"cancel", 2}, {"close", 2}, {"1", 1}};
    for (const auto &c : cases) {
        ScriptedAnswerPush(std::string(c.answer));
        EXPECT_EQ(Run(), c.result) << c.answer;
        // Starts at 1, so the check also fails if the attribute is never written.
        IPTR open = 1;
        GetAttr(MUIA_Window_Open, dialog, &open);
        EXPECT_FALSE(open) << c.answer << ": closed after the run";
    }
    // One recorded request for each run, none left out and none doubled.
    EXPECT_EQ(ScriptedRequests().size(), 4u);
}

TEST_F(DialogTest, QueuedActionsRunInTheOpenDialogBeforeItsScriptedAnswer)
{
    std::string seen;
    // The actions capture the test's variables by reference, which holds because they run inside
    // Run() below, while those variables still exist.
    HostQueueDialogAction(host, [&](Object *window, Object *ok, Object *) {
        EXPECT_EQ(window, dialog);
        EXPECT_EQ(ok, confirm);
        SetAttrs(field, MUIA_String_Contents, "pass phrase");
    });
    // Reads what the first action wrote, which proves the order, and then clicks the confirm
    // button. Its notification closes the dialog with 1.
    HostQueueDialogAction(host, [&](Object *window, Object *ok, Object *) {
        IPTR text = 0;
        GetAttr(MUIA_String_Contents, field, &text);
        seen = reinterpret_cast<CONST_STRPTR>(text);
        MuiTestClick(window, WORD(_mleft(ok) + 2), WORD(_mtop(ok) + 2));
    });
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(seen, "pass phrase");
    EXPECT_TRUE(ScriptedRequests().empty()) << "the queued actions were enough";
}

TEST_F(DialogTest, RunWithNothingToDoCancelsAndCountsAsUnanswered)
{
    testing::internal::CaptureStderr();
    // With neither an action nor an answer the run does not wait for ever; it ends as if
    // cancelled.
    EXPECT_EQ(Run(), 2u);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ScriptedRequestsUnanswered(), 1u);
    ScriptedAnswersClear();  // the fixture would fail the test for it
}

TEST_F(HostUITest, StringGadgetAnswersItsContentsAsTheActiveValue)
{
    // Neither gadget belongs to a window, so the test has to dispose both itself at the end.
    Object *plain = NewObject(host->StringClass->mcc_Class, nullptr, MUIA_String_Contents, "x-rexx:///a");
    Object *small = NewObject(host->StringClass->mcc_Class, nullptr, MUIA_String_MaxLen, 16);
    ASSERT_TRUE(plain && small);
    IPTR max = 0;
    GetAttr(MUIA_String_MaxLen, plain, &max);
    // The limit a gadget gets when none is given; the second gadget shows that a given one is
    // kept.
    EXPECT_EQ(max, 8192u);
    GetAttr(MUIA_String_MaxLen, small, &max);
    EXPECT_EQ(max, 16u);
    IPTR value = 0;
    EXPECT_TRUE(GetAttr(MUIA_NameValueList_ActiveValue, plain, &value));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(value), "x-rexx:///a");
    // The attribute follows the contents, so it is asked for again and the old pointer is not
    // reused.
    SetAttrs(plain, MUIA_String_Contents, "other");
    GetAttr(MUIA_NameValueList_ActiveValue, plain, &value);
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(value), "other");
    MUI_DisposeObject(plain);
    MUI_DisposeObject(small);
}

TEST_F(HostUITest, CommandTableEndsWithANullNameAndHasARowWithoutHelp)
{
    ASSERT_NE(host->InternalCommands, nullptr);
    std::set<std::string> names;
    bool withoutHelp = false;
    const HostCommand *row = host->InternalCommands;
    for (; row->Name; ++row) {
        // insert reports false for a name already in the set, so a command listed twice fails
        // here.
        EXPECT_TRUE(names.insert(row->Name).second) << row->Name;
        // Stays true once a row without help was seen, wherever it stands in the table.
        withoutHelp = withoutHelp || !row->Help;
        EXPECT_EQ(row->Reserved, 0u);
    }
    EXPECT_GT(names.size(), 1u);
    EXPECT_TRUE(withoutHelp);
}

TEST_F(HostUITest, PluginListDeclaresTheSystemsMimeTypes)
{
    cvtest::PluginFixture fixture(host, 1000);
    ASSERT_TRUE(fixture.Loaded()) << "/usr/share/mime/globs2 gave no types";
    size_t plugins = 0, hidden = 0;
    bool png = false;
    // An Exec list ends in a tail node that has no successor and is no plugin. Testing mln_Succ
    // stops before that node is cast and read.
    for (MinNode *n = host->Plugins.mlh_Head; n->mln_Succ; n = n->mln_Succ) {
        // The cast works because the list node sits at the very start of a plugin.
        auto *p = reinterpret_cast<CVPlugin *>(n);
        ++plugins;
        // Adds 1 for each plugin whose NotListed is exactly 1; the check after the loop wants one
        // such plugin.
        hidden += p->NotListed == 1;
        ASSERT_NE(p->Name, nullptr);
        size_t types = 0;
        // The type table has no count and ends with a null Type.
        for (const CVPluginMimeType *t = p->MimeTypes; t->Type; ++t) {
            ++types;
            EXPECT_NE(std::strchr(t->Type, '/'), nullptr) << t->Type;
            // Extensions may be null, so that is tested before the search.
            if (std::strcmp(t->Type, "image/png") == 0)
                png = t->Extensions && std::strstr(t->Extensions, "png");
        }
        EXPECT_GT(types, 0u) << p->Name;
    }
    EXPECT_EQ(plugins, fixture.Plugins().size());
    EXPECT_EQ(hidden, 1u);
    EXPECT_TRUE(png);
}
