// Windows and applications: the render cycle, event handlers changed while
// events are dispatched, input routing, the cycle chain, context menus,
// pens, clipping, props, input handlers and the broker.
#include "probe.h"

#include "commodities/commodities.h"
#include "graphics/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Keeps one window in tw for the test. Open fills it, the test works on it, and TearDown disposes
// it, so most tests leave the root object and its children to the fixture.
class WindowTest : public ToolkitTest {
protected:
    void SetUp() override
    {
        // Shortcuts are collected across tests; emptied here, the list holds only what the current
        // test causes.
        MuiClearMenuShortcuts();
        ToolkitTest::SetUp();
    }
    void TearDown() override
    {
        // Some tests never open a window and others dispose it themselves, so there may be nothing
        // left to dispose.
        if (tw.app)
            MuiTestDispose(&tw);
        // Comes last because it compares the object and memory counts, which still include the
        // window until it has been disposed.
        ToolkitTest::TearDown();
    }
    void Open(Object *root, LONG w = 200, LONG h = 100)
    {
        ASSERT_TRUE(MuiTestCreate(&tw, root, w, h));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }
    MuiTestWindow tw = {};
};

TEST_F(WindowTest, OpenAndCloseRunTheRenderMethodsInOrder)
{
    std::vector<std::string> log;
    Object *p = NewProbe("p");
    Probe(p)->log = &log;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    // The log is attached before the window opens, so it catches the whole sequence: setup comes
    // first, then show, then draw.
    EXPECT_EQ(log, (std::vector<std::string>{"p:setup", "p:show", "p:draw"}));
    EXPECT_TRUE(_flags(p) & MADF_SETUP);
    auto *win = reinterpret_cast<Window *>(Attr(tw.window, MUIA_Window_Window));
    ASSERT_TRUE(win);
    EXPECT_EQ(_window(p), win);
    EXPECT_TRUE(win->Flags & WFLG_WINDOWACTIVE);
    ASSERT_TRUE(_font(p));
    EXPECT_EQ(_font(p)->tf_YSize, 13);
    log.clear();
    // Drawing with MADF_DRAWUPDATE is logged as "update", unlike the full "draw" on opening.
    // Closing then undoes the opening in reverse order, hide before cleanup.
    MUI_Redraw(p, MADF_DRAWUPDATE);
    SetAttrs(tw.window, MUIA_Window_Open, FALSE);
    EXPECT_EQ(log, (std::vector<std::string>{"p:update", "p:hide", "p:cleanup"}));
    EXPECT_FALSE(_flags(p) & (MADF_SETUP | MADF_SHOWN));
    // Not shown: no drawing.
    log.clear();
    MUI_Redraw(p, MADF_DRAWOBJECT);
    EXPECT_TRUE(log.empty());
}

TEST_F(WindowTest, HandlersChangedDuringDispatchAreAskedOncePerEvent)
{
    Object *a = NewProbe("a"), *b = NewProbe("b"), *c = NewProbe("c");
    // Removing and re-adding a node puts it back into the list that is being walked, where it
    // could be met a second time for the same event. The mask is widened while the node is out of
    // the list.
    std::function<IPTR(Object *, IntuiMessage *, LONG)> readd = [](Object *obj, IntuiMessage *, LONG) {
        // As a text field does on a press: remove and add itself with a wider mask.
        DoMethod(_win(obj), MUIM_Window_RemEventHandler, &Probe(obj)->handler);
        Probe(obj)->handler.ehn_Events |= IDCMP_MOUSEMOVE;
        DoMethod(_win(obj), MUIM_Window_AddEventHandler, &Probe(obj)->handler);
        return IPTR(0);
    };
    Object *victim = c;
    std::function<IPTR(Object *, IntuiMessage *, LONG)> removeOther = [&victim](Object *, IntuiMessage *, LONG) {
        DoMethod(_win(victim), MUIM_Window_RemEventHandler, &Probe(victim)->handler);
        // Tells the probe's cleanup that the node is already gone, so that it is not removed again
        // when the window closes.
        Probe(victim)->handlerAdded = false;
        return IPTR(0);
    };
    Probe(a)->onEvent = &readd;
    Probe(b)->onEvent = &removeOther;
    std::function<void(Object *)> add = [](Object *obj) {
        ProbeData *d = Probe(obj);
        d->handler = MUI_EventHandlerNode{};
        d->handler.ehn_Object = obj;
        d->handler.ehn_Class = ProbeClass()->mcc_Class;
        d->handler.ehn_Events = IDCMP_MOUSEBUTTONS;
        d->handlerAdded = DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->handler);
    };
    // The handlers are added in setup because that is the earliest point at which _win leads to a
    // window. With equal priorities they are asked in the order a, b, c.
    Probe(a)->onSetup = Probe(b)->onSetup = Probe(c)->onSetup = &add;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a, MUIA_Group_Child, b, MUIA_Group_Child, c));
    // a re-adds itself and answers 0, b then takes c out and answers 0, and c must not be called
    // although it was in the list when the event began.
    MuiTestMouseButton(tw.window, 10, 30, SELECTDOWN);
    // a was asked once though it re-added itself; c was removed before its turn.
    EXPECT_EQ(Probe(a)->events, 1u);
    EXPECT_EQ(Probe(b)->events, 1u);
    EXPECT_EQ(Probe(c)->events, 0u);
    MuiTestMouseButton(tw.window, 10, 30, SELECTUP);
    EXPECT_EQ(Probe(a)->events, 2u);
    EXPECT_EQ(Probe(c)->events, 0u);
    // a's mask now holds mouse moves; b never asked for them.
    MuiTestMouseMove(tw.window, 12, 31);
    // Counts so far: a and b had the press and the release, 2 each. The move goes to a alone,
    // because only its mask was widened, so a reaches 3 and b stays at 2.
    EXPECT_EQ(Probe(a)->events, 3u);
    EXPECT_EQ(Probe(b)->events, 2u);
}

TEST_F(WindowTest, HandlersRunByPriorityUntilOneEats)
{
    std::vector<std::string> order;
    Object *p[3] = {NewProbe("low"), NewProbe("high"), NewProbe("mid")};
    // Matched by index with p: low is -5, high is 10, mid is 0. The children are added in a
    // different order from the priorities, so list order alone would give the wrong result.
    const BYTE priorities[3] = {-5, 10, 0};
    std::function<IPTR(Object *, IntuiMessage *, LONG)> record = [&order](Object *obj, IntuiMessage *, LONG) {
        order.push_back(Probe(obj)->name);
        // mid eats the event, which must keep it from low, the one remaining handler.
        return IPTR(std::string(Probe(obj)->name) == "mid" ? MUI_EventHandlerRC_Eat : 0);
    };
    std::function<void(Object *)> add = [&](Object *obj) {
        ProbeData *d = Probe(obj);
        d->handler = MUI_EventHandlerNode{};
        d->handler.ehn_Object = obj;
        for (int i = 0; i < 3; ++i)
            if (p[i] == obj)
                d->handler.ehn_Priority = priorities[i];
        d->handler.ehn_Events = IDCMP_RAWKEY;
        // No object is made active in this test, so without this flag the handlers would get no
        // keys.
        d->handler.ehn_Flags = MUI_EHF_ALWAYSKEYS;
        d->handlerAdded = DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->handler);
    };
    for (Object *o : p) {
        Probe(o)->onEvent = &record;
        Probe(o)->onSetup = &add;
    }
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p[0], MUIA_Group_Child, p[1], MUIA_Group_Child, p[2]));
    MuiTestRawKey(0x20, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"high", "mid"}));
}

TEST_F(WindowTest, KeysReachTheWindowWithTheirDeadKeyBytesButRightAmigaGoesToTheMenus)
{
    struct Seen {
        UWORD code;
        UWORD qualifier;
        LONG muikey;
        UBYTE prev[4];
        bool hadAddress;
    };
    std::vector<Seen> seen;
    Object *p = NewProbe("p", MUIA_CycleChain, 1);
    std::function<IPTR(Object *, IntuiMessage *, LONG)> record = [&seen](Object *, IntuiMessage *im, LONG key) {
        Seen s = {im->Code, im->Qualifier, key, {}, im->IAddress != nullptr};
        // The dead-key bytes are copied while the event is being handled, since seen is read only
        // after the message is done with.
        if (im->IAddress)
            std::memcpy(s.prev, im->IAddress, 4);
        seen.push_back(s);
        return IPTR(MUI_EventHandlerRC_Eat);
    };
    std::function<void(Object *)> add = [](Object *obj) {
        ProbeData *d = Probe(obj);
        d->handler = MUI_EventHandlerNode{};
        d->handler.ehn_Object = obj;
        d->handler.ehn_Events = IDCMP_RAWKEY;
        d->handlerAdded = DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->handler);
    };
    Probe(p)->onEvent = &record;
    Probe(p)->onSetup = &add;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    // Not the active object and no ALWAYSKEYS: no keys.
    MuiTestKey(0x20, 0);
    EXPECT_TRUE(seen.empty());
    SetAttrs(tw.window, MUIA_Window_ActiveObject, p);
    MuiTestKey(0x21, IEQUALIFIER_LSHIFT);
    // MuiTestKey sends a press and a release, so one call gives two entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].code, 0x21);
    EXPECT_EQ(seen[0].qualifier, IEQUALIFIER_LSHIFT);
    // The release carries the same code with the up bit set: 0x21 becomes 0xA1. Its MUI key is
    // MUIKEY_RELEASE and not the key's meaning.
    EXPECT_EQ(seen[1].code, 0x21 | IECODE_UP_PREFIX);
    EXPECT_EQ(seen[1].muikey, MUIKEY_RELEASE);
    ASSERT_TRUE(seen[1].hadAddress);
    EXPECT_EQ(seen[1].prev[0], 0x21);  // the press before it
    EXPECT_EQ(seen[0].muikey, MUI_RawKeyToMUIKey(0x21, IEQUALIFIER_LSHIFT));
    seen.clear();
    MuiTestKey(0x32, IEQUALIFIER_RCOMMAND);  // Right-Amiga X
    // Nothing arrives although p is still active and listens for raw keys; the key turns up in the
    // shortcut list instead, as the code with its lower-case character.
    EXPECT_TRUE(seen.empty());
    auto shortcuts = MuiMenuShortcuts();
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].code, 0x32);
    EXPECT_EQ(shortcuts[0].character, 'x');
}

TEST_F(WindowTest, TabAndPressesMoveTheActiveObjectAlongTheCycleChain)
{
    std::vector<std::string> log;
    // s lies between the other two on screen but has no MUIA_CycleChain, so Tab must step over it.
    Object *a = NewProbe("a", MUIA_CycleChain, 1), *skip = NewProbe("s"), *b = NewProbe("b", MUIA_CycleChain, 1);
    Probe(a)->log = Probe(b)->log = &log;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, a, MUIA_Group_Child, skip,
                       MUIA_Group_Child, b),
         300, 60);
    log.clear();
    MuiTestKey(RAWKEY_TAB, 0);
    MuiTestKey(RAWKEY_TAB, 0);
    MuiTestKey(RAWKEY_TAB, IEQUALIFIER_LSHIFT);
    // With nothing active, the first Tab takes a, the second goes on to b and Shift-Tab returns to
    // a. The old object hears that it is inactive before the new one becomes active.
    EXPECT_EQ(log, (std::vector<std::string>{"a:active", "a:inactive", "b:active", "b:inactive", "a:active"}));
    log.clear();
    MuiTestClick(tw.window, WORD(_left(b) + 2), WORD(_top(b) + 2));
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(b));
    MuiTestClick(tw.window, WORD(_left(skip) + 2), WORD(_top(skip) + 2));
    // A press on an object outside the chain does not take the active state away from b, and the
    // log shows no further change.
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(b));
    EXPECT_EQ(log, (std::vector<std::string>{"a:inactive", "b:active"}));
    // Disposed here and not in TearDown, because a and b still note hide and cleanup in log, which
    // ends with this function.
    MuiTestDispose(&tw);
}

TEST_F(WindowTest, WheelStepsArriveAsExtendedMouseWithWheelData)
{
    std::vector<std::pair<WORD, WORD>> wheels;
    Object *p = NewProbe("p");
    std::function<IPTR(Object *, IntuiMessage *, LONG)> record = [&wheels](Object *, IntuiMessage *im, LONG) {
        // The class and code are checked before IAddress is read, as only this kind of message
        // carries wheel data there.
        if (im->Class == IDCMP_EXTENDEDMOUSE && im->Code == IMSGCODE_INTUIWHEELDATA) {
            auto *w = static_cast<IntuiWheelData *>(im->IAddress);
            wheels.emplace_back(w->WheelX, w->WheelY);
        }
        return IPTR(0);
    };
    std::function<void(Object *)> add = [](Object *obj) {
        ProbeData *d = Probe(obj);
        d->handler = MUI_EventHandlerNode{};
        d->handler.ehn_Object = obj;
        d->handler.ehn_Events = IDCMP_EXTENDEDMOUSE;
        d->handlerAdded = DoMethod(_win(obj), MUIM_Window_AddEventHandler, &d->handler);
    };
    Probe(p)->onEvent = &record;
    Probe(p)->onSetup = &add;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    MuiTestWheel(tw.window, 20, 30, 0, 2);
    MuiTestWheel(tw.window, 20, 30, -1, 0);
    // A wheel step of 2 is delivered as two messages of 1 each, while -1 sideways is a single
    // message. The two calls therefore give three entries.
    EXPECT_EQ(wheels, (std::vector<std::pair<WORD, WORD>>{{0, 1}, {0, 1}, {-1, 0}}));
}

TEST_F(WindowTest, ARightPressBuildsTheContextMenuAndAChoiceGoesBackToTheObject)
{
    Object *item = MUI_MakeObject(MUIO_Menuitem, "Copy", nullptr, 0, 2);
    Object *strip = MUI_NewObject(MUIC_Menustrip, MUIA_Family_Child,
                                  MUI_NewObject(MUIC_Menu, MUIA_Menu_Title, "Edit", MUIA_Family_Child, item,
                                                MUIA_Family_Child, MUI_MakeObject(MUIO_Menuitem, NM_BARLABEL, nullptr, 0, 0)));
    ASSERT_TRUE(strip);
    // The probe refers to the strip without owning it, so the strip stays with the test until the
    // end.
    Object *p = NewProbe("p", MUIA_ContextMenu, strip);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    LONG triggered = 0;
    // Choosing an item is reported through its trigger attribute, so triggered turns from 0 to 1
    // when the choice reaches the item.
    DoMethod(item, MUIM_Notify, MUIA_Menuitem_Trigger, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &triggered);
    EXPECT_EQ(Attr(item, MUIA_UserData), 2u);
    // The press must land inside p, 3 pixels in from its corner, for p's own menu to be the one
    // that is built.
    MuiTestMouseButton(tw.window, WORD(_left(p) + 3), WORD(_top(p) + 3), MENUDOWN);
    EXPECT_EQ(MuiTestContextMenu(tw.window), strip);
    MuiTestChooseContextItem(tw.window, item);
    EXPECT_EQ(triggered, 1);
    // The window goes first, so that p no longer exists when the strip it refers to is disposed.
    MuiTestDispose(&tw);
    MUI_DisposeObject(strip);  // an area does not own its context menu
}

TEST_F(WindowTest, PenSpecificationsAreCountedPerRenderInfo)
{
    Object *p = NewProbe("p");
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    MUI_RenderInfo *mri = muiRenderInfo(p);
    // The open window may hold pens of its own, so the checks compare with this starting value and
    // not with zero.
    size_t base = MUI_PensInUse(mri);
    struct Case {
        const char *spec;
        LONG pen;  // -1: a colour pen, compared by its colour
        ULONG rgb;
    };
    // An m entry picks from the window's pen table and p7 is pen 7 itself. An r entry holds three
    // 32-bit parts of which the top byte counts: 12345678, 9ABCDEF0 and 00000000 give 0x129A00.
    const Case cases[] = {
        {"m2", LONG(mri->mri_Pens[MPEN_BACKGROUND]), 0},
        {"m5", LONG(mri->mri_Pens[MPEN_TEXT]), 0},
        {"p7", 7, 0},
        {"rFFFFFFFF,00000000,80808080", -1, 0xFF0080},
        {"r12345678,9ABCDEF0,00000000", -1, 0x129A00},
    };
    std::vector<LONG> obtained;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        MUI_PenSpec spec = {};
        std::snprintf(spec.buf, sizeof spec.buf, "%s", c.spec);
        LONG pen = MUI_ObtainPen(mri, &spec, 0);
        obtained.push_back(pen);
        if (c.pen >= 0)
            EXPECT_EQ(pen, c.pen);
        else
            EXPECT_EQ(MuiTestPenColour(tw.window, MUIPEN(pen)), c.rgb);
    }
    // The same colour twice is the same pen; each obtain counts.
    MUI_PenSpec again = {"rFFFFFFFF,00000000,80808080"};
    LONG twice = MUI_ObtainPen(mri, &again, 0);
    EXPECT_EQ(twice, obtained[3]);
    // Five pens from the table and the repeated one make 6, although the repeated colour shares
    // its pen with obtained[3].
    EXPECT_EQ(MUI_PensInUse(mri), base + 6);
    for (LONG pen : obtained)
        MUI_ReleasePen(mri, pen);
    // Each obtain needs its own release; twice has the same number as a pen released in the loop
    // but stands for a second count.
    MUI_ReleasePen(mri, twice);
    EXPECT_EQ(MUI_PensInUse(mri), base);
}

TEST_F(WindowTest, DrawingInsideAClipNeverTouchesPixelsOutsideIt)
{
    Object *p = NewProbe("p");
    std::function<void(Object *)> draw = [](Object *obj) {
        MUI_RenderInfo *mri = muiRenderInfo(obj);
        APTR clip = MUI_AddClipping(mri, WORD(_mleft(obj) + 5), WORD(_mtop(obj) + 4), 10, 6);
        SetAPen(_rp(obj), _pens(obj)[MPEN_FILL]);
        // The rectangle is far larger than the window on all sides, so whatever limits the filled
        // area must come from the clip.
        RectFill(_rp(obj), -100, -100, 5000, 5000);
        // Takes the handle from MUI_AddClipping, so the clip ends with this callback and does not
        // cut later drawing.
        MUI_RemoveClipping(mri, clip);
    };
    Probe(p)->onDraw = &draw;
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p), 100, 60);
    LONG fill = LONG(muiRenderInfo(p)->mri_Pens[MPEN_FILL]);
    std::vector<ULONG> pixels;
    ULONG w = 0, h = 0;
    ASSERT_TRUE(MuiTestWindowPixels(tw.window, pixels, w, h));
    ULONG inside = 0;
    for (WORD y = 0; y < WORD(h); ++y)
        for (WORD x = 0; x < WORD(w); ++x) {
            // The bounds are half open and match the clip: columns 5 to 14 and rows 4 to 9 from
            // the object's inner corner.
            bool in = x >= _mleft(p) + 5 && x < _mleft(p) + 15 && y >= _mtop(p) + 4 && y < _mtop(p) + 10;
            bool filled = MuiTestWindowPen(tw.window, x, y) == fill && y >= 18;  // the title bar shares the pen
            if (in)
                inside += filled;
            else
                ASSERT_FALSE(filled) << x << "," << y;
        }
    // 10 by 6 pixels. Together with the check on the outside, this shows that the clip is filled
    // completely and nothing else is.
    EXPECT_EQ(inside, 60u);
}

TEST_F(WindowTest, ButtonsNotifyPressedFalseOnReleaseInside)
{
    Object *button = MUI_MakeObject(MUIO_Button, "_Ok");
    ASSERT_TRUE(button);
    LONG releases = 0;
    DoMethod(button, MUIM_Notify, MUIA_Pressed, FALSE, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &releases);
    // The empty rectangle under the button leaves room in the window for the pointer to be
    // released below it.
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, button, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle)), 120, 80);
    // The middle of the button, so that the press lands inside it whatever size the layout gave
    // it.
    WORD x = WORD(_left(button) + _width(button) / 2), y = WORD(_top(button) + _height(button) / 2);
    MuiTestClick(tw.window, x, y);
    EXPECT_EQ(releases, 1);
    // Pressed, dragged out, released outside: no release event.
    MuiTestMouseMove(tw.window, x, y);
    MuiTestMouseButton(tw.window, x, y, SELECTDOWN);
    EXPECT_EQ(Attr(button, MUIA_Selected), TRUE);
    MuiTestMouseMove(tw.window, x, WORD(_bottom(button) + 20));
    // While the mouse button is held, Selected follows the pointer: true inside the object, false
    // as soon as it is dragged out.
    EXPECT_EQ(Attr(button, MUIA_Selected), FALSE);
    MuiTestMouseButton(tw.window, x, WORD(_bottom(button) + 20), SELECTUP);
    EXPECT_EQ(releases, 1);
    SetAttrs(button, MUIA_Disabled, TRUE);
    MuiTestClick(tw.window, x, y);
    EXPECT_EQ(releases, 1);
}

TEST_F(WindowTest, PropClampsItsFirstAndStepsByTheDeltaFactor)
{
    Object *prop = MUI_NewObject(MUIC_Scrollbar, MUIA_Group_Horiz, TRUE, MUIA_Prop_Entries, 100, MUIA_Prop_Visible, 30);
    ASSERT_TRUE(prop);
    EXPECT_EQ(Attr(prop, MUIA_Prop_Horiz), TRUE);
    struct Case {
        IPTR method;
        // A method of 0 stands for setting MUIA_Prop_First directly; otherwise the argument is the
        // number of steps handed to the method.
        LONG argument;  // a First to set, or the steps of the method
        LONG expected;
    };
    // The cases build on each other, with First limited to 0 up to 100 - 30 = 70. From 0, two
    // steps of 13 give 26, one back gives 13, five back would be -52 and stop at 0, and 100
    // forward stop at 70.
    const Case cases[] = {
        {0, 50, 50}, {0, 71, 70}, {0, -4, 0}, {MUIM_Prop_Increase, 2, 26}, {MUIM_Prop_Decrease, 1, 13},
        {MUIM_Prop_Decrease, 5, 0}, {MUIM_Prop_Increase, 100, 70},
    };
    SetAttrs(prop, MUIA_Prop_DeltaFactor, 13);
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.method << " " << c.argument);
        if (c.method)
            DoMethod(prop, c.method, c.argument);
        else
            SetAttrs(prop, MUIA_Prop_First, c.argument);
        EXPECT_EQ(LONG(Attr(prop, MUIA_Prop_First)), c.expected);
    }
    // Fewer entries pull First back, with a notification of the new value.
    LONG seen = -1;
    DoMethod(prop, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, MUIV_TriggerValue, &seen);
    SetAttrs(prop, MUIA_Prop_Entries, 40);
    // First stood at 70, but with 40 entries and 30 visible only 10 is possible; the notification
    // must carry this corrected value.
    EXPECT_EQ(seen, 10);
    MUI_DisposeObject(prop);
}

TEST_F(WindowTest, InputHandlersRunOnTheirSignalsAndTheBrokerHookSeesEveryPortMessage)
{
    Object *p = NewProbe("p");
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    // Takes whichever signal bit is free in this task and gives -1 if there is none. The handlers'
    // masks are built from it as 1 << bit.
    BYTE bit = AllocSignal(-1);
    ASSERT_GE(bit, 0);
    // Two handlers on one signal (as text fields sharing a port): both run.
    Object *q = NewProbe("q");
    // q joins the open window's group, so it is owned there and disposed along with p.
    ASSERT_TRUE(DoMethod(_parent(p), OM_ADDMEMBER, q));
    MUI_InputHandlerNode ihn = {}, ihn2 = {};
    ihn.ihn_Object = p;
    ihn2.ihn_Object = q;
    ihn.ihn_Signals = ihn2.ihn_Signals = 1u << bit;
    ihn.ihn_Method = ihn2.ihn_Method = PROBEM_Ping;
    ASSERT_TRUE(DoMethod(tw.app, MUIM_Application_AddInputHandler, &ihn));
    ASSERT_TRUE(DoMethod(tw.app, MUIM_Application_AddInputHandler, &ihn2));
    MuiTestPump(tw.app);
    // Pumping without the signal must not call a handler.
    EXPECT_EQ(Probe(p)->pings, 0u);
    Signal(FindTask(nullptr), 1u << bit);
    MuiTestPump(tw.app);
    EXPECT_EQ(Probe(p)->pings, 1u);
    EXPECT_EQ(Probe(q)->pings, 1u);
    // SetSignal with two zeros only reads the signals. The bit must be clear by now, otherwise the
    // next pump would run both handlers again for the same signal.
    EXPECT_EQ(SetSignal(0, 0) & (1u << bit), 0u);  // taken
    MuiTestPump(tw.app);
    EXPECT_EQ(Probe(p)->pings, 1u);
    // The handlers are taken out before the bit is freed, so none still waits on a signal that may
    // be handed out again.
    DoMethod(tw.app, MUIM_Application_RemInputHandler, &ihn2);
    DoMethod(tw.app, MUIM_Application_RemInputHandler, &ihn);
    FreeSignal(bit);

    // Every message at the broker port goes through the hook, then away.
    struct BrokerSeen {
        APTR app;
        ULONG messages;
    } seen = {};
    struct Entry {
        static IPTR Call(Hook *h, APTR app, APTR msg)
        {
            auto *s = static_cast<BrokerSeen *>(h->h_Data);
            s->app = app;
            // Adds 1 for each input event and 0 for any other kind of message at the port.
            s->messages += CxMsgType(static_cast<CxMsg *>(msg)) == CXM_IEVENT;
            return 0;
        }
    };
    Hook hook = {{nullptr, nullptr}, Entry::Call, nullptr, &seen};
    auto *broker = reinterpret_cast<CxObj *>(Attr(tw.app, MUIA_Application_Broker));
    auto *port = reinterpret_cast<MsgPort *>(Attr(tw.app, MUIA_Application_BrokerPort));
    ASSERT_TRUE(broker && port);
    SetAttrs(tw.app, MUIA_Application_BrokerHook, &hook);
    // A broker starts out inactive and passes no input events to the objects attached to it until
    // it is activated.
    ActivateCxObj(broker, TRUE);
    // The sender copies each event that reaches the broker to the application's port, where the
    // pump finds it and calls the hook.
    CxObj *sender = CxSender(port, 1);
    AttachCxObj(broker, sender);
    MuiTestKey(0x20, 0);
    MuiTestPump(tw.app);
    EXPECT_EQ(seen.app, tw.app);
    EXPECT_EQ(seen.messages, 2u);  // down and up
    // An empty port shows that the messages were taken off the queue and not only shown to the
    // hook.
    EXPECT_EQ(MsgPortQueued(port), 0u);
    DeleteCxObj(sender);
}

TEST_F(WindowTest, ConfigurationItemsAnswerPenSpecificationsAndUnknownItemsFail)
{
    Object *p = NewProbe("p");
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, p));
    for (ULONG item : {132u, 133u, 134u, 135u, 240u}) {
        SCOPED_TRACE(item);
        IPTR storage = 0;
        ASSERT_TRUE(DoMethod(p, MUIM_GetConfigItem, item, &storage));
        // The item's answer is a pointer written into storage; it is used as a pen specification
        // and must give a valid pen, which is released at once so that the window can close.
        auto *spec = reinterpret_cast<MUI_PenSpec *>(storage);
        ASSERT_TRUE(spec);
        LONG pen = MUI_ObtainPen(muiRenderInfo(p), spec, 0);
        EXPECT_GE(pen, 0);
        MUI_ReleasePen(muiRenderInfo(p), pen);
    }
    IPTR storage = 0;
    EXPECT_FALSE(DoMethod(p, MUIM_GetConfigItem, 9999, &storage));
    // A failed request must leave the caller's variable as it was.
    EXPECT_EQ(storage, 0u);
}

TEST_F(WindowTest, ScreenToFrontIsRecorded)
{
    Open(NewProbe("p"));
    DoMethod(tw.window, MUIM_Window_ScreenToFront);
    DoMethod(tw.window, MUIM_Window_ScreenToFront);
    EXPECT_EQ(MuiTestScreenToFrontCount(tw.window), 2u);
}

TEST_F(WindowTest, TextCentresAndRightAlignsItsLines)
{
    // SetMax FALSE lets the object grow wider than its single letter; without spare width the
    // alignment could not be seen.
    Object *centred = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33cE", MUIA_Text_SetMax, FALSE);
    Object *right = MUI_NewObject(MUIC_Text, MUIA_Text_Contents, "\33rE", MUIA_Text_SetMax, FALSE);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, centred, MUIA_Group_Child, right), 120, 60);
    // Scans the inner area for pixels in the text pen and gives the leftmost and rightmost column.
    // Without any such pixel last stays -1, which the ASSERT_GE after each call catches.
    auto inkColumns = [&](Object *obj, WORD *first, WORD *last) {
        LONG text = LONG(_pens(obj)[MPEN_TEXT]);
        *first = 10000;
        *last = -1;
        for (WORD y = _mtop(obj); y <= _mbottom(obj); ++y)
            for (WORD x = _mleft(obj); x <= _mright(obj); ++x)
                if (MuiTestWindowPen(tw.window, x, y) == text) {
                    *first = x < *first ? x : *first;
                    *last = x > *last ? x : *last;
                }
    };
    WORD first, last;
    inkColumns(centred, &first, &last);
    ASSERT_GE(last, 0);
    // The middle of the ink may lie up to 4 pixels from the middle of the object, as a letter does
    // not fill its cell evenly.
    EXPECT_NEAR((first + last) / 2.0, (_mleft(centred) + _mright(centred)) / 2.0, 4.0);
    inkColumns(right, &first, &last);
    ASSERT_GE(last, 0);
    EXPECT_GE(last, _mright(right) - 8);
    // Together with the line above: the ink ends near the right edge and starts in the right half,
    // so text stretched over the width would fail.
    EXPECT_GT(first, _mleft(right) + _mwidth(right) / 2);
}

using WindowDeathTest = WindowTest;

TEST_F(WindowDeathTest, DeletingACustomClassWithLiveObjectsAborts)
{
    MUI_CustomClass *mcc = MUI_CreateCustomClass(nullptr, MUIC_Area, nullptr, 8, nullptr);
    ASSERT_TRUE(mcc);
    Object *obj = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
    ASSERT_TRUE(obj);
    // The statement runs in a child process that ends there, so in this process the class and obj
    // are still intact. They are then released in the order that is allowed, the object before its
    // class.
    EXPECT_DEATH(MUI_DeleteCustomClass(mcc), "still exist");
    MUI_DisposeObject(obj);
    EXPECT_TRUE(MUI_DeleteCustomClass(mcc));
}

TEST_F(WindowDeathTest, ClosingAWindowWithPensStillObtainedAborts)
{
    Object *p = NewProbe("p");
    // Obtains a pen in setup and keeps it, so that closing the window finds one still in use.
    std::function<void(Object *)> leak = [](Object *obj) {
        MUI_PenSpec spec = {"m6"};
        MUI_ObtainPen(muiRenderInfo(obj), &spec, 0);
    };
    Probe(p)->onSetup = &leak;
    Open(p);
    EXPECT_DEATH(SetAttrs(tw.window, MUIA_Window_Open, FALSE), "pens still obtained");
    // Only the child process died; here the window is still open with the pen held. The callback
    // is taken away so that it cannot leak again.
    Probe(p)->onSetup = nullptr;
    // "m6" resolved to the fill entry of the pen table, so the pen is released by that number.
    // Without this, TearDown would close the window and abort.
    MUI_ReleasePen(muiRenderInfo(p), LONG(muiRenderInfo(p)->mri_Pens[MPEN_FILL]));
}

}  // namespace

namespace {

TEST_F(WindowTest, StringGadgetsTakeTypedTextWhileActiveAndTabLeavesThem)
{
    Object *first = MUI_NewObject(MUIC_String, MUIA_String_MaxLen, 8, MUIA_CycleChain, 1);
    Object *second = MUI_NewObject(MUIC_String, MUIA_CycleChain, 1, MUIA_String_Contents, "x");
    ASSERT_TRUE(first && second);
    LONG acknowledged = 0;
    DoMethod(first, MUIM_Notify, MUIA_String_Acknowledge, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1,
             &acknowledged);
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, first, MUIA_Group_Child, second), 200, 60);
    // The text goes nowhere because neither gadget has been made active yet.
    MuiTestType("ignored");  // nothing active: no gadget takes keys
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(first, MUIA_String_Contents)), "");
    MuiTestClick(tw.window, WORD(_left(first) + 4), WORD(_top(first) + 4));
    ASSERT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(first));
    ASSERT_TRUE(MuiTestType("hEllo wide"));  // what does not fit in MaxLen - 1 is dropped
    // MaxLen counts the terminating zero, so 8 leaves room for 7 characters: "hEllo w" fits and
    // "ide" is dropped.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(first, MUIA_String_Contents)), "hEllo w");
    MuiTestKey(RAWKEY_BACKSPACE);
    MuiTestKey(RAWKEY_RETURN);
    // Backspace takes the w and leaves the space before it. Return adds nothing to the contents
    // and only sets off the acknowledge notification.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(first, MUIA_String_Contents)), "hEllo ");
    EXPECT_EQ(acknowledged, 1);
    MuiTestKey(RAWKEY_TAB);
    EXPECT_EQ(Attr(tw.window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(second));
    MuiTestType("y\xe9");  // the accent comes through a dead key
    // Typing goes on behind the existing "x", and first is unchanged because the keys now go to
    // the active gadget alone.
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(second, MUIA_String_Contents)), "xy\xe9");
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(first, MUIA_String_Contents)), "hEllo ");
}

}  // namespace

namespace {

// Whatever allocation fails while a window opens, the window is either open
// or closed afterwards, and nothing is left behind.
TEST_F(WindowTest, OpeningUnderMemoryFailuresLeaksNothing)
{
    Open(MUI_NewObject(MUIC_Group, MUIA_Group_Child, NewProbe("warm"), MUIA_Group_Child, MUI_MakeObject(MUIO_Button, "b")));
    MuiTestDispose(&tw);  // fonts and classes are made once; measure after
    // Replaces the fixture's starting value, so that TearDown too compares with the state after
    // the warm-up and does not count what is allocated once and kept.
    blocks = ExecLiveBlocks();
    for (ULONG nth = 1; nth < 40; ++nth) {
        SCOPED_TRACE(nth);
        MuiTestWindow w = {};
        Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, NewProbe("p"), MUIA_Group_Child,
                                     MUI_MakeObject(MUIO_Button, "b"), MUIA_Group_Child, MUI_NewObject(MUIC_Scrollbar));
        ASSERT_TRUE(root);
        ASSERT_TRUE(MuiTestCreate(&w, root, 120, 60));
        // Armed around the opening alone: the objects and the application already exist, so the
        // nth allocation counted is one made while the window opens.
        ExecFailAllocation(nullptr, nth);
        SetAttrs(w.window, MUIA_Window_Open, TRUE);
        ExecFailAllocation(nullptr, 0);
        // Both outcomes are allowed, depending on which allocation failed, but a window that
        // claims to be open must also have its Intuition window.
        if (Attr(w.window, MUIA_Window_Open)) {
            EXPECT_TRUE(Attr(w.window, MUIA_Window_Window));
        }
        MuiTestDispose(&w);
        // Checked in each round, so the trace names the allocation whose failure left something
        // behind.
        EXPECT_EQ(ExecLiveBlocks(), blocks);
    }
}

}  // namespace
