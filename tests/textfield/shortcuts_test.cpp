// Right-Amiga shortcuts through the commodity pair, the context menu and the
// edit actions against the clipboard.
#include "field_fixture.h"
#include "keys.h"

namespace fieldtest {
namespace {

class Shortcuts : public FieldTest {
protected:
    std::vector<char> MenuKeys()
    {
        std::vector<char> keys;
        for (const MuiMenuShortcutRecord &r : MuiMenuShortcuts())
            keys.push_back(r.character);
        MuiClearMenuShortcuts();
        return keys;
    }
};

TEST_F(Shortcuts, OnlyTheFieldsOwnKeysAreDivertedTheRestReachTheMenus)
{
    Open("", 12, 3, true);
    SetMarked("a[bc|d");
    // The host's texts give z, y, x, c, v; Right-Amiga q is the host's own.
    struct Case {
        UWORD code;
        const char *after;
        std::vector<char> menus;
    } const cases[] = {
        {0x33 /* c */, "abc|d", {}},  // Copy: the highlight goes, the text stays
        {0x10 /* q */, "abc|d", {'q'}},
        {0x34 /* v */, "abcbc|d", {}},
        {0x31 /* z */, "abc|d", {}},
        {0x15 /* y */, "abcbc|d", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        MuiTestKey(c.code, IEQUALIFIER_RCOMMAND);
        MuiTestPump(tw.app);
        EXPECT_EQ(Marked(), c.after);
        EXPECT_EQ(MenuKeys(), c.menus);
    }
    SetMarked("a[bc|d");
    MuiTestKey(0x32 /* x */, IEQUALIFIER_RCOMMAND);
    MuiTestPump(tw.app);
    EXPECT_EQ(Marked(), "a|d");
    // Inactive, every Right-Amiga key is the menus' again.
    SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
    MuiTestKey(0x32, IEQUALIFIER_RCOMMAND);
    MuiTestPump(tw.app);
    EXPECT_EQ(MenuKeys(), std::vector<char>{'x'});
    EXPECT_EQ(Text(), "ad");
}

TEST_F(Shortcuts, TheBrokerHookIgnoresForeignMessagesAndTheHostsHookComesBack)
{
    struct Seen {
        ULONG calls;
    } seen = {};
    struct Entry {
        static IPTR Call(Hook *h, APTR, APTR) { return ++static_cast<Seen *>(h->h_Data)->calls, 0; }
    };
    Hook hostHook = {{nullptr, nullptr}, Entry::Call, nullptr, &seen};
    Open("abc", 12, 3, false);
    SetAttrs(tw.app, MUIA_Application_BrokerHook, &hostHook);
    SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
    EXPECT_EQ(CV_GetAttr(tw.app, MUIA_Application_BrokerHook), reinterpret_cast<IPTR>(&base->BrokerHook));
    // A message of the host's own sender: not a field's, so the host's hook.
    auto *broker = reinterpret_cast<CxObj *>(CV_GetAttr(tw.app, MUIA_Application_Broker));
    auto *port = reinterpret_cast<MsgPort *>(CV_GetAttr(tw.app, MUIA_Application_BrokerPort));
    CxObj *sender = CxSender(port, 0x1234);
    AttachCxObj(broker, sender);
    ULONG undo = ULONG(data->UndoPos);
    MuiTestKey(0x31 /* z */, 0);
    MuiTestPump(tw.app);
    DeleteCxObj(sender);
    EXPECT_EQ(seen.calls, 2u);  // press and release
    EXPECT_EQ(ULONG(data->UndoPos), undo + 1);  // typed once, never undone
    SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
    EXPECT_EQ(CV_GetAttr(tw.app, MUIA_Application_BrokerHook), reinterpret_cast<IPTR>(&hostHook));
}

TEST_F(Shortcuts, ActivationWithDrawingDisabledStillActivatesAndBuildsOneChain)
{
    Open("abc", 12, 3, false, MUIA_CVTextEditField_DrawEnabled, FALSE);
    size_t live = CxLiveObjects();
    for (int i = 0; i < 3; ++i) {
        SetAttrs(tw.window, MUIA_Window_ActiveObject, area);
        EXPECT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_Active), 1u);
        EXPECT_EQ(CxLiveObjects(), live + 3);
        DoMethod(area, MUIM_GoActive, 0);  // a second activation adds nothing
        EXPECT_EQ(CxLiveObjects(), live + 3);
        SetAttrs(tw.window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
        EXPECT_EQ(CxLiveObjects(), live);
    }
}

TEST_F(Shortcuts, ContextMenuEnablesWhatCanBeDone)
{
    Open("abc", 12, 3, true);
    auto enabled = [](Object *item) { return CV_GetAttr(item, MUIA_Menuitem_Enabled) != 0; };
    MuiTestMouseButton(tw.window, CellX(0), CellY(0), MENUDOWN);
    ASSERT_EQ(MuiTestContextMenu(tw.window), data->MenuStrip);
    EXPECT_FALSE(enabled(data->MenuUndo));
    EXPECT_FALSE(enabled(data->MenuRedo));
    EXPECT_FALSE(enabled(data->MenuCut));
    EXPECT_TRUE(enabled(data->MenuPaste));
    EXPECT_EQ(CV_GetAttr(data->MenuUndo, MUIA_Menuitem_Title), reinterpret_cast<IPTR>(HostCatalogText(1139) + 2));
    SetMarked("[ab|c");
    MuiTestMouseButton(tw.window, CellX(0), CellY(0), MENUDOWN);
    EXPECT_TRUE(enabled(data->MenuCut));
    EXPECT_TRUE(enabled(data->MenuCopy));
    MuiTestChooseContextItem(tw.window, data->MenuCut);
    EXPECT_EQ(Marked(), "|c");
    MuiTestMouseButton(tw.window, CellX(0), CellY(0), MENUDOWN);
    EXPECT_TRUE(enabled(data->MenuUndo));
    EXPECT_FALSE(enabled(data->MenuRedo));
    MuiTestChooseContextItem(tw.window, data->MenuUndo);
    EXPECT_EQ(Text(), "abc");
    MuiTestMouseButton(tw.window, CellX(0), CellY(0), MENUDOWN);
    EXPECT_TRUE(enabled(data->MenuRedo));
    MuiTestChooseContextItem(tw.window, data->MenuPaste);
    EXPECT_EQ(Text(), "ababc");
}

TEST_F(Shortcuts, EditActionsClearRevertAndTheSnapshotSurvivesResizes)
{
    Open("first", 12, 3, true);
    MuiTestType("xy");
    // Every resize shows again; Revert still goes to the text of the first show.
    SetAttrs(tw.window, MUIA_Window_Width, 200);
    SetAttrs(tw.window, MUIA_Window_Width, 180);
    DoMethod(area, MUIM_CVTextEditField_Edit, TEXTEDIT_ACTION_REVERT);
    EXPECT_EQ(Text(), "first");
    DoMethod(area, MUIM_CVTextEditField_Edit, TEXTEDIT_ACTION_CLEAR);
    EXPECT_EQ(Text(), "");
    DoMethod(area, MUIM_CVTextEditField_Edit, TEXTEDIT_ACTION_UNDO);
    EXPECT_EQ(Text(), "first");
    // The host's new contents are what Revert goes back to from now on.
    SetAttrs(field, MUIA_CVTextEditField_Contents, "second");
    MuiTestType("z");
    DoMethod(area, MUIM_CVTextEditField_Edit, TEXTEDIT_ACTION_REVERT);
    EXPECT_EQ(Text(), "second");
    // NULL is the empty text.
    SetAttrs(field, MUIA_CVTextEditField_Contents, nullptr);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(CV_GetAttr(field, MUIA_CVTextEditField_ExternalChange), 0u);
}

TEST_F(Shortcuts, MenuTextsGiveLabelsAndTheShortcutTable)
{
    // The shipped host texts: a character, a NUL, then the label.
    Open("", 12, 3, false);
    const std::pair<LONG, char> expected[] = {{TEXTEDIT_ACTION_REDO, 'y'}, {TEXTEDIT_ACTION_UNDO, 'z'},
                                              {TEXTEDIT_ACTION_CUT, 'x'},  {TEXTEDIT_ACTION_COPY, 'c'},
                                              {TEXTEDIT_ACTION_PASTE, 'v'}, {TEXTEDIT_ACTION_NONE, 0}};
    for (ULONG i = 0; i < TEXTEDIT_SHORTCUTS; ++i) {
        EXPECT_EQ(base->Shortcuts[i].action, expected[i].first);
        EXPECT_EQ(base->Shortcuts[i].character, UBYTE(expected[i].second));
    }
    // Texts without a shortcut (an upper-case one is lowered), empty ones and
    // missing ones: a host of such texts.
    struct Texts {
        static CONST_STRPTR Get(IHost *, LONG id)
        {
            switch (id) {
            case 1139: return "U\0Undo it";
            case 1140: return "";
            case 1141: return nullptr;
            default: return "Plain";
            }
        }
    };
    IHost fake = *base->IHost_;
    fake.Host_GetString = Texts::Get;
    IHost *real = base->IHost_;
    base->Shortcuts[0].character = 'q';
    base->IHost_ = &fake;
    Object *other = NewObject(mcc->mcc_Class, nullptr, TAG_DONE, 0);
    base->IHost_ = real;
    ASSERT_NE(other, nullptr);
    TextEditData *od = static_cast<TextEditData *>(
        INST_DATA(base->AreaClass->mcc_Class, reinterpret_cast<Object *>(CV_GetAttr(other, MUIA_CVTextEditField_EditObject))));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(od->MenuUndo, MUIA_Menuitem_Title)), "Undo it");
    EXPECT_EQ(base->Shortcuts[1].character, 'u');
    EXPECT_EQ(base->Shortcuts[0].character, 'q');  // an empty text leaves its entry alone
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(od->MenuRedo, MUIA_Menuitem_Title)), "");
    EXPECT_EQ(CV_GetAttr(od->MenuRedo, MUIA_Menuitem_Shortcut), 0u);
    MUI_DisposeObject(other);
}

}  // namespace
}  // namespace fieldtest
