// A screen's drawing information while a window is set up: its pens are the
// toolkit's, so a class drawing text in TEXTPEN on BACKGROUNDPEN looks like
// the toolkit's own text.
#include "probe.h"

#include "intuition/intuition.h"

#include <gtest/gtest.h>

namespace {

TEST_F(ToolkitTest, DrawInfoPensAreTheToolkitsPensWhileSetUp)
{
    MuiTestWindow tw = {};
    Object *p = NewProbe("p");
    DrawInfo seen = {};
    UWORD pens[NUMDRIPENS] = {};
    ULONG mui[MPEN_COUNT] = {};
    std::function<void(Object *)> setup = [&](Object *obj) {
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        ASSERT_NE(mri->mri_DrawInfo, nullptr);
        seen = *mri->mri_DrawInfo;
        for (UWORD i = 0; i < NUMDRIPENS; ++i)
            pens[i] = mri->mri_DrawInfo->dri_Pens[i];
        for (ULONG i = 0; i < MPEN_COUNT; ++i)
            mui[i] = mri->mri_Pens[i];
    };
    Probe(p)->onSetup = &setup;
    ASSERT_TRUE(MuiTestCreate(&tw, MUI_NewObject(MUIC_Group, MUIA_Group_Child, p), 100, 50));
    ASSERT_TRUE(MuiTestOpen(&tw));
    EXPECT_EQ(seen.dri_NumPens, NUMDRIPENS);
    EXPECT_EQ(pens[TEXTPEN], mui[MPEN_TEXT]);
    EXPECT_EQ(pens[BACKGROUNDPEN], mui[MPEN_BACKGROUND]);
    EXPECT_EQ(pens[SHINEPEN], mui[MPEN_SHINE]);
    EXPECT_EQ(pens[SHADOWPEN], mui[MPEN_SHADOW]);
    EXPECT_EQ(pens[FILLPEN], mui[MPEN_FILL]);
    EXPECT_NE(pens[TEXTPEN], pens[BACKGROUNDPEN]);
    MuiTestDispose(&tw);

    EXPECT_EQ(GetScreenDrawInfo(nullptr), nullptr);
    FreeScreenDrawInfo(nullptr, nullptr);
}

}  // namespace
