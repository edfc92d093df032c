// The template list page: record order and capacities, the change bits of
// each option, the ghosting of the two dependent checkmarks, edits of one
// field, new templates, the placeholder pop-up and running out of memory.
#include "lists_fixture.h"

#include "mui/muitest.h"

#include <cstring>

namespace liststest {
namespace {

class TemplatePage : public ListsTest {
protected:
    Object *Check(ULONG slot) { return G(slot); }
    Object *List() { return G(TEMPLATES_LIST); }
};

// The texts are cut to 39, 8191 and 15 characters, one less than 40, 8192 and 16. The cut happens
// on loading, so the first Apply sees a difference from the record and reports it. From then on
// the record holds the cut texts and further rounds give 0. The entries "b", "A", "c" also show
// that the list is not sorted.
TEST_F(TemplatePage, RowsGoRoundInRecordOrderCutToTheirCapacities)
{
    SetTemplates({{"b", "t1", "s1"}, {"A", "t2", "s2"}, {"c", "", ""},
                  {std::string(45, 'n'), std::string(9000, 't'), std::string(20, 's')}});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Entries(List()), 4);
    EXPECT_EQ(Apply(), 0x1u);
    std::vector<Triple> want = {{"b", "t1", "s1"}, {"A", "t2", "s2"}, {"c", "", ""},
                                {std::string(39, 'n'), std::string(8191, 't'), std::string(15, 's')}};
    EXPECT_EQ(Templates(), want);
    EXPECT_EQ(Apply(), 0u);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Apply(), 0u);
    EXPECT_EQ(Templates(), want);
}

TEST_F(TemplatePage, ANullTextReadsAsEmpty)
{
    SetTemplates({{"x", "y", "z"}});
    // The pointers are cleared after SetTemplates, so the record still counts one template. A null
    // must compare equal to the empty text, or an untouched page would report a change.
    host->Prefs->Templates[0] = {nullptr, nullptr, nullptr};
    ASSERT_TRUE(Load());
    EXPECT_EQ(Apply(), 0u);
    Select(List(), 0);
    EXPECT_EQ(Contents(G(TEMPLATES_NAME)), "");
}

TEST_F(TemplatePage, EachOptionReportsItsBit)
{
    struct Case {
        ULONG slot;
        BOOL CVPrefs::*field;
        ULONG bit;
    };
    // Four checkmarks share two bits: only +800 has 0x2, the others report 0x1 together with the
    // template list itself.
    const Case cases[] = {{TEMPLATES_CHECK_784, &CVPrefs::TemplateCheck_784, 0x1},
                          {TEMPLATES_CHECK_788, &CVPrefs::TemplateCheck_788, 0x1},
                          {TEMPLATES_CHECK_792, &CVPrefs::TemplateCheck_792, 0x1},
                          {TEMPLATES_CHECK_800, &CVPrefs::TemplateCheck_800, 0x2}};
    SetTemplates({{"n", "t", "s"}});
    // +800 can be used only while +784 is set, so +784 is loaded on and kept on until the loop has
    // reached the last case.
    host->Prefs->TemplateCheck_784 = TRUE;
    ASSERT_TRUE(Load());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        BOOL was = host->Prefs->*c.field;
        CV_SetAttr(Check(c.slot), MUIA_Selected, was ? FALSE : TRUE);
        // Turning +784 off would ghost +800 before its turn. It is switched back without an Apply
        // here, and its own bit is checked after the loop.
        if (c.slot == TEMPLATES_CHECK_784)
            CV_SetAttr(Check(c.slot), MUIA_Selected, was);  // back: 800 stays usable
        else
            EXPECT_EQ(Apply(), c.bit);
        if (c.slot != TEMPLATES_CHECK_784)
            EXPECT_EQ(host->Prefs->*c.field, was ? FALSE : TRUE);
    }
    CV_SetAttr(Check(TEMPLATES_CHECK_784), MUIA_Selected, FALSE);
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_FALSE(host->Prefs->TemplateCheck_784);
    Select(List(), 0);
    Type(G(TEMPLATES_SHORT), "other");
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(Templates(), (std::vector<Triple>{{"n", "t", "other"}}));
    // The changes are now in the record, so a second Apply finds nothing to report.
    EXPECT_EQ(Apply(), 0u);
}

// The two checkmarks form a chain: +784 is usable only when the list has an entry, and +800 only
// when +784 is selected. Ghosting must not touch the values, as a ghosted checkmark is still
// stored.
TEST_F(TemplatePage, TheDependentCheckmarksAreGhostedAsTheyStand)
{
    // An empty record: the list never changes its count, and +784 is loaded off.
    SetTemplates({});
    host->Prefs->TemplateCheck_784 = FALSE;
    host->Prefs->TemplateCheck_800 = TRUE;
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Disabled(Check(TEMPLATES_CHECK_784)));
    EXPECT_TRUE(Disabled(Check(TEMPLATES_CHECK_800)));
    // The first entry frees +784 and removing it again ghosts it, so the state has to follow the
    // list's count and not just the load.
    Press(G(TEMPLATES_ADD));
    EXPECT_FALSE(Disabled(Check(TEMPLATES_CHECK_784)));
    Press(G(TEMPLATES_REMOVE));
    EXPECT_TRUE(Disabled(Check(TEMPLATES_CHECK_784)));
    Press(G(TEMPLATES_ADD));
    CV_SetAttr(Check(TEMPLATES_CHECK_784), MUIA_Selected, TRUE);
    EXPECT_FALSE(Disabled(Check(TEMPLATES_CHECK_800)));
    CV_SetAttr(Check(TEMPLATES_CHECK_784), MUIA_Selected, FALSE);
    EXPECT_TRUE(Disabled(Check(TEMPLATES_CHECK_800)));
    EXPECT_TRUE(CV_GetAttr(Check(TEMPLATES_CHECK_800), MUIA_Selected)) << "ghosted, its value kept";

    // Loaded again over a window whose +784 is off already: no notification.
    SetTemplates({{"a", "b", "c"}});
    ASSERT_TRUE(Load());
    EXPECT_FALSE(Disabled(Check(TEMPLATES_CHECK_784)));
    EXPECT_TRUE(Disabled(Check(TEMPLATES_CHECK_800)));
    EXPECT_EQ(Apply(), 0u) << "a ghosted +800 still stores what it holds";
}

TEST_F(TemplatePage, AnEditKeepsTheOtherFieldsWhole)
{
    // Both neighbours are filled to their full capacity. An edit that passed them through a
    // shorter buffer while changing the text would cut them, and the comparison below would show
    // it.
    const std::string name(39, 'N'), shortText(15, 'S');
    SetTemplates({{name, "body", shortText}});
    ASSERT_TRUE(Load());
    Select(List(), 0);
    Type(G(TEMPLATES_TEXT), "edited body");
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(Templates(), (std::vector<Triple>{{name, "edited body", shortText}}));
}

// A new template gets an empty name and text, but its short text starts as catalog string 1167.
// That default must reach the record even though the user never typed it.
TEST_F(TemplatePage, ANewTemplateCarriesTheDefaultShortText)
{
    SetTemplates({});
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Disabled(G(TEMPLATES_NAME)));
    EXPECT_TRUE(Disabled(G(TEMPLATES_REMOVE)));
    Press(G(TEMPLATES_ADD));
    EXPECT_FALSE(Disabled(G(TEMPLATES_NAME)));
    EXPECT_FALSE(Disabled(G(TEMPLATES_SHORT)));
    EXPECT_EQ(Contents(G(TEMPLATES_SHORT)), Catalog(1167));
    Type(G(TEMPLATES_NAME), "Reply");
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(Templates(), (std::vector<Triple>{{"Reply", "", Catalog(1167)}}));
    // With the only template gone the fields are ghosted and emptied, so the removed name is not
    // left standing. The empty list is a change too and must be stored.
    Press(G(TEMPLATES_REMOVE));
    EXPECT_TRUE(Disabled(G(TEMPLATES_NAME)));
    EXPECT_EQ(Contents(G(TEMPLATES_NAME)), "");
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_TRUE(Templates().empty());
}

TEST_F(TemplatePage, APlaceholderGoesInWithoutABlankWhileThereIsRoom)
{
    struct Case {
        size_t length, pos;
        bool inserted;
    };
    // The limit looks at the length before the insertion: 249 characters still take the token, at
    // the start as well as at the end, and 250 do not. The cursor's position plays no part in that
    // choice.
    const Case cases[] = {{249, 0, true}, {249, 249, true}, {250, 0, false}, {10, 5, true}};
    SetTemplates({{"n", "", "s"}});
    ASSERT_TRUE(Load());
    Select(List(), 0);
    Object *text = G(TEMPLATES_TEXT);
    // The pop-up holds a listview and the lines are in the list inside it. Both are needed: the
    // hook is called with the listview, while the active line is set on the list.
    auto *lines = reinterpret_cast<Object *>(CV_GetAttr(G(TEMPLATES_POPUP), MUIA_Popobject_Object));
    ASSERT_NE(lines, nullptr);
    Object *list = reinterpret_cast<Object *>(CV_GetAttr(lines, MUIA_Listview_List));
    Select(list, 0);
    CONST_STRPTR line = Catalog(1238);
    std::string token;
    for (size_t i = 0; line[i] && line[i] != ' ' && i < 3; ++i)
        token += line[i];
    ASSERT_FALSE(token.empty());
    // Calling the hook directly gives it the same two objects as a choice in the pop-up, without
    // having to open a window for each case.
    Hook *hook = &base->ListPages->TemplateHooks[TPL_HOOK_PLACEHOLDER];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::string before(c.length, 'x');
        Type(text, before);
        CV_SetAttr(text, MUIA_String_BufferPos, c.pos);
        CallHookPkt(hook, lines, text);
        // For length 10 and position 5 this gives five x, the token and five more x, with no blank
        // on either side. Where the text is full it stays as typed.
        std::string want = c.inserted ? before.substr(0, c.pos) + token + before.substr(c.pos) : before;
        EXPECT_EQ(Contents(text), want);
        EXPECT_EQ(CV_GetAttr(text, MUIA_String_BufferPos), c.pos + token.size());
    }
    EXPECT_EQ(Apply(), 0x1u);
    // Only the last case is left in the entry, since each one typed over the text before it.
    // Element 1 of the triple is the template's text.
    EXPECT_EQ(std::get<1>(Templates()[0]), std::string(10, 'x').insert(5, token)) << "the edit reached the entry";

    // The token is the line's first word, of three characters at most.
    struct Line {
        const char *text, *token;
    };
    // The three lines cover both ends of a token. "%date of the mail" is cut after three
    // characters, "%n name" stops at its blank after two, and "%abc" is cut without having a blank
    // at all. With the cursor between a and b, the second gives "a%nb".
    for (const Line &l : {Line{"%date of the mail", "%da"}, Line{"%n name", "%n"}, Line{"%abc", "%ab"}}) {
        SCOPED_TRACE(l.text);
        DoMethod(list, MUIM_List_InsertSingle, l.text, MUIV_List_Insert_Bottom);
        CV_SetAttr(list, MUIA_List_Active, MUIV_List_Active_Bottom);
        Type(text, "ab");
        CV_SetAttr(text, MUIA_String_BufferPos, 1);
        CallHookPkt(hook, lines, text);
        EXPECT_EQ(Contents(text), std::string("a") + l.token + "b");
    }
}

// Takes the whole way through the window, where the test above calls the hook by itself: the page
// is shown, a row selected, the pop-up opened and a line chosen. It fails if the hook is right but
// not connected.
TEST_F(TemplatePage, ChoosingAPlaceholderInThePopUpPutsItAtTheCursor)
{
    SetTemplates({{"n", "ab", "s"}});
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_TEMPLATES));
    ASSERT_TRUE(MuiTestSelectRow(window, List(), 0));
    Object *popup = G(TEMPLATES_POPUP), *text = G(TEMPLATES_TEXT);
    EXPECT_FALSE(Disabled(popup));
    CV_SetAttr(text, MUIA_String_BufferPos, 1);
    ASSERT_TRUE(MuiTestOpenPopup(window, popup));
    EXPECT_TRUE(CV_GetAttr(popup, MUIA_Popstring_IsOpen));
    ASSERT_TRUE(MuiTestPopupChoose(popup, 0));
    EXPECT_FALSE(CV_GetAttr(popup, MUIA_Popstring_IsOpen)) << "a double click closes it";
    CONST_STRPTR line = Catalog(1238);
    std::string token;
    for (size_t i = 0; line[i] && line[i] != ' ' && i < 3; ++i)
        token += line[i];
    EXPECT_EQ(Contents(text), "a" + token + "b");
    EXPECT_EQ(Apply(), 0x1u);
    EXPECT_EQ(std::get<1>(Templates()[0]), "a" + token + "b");
}

TEST_F(TemplatePage, EveryFailedAllocationOfAnApplyGivesFailure)
{
    SetTemplates({{"a", "1", "x"}, {"b", "2", "y"}});
    ASSERT_TRUE(Load());
    Select(List(), 1);
    Type(G(TEMPLATES_NAME), "B");
    ULONG nth = 0;
    ULONG mask = ApplyUntilItFits(&nth);
    // At least seven tries are expected, which keeps the test from passing when no allocation was
    // made to fail.
    EXPECT_GT(nth, 6u);
    EXPECT_EQ(mask, 0x1u);
    // The edited name is stored once and the other template is untouched, so the failed tries left
    // no trace in the list.
    EXPECT_EQ(Templates(), (std::vector<Triple>{{"a", "1", "x"}, {"B", "2", "y"}}));
}

TEST_F(TemplatePage, TheListShowsThreeTitledColumns)
{
    SetTemplates({{"n", "t", "s"}});
    ASSERT_TRUE(Load());
    // Row -1 is the title row.
    EXPECT_EQ(MuiTestRowTexts(List(), -1), (std::vector<std::string>{Catalog(1168), Catalog(1169), Catalog(1170)}));
    // \033l is MUI's code for left alignment. The third column has none, so its text comes back
    // bare.
    EXPECT_EQ(MuiTestRowTexts(List(), 0), (std::vector<std::string>{"\033ln", "\033lt", "s"}))
        << "the first two columns left-aligned";
}

}  // namespace
}  // namespace liststest
