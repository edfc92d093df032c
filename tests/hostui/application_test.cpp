// CVApplication: what it records of the preferences window, methods pushed
// at once or at the next pump, and windows handed over to it.
#include "hostui/ui_fixture.h"

#include <string>
#include <vector>

namespace {

using cvtest::HostUITest;

// A hook that logs its one argument, for the order of pushed methods.
struct Logger {
    // The hook points back at its own Logger through h_Data, so a Logger must stay where it was
    // built: a copy would still log into the first one.
    Hook hook{};
    std::vector<IPTR> log;
    Logger()
    {
        hook.h_Entry = &Logger::Entry;
        hook.h_Data = this;
    }
    static IPTR Entry(Hook *h, APTR, APTR args)
    {
        // MUIM_CallHook passes the words that follow the hook as an array, so the first of them is
        // the value given to push.
        static_cast<Logger *>(h->h_Data)->log.push_back(static_cast<IPTR *>(args)[0]);
        return 0;
    }
};

}  // namespace

TEST_F(HostUITest, RecordsEveryChangeMaskAndPrefsButton)
{
    // The application keeps the full list of masks in order, while the attribute read further down
    // only gives the latest one.
    EXPECT_TRUE(HostApplicationPrefsChanges(app).empty());
    // The two masks share a bit (0x01), so a list that merged or filtered them would show up in
    // the comparison.
    SetAttrs(app, MUIA_CVApplication_PrefsChanged, 0x21);
    SetAttrs(app, MUIA_CVApplication_PrefsChanged, 0x2003);
    EXPECT_EQ(HostApplicationPrefsChanges(app), (std::vector<ULONG>{0x21, 0x2003}));
    IPTR last = 0;
    GetAttr(MUIA_CVApplication_PrefsChanged, app, &last);
    EXPECT_EQ(last, 0x2003u);

    DoMethod(app, MUIM_CVApplication_PrefsButton);
    DoMethod(app, MUIM_CVApplication_PrefsButton);
    IPTR buttons = 0;
    GetAttr(MUIA_CVApplication_PrefsButtons, app, &buttons);
    EXPECT_EQ(buttons, 2u);
}

TEST_F(HostUITest, PushedMethodsRunAtOnceOrInOrderAtTheNextPump)
{
    Object *target = MUI_NewObject(MUIC_Notify);
    Logger logger;
    auto push = [&](IPTR word) {
        // The 3 counts the words after it that make up the pushed method: the method id, the hook
        // and the value.
        return DoMethod(app, MUIM_CVApplication_PushMethod, target, 3, MUIM_CallHook, &logger.hook, word);
    };
    push(1);
    EXPECT_EQ(logger.log, (std::vector<IPTR>{1})) << "at once by default";

    // From here on a push only puts the method in line. It still returns true, which means
    // accepted and not yet run.
    SetAttrs(app, MUIA_CVApplication_QueuePushes, TRUE);
    EXPECT_TRUE(push(2));
    EXPECT_TRUE(push(3));
    EXPECT_EQ(logger.log.size(), 1u) << "queued methods wait for the pump";
    MuiTestPump(app);
    EXPECT_EQ(logger.log, (std::vector<IPTR>{1, 2, 3}));
    // A second pump with nothing new pushed shows that the queue was emptied by the first.
    MuiTestPump(app);
    EXPECT_EQ(logger.log.size(), 3u) << "each runs once";
    EXPECT_FALSE(DoMethod(app, MUIM_CVApplication_PushMethod, target, 0)) << "a push without words";
    // Disposed only after the pumps, because queued methods still refer to the target.
    MUI_DisposeObject(target);
}

TEST_F(HostUITest, WindowHandedOverIsOpenedAndGoneOnceClosed)
{
    // Taken before the window and its text object are built, so that coming back to this number
    // proves both are gone.
    size_t before = MUI_LiveObjects();
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_Title, "View",
                                   MUIA_Window_RootObject, MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "text"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(DoMethod(app, OM_ADDMEMBER, window));
    // From here the application owns the window, and the test does not dispose it.
    EXPECT_TRUE(DoMethod(app, MUIM_CVApplication_OpenWindow, window, 0));
    IPTR open = 0;
    GetAttr(MUIA_Window_Open, window, &open);
    EXPECT_TRUE(open);
    // A pump clears away closed windows only; this one is open and must survive it.
    MuiTestPump(app);
    EXPECT_GT(MUI_LiveObjects(), before) << "still there while open";

    SetAttrs(window, MUIA_Window_CloseRequest, TRUE);  // its close gadget
    // The window is gone after this pump, so its pointer must not be used any more.
    MuiTestPump(app);
    EXPECT_EQ(MUI_LiveObjects(), before);
    EXPECT_FALSE(DoMethod(app, MUIM_CVApplication_OpenWindow, nullptr, 0));
}

TEST_F(HostUITest, WindowStillOpenWhenTheApplicationGoesIsDisposedWithIt)
{
    Object *window = MUI_NewObject(MUIC_Window, MUIA_Window_RootObject, MUI_NewObject(MUIC_Rectangle));
    // Disposing the window here as well would free it twice.
    EXPECT_TRUE(DoMethod(app, MUIM_CVApplication_OpenWindow, window, 0)) << "not yet a member: taken in";
    // TearDown disposes the application and finds nothing left behind.
}
