// A reference host with a CVApplication, for the tests of the host's
// user-interface classes; every test ends with the toolkit objects it began
// with and every scripted request answered.
#pragma once

#include "common/host_fixture.h"
#include "host/hostclasses.h"
#include "intuition/answers.h"
#include "mui/muitest.h"

#include <gtest/gtest.h>

namespace cvtest {

class HostUITest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ScriptedAnswersClear();
        live = MUI_LiveObjects();
        app = HostNewApplication(host, nullptr);
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override
    {
        MUI_DisposeObject(app);
        EXPECT_EQ(MUI_LiveObjects(), live);
        EXPECT_EQ(ScriptedRequestsUnanswered(), 0u) << "a request found nothing scripted for it";
        ScriptedAnswersClear();
        HostTest::TearDown();
    }
    // A window of the application around root (width 0: the root's own).
    Object *OpenWindow(Object *root, IClass *windowClass = nullptr, LONG width = 0)
    {
        Object *w = NewObject(windowClass ? windowClass : FindClass(MUIC_Window), nullptr, MUIA_Window_Title, "Test",
                              MUIA_Window_Width, width, MUIA_Window_RootObject, root);
        EXPECT_NE(w, nullptr);
        EXPECT_TRUE(DoMethod(app, OM_ADDMEMBER, w));
        return w;
    }
    void Click(Object *window, Object *obj)
    {
        MuiTestClick(window, WORD(_mleft(obj) + _mwidth(obj) / 2), WORD(_mtop(obj) + _mheight(obj) / 2));
        MuiTestPump(app);
    }
    Object *app = nullptr;
    size_t live = 0;
};

}  // namespace cvtest
