// Pop-ups, requests and pens: the hooks a pop-up calls and when, requests
// recorded and answered from the script, message requesters' gadgets and
// bodies, and the pen display's specification.
#include "hooks.h"
#include "probe.h"

#include "intuition/answers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Keeps only the window; each test builds its own objects and either hands them to the window or
// disposes them itself.
class PopupTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        // Disposing the application also frees the objects in its window. Tests that open no
        // window leave app null and skip this.
        if (tw.app)
            MuiTestDispose(&tw);
        ToolkitTest::TearDown();
    }
    void Open(Object *root, LONG w = 240, LONG h = 60)
    {
        ASSERT_TRUE(MuiTestCreate(&tw, root, w, h));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    // Makes a new button on every call, because each pop-up needs one of its own.
    static Object *Button() { return MUI_MakeObject(MUIO_Button, "Pop"); }
    // Returns the string object's own text and not a copy, so compare it before the contents
    // change again.
    static CONST_STRPTR Contents(Object *string) { return reinterpret_cast<CONST_STRPTR>(Attr(string, MUIA_String_Contents)); }
    MuiTestWindow tw = {};
};

// Four rounds on one pop-up: refused by its hook, opened and cancelled, opened and chosen from,
// and closed along with the main window.
TEST_F(PopupTest, PopobjectCallsItsHooksInOrderAndCopiesBackOnlyOnSuccess)
{
    std::vector<std::string> calls;
    bool allowOpen = true;
    // The result decides whether the pop-up opens. The flag is captured by reference, so the test
    // can change the answer between rounds.
    TestHook strObj{[&](APTR, APTR) -> IPTR {
        calls.push_back("StrObj");
        return allowOpen;
    }};
    TestHook window{[&](APTR, APTR win) -> IPTR {
        // A missing window is logged under another name, which makes the comparison of the calls
        // fail visibly.
        calls.push_back(win ? "Window" : "Window without a window");
        return 0;
    }};
    // Runs when the pop-up closes with success and carries the choice over: it takes the list's
    // active row and writes its text into the string. The first argument is the list itself, as
    // that is the object this pop-up was given.
    TestHook objStr{[&](APTR list, APTR string) -> IPTR {
        calls.push_back("ObjStr");
        IPTR active = 0;
        GetAttr(MUIA_List_Active, static_cast<Object *>(list), &active);
        auto *text = reinterpret_cast<const char *>(DoMethod(static_cast<Object *>(list), MUIM_List_GetEntry, active, nullptr));
        SetAttrs(static_cast<Object *>(string), MUIA_String_Contents, text);
        return 0;
    }};
    const char *rows[] = {"red", "green", "blue", nullptr};
    Object *list = MUI_NewObject(MUIC_List, MUIA_List_SourceArray, rows);
    Object *string = MUI_MakeObject(MUIO_String, nullptr, 40);
    Object *pop = MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, string, MUIA_Popstring_Button, Button(),
                                MUIA_Popobject_Object, list, MUIA_Popobject_StrObjHook, &strObj.hook,
                                MUIA_Popobject_WindowHook, &window.hook, MUIA_Popobject_ObjStrHook, &objStr.hook);
    ASSERT_TRUE(pop);
    Open(pop);
    // The 2 counts the parameters that follow, the method and its argument. The TRUE is the
    // success flag that lets the ObjStr hook run.
    DoMethod(list, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, pop, 2, MUIM_Popstring_Close, TRUE);

    allowOpen = false;
    // TRUE although nothing opens: the helper's result does not tell whether the hook agreed, so
    // the IsOpen attribute is checked as well.
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, pop));
    EXPECT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 0u);
    EXPECT_EQ(calls, (std::vector<std::string>{"StrObj"}));

    calls.clear();
    allowOpen = true;
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, pop));
    EXPECT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 1u);
    EXPECT_EQ(calls, (std::vector<std::string>{"StrObj", "Window"}));
    // While the pop-up is open its list belongs to a second window, separate from the one holding
    // the string and button.
    Object *popWindow = reinterpret_cast<Object *>(Attr(list, MUIA_WindowObject));
    EXPECT_TRUE(popWindow && popWindow != tw.window);
    EXPECT_EQ(Attr(popWindow, MUIA_Window_Open), 1u);
    EXPECT_TRUE(DoMethod(pop, MUIM_Popstring_Close, FALSE));  // cancelled: no copy back
    EXPECT_EQ(calls.back(), "Window");
    EXPECT_STREQ(Contents(string), "");

    calls.clear();
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, pop));
    EXPECT_TRUE(MuiTestPopupChoose(pop, 1));
    // Row 1, counted from 0, is "green". The copy back comes after both opening hooks, through the
    // double click notification set up above.
    EXPECT_EQ(calls, (std::vector<std::string>{"StrObj", "Window", "ObjStr"}));
    EXPECT_STREQ(Contents(string), "green");
    EXPECT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 0u);

    // A disabled pop-up refuses to open; closing its window closes it unchosen.
    SetAttrs(pop, MUIA_Disabled, TRUE);
    EXPECT_FALSE(MuiTestOpenPopup(tw.window, pop));
    SetAttrs(pop, MUIA_Disabled, FALSE);
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, pop));
    // Cleared after the opening, so that an ObjStr call made by the closing would stand alone in
    // the log.
    calls.clear();
    SetAttrs(tw.window, MUIA_Window_Open, FALSE);
    EXPECT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 0u);
    EXPECT_TRUE(calls.empty());
    // Disposing an open one closes its window.
    ASSERT_TRUE(MuiTestOpen(&tw));
    // Deliberately left open for TearDown to dispose.
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, pop));
}

TEST_F(PopupTest, ADoubleClickInThePopUpsOwnWindowClosesIt)
{
    // The close comes from the pop-up window's own input, which goes on
    // reading that window after the notification.
    TestHook objStr{[&](APTR listview, APTR string) -> IPTR {
        // The pop-up's object is a Listview here, so the hook has to ask it for the list before it
        // can fetch an entry.
        auto *list = reinterpret_cast<Object *>(Attr(static_cast<Object *>(listview), MUIA_Listview_List));
        // The special value names the active row directly, with no need to read its index first.
        auto *text = reinterpret_cast<const char *>(DoMethod(list, MUIM_List_GetEntry, MUIV_List_GetEntry_Active, nullptr));
        SetAttrs(static_cast<Object *>(string), MUIA_String_Contents, text);
        return 0;
    }};
    const char *rows[] = {"red", "green", "blue", nullptr};
    Object *list = MUI_NewObject(MUIC_List, MUIA_List_SourceArray, rows);
    Object *listview = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list);
    Object *string = MUI_MakeObject(MUIO_String, nullptr, 40);
    Object *pop = MUI_NewObject(MUIC_Popobject, MUIA_Popstring_String, string, MUIA_Popstring_Button, Button(),
                                MUIA_Popobject_Object, listview, MUIA_Popobject_ObjStrHook, &objStr.hook);
    ASSERT_TRUE(pop);
    Open(pop);
    DoMethod(listview, MUIM_Notify, MUIA_Listview_DoubleClick, TRUE, pop, 2, MUIM_Popstring_Close, TRUE);
    // Two rounds, to show that the pop-up opens again after it was closed from its own window: row
    // 2 gives "blue", then row 0 gives "red".
    for (LONG row : {2, 0}) {
        SCOPED_TRACE(row);
        ASSERT_TRUE(MuiTestOpenPopup(tw.window, pop));
        ASSERT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 1u);
        EXPECT_TRUE(MuiTestPopupChoose(pop, row));
        EXPECT_EQ(Attr(pop, MUIA_Popstring_IsOpen), 0u);
        EXPECT_STREQ(Contents(string), rows[row]);
    }
}

// Three pop-ups share one queue of answers, so the order in which they are opened decides which
// answer each gets.
TEST_F(PopupTest, PopaslRecordsEachRequestAndPutsTheAnswerIntoTheString)
{
    Object *file = MUI_MakeObject(MUIO_String, nullptr, 256);
    Object *drawer = MUI_MakeObject(MUIO_String, nullptr, 256);
    Object *font = MUI_MakeObject(MUIO_String, nullptr, 100);
    // No Popasl type is given, which makes this a file request. The ASLFR tags are handed on to
    // the request and show up in its record.
    Object *popFile = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, file, MUIA_Popstring_Button, Button(),
                                    ASLFR_TitleText, "Script", ASLFR_DoPatterns, TRUE, ASLFR_InitialPattern, "#?.cvrx");
    Object *popDrawer = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, drawer, MUIA_Popstring_Button, Button(),
                                      ASLFR_TitleText, "Directory", ASLFR_DrawersOnly, TRUE);
    Object *popFont = MUI_NewObject(MUIC_Popasl, MUIA_Popstring_String, font, MUIA_Popstring_Button, Button(),
                                    MUIA_Popasl_Type, ASL_FontRequest, ASLFO_TitleText, "Font", ASLFO_MaxHeight, 100);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, popFile, MUIA_Group_Child, popDrawer, MUIA_Group_Child, popFont),
         300, 100);
    // Gives the drawer request a starting value, which the cancelled request must then leave in
    // place.
    SetAttrs(drawer, MUIA_String_Contents, "Work:old");
    NotifyLog log;
    // The 4 counts the method and its three arguments. The hook gets the fixed value 1, so the
    // entry reads "File=1" whatever text was chosen.
    DoMethod(file, MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 4, MUIM_CallHook, &log.hook.hook,
             "File", 1);

    // The answers are used up first in, first out: a file, a cancel, a font.
    ScriptedAnswerPush(std::string("RAM:scripts/a.cvrx"));
    ScriptedAnswerPushCancel();
    ScriptedAnswerPush(std::string("Times/13"));
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, popFile));
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, popDrawer));
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, popFont));
    EXPECT_STREQ(Contents(file), "RAM:scripts/a.cvrx");
    EXPECT_STREQ(Contents(drawer), "Work:old");  // cancelled
    EXPECT_STREQ(Contents(font), "Times/13");
    EXPECT_EQ(log.entries, (std::vector<std::string>{"File=1"}));  // the choice notifies as typing would

    auto requests = ScriptedRequests();
    ASSERT_EQ(requests.size(), 3u);
    struct Expected {
        const char *kind, *title, *pattern, *initial;
    };
    // The initial value is what the string held when its pop-up was opened, so only the drawer has
    // one.
    const Expected expected[] = {
        {"file", "Script", "#?.cvrx", ""}, {"drawer", "Directory", "", "Work:old"}, {"font", "Font", "", ""}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].kind, expected[i].kind);
        EXPECT_EQ(requests[i].title, expected[i].title);
        EXPECT_EQ(requests[i].pattern, expected[i].pattern);
        EXPECT_EQ(requests[i].initial, expected[i].initial);
        // A scripted cancel counts as an answer too, so this also holds for the drawer.
        EXPECT_TRUE(requests[i].answered);
    }
    // With nothing scripted the request is cancelled and counted, for the test to see.
    EXPECT_EQ(ScriptedRequestsUnanswered(), 0u);
    // A font above the request's maximum height is no choice: the string keeps its font.
    ScriptedAnswerPush(std::string("Times/120"));
    // The height of 120 is above the ASLFO_MaxHeight of 100 that this pop-up was created with.
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, popFont));
    EXPECT_STREQ(Contents(font), "Times/13");
    // The earlier choice has become the starting value of the next font request.
    EXPECT_EQ(ScriptedRequests().back().initial, "Times/13");
    EXPECT_TRUE(MuiTestOpenPopup(tw.window, popFile));
    EXPECT_EQ(ScriptedRequestsUnanswered(), 1u);
    EXPECT_STREQ(Contents(file), "RAM:scripts/a.cvrx");
    ScriptedAnswersClear();  // the unanswered request was this test's point
}

TEST_F(PopupTest, MessageRequestersNumberTheirGadgetsAndFormatTheirBodies)
{
    // Gadgets are numbered from the left beginning with 1, while the rightmost is 0: in
    // "_Yes|_No|Cancel" Yes is 1, No is 2 and Cancel is 0.
    struct Case {
        const char *gadgets;
        ScriptedAnswer answer;
        LONG result;
    };
    // An answer may be a number or a label. Labels match without their underscore and regardless
    // of case, so "no" finds "_No" and gives 2.
    const Case cases[] = {
        {"_Yes|_No|Cancel", std::string("1"), 1},
        {"_Yes|_No|Cancel", std::string("2"), 2},
        {"_Yes|_No|Cancel", std::string("0"), 0},
        {"_Yes|_No|Cancel", std::string("no"), 2},
        {"_Yes|_No|Cancel", std::string("Cancel"), 0},
        {"_Yes|_No|Cancel", std::string("3"), 0},  // names no gadget
        {"_Yes|_No|Cancel", std::nullopt, 0},
        {"OK", std::string("ok"), 0},  // one gadget is the rightmost
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gadgets + std::string(" answered ") + (c.answer ? *c.answer : "cancel"));
        // Empties the queue and the records, so that each case finds exactly one request.
        ScriptedAnswersClear();
        ScriptedAnswerPush(c.answer);
        // The L matters: %ld reads a long from the variable arguments.
        EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Delete", c.gadgets, "Remove %s from %ld pages?", "Rules", 3L),
                  c.result);
        auto requests = ScriptedRequests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, "request");
        EXPECT_EQ(requests[0].title, "Delete");
        EXPECT_EQ(requests[0].gadgets, c.gadgets);
        EXPECT_EQ(requests[0].body, "Remove Rules from 3 pages?");
    }
    // Without arguments the format is the body as it is.
    ScriptedAnswersClear();
    ScriptedAnswerPush(std::string("1"));
    // The doubled percent sign still comes out as a single one.
    EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "T", "A|B", "100%% sure"), 1);
    EXPECT_EQ(ScriptedRequests()[0].body, "100% sure");
}

// No scripted answer is queued, so the request turns to the console streams set here: it prints
// the question and reads replies line by line.
TEST_F(PopupTest, APersonAnswersOnTheConsoleAndTheEndOfInputIsTheRightmostGadget)
{
    struct Case {
        const char *input;
        LONG result;
    };
    // "maybe" names no gadget, so the next line is read and "yes" gives 1. After "bogus" the input
    // ends, which gives 0 just as empty input does.
    const Case cases[] = {{"2\n", 2}, {"maybe\nyes\n", 1}, {"", 0}, {"bogus\n", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        ScriptedAnswersClear();
        // The size includes the terminating zero, so it is at least 1 even for an empty string.
        FILE *in = fmemopen(const_cast<char *>(c.input), std::strlen(c.input) + 1, "r");
        // An empty case would still deliver that zero byte, so /dev/null stands in to give an
        // immediate end of input.
        if (!*c.input) {
            std::fclose(in);
            in = std::fopen("/dev/null", "r");
        }
        char *shown = nullptr;
        size_t shownSize = 0;
        FILE *out = open_memstream(&shown, &shownSize);
        ScriptedAnswersSetConsole(in, out);
        EXPECT_EQ(MUI_Request(nullptr, nullptr, 0, "Question", "_Yes|_No|Cancel", "Sure about %s?", "it"), c.result);
        // Taken off the console before the streams are closed, so that no closed stream stays in
        // use.
        ScriptedAnswersSetConsole(nullptr, nullptr);
        std::fclose(in);
        // The buffer and size of open_memstream can be relied on only after a flush or close, so
        // this comes before the text is built.
        std::fclose(out);
        std::string text(shown, shownSize);
        // The buffer was allocated by open_memstream and belongs to the caller; the string above
        // has its own copy.
        std::free(shown);
        EXPECT_NE(text.find("Question"), std::string::npos);
        EXPECT_NE(text.find("Sure about it?"), std::string::npos);
        // The printed labels have lost their underscores, and the number in brackets is the result
        // that the gadget gives.
        EXPECT_NE(text.find("[1] Yes"), std::string::npos);
        EXPECT_NE(text.find("[0] Cancel"), std::string::npos);
    }
}

TEST_F(PopupTest, ThePenDisplayKeepsItsOwnThirtyTwoBytes)
{
    char spec[32];
    // The text is 27 characters plus its terminator, so bytes 28 to 31 stay 'x'. The display must
    // show zeros there, which proves that it copies up to the terminator and clears the rest.
    std::memset(spec, 'x', sizeof spec);
    std::memcpy(spec, "r12345678,9abcdef0,55555555", 28);
    Object *pen = MUI_NewObject(MUIC_Pendisplay, MUIA_Pendisplay_Spec, spec);
    ASSERT_TRUE(pen);
    auto *got = reinterpret_cast<const char *>(Attr(pen, MUIA_Pendisplay_Spec));
    ASSERT_TRUE(got);
    EXPECT_NE(got, spec);
    char expected[32] = {};
    std::memcpy(expected, "r12345678,9abcdef0,55555555", 28);
    EXPECT_EQ(std::memcmp(got, expected, 32), 0);
    // Changes the caller's buffer only; the display's first byte must still be 'r'.
    spec[0] = 'm';
    EXPECT_EQ(reinterpret_cast<const char *>(Attr(pen, MUIA_Pendisplay_Spec)), got);  // the same storage each time
    EXPECT_EQ(got[0], 'r');
    NotifyLog log;
    log.Watch(pen, MUIA_Pendisplay_Spec, "Spec");
    SetAttrs(pen, MUIA_Pendisplay_Spec, "m5");
    SetAttrs(pen, MUIA_Pendisplay_Spec, "m5");  // no change, no notification
    EXPECT_EQ(log.entries.size(), 1u);
    // Read through the pointer fetched earlier. All 32 bytes are compared, so nothing of the
    // longer old specification may remain behind "m5".
    EXPECT_EQ(std::memcmp(got, "m5\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32), 0);
    // A fresh display is never empty-handed.
    Object *plain = MUI_NewObject(MUIC_Pendisplay);
    EXPECT_TRUE(Attr(plain, MUIA_Pendisplay_Spec));
    MUI_DisposeObject(plain);
    // No window was opened, so TearDown would not free this object.
    MUI_DisposeObject(pen);
}

TEST_F(PopupTest, APenPopUpTakesTheChosenPen)
{
    Object *pen = MUI_NewObject(MUIC_Poppen, MUIA_Pendisplay_Spec, "m5");
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, pen), 60, 30);
    // Queued before the click, because the request is made and answered while the click is
    // handled.
    ScriptedAnswerPush(std::string("r00000000,FFFFFFFF,00000000"));
    // The middle of the object, within the window; the click on the pen display itself opens the
    // request.
    MuiTestClick(tw.window, WORD(_left(pen) + _width(pen) / 2), WORD(_top(pen) + _height(pen) / 2));
    EXPECT_STREQ(reinterpret_cast<const char *>(Attr(pen, MUIA_Pendisplay_Spec)), "r00000000,FFFFFFFF,00000000");
    ASSERT_EQ(ScriptedRequests().size(), 1u);
    EXPECT_EQ(ScriptedRequests()[0].kind, "pen");
    EXPECT_EQ(ScriptedRequests()[0].initial, "m5");
    // The specification holds red, green and blue as 32-bit values. Only green is full, and its
    // top eight bits give the FF in 0x00FF00.
    EXPECT_EQ(MuiTestPenColour(tw.window, ULONG(Attr(pen, MUIA_Pendisplay_Pen))), 0x00FF00u);
}

}  // namespace
