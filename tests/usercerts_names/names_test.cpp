// The store's free-name search over the task's DOS calls, and the match of
// the two pass-phrase strings that enables a dialog's button.
#include "common/peers.h"
#include "common/test_env.h"
#include "dos/dos.h"
#include "mui/mui.h"
#include "prefs/page_usercerts.h"
#include "support/cvmui.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

using namespace cvtest;

// Runs the free-name search against files in a host directory reached through the UserCertsNames:
// assign, and calls the pass-phrase hook with MUI objects of its own. Take occupies numbered names
// on the host side and Search asks for a free one by DOS path, so SetUp's assign must be in place
// first. The hook test uses none of this fixture.
class FreeSuffix : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = MakePeerDir("usercertsnames");
        SetAssign("UserCertsNames", dir.c_str());
        SetIoErr(0);
    }
    void TearDown() override
    {
        SetAssign("UserCertsNames", nullptr);
        RemoveTree(dir);
    }
    void Take(int n) { ASSERT_TRUE(WriteFile(dir + "/k." + std::to_string(n), "x")); }
    // The search from "UserCertsNames:k": the name it gives, or "" when none.
    std::string Search()
    {
        // The search writes its result into this buffer, so it has to be a writable array with
        // room for the suffix.
        char path[USERCERTS_PATH_MAX] = "UserCertsNames:k";
        return UserCerts_FindFreeSuffix(path) ? std::string(path) : std::string();
    }
    std::string dir;
};

TEST_F(FreeSuffix, TakenNamesAndRefusedOnesAreSkipped)
{
    for (int n = 0; n < 3; ++n)
        Take(n);
    EXPECT_EQ(Search(), "UserCertsNames:k.3");
    // What the lock of .3 answers decides whether the name is free.
    const struct {
        LONG code;
        const char *expect;
    } cases[] = {
        {ERROR_OBJECT_IN_USE, "UserCertsNames:k.4"},  {ERROR_OBJECT_EXISTS, "UserCertsNames:k.4"},
        {ERROR_OBJECT_WRONG_TYPE, "UserCertsNames:k.4"}, {ERROR_WRITE_PROTECTED, "UserCertsNames:k.4"},
        {ERROR_READ_PROTECTED, "UserCertsNames:k.4"}, {ERROR_IS_SOFT_LINK, "UserCertsNames:k.4"},
        {ERROR_OBJECT_LINKED, "UserCertsNames:k.4"},  {ERROR_OBJECT_NOT_FOUND, "UserCertsNames:k.3"},
    };
    // No file .3 exists here, so the injected code alone decides: seven codes move the search on
    // to .4, and only ERROR_OBJECT_NOT_FOUND leaves .3 free.
    for (const auto &c : cases) {
        DosInjectError("UserCertsNames:k.3", c.code);
        EXPECT_EQ(Search(), c.expect) << c.code;
        DosInjectError("UserCertsNames:k.3", 0);
    }
}

TEST_F(FreeSuffix, AllThousandTakenGivesNone)
{
    for (int n = 0; n < 1000; ++n)
        Take(n);
    char path[USERCERTS_PATH_MAX] = "UserCertsNames:k";
    // With .0 to .999 taken the search must fail without offering .1000, and must leave the
    // caller's path with no suffix on it.
    EXPECT_EQ(UserCerts_FindFreeSuffix(path), 0);
    EXPECT_STREQ(path, "UserCertsNames:k");
    // Freeing the highest name shows that 999 still belongs to the range.
    ASSERT_EQ(unlink((dir + "/k.999").c_str()), 0);
    EXPECT_EQ(Search(), "UserCertsNames:k.999");
}

TEST(PassMatch, TheButtonFollowsTwoEqualNonEmptyStrings)
{
    MUIMasterLibraryInstall();
    Object *first = MUI_NewObject(MUIC_String, MUIA_String_MaxLen, 40, MUIA_String_Secret, TRUE);
    Object *second = MUI_NewObject(MUIC_String, MUIA_String_MaxLen, 40, MUIA_String_Secret, TRUE);
    Object *button = MUI_MakeObject(MUIO_Button, "OK");
    ASSERT_TRUE(first && second && button);
    const struct {
        const char *a, *b;
        bool enabled;
    } cases[] = {{"", "", false}, {"a", "b", false}, {"a", "a", true}, {"a", "", false}, {"", "a", false},
                 {"geheim\xe4", "geheim\xe4", true}, {"ab", "a", false}};
    // All cases share one button, so the hook has to disable as well as enable: "a"/"a" turns it
    // on and the next case, "a" against an empty string, must turn it off.
    for (const auto &c : cases) {
        SetAttrs(first, MUIA_String_Contents, c.a);
        SetAttrs(second, MUIA_String_Contents, c.b);
        Object *message[3] = {first, second, button};
        Hook hook = {{nullptr, nullptr}, UserCerts_PassMatchHook, nullptr, nullptr};
        UserCerts_PassMatchHook(&hook, first, message);
        EXPECT_EQ(CV_GetAttr(button, MUIA_Disabled) == 0, c.enabled) << c.a << "/" << c.b;
    }
    MUI_DisposeObject(first);
    MUI_DisposeObject(second);
    MUI_DisposeObject(button);
}

}  // namespace
