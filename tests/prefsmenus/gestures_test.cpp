// The gesture recorder driven by the pointer in a window: the code a drag
// records, the texts a code is shown as, and matching a recorded gesture.
#include "prefswindow/prefs_fixture.h"

#include "devices/inputevent.h"
#include "prefs/gestures.h"
#include "prefs/menuedit.h"
#include "support/cvsupport.h"

#include <cstring>

#include <string>
#include <vector>

namespace prefstest {
namespace {

// A step relative to the previous pointer position, so a list adds up: ten times {1, 0} ends 10
// units right of the press.
struct Move {
    WORD dx, dy;
};

// The recorder alone in a window, without a preferences page around it. Its class comes from the
// base that PrefsTest sets up, so that setup runs first and the window is disposed of before the
// base fixture is torn down.
class Recorder : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        rec = NewObject(base->Classes[CLASS_GESTURE_RECORDER]->mcc_Class, nullptr);
        ASSERT_NE(rec, nullptr);
        ASSERT_TRUE(MuiTestCreate(&tw, rec, 300, 300));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    void TearDown() override
    {
        MuiTestDispose(&tw);
        PrefsTest::TearDown();
    }
    // A press in the middle of the drawing area, the moves with the button
    // held, and the release; the code the recorder holds then.
    ULONG Record(const std::vector<Move> &moves, WORD startX = -1, WORD startY = -1)
    {
        WORD x = startX >= 0 ? startX : WORD(_mleft(rec) + _mwidth(rec) / 2);
        WORD y = startY >= 0 ? startY : WORD(_mtop(rec) + _mheight(rec) / 2);
        MuiTestMouseMove(tw.window, x, y);
        MuiTestMouseButton(tw.window, x, y, SELECTDOWN);
        MuiTestPump(tw.app);
        // Pumping after every move hands the recorder each step on its own. The cases with zero
        // steps need this: they test what a still point does between two others.
        for (const Move &m : moves) {
            x = WORD(x + m.dx);
            y = WORD(y + m.dy);
            MuiTestMouseMove(tw.window, x, y, IEQUALIFIER_LEFTBUTTON);
            MuiTestPump(tw.app);
        }
        MuiTestMouseButton(tw.window, x, y, SELECTUP);
        MuiTestPump(tw.app);
        return ULONG(CV_GetAttr(rec, MUIA_GestureRecorder_Gesture));
    }

    MuiTestWindow tw = {};
    Object *rec = nullptr;
};

std::vector<Move> Repeat(std::vector<Move> unit, int times)
{
    std::vector<Move> out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

std::vector<Move> Then(std::vector<Move> a, const std::vector<Move> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Recorder, DragsRecordTheirStrokes)
{
    const std::vector<Move> right = Repeat({{1, 0}}, 10), down = Repeat({{0, 1}}, 10);
    std::vector<Move> nine;
    // Even turns go right and odd ones down, 6 units each, which is more than the 4 a stroke
    // needs. The ninth stroke is a right one and finds no nibble left in the code.
    for (int i = 0; i < 9; ++i)
        nine = Then(nine, Repeat({i % 2 ? Move{0, 1} : Move{1, 0}}, 6));
    // Strokes fill the code from its top nibble down: 1 is right, 2 up, 4 left and 8 down. Right,
    // down, right is therefore 1, 8, 1 or 0x18100000. A stroke in the same direction as the one
    // before adds no nibble. The last case travels 10 units in all, but never 4 without a still
    // point.
    struct Case {
        const char *what;
        std::vector<Move> moves;
        ULONG code;
    } cases[] = {
        {"right", right, 0x10000000},
        {"down-right diagonal is right", Repeat({{1, 1}}, 10), 0x10000000},
        {"up-right diagonal is up", Repeat({{1, -1}}, 10), 0x20000000},
        {"down-left diagonal is down", Repeat({{-1, 1}}, 10), 0x80000000},
        {"up-left diagonal is left", Repeat({{-1, -1}}, 10), 0x40000000},
        {"left and up-left alternating", Repeat({{-1, 0}, {-1, -1}}, 5), 0x40000000},
        {"3 units are no stroke", Repeat({{1, 0}}, 3), 0},
        {"4 units are one", Repeat({{1, 0}}, 4), 0x10000000},
        {"right, down, right", Then(Then(right, down), right), 0x18100000},
        {"right, a pause, right", Then(Then(right, {{0, 0}}), right), 0x10000000},
        {"nine strokes keep eight", nine, 0x18181818},
        {"a still point between steps restarts the travel", Repeat({{1, 0}, {0, 0}}, 10), 0},
    };
    // The cases share one recorder, so a press has to clear the code of the drag before: the case
    // of 3 units expects 0 right after one that left 0x40000000.
    for (const Case &c : cases)
        EXPECT_EQ(Record(c.moves), c.code) << c.what;
}

TEST_F(Recorder, APressOutsideRecordsNothing)
{
    EXPECT_EQ(Record(Repeat({{1, 0}}, 10)), 0x10000000u);
    // Outside the drawing area: the last code stays and nothing is matched.
    EXPECT_EQ(Record(Repeat({{0, 1}}, 10), 2, 2), 0x10000000u);
    auto *d = static_cast<GestureRecorderData *>(INST_DATA(base->Classes[CLASS_GESTURE_RECORDER]->mcc_Class, rec));
    EXPECT_EQ(d->Rec.Outside, 1);
    // This row is enabled and carries the very code the recorder still holds, so Outside alone can
    // keep it from matching.
    GestureRow row = {MENUITEM_USER, nullptr, nullptr, 0x10000000, 0, 1};
    CVPrefs record = {};
    record.Gestures = &row;
    record.GestureCount = 1;
    EXPECT_EQ(Gesture_Find(&d->Rec, &record), nullptr);
}

TEST_F(Recorder, ThePathIsDrawnWithItsStartCross)
{
    Record(Then(Then(Repeat({{1, 0}}, 10), Repeat({{0, 1}}, 10)), Repeat({{-1, 0}}, 10)));
    EXPECT_EQ(CV_GetAttr(rec, MUIA_GestureRecorder_Gesture), 0x18400000u);
    MuiTestPump(tw.app);
    auto *d = static_cast<GestureRecorderData *>(INST_DATA(base->Classes[CLASS_GESTURE_RECORDER]->mcc_Class, rec));
    ASSERT_TRUE(d->LaidOut);
    LONG text = MuiTestWindowPen(tw.window, WORD(d->StartX), WORD(d->StartY));
    LONG back = MuiTestWindowPen(tw.window, WORD(_mleft(rec) + 1), WORD(_mtop(rec) + 1));
    // The pen at the start stands for the path and the one near the corner for the background. If
    // they were equal, the checks below would hold on an empty drawing too.
    EXPECT_NE(text, back);
    for (auto [x, y] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        EXPECT_EQ(MuiTestWindowPen(tw.window, WORD(d->StartX + x), WORD(d->StartY + y)), text);
    // The first stroke runs right one cell, the second down from there.
    EXPECT_EQ(MuiTestWindowPen(tw.window, WORD(d->StartX + 8), WORD(d->StartY)), text);
    // 16 right and 8 down lies on the second stroke, while 8 and 8 is inside the bend of the three
    // strokes and has to stay background.
    EXPECT_EQ(MuiTestWindowPen(tw.window, WORD(d->StartX + 16), WORD(d->StartY + 8)), text);
    EXPECT_EQ(MuiTestWindowPen(tw.window, WORD(d->StartX + 8), WORD(d->StartY + 8)), back);
}

TEST(GestureTexts, CodesAndOptionsReadAsWords)
{
    // The code of eight rights has no zero nibble to stop at, so the walk must also end after the
    // last nibble. Its text takes 54 characters.
    struct Case {
        ULONG code;
        const char *text;
    } codes[] = {
        {0, "None"},
        {0x12000000, "Right, up"},
        {0x48000000, "Left, down"},
        {0x11111111, "Right, right, right, right, right, right, right, right"},
        {0x13100000, "Right"},  // a nibble that is no direction ends the walk
    };
    for (const Case &c : codes) {
        char buffer[128];
        Gesture_Describe(c.code, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.text) << std::hex << c.code;
    }
    const char *options[] = {"Page", "Link", "Image", "Link, image"};
    for (ULONG o = 0; o < 4; ++o) {
        char buffer[128];
        Gesture_DescribeOptions(o, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, options[o]);
    }
    // Room for five characters and the terminator: "Right, up" has to be cut to "Right" and still
    // be terminated.
    char small[6];
    Gesture_Describe(0x12000000, small, sizeof small);
    EXPECT_STREQ(small, "Right");
}

TEST(GestureMatch, TheFirstEnabledRowWithTheCode)
{
    // The fields run kind, name, action, code, options, enabled. Row 0 is disabled and row 2
    // repeats the code of row 1, so the answer rows[1] shows both that disabled rows are skipped
    // and that the first match wins.
    GestureRow rows[] = {
        {3, nullptr, nullptr, 0x10000000, 0, 0},
        {4, nullptr, nullptr, 0x10000000, 0, 1},
        {5, nullptr, nullptr, 0x10000000, 0, 1},
        {6, nullptr, nullptr, 0x20000000, 0, 1},
    };
    CVPrefs record = {};
    record.Gestures = rows;
    record.GestureCount = 4;
    GestureState st = {};
    EXPECT_EQ(Gesture_Find(&st, &record), nullptr) << "code 0";
    st.Code = 0x10000000;
    EXPECT_EQ(Gesture_Find(&st, &record), &rows[1]);
    st.Code = 0x20000000;
    EXPECT_EQ(Gesture_FindHook(nullptr, &st, &record), reinterpret_cast<IPTR>(&rows[3]));
    st.Code = 0x40000000;
    EXPECT_EQ(Gesture_Find(&st, &record), nullptr);
    st.Code = 0x10000000;
    st.Outside = 1;
    EXPECT_EQ(Gesture_Find(&st, &record), nullptr);
}

}  // namespace
}  // namespace prefstest

namespace prefstest {
namespace {

// The gestures page in a window of its own, built from the data of the loaded preferences window.
// The state pointer is fetched from the base once the page is created, and the tests reach the
// gadgets through it.
class GesturesPage : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        Doubles().on = true;
        ASSERT_TRUE(MakeLoadedWindow());
        Object *page = GesturesPage_CreatePage(data);
        ASSERT_NE(page, nullptr);
        st = base->GesturesPage;
        ASSERT_TRUE(MuiTestCreate(&tw, page, 500, 400));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    void TearDown() override
    {
        MuiTestDispose(&tw);
        PrefsTest::TearDown();
    }
    // The array lives in the record's own pool, but the strings in the rows are taken as they are:
    // callers duplicate them into the same record first.
    void SetRows(CVPrefs *p, const std::vector<GestureRow> &rows)
    {
        auto *array = static_cast<GestureRow *>(CV_AllocVecPooled(p->Pool, ULONG(rows.size() * sizeof(GestureRow))));
        ASSERT_NE(array, nullptr);
        for (size_t i = 0; i < rows.size(); ++i)
            array[i] = rows[i];
        p->Gestures = array;
        p->GestureCount = ULONG(rows.size());
    }
    // Gives the list's own entry and not a copy, so a pointer fetched once shows later edits.
    GestureEntry *Entry(LONG i)
    {
        GestureEntry *e = nullptr;
        DoMethod(st->List, MUIM_List_GetEntry, i, &e);
        return e;
    }
    // Writes the page's rows into a copy of old and returns the change bits found against old. The
    // copy goes to the caller, who frees it.
    ULONG Store(CVPrefs *old, CVPrefs **next)
    {
        *next = HostDupPrefs(old);
        EXPECT_NE(*next, nullptr);
        return *next ? GesturesPage_ToPrefs(data, *next, old) : 0;
    }

    MuiTestWindow tw = {};
    GesturesPageState *st = nullptr;
};

TEST_F(GesturesPage, ALongNameLoadsCutAndStoresOnce)
{
    CVPrefs *p = host->Prefs;
    std::string name(150, 'n');
    // One row for each display rule: a long name with both options, a disabled row without a name
    // that shows its command's label, and a kind outside the commands.
    SetRows(p, {{MENUITEM_USER, HostPrefsStrDup(p, name.c_str()), HostPrefsStrDup(p, "x-rexx:///g"), 0x12000000, 0x3, 1},
                {22, nullptr, nullptr, 0x40000000, 0, 0},
                {40, nullptr, nullptr, 0x80000000, 0, 1}});
    GesturesPage_FromPrefs(data, p);
    ASSERT_EQ(CV_GetAttr(st->List, MUIA_List_Entries), 3u);
    EXPECT_EQ(std::strlen(Entry(0)->Name), 129u);
    std::vector<std::string> row = MuiTestRowTexts(st->List, 0);
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0], "E");
    EXPECT_EQ(row[1], std::string(129, 'n'));
    EXPECT_EQ(row[2], "Link, image");
    EXPECT_EQ(row[3], "Right, up");
    row = MuiTestRowTexts(st->List, 1);
    EXPECT_EQ(row[0], "D");
    EXPECT_EQ(row[1], MenuEdit_CommandLabel(base, 22));
    EXPECT_EQ(row[2], "Page");
    EXPECT_EQ(MuiTestRowTexts(st->List, 2).at(1), "40") << "a kind that is no command row shows its number";
    EXPECT_EQ(MuiTestRowTexts(st->List, -1), (std::vector<std::string>{"S", "Title", "Start on", "Gesture"}));

    CVPrefs *next = nullptr;
    // The name went from 150 to 129 characters on loading, so the first store differs from the
    // record and reports 0x2. The second compares with the cut name and finds nothing.
    EXPECT_EQ(Store(p, &next), 0x2u);
    ASSERT_EQ(next->GestureCount, 3u);
    EXPECT_EQ(next->Gestures[2].Kind, 40);
    EXPECT_EQ(std::strlen(next->Gestures[0].Name), 129u);
    EXPECT_EQ(next->Gestures[1].Action, nullptr) << "no action stays none";
    CVPrefs *again = nullptr;
    EXPECT_EQ(Store(next, &again), 0u);
    HostFreePrefs(again);
    HostFreePrefs(next);
}

TEST_F(GesturesPage, EditsReachTheActiveRow)
{
    // The record has no gestures here, so no row is active and the gadgets stay disabled until one
    // is added.
    GesturesPage_FromPrefs(data, host->Prefs);
    EXPECT_TRUE(CV_GetAttr(st->Name, MUIA_Disabled));
    EXPECT_TRUE(CV_GetAttr(st->Recorder, MUIA_Disabled));
    CV_SetAttr(st->Add, MUIA_Pressed, FALSE);
    GestureEntry *e = Entry(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Kind, MENUITEM_USER);
    EXPECT_EQ(e->Enabled, 1u) << "an added row is in use";
    EXPECT_FALSE(CV_GetAttr(st->Name, MUIA_Disabled));
    CV_SetAttr(st->Name, MUIA_String_Contents, reinterpret_cast<IPTR>("Back"));
    CV_SetAttr(st->Recorder, MUIA_GestureRecorder_Gesture, 0x40000000);
    CV_SetAttr(st->OnImage, MUIA_Selected, TRUE);
    EXPECT_STREQ(e->Name, "Back");
    EXPECT_EQ(e->Code, 0x40000000u);
    EXPECT_EQ(e->Options, 0x2u);
    CV_SetAttr(st->OnImage, MUIA_Selected, FALSE);
    EXPECT_EQ(e->Options, 0u);
    CVPrefs *next = nullptr;
    EXPECT_EQ(Store(host->Prefs, &next), 0x2u);
    ASSERT_EQ(next->GestureCount, 1u);
    EXPECT_STREQ(next->Gestures[0].Name, "Back");
    HostFreePrefs(next);
    CV_SetAttr(st->Remove, MUIA_Pressed, FALSE);
    EXPECT_EQ(CV_GetAttr(st->List, MUIA_List_Entries), 0u);
}

TEST_F(GesturesPage, TheWindowLeavesTheGestureFieldsAlone)
{
    CVPrefs *p = host->Prefs;
    SetRows(p, {{MENUITEM_USER, HostPrefsStrDup(p, "G"), nullptr, 0x10000000, 0, 1}});
    p->GestureThreshold = 4;
    p->GesturesEnabled = TRUE;
    GestureRow *rows = p->Gestures;
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, p, app);
    data->Changed = 1;  // any change makes the window store a new record
    Apply();
    EXPECT_EQ(host->Prefs->GestureThreshold, 4u);
    EXPECT_EQ(host->Prefs->GesturesEnabled, TRUE);
    EXPECT_EQ(host->Prefs->GestureCount, 1u);
    // Apply may keep the record or replace it. The array's address can be compared in the first
    // case alone; a new record has its own array, so there the content is checked.
    if (host->Prefs == p)
        EXPECT_EQ(host->Prefs->Gestures, rows);
    else
        EXPECT_STREQ(host->Prefs->Gestures[0].Name, "G");
}

}  // namespace
}  // namespace prefstest
