// Notification: state attributes notify on change, events on every set;
// two-way links settle; MUIA_NoNotify; trigger values; targets resolved when
// the notification fires; re-entry.
#include "probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Notify = ToolkitTest;

// Each object's notification sets the other, which would go round for ever if nothing stopped it.
// The log records every set that reaches the area and so shows how many rounds were made.
TEST_F(Notify, TwoWayLinkBetweenScrollbarAndAreaSettlesAfterOneRound)
{
    std::vector<std::string> log;
    Object *bar = MUI_NewObject(MUIC_Scrollbar, MUIA_Prop_Entries, 500, MUIA_Prop_Visible, 100);
    Object *area = NewProbe("area");
    ASSERT_TRUE(bar && area);
    Probe(area)->log = &log;
    DoMethod(bar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, area, 3, MUIM_Set, PROBE_Value, MUIV_TriggerValue);
    DoMethod(area, MUIM_Notify, PROBE_Value, MUIV_EveryTime, bar, 3, MUIM_Set, MUIA_Prop_First, MUIV_TriggerValue);
    ULONG barChanges = 0;
    DoMethod(bar, MUIM_Notify, MUIA_Prop_First, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &barChanges);

    // From the area: the bar clamps 1000 to 400 and tells the area once.
    SetAttrs(area, PROBE_Value, 1000);
    // First can be at most Entries minus Visible, 500 - 100 = 400. The clamped value differs from
    // what the area sent, so the bar has to report back, and the second log entry is that answer.
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), 400u);
    EXPECT_EQ(Attr(area, PROBE_Value), 400u);
    EXPECT_EQ(log, (std::vector<std::string>{"area:set 1000", "area:set 400"}));

    // From the bar: the area hears it once, and its echo changes nothing.
    log.clear();
    SetAttrs(bar, MUIA_Prop_First, 50);
    // The area's own notification sends 50 back to the bar, which already stands at 50; an
    // unchanged First does not notify, so the chain ends here.
    EXPECT_EQ(log, (std::vector<std::string>{"area:set 50"}));
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), 50u);

    // MUIA_NoNotify moves the bar alone.
    log.clear();
    SetAttrs(bar, MUIA_NoNotify, TRUE, MUIA_Prop_First, 70);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), 70u);
    // The method form must be as quiet as the MUIA_NoNotify tag above: the bar moves and the area
    // hears nothing.
    DoMethod(bar, MUIM_NoNotifySet, MUIA_Prop_First, 80);
    EXPECT_TRUE(log.empty());
    MUI_DisposeObject(bar);
    MUI_DisposeObject(area);
}

// Which attributes notify on every set and which only on change.
TEST_F(Notify, StateAttributesNotifyOnChangeEventsOnEverySet)
{
    struct Case {
        const char *what;
        CONST_STRPTR cls;
        Tag attr;
        IPTR value;
        // A state attribute gives 1, since the second set changes nothing; an event gives 2, since
        // it notifies even when the value stays the same.
        ULONG expected;  // notifications after setting the value twice
    };
    const Case cases[] = {
        {"Prop_First (state)", MUIC_Prop, MUIA_Prop_First, 3, 1},
        {"Selected (state)", MUIC_Rectangle, MUIA_Selected, TRUE, 1},
        {"Disabled (state)", MUIC_Rectangle, MUIA_Disabled, TRUE, 1},
        {"Pressed (event)", MUIC_Rectangle, MUIA_Pressed, FALSE, 2},
        {"Menuitem_Trigger (event)", MUIC_Menuitem, MUIA_Menuitem_Trigger, TRUE, 2},
        {"Window_CloseRequest (event)", MUIC_Window, MUIA_Window_CloseRequest, TRUE, 2},
        {"custom attribute (event)", nullptr, PROBE_Value, 7, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The Prop tags go to each class named in the table but matter only to the prop, whose
        // First may then reach 10 - 2 = 8, so that setting 3 is not clamped. No class means a
        // probe.
        Object *obj = c.cls ? MUI_NewObject(c.cls, MUIA_Prop_Entries, 10, MUIA_Prop_Visible, 2) : NewProbe("p");
        ASSERT_TRUE(obj);
        ULONG count = 0;
        LONG seen = -1;
        DoMethod(obj, MUIM_Notify, c.attr, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, MUIV_TriggerValue, &seen);
        struct Counter {
            static IPTR Entry(Hook *h, APTR, APTR)
            {
                ++*static_cast<ULONG *>(h->h_Data);
                return 0;
            }
        };
        // h_Data carries the address of count into the static entry. Both hook and count must
        // outlive the notification, so obj is disposed at the end of each round.
        Hook hook = {{nullptr, nullptr}, Counter::Entry, nullptr, &count};
        DoMethod(obj, MUIM_Notify, c.attr, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_CallHook, &hook);
        SetAttrs(obj, c.attr, c.value);
        SetAttrs(obj, c.attr, c.value);
        EXPECT_EQ(count, c.expected);
        EXPECT_EQ(seen, LONG(c.value));
        MUI_DisposeObject(obj);
    }
}

TEST_F(Notify, TriggerValuesAndTheirReplacementsInTheAction)
{
    struct Case {
        IPTR trigger;
        IPTR set;
        IPTR word;       // the action's value word
        LONG expected;   // what MUIM_WriteLong wrote, -1 when it did not fire
    };
    // A fixed trigger fires only on an equal value, so 6 against 5 leaves the -1 untouched.
    // MUIV_NotTriggerValue is a logical not, giving 1 for 0 and 0 for 9, and a plain word such as
    // 42 is passed on as it is.
    const Case cases[] = {
        {5, 5, 42, 42},
        {5, 6, 42, -1},
        {MUIV_EveryTime, 6, MUIV_TriggerValue, 6},
        {MUIV_EveryTime, 0, MUIV_NotTriggerValue, 1},
        {MUIV_EveryTime, 9, MUIV_NotTriggerValue, 0},
        {TRUE, TRUE, MUIV_TriggerValue, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "trigger " << c.trigger << " set " << c.set);
        Object *obj = NewProbe("p");
        LONG written = -1;
        DoMethod(obj, MUIM_Notify, PROBE_Value, c.trigger, MUIV_Notify_Self, 3, MUIM_WriteLong, c.word, &written);
        SetAttrs(obj, PROBE_Value, c.set);
        EXPECT_EQ(written, c.expected);
        MUI_DisposeObject(obj);
    }
}

TEST_F(Notify, ANotificationDoesNotFireAgainWhileItsActionRuns)
{
    std::vector<std::string> log;
    Object *obj = NewProbe("p");
    Probe(obj)->log = &log;
    // The action sets the very attribute again: without the guard this recurses for ever.
    DoMethod(obj, MUIM_Notify, PROBE_Value, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_Set, PROBE_Value, 99);
    SetAttrs(obj, PROBE_Value, 1);
    // The inner set still reaches the object and is logged; only the notification that is already
    // running is held back.
    EXPECT_EQ(log, (std::vector<std::string>{"p:set 1", "p:set 99"}));
    // A notification that kills itself while it runs is safe and gone afterwards.
    DoMethod(obj, MUIM_KillNotify, PROBE_Value);
    // Added before the writing notification below, so the kill happens while the list for
    // PROBE_Value is being worked through.
    DoMethod(obj, MUIM_Notify, PROBE_Value, MUIV_EveryTime, MUIV_Notify_Self, 2, MUIM_KillNotify, PROBE_Value);
    LONG written = 0;
    DoMethod(obj, MUIM_Notify, PROBE_Value, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_WriteLong, 1, &written);
    SetAttrs(obj, PROBE_Value, 2);
    // Cleared because the second notification may or may not have run during the set to 2. What
    // counts is that neither is left for the set to 3.
    written = 0;
    log.clear();
    SetAttrs(obj, PROBE_Value, 3);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"p:set 3"}));
    MUI_DisposeObject(obj);
}

TEST_F(Notify, WindowAndApplicationTargetsAreResolvedWhenTheNotificationFires)
{
    Object *obj = NewProbe("p");
    // Made before the object lies in any window: nothing to resolve yet.
    DoMethod(obj, MUIM_Notify, PROBE_Value, 1, MUIV_Notify_Window, 3, MUIM_Set, MUIA_Window_Title, "changed");
    DoMethod(obj, MUIM_Notify, PROBE_Value, 1, MUIV_Notify_Application, 3, MUIM_Set, MUIA_Application_Sleep, TRUE);
    SetAttrs(obj, PROBE_Value, 1);  // no window, no application: nothing happens, nothing breaks
    Object *group = MUI_NewObject(MUIC_Group, MUIA_Group_Child, obj);
    MuiTestWindow tw;
    ASSERT_TRUE(MuiTestCreate(&tw, group));
    // The value is 1 already, but the probe's attribute notifies on every set, so the same two
    // notifications fire again and now find their targets. The window only has to exist; it is
    // never opened.
    SetAttrs(obj, PROBE_Value, 1);
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(Attr(tw.window, MUIA_Window_Title)), "changed");
    EXPECT_EQ(Attr(tw.app, MUIA_Application_Sleep), TRUE);
    EXPECT_EQ(Attr(obj, MUIA_WindowObject), reinterpret_cast<IPTR>(tw.window));
    EXPECT_EQ(Attr(obj, MUIA_ApplicationObject), reinterpret_cast<IPTR>(tw.app));
    EXPECT_EQ(_app(obj), tw.app);
    EXPECT_EQ(_parent(obj), group);
    MuiTestDispose(&tw);
}

TEST_F(Notify, CallHookMultiSetAndWriteLong)
{
    struct Seen {
        APTR object;
        IPTR args[2];
    } seen = {};
    struct Entry {
        static IPTR Call(Hook *h, APTR object, APTR message)
        {
            auto *s = static_cast<Seen *>(h->h_Data);
            s->object = object;
            // The message handed to the hook starts at the first parameter after the hook pointer,
            // so 11 is word 0 and 22 is word 1.
            s->args[0] = static_cast<IPTR *>(message)[0];
            s->args[1] = static_cast<IPTR *>(message)[1];
            return 7;
        }
    };
    Hook hook = {{nullptr, nullptr}, Entry::Call, nullptr, &seen};
    Object *a = NewProbe("a"), *b = NewProbe("b"), *c = NewProbe("c");
    // The entry's return value comes back as the result of the method.
    EXPECT_EQ(DoMethod(a, MUIM_CallHook, &hook, 11, 22), 7u);
    EXPECT_EQ(seen.object, a);
    EXPECT_EQ(seen.args[0], 11u);
    EXPECT_EQ(seen.args[1], 22u);
    // The nullptr ends the list of objects. a only carries out the method and is not set itself,
    // so it keeps 0.
    DoMethod(a, MUIM_MultiSet, PROBE_Value, 5, b, c, nullptr);
    EXPECT_EQ(Attr(b, PROBE_Value), 5u);
    EXPECT_EQ(Attr(c, PROBE_Value), 5u);
    EXPECT_EQ(Attr(a, PROBE_Value), 0u);
    LONG memory = 0;
    DoMethod(a, MUIM_WriteLong, -3, &memory);
    EXPECT_EQ(memory, -3);
    MUI_DisposeObject(a);
    MUI_DisposeObject(b);
    MUI_DisposeObject(c);
}

}  // namespace
