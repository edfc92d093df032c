// The "E" button of a real field: the text goes to the editor (a script of
// the test) and every save comes back into the field, undoably.
#include "field_fixture.h"

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {
using fieldtest::FieldTest;

TEST_F(FieldTest, TheEditorButtonSendsTheTextOutAndEachSaveComesBack)
{
    char previous[1024] = {};
    // The assignment is kept as a host path, the form SetAssign takes to restore it at the end.
    ASSERT_TRUE(DosPathToHost("T:", previous, sizeof previous));
    char dir[] = "/tmp/cv-field-editor-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    SetAssign("T", dir);
    SetVar("editor", "printf 'X' >>", -1, 0);

    Open("abc", 20, 5, true);
    auto *fd = static_cast<TextEditFieldData *>(INST_DATA(mcc->mcc_Class, field));
    LONG changed = 0;
    // Writes 1 into changed at the first change; further changes would write the same value, so
    // this shows that the notification fired, not how often.
    DoMethod(field, MUIM_Notify, MUIA_CVTextEditField_ExternalChange, TRUE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1,
             &changed);
    // Setting Pressed to FALSE acts as releasing the button, which starts the editor.
    SetAttrs(fd->Button, MUIA_Pressed, FALSE);
    EXPECT_NE(data->TempName, nullptr);
    // Gives up after 2000 rounds of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && Text() != "abcX"; ++i) {
        MuiTestPump(tw.app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(Text(), "abcX");
    EXPECT_EQ(changed, 1);
    DoMethod(area, MUIM_CVTextEditField_Edit, TEXTEDIT_ACTION_UNDO);
    EXPECT_EQ(Text(), "abc");

    std::string temp = std::string(dir) + "/TextEditFieldTemp_0.txt";
    MuiTestDispose(&tw);
    EXPECT_NE(access(temp.c_str(), F_OK), 0) << "the temporary file goes with the field";
    // The editor's processes must end before the directory is removed.
    SystemWaitChildren(5000);
    SetVar("editor", nullptr, -1, 0);
    SetAssign("T", previous);
    rmdir(dir);
}

}  // namespace
