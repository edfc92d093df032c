// Updates redraw only the rows that changed; over any run of edits, moves,
// selections, scrolling and look changes the window must hold, pixel for
// pixel, what a full redraw of the area draws.
#include "field_fixture.h"
#include "keys.h"

#include <random>

namespace fieldtest {
namespace {

class Redraw : public FieldTest {
protected:
    std::vector<ULONG> Pixels()
    {
        std::vector<ULONG> argb;
        ULONG w = 0, h = 0;
        EXPECT_TRUE(MuiTestWindowPixels(tw.window, argb, w, h));
        return argb;
    }
};

TEST_F(Redraw, UpdatesLeaveTheWindowAsAFullRedrawDoes)
{
    Open("Lorem ipsum dolor sit amet, consectetur\nadipiscing elit.\n\nSed do eiusmod tempor incididunt ut labore "
         "et dolore magna aliqua. Ut enim ad minim veniam,\nquis nostrud exercitation-ullamco laboris.",
         16, 5, true);
    // Active and inactive looks of their own: the background and the
    // selection's text pen change with the focus.
    ASSERT_TRUE(MuiTestSetConfigPen(tw.app, 135, "m6"));
    ASSERT_TRUE(MuiTestSetConfigPen(tw.app, 134, "m3"));
    SetAttrs(tw.window, MUIA_Window_Open, FALSE);
    ASSERT_TRUE(MuiTestOpen(&tw));
    SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    ASSERT_NE(data->Pens[2], data->Pens[0]);
    std::mt19937 rng(1912);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *const keys[] = {"'a'", "'_'", "'-'", "'wo'", "'longerword_'", "BS", "Del", "Ret", "S-BS", "S-Del",
                                "Left", "Right", "Up", "Down", "S-Left", "S-Right", "C-Left", "C-Right", "PgUp",
                                "PgDn", "Home", "End"};
    int untilCheck = 1;
    for (int step = 0; step < 1500; ++step) {
        SCOPED_TRACE(step);
        int kind = pick(40);
        if (kind < 30) {
            ASSERT_TRUE(PressNamed(keys[pick(int(sizeof keys / sizeof keys[0]))]));
        } else if (kind < 33) {
            MuiTestDrag(tw.window, WORD(_mleft(area) + pick(_mwidth(area))), WORD(_mtop(area) + pick(_mheight(area))),
                        WORD(_mleft(area) + pick(_mwidth(area))), WORD(_mtop(area) + pick(_mheight(area))));
        } else if (kind < 35) {
            MuiTestWheel(tw.window, WORD(_mleft(area) + 5), WORD(_mtop(area) + 5), WORD(pick(3) - 1),
                         WORD(pick(3) - 1));
        } else if (kind < 37) {
            static const LONG actions[] = {TEXTEDIT_ACTION_UNDO, TEXTEDIT_ACTION_REDO, TEXTEDIT_ACTION_CUT,
                                           TEXTEDIT_ACTION_PASTE, TEXTEDIT_ACTION_COPY};
            DoMethod(area, MUIM_CVTextEditField_Edit, actions[pick(5)]);
        } else if (kind < 38) {
            // The inactive look, and back.
            SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
            if (--untilCheck == 0) {
                auto updated = Pixels();
                MUI_Redraw(area, MADF_DRAWOBJECT);
                ASSERT_EQ(updated, Pixels()) << "inactive, after step " << step;
                untilCheck = 1 + pick(12);
            }
        } else {
            SetMarked(Marked());  // contents from outside, cursor kept
        }
        if (CV_GetAttr(tw.window, MUIA_Window_ActiveObject) != reinterpret_cast<IPTR>(area))
            SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
        if (--untilCheck <= 0) {
            auto updated = Pixels();
            MUI_Redraw(area, MADF_DRAWOBJECT);
            ASSERT_EQ(updated, Pixels()) << "after step " << step << ": " << Marked();
            untilCheck = 1 + pick(12);
        }
    }
}

}  // namespace
}  // namespace fieldtest
