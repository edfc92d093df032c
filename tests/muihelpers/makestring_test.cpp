// CV_MakeString against the toolkit's Newstring class of different versions.
#include "support/cvmui.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MakeString, OldStringClassesGetTheirSwitchAndNewOnesDoNot)
{
    MUIMasterLibraryInstall();
    struct Case {
        UWORD version;
        IPTR compat;
    };
    // The cases straddle the boundary: versions 18 and 19 must have the compat switch set, 20 and
    // 21 must not.
    for (Case c : {Case{18, TRUE}, Case{19, TRUE}, Case{20, FALSE}, Case{21, FALSE}}) {
        SCOPED_TRACE(c.version);
        // The version has to be chosen before the object is created, as CV_MakeString is expected
        // to act on it.
        MUIMasterSetNewstringVersion(c.version);
        size_t live = MUI_LiveObjects();
        Object *s = CV_MakeString(40, "help text");
        ASSERT_TRUE(s);
        EXPECT_EQ(CV_GetAttr(s, MUIA_Version), c.version);
        EXPECT_EQ(CV_GetAttr(s, MUIA_Newstring_Compat), c.compat);
        EXPECT_EQ(CV_GetAttr(s, MUIA_String_MaxLen), 40u);
        EXPECT_EQ(CV_GetAttr(s, MUIA_CycleChain), TRUE);
        EXPECT_EQ(CV_GetAttr(s, MUIA_Frame), MUIV_Frame_String);
        EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(s, MUIA_ShortHelp)), "help text");
        // The gadget keeps at most MaxLen - 1 characters.
        CV_SetAttr(s, MUIA_String_Contents, reinterpret_cast<IPTR>("0123456789012345678901234567890123456789xyz"));
        // The text set above has 43 characters, so with a MaxLen of 40 the last four are cut and
        // 39 remain.
        EXPECT_EQ(std::string(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(s, MUIA_String_Contents))).size(), 39u);
        MUI_DisposeObject(s);
        EXPECT_EQ(MUI_LiveObjects(), live);
    }
    // The version setting outlives the loop, so it is put to 20 instead of staying at 21 for later
    // tests.
    MUIMasterSetNewstringVersion(20);
}

TEST(MakeString, NoObjectWhenMemoryRunsOut)
{
    MUIMasterLibraryInstall();
    // Counted after installation, so that memory the library itself may hold does not upset the
    // comparison.
    size_t blocks = ExecLiveBlocks();
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(CV_MakeString(10, nullptr), nullptr);
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(ExecLiveBlocks(), blocks);
}

}  // namespace
