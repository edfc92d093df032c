// The host's button bar as the button bar page drives it: loading items it
// copies, selecting in edit mode, updating the selected button, storing into
// a new record's pool with change bits, centring, and palette buttons
// dropped onto the bar.
#include "hostui/ui_fixture.h"
#include "interfaces/prefs.h"
#include "mui/mui_lists.h"
#include "support/cvsupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

class ButtonBarTest : public cvtest::HostUITest {
protected:
    void SetUp() override
    {
        HostUITest::SetUp();
        old = HostNewDefaultPrefs();
        ASSERT_NE(old, nullptr);
        // The items and their strings are allocated through the old record, and the test frees
        // none of them by itself.
        auto *items = static_cast<ButtonBarItem *>(HostPrefsAlloc(old, 3 * sizeof(ButtonBarItem)));
        const char *labels[] = {"Back", "Home", "Mine"};
        // The three kinds cover zero, a positive and a negative value; only the last item carries
        // an action.
        WORD kinds[] = {0, 3, -3};
        for (int i = 0; i < 3; ++i)
            items[i] = {kinds[i], 0, HostPrefsStrDup(old, labels[i]), HostPrefsStrDup(old, "img"), 1, 0,
                        HostPrefsStrDup(old, i == 2 ? "x-command:///c:list\xA0" : "")};
        old->ButtonBarItems = items;
        old->ButtonBarCount = 3;

        bar = NewObject(host->ButtonBarClass->mcc_Class, nullptr, MUIA_CVButtonBar_EditMode, 1);
        palette = NewObject(host->BarButtonClass->mcc_Class, nullptr, MUIA_CVBarButton_Kind, 5, MUIA_Draggable, TRUE);
        ASSERT_TRUE(bar && palette);
        SetAttrs(palette, MUIA_CVBarButton_Mode, 2);
        // A lambda without captures converts to the plain function a hook needs, so the place to
        // write to comes in through h_Data. The selected button arrives as the first word, put
        // there by MUIV_TriggerValue.
        watch.h_Entry = [](Hook *h, APTR, APTR args) -> IPTR {
            *static_cast<Object **>(h->h_Data) = reinterpret_cast<Object *>(static_cast<IPTR *>(args)[0]);
            return 0;
        };
        watch.h_Data = &active;
        DoMethod(bar, MUIM_Notify, MUIA_CVButtonBar_ActiveButton, MUIV_EveryTime, MUIV_Notify_Self, 3, MUIM_CallHook,
                 &watch, MUIV_TriggerValue);
        // Stores 1 and does not count, so cleared tells only that it happened at least once. Both
        // notifications are set up before the items are loaded, or the clearing done by the load
        // would be missed.
        DoMethod(bar, MUIM_Notify, MUIA_CVButtonBar_SelectionCleared, MUIV_EveryTime, MUIV_Notify_Self, 3,
                 MUIM_WriteLong, 1, &cleared);
        // As the page does: the items are loaded before the window opens.
        ASSERT_TRUE(DoMethod(bar, MUIM_CVButtonBar_LoadItems, old->ButtonBarItems, old->ButtonBarCount));
        window = OpenWindow(MUI_NewObject(MUIC_Group, MUIA_Group_Child, palette, MUIA_Group_Child, bar), nullptr, 480);
        SetAttrs(window, MUIA_Window_Open, TRUE);
        // Copied after the items are in place, so that both records start out alike and a store
        // finds only the changes made in the bar.
        newer = HostDupPrefs(old);
        ASSERT_NE(newer, nullptr);
    }
    void TearDown() override
    {
        // The records go before the base class disposes the application and, with it, the bar.
        // That order works because the bar holds copies of the items and does not point into the
        // records.
        HostFreePrefs(newer);
        HostFreePrefs(old);
        HostUITest::TearDown();
    }
    std::vector<Object *> Buttons()
    {
        // Copies the bar's null-terminated list into a vector, which gives a snapshot: after a
        // load or a drop it has to be fetched again.
        std::vector<Object *> out;
        IPTR list = 0;
        GetAttr(MUIA_CVButtonBar_Buttons, bar, &list);
        auto *children = reinterpret_cast<Object **>(list);
        for (size_t i = 0; children && children[i]; ++i)
            out.push_back(children[i]);
        return out;
    }
    const ButtonBarItem *Item(Object *button)
    {
        // Starts at 0, so a button that does not fill in the attribute reads as one without an
        // item.
        IPTR item = 0;
        GetAttr(MUIA_CVBarButton_Item, button, &item);
        return reinterpret_cast<const ButtonBarItem *>(item);
    }
    // Writes the bar's items to newer and compares with old. The result is 0 for no change, 0x1
    // when the button bar differs, and 0xFFFF when an allocation failed.
    IPTR Store(bool centred) { return DoMethod(bar, MUIM_CVButtonBar_StoreItems, newer, old, centred); }

    CVPrefs *old = nullptr, *newer = nullptr;
    Object *bar = nullptr, *palette = nullptr, *window = nullptr;
    Hook watch{};
    Object *active = nullptr;  // the last button the bar reported selected
    LONG cleared = 0;
};

}  // namespace

TEST_F(ButtonBarTest, KeepsCopiesOfTheItemsItLoads)
{
    // "Gone" is as long as "Back", so it fits the string it overwrites.
    std::strcpy(old->ButtonBarItems[0].Label, "Gone");  // the page's record may change under it
    std::vector<Object *> buttons = Buttons();
    ASSERT_EQ(buttons.size(), 3u);
    ASSERT_NE(Item(buttons[0]), nullptr);
    EXPECT_STREQ(Item(buttons[0])->Label, "Back");
    EXPECT_EQ(Item(buttons[2])->Kind, -3);
    EXPECT_STREQ(Item(buttons[2])->Action, "x-command:///c:list\xA0");
    EXPECT_EQ(Item(palette), nullptr) << "a palette button has no item of its own";
    EXPECT_EQ(cleared, 1) << "loading clears the selection";
}

TEST_F(ButtonBarTest, PressSelectsAndTheSelectedButtonTakesTheEditorsValues)
{
    std::vector<Object *> buttons = Buttons();
    // In edit mode a click selects the button, and the notification from SetUp puts it into
    // active.
    Click(window, buttons[1]);
    EXPECT_EQ(active, buttons[1]);
    // Arrays and not literals, because the label is overwritten below to show that the bar took a
    // copy.
    char label[] = "Start", image[] = "home2", action[] = "x-rexx:///go\xA0";
    EXPECT_TRUE(DoMethod(bar, MUIM_CVButtonBar_UpdateActive, label, image, 4, 2, action));
    std::strcpy(label, "XXXXX");  // the gadgets' buffers: copied, not kept
    EXPECT_STREQ(Item(buttons[1])->Label, "Start");
    EXPECT_EQ(Item(buttons[1])->Number1, 4);

    // The count before the store; it has to rise, as the new items and strings are allocated in
    // this pool.
    size_t blocks = PoolLiveBlocks(newer->Pool);
    EXPECT_EQ(Store(false), 0x1u);
    ASSERT_EQ(newer->ButtonBarCount, 3u);
    const ButtonBarItem &stored = newer->ButtonBarItems[1];
    EXPECT_STREQ(stored.Label, "Start");
    EXPECT_STREQ(stored.Image, "home2");
    EXPECT_STREQ(stored.Action, "x-rexx:///go\xA0");
    EXPECT_EQ(stored.Number2, 2);
    EXPECT_GT(PoolLiveBlocks(newer->Pool), blocks);
    // Both the item array and a string inside it are checked, since either could have been left
    // pointing into another pool.
    for (const void *p : {static_cast<const void *>(newer->ButtonBarItems), static_cast<const void *>(stored.Label)})
        EXPECT_GT(PoolBytesFrom(newer->Pool, p), 0u) << "written in the new record's pool";
    EXPECT_STREQ(old->ButtonBarItems[1].Label, "Home") << "the old record is left alone";
}

TEST_F(ButtonBarTest, StoringWhatWasLoadedChangesNothing)
{
    // Newer began as a copy of old and the bar was loaded from old, so no bit may be set.
    EXPECT_EQ(Store(false), 0u);
    EXPECT_EQ(newer->ButtonBarCount, 3u);
    EXPECT_FALSE(DoMethod(bar, MUIM_CVButtonBar_UpdateActive, "a", "b", 1, 0, "c")) << "no button selected";
}

TEST_F(ButtonBarTest, CentredBarIsStoredBetweenSpacers)
{
    EXPECT_EQ(Store(true), 0x1u);
    // The three loaded items and a spacer of kind -2 at each end make five, which moves "Back"
    // from index 0 to 1.
    ASSERT_EQ(newer->ButtonBarCount, 5u);
    EXPECT_EQ(newer->ButtonBarItems[0].Kind, -2);
    EXPECT_EQ(newer->ButtonBarItems[4].Kind, -2);
    EXPECT_STREQ(newer->ButtonBarItems[1].Label, "Back");

    // Loaded centred and stored not centred, the spacers go again.
    ASSERT_TRUE(DoMethod(bar, MUIM_CVButtonBar_LoadItems, newer->ButtonBarItems, newer->ButtonBarCount));
    // This time newer, with its five items, is the record to compare with, and third receives the
    // result.
    CVPrefs *third = HostDupPrefs(newer);
    // Three items against five in newer is a change.
    EXPECT_EQ(DoMethod(bar, MUIM_CVButtonBar_StoreItems, third, newer, FALSE), 0x1u);
    EXPECT_EQ(third->ButtonBarCount, 3u);
    // The same bar stored centred gets its spacers back and matches newer again, so nothing has
    // changed, although third held three items just before.
    EXPECT_EQ(DoMethod(bar, MUIM_CVButtonBar_StoreItems, third, newer, TRUE), 0u);
    HostFreePrefs(third);
}

TEST_F(ButtonBarTest, AllocationFailureInTheNewPoolGivesFFFF)
{
    // Edits one button first, so that the store has a real change to write.
    Click(window, Buttons()[0]);
    DoMethod(bar, MUIM_CVButtonBar_UpdateActive, "New", "img", 1, 0, "");
    // Fails each of the first four allocations in turn, so that an error is reported wherever in
    // the store it happens.
    for (ULONG nth = 1; nth <= 4; ++nth) {
        ExecFailAllocation(newer->Pool, nth);
        EXPECT_EQ(Store(false), 0xFFFFu) << nth;
        // Lifted again before the next round, which sets its own count.
        ExecFailAllocation(newer->Pool, 0);
    }
}

TEST_F(ButtonBarTest, PaletteButtonDroppedOnTheBarBecomesANewSelectedButton)
{
    std::vector<Object *> before = Buttons();
    Object *last = before.back();
    // Picks the palette button up 3 pixels inside its corner and lets go 1 pixel short of the last
    // button's right edge. That is past the button's middle, so the new one goes behind it.
    MuiTestDrag(window, WORD(_mleft(palette) + 3), WORD(_mtop(palette) + 3), WORD(_mright(last) - 1),
                WORD(_mtop(last) + 3));
    MuiTestPump(app);
    // Fetched again, because the earlier list does not contain the new button.
    std::vector<Object *> after = Buttons();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(active, after[3]) << "dropped right of the last middle: at the end";
    ASSERT_NE(Item(after[3]), nullptr);
    // The new button has an item of its own with the palette button's kind, though the palette
    // button itself has none.
    EXPECT_EQ(Item(after[3])->Kind, 5);
    EXPECT_EQ(Store(false), 0x1u);
    EXPECT_EQ(newer->ButtonBarCount, 4u);
}

TEST_F(ButtonBarTest, ListsTheImagesItKnows)
{
    // The string hooks let the list keep its own copies and free them, so disposing the list is
    // all the clearing up needed.
    Object *list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, MUIV_List_ConstructHook_String,
                                 MUIA_List_DestructHook, MUIV_List_DestructHook_String);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(DoMethod(bar, MUIM_CVButtonBar_ListImages, list));
    IPTR entries = 0;
    GetAttr(MUIA_List_Entries, list, &entries);
    EXPECT_GT(entries, 3u);
    MUI_DisposeObject(list);
}
