// The MIME types page over the system's own type list and over small
// records: loading, applying, editing, what the list shows, running out of
// memory, the plugins' types and the placeholder pop-up.
#include "mime_fixture.h"

#include "common/plugin_fixture.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <fstream>
#include <sstream>

namespace mimetest {
namespace {

// Drives the MIME page through its gadgets, then checks the list lines, the gadget states and the
// records that ToPrefs and Apply produce. One group loads the system's type list and compares the
// page's order with one computed by shell tools; the others use small records, failing allocations
// or a set of plugins. The usual path is SetTypes, Load, Activate, an edit, then Line or ToPrefs,
// where 0 means that the page equals the record and 0x2 that it differs. An edited type can move
// its line, so positions are looked up again with Find.
constexpr char kDocx[] = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr char kLongest[] = "application/vnd.openxmlformats-officedocument.spreadsheetml.volatileDependencies+xml";

// One row per type line of /etc/mime.types, in file order.
std::vector<TypeRow> SystemTypes()
{
    std::vector<TypeRow> rows;
    std::ifstream in("/etc/mime.types");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string type, word, extensions;
        // A line holding nothing but blanks gets past the test above and is dropped here, because
        // no word can be read from it.
        if (!(words >> type))
            continue;
        // Tabs and runs of blanks between extensions become single blanks, so the type and its
        // extensions are rebuilt in one plain form whatever the file's layout.
        while (words >> word)
            extensions += (extensions.empty() ? "" : " ") + word;
        // Each row gets directory code 1 with an empty path and action 1, values the page stores
        // back unchanged. Only the order can then differ after a load.
        rows.push_back({type, extensions, "", "%f", "\x01", 1});
    }
    return rows;
}

// The page's order as an independent sort of the file computes it.
std::vector<std::string> OracleOrder()
{
    // The sort key is the type in lower case with its first "/x-" cut to "/", and a flag puts the
    // plain form before the x- form. So application/x-tar is sorted as application/tar with flag
    // 1, right after a real application/tar. The stable sort leaves full ties in file order, and
    // the last field brings back the type as it was spelled.
    const char *command =
        "grep -v '^#' /etc/mime.types | awk 'NF{t=tolower($1); x=0; if (sub(/\\/x-/,\"/\",t)) x=1; "
        "print t \"\\t\" x \"\\t\" $1}' | LC_ALL=C sort -s -t \"$(printf '\\t')\" -k1,1 -k2,2n | cut -f3";
    std::vector<std::string> out;
    // Without a pipe the list is empty, which the caller's size check against the rows reports.
    FILE *pipe = popen(command, "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        std::string s(buffer);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        out.push_back(s);
    }
    pclose(pipe);
    return out;
}

class SystemTypesTest : public MimePageTest {
protected:
    void SetUp() override
    {
        MimePageTest::SetUp();
        rows = SystemTypes();
        // Skipping here returns before Load, and gtest then leaves out the test body, so no test
        // of this class runs with a null page. TearDown still runs.
        if (rows.empty())
            GTEST_SKIP() << "no /etc/mime.types (package media-types)";
        SetTypes(rows);
        Load();
    }
    std::vector<TypeRow> rows;
};

TEST_F(SystemTypesTest, RoundTripStoresEveryTypeInTheSortedOrder)
{
    ASSERT_EQ(ToPrefs(), 0x2u) << "the file's order is not the page's";
    ASSERT_EQ(Apply(), 0x2u);
    // This load reads what Apply installed. The 0 that follows shows that a record already in page
    // order goes through the page without any change.
    Load();
    EXPECT_EQ(ToPrefs(), 0u);
    const CVPrefs *stored = host->Prefs;
    std::vector<std::string> types;
    for (ULONG i = 0; i < stored->MimeTypeCount; ++i)
        types.push_back(stored->MimeTypes[i].Type);
    std::vector<std::string> oracle = OracleOrder();
    ASSERT_EQ(oracle.size(), rows.size());
    EXPECT_EQ(types, oracle);
    // Every other text too, found by its type.
    for (ULONG i = 0; i < stored->MimeTypeCount; ++i) {
        const MimeTypeRecord &r = stored->MimeTypes[i];
        // The page has moved the records, so the source row is found by type and not by index. A
        // type listed twice would be compared with its first row.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const TypeRow &row) { return row.type == r.Type; });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->extensions, r.Extensions) << r.Type;
        EXPECT_STREQ(r.ViewerArgs, "%f");
        EXPECT_STREQ(r.Directory, "\x01");
        EXPECT_EQ(r.Action, 1u);
    }
}

TEST_F(SystemTypesTest, EditsKeepLongTypesWhole)
{
    // Apply first stores the sorted order. Without it the 0x2 expected after the viewer edit would
    // come from the order alone and prove nothing about the edit.
    ASSERT_EQ(Apply(), 0x2u);
    Load();
    // Only the viewer of a type with a long minor.
    LONG docx = Find(kDocx);
    ASSERT_GE(docx, 0);
    Activate(docx);
    // The pointer skips the 12 characters of "application/", so the gadget must hold the whole
    // minor part and not a shortened one.
    EXPECT_EQ(Get(page->Minor), kDocx + std::strlen("application/"));
    Set(page->Viewer, "C:Office");
    EXPECT_EQ(Active(), docx);
    EXPECT_STREQ(Line(docx)->Type, kDocx);
    EXPECT_STREQ(Line(docx)->Viewer, "C:Office");
    EXPECT_EQ(ToPrefs(), 0x2u);

    // The action of the longest type.
    LONG longest = Find(kLongest);
    ASSERT_GE(longest, 0);
    Activate(longest);
    // The radio position is stored as the action number itself, and the line stays where it was
    // because the action plays no part in the order.
    CV_SetAttr(page->Action, MUIA_Radio_Active, 3);
    EXPECT_EQ(Line(longest)->Action, 3u);
    EXPECT_STREQ(Line(longest)->Type, kLongest);
    EXPECT_EQ(Find(kLongest), longest);
}

TEST_F(SystemTypesTest, ANewMinorMovesTheLineAndKeepsItActive)
{
    LONG at = Find("text/css");
    ASSERT_GE(at, 0);
    Activate(at);
    Set(page->Minor, "zzz-last");
    LONG moved = Find("text/zzz-last");
    ASSERT_GE(moved, 0);
    EXPECT_EQ(Find("text/css"), -1);
    EXPECT_EQ(Active(), moved);
    EXPECT_GT(moved, at);
    EXPECT_EQ(Count(), LONG(rows.size()));
    // Sorted among its neighbours.
    MimeTypeEntry *before = Line(moved - 1);
    // The two limits differ on purpose: a line that compares equal may stand before the moved one,
    // but the line after it must be strictly greater. Line(moved - 1) exists because moved is
    // greater than at.
    EXPECT_LE(LONG(MimeTypes_CompareHook(&page->CompareHook, before, Line(moved))), 0);
    if (moved + 1 < Count())
        EXPECT_LT(LONG(MimeTypes_CompareHook(&page->CompareHook, Line(moved), Line(moved + 1))), 0);
}

TEST_F(SystemTypesTest, LongExtensionListsEndInDots)
{
    LONG ps = Find("application/postscript");
    ASSERT_GE(ps, 0);
    // 16 characters of the list and three dots make 19, the widest text this column shows.
    EXPECT_EQ(Column(ps, 1), "ps ai eps epsi e...");
}

// ---------------------------------------------------------------- display

TEST_F(MimePageTest, ColumnsShowExtensionsViewerAndAction)
{
    // The first extension list has exactly 19 characters and is shown whole. The second has 20, so
    // its first 16, ending in a blank, are kept and three dots follow.
    SetTypes({{"a/nineteen", "abc def ghi jkl mno", "C:My Viewer", "%f", "\x01", 0},
              {"a/twenty", "abc def ghi jkl mnop", "C:View", "%u", "\x01", 2},
              {"a/unknown", "", "", "", "\x01", 7}});
    Load();
    LONG nineteen = Find("a/nineteen"), twenty = Find("a/twenty"), unknown = Find("a/unknown");
    EXPECT_EQ(Column(nineteen, 1), "abc def ghi jkl mno");
    EXPECT_EQ(Column(twenty, 1), "abc def ghi jkl ...");
    // A viewer with a blank in its name is shown in quotes, so that the name and its arguments
    // stay apart; C:View below needs none.
    EXPECT_EQ(Column(nineteen, 3), "\"C:My Viewer\" %f");
    EXPECT_EQ(Column(twenty, 3), "C:View %u");
    EXPECT_EQ(Column(nineteen, 2), HostCatalogText(228));
    EXPECT_EQ(Column(twenty, 2), HostCatalogText(230));
    EXPECT_EQ(Column(-1, 0), HostCatalogText(265));
    // An action this editor has no text for is shown as its number and kept.
    EXPECT_EQ(Column(unknown, 2), "7");
    Activate(unknown);
    Set(page->Viewer, "C:Other");
    EXPECT_EQ(Line(Find("a/unknown"))->Action, 7u);
    Set(page->Viewer, "");
    // The viewer is empty again and the rows were already in page order, so 0 also proves that
    // action 7 would be stored as it came. Only a choice in the radio gadget replaces it.
    EXPECT_EQ(ToPrefs(), 0u);
    CV_SetAttr(page->Action, MUIA_Radio_Active, 4);
    EXPECT_EQ(Line(Find("a/unknown"))->Action, 4u);
}

TEST_F(MimePageTest, DirectoryCodesLoadAsModes)
{
    // The first byte of a stored directory is its code and the rest is the path: codes 1 to 4 load
    // as modes 0 to 3, while code 9 and an empty string load as mode 0. The literals are split
    // because a to e are hex digits, and "\x01a" would be the single character 0x1a.
    struct Case {
        std::string stored;
        ULONG mode;
        const char *path;
    } cases[] = {
        {"\x01" "a", 0, "a"}, {"\x02" "b", 1, "b"}, {"\x03" "c", 2, "c"},
        {"\x04" "d", 3, "d"}, {"\x09" "e", 0, "e"}, {"", 0, ""},
    };
    std::vector<TypeRow> rows;
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.push_back({"d/" + std::to_string(i), "", "", "", cases[i].stored, 1});
    SetTypes(rows);
    Load();
    for (size_t i = 0; i < std::size(cases); ++i) {
        MimeTypeEntry *line = Line(Find("d/" + std::to_string(i)));
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->DirMode, cases[i].mode) << i;
        EXPECT_STREQ(line->Directory, cases[i].path) << i;
    }
    // Stored back as mode + 1: the codes that were not a mode change.
    EXPECT_EQ(ToPrefs(), 0x2u);
    const CVPrefs *copy = LastCopy();
    for (ULONG i = 0; i < copy->MimeTypeCount; ++i) {
        // The digits after "d/" are the index of the case, so each record finds its case in
        // whatever order the page stored them.
        size_t k = std::stoul(copy->MimeTypes[i].Type + 2);
        // Case 4, stored with code 9, comes back with code 1. Case 5, an empty string, comes back
        // as the one byte 1 with an empty path.
        EXPECT_EQ(UBYTE(copy->MimeTypes[i].Directory[0]), cases[k].mode + 1) << k;
        EXPECT_STREQ(copy->MimeTypes[i].Directory + 1, cases[k].path);
    }
}

TEST_F(MimePageTest, RecordTextsMissingOrTooLongReadSafely)
{
    SetTypes({{"a/n", "", "", "", "\x01", 1}, {"b/l", "", std::string(300, 'v'), "", "\x01", 1}});
    MimeTypeRecord &missing = host->Prefs->MimeTypes[0];
    // A TypeRow holds strings and cannot express a null, so the pointers are cleared in the record
    // itself, before it is loaded.
    missing.Extensions = missing.Viewer = missing.ViewerArgs = nullptr;
    Load();
    MimeTypeEntry *line = Line(Find("a/n"));
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line->Extensions, "");
    EXPECT_STREQ(line->Viewer, "");
    EXPECT_EQ(std::string(Line(Find("b/l"))->Viewer), std::string(MIME_TEXT - 1, 'v'));
    // Missing texts equal empty ones; only the cut viewer differs.
    EXPECT_EQ(ToPrefs(), 0x2u);
    // The record's viewer is cut to the length the page kept, MIME_TEXT - 1 characters. With that
    // the two texts match and no difference is left.
    host->Prefs->MimeTypes[1].Viewer[MIME_TEXT - 1] = '\0';
    EXPECT_EQ(ToPrefs(), 0u);
    // A null directory is not treated like the other null texts: the page would store the one byte
    // 1 for this line, which the record does not have.
    missing.Directory = nullptr;
    EXPECT_EQ(ToPrefs(), 0x2u) << "a missing directory string is not the stored mode code";
}

// ---------------------------------------------------------------- editing

TEST_F(MimePageTest, AddedLineWaitsAtTheBottomUntilItsTypeIsEdited)
{
    SetTypes({{"b/b", "", "", "%f", "\x01", 1}, {"c/c", "", "", "%f", "\x01", 1}});
    Load();
    // The tests work a button by setting MUIA_Pressed to FALSE, the value it takes at the end of a
    // click.
    DoMethod(page->AddButton, MUIM_Set, MUIA_Pressed, FALSE);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(Active(), 2);
    EXPECT_STREQ(Line(2)->Type, "");
    EXPECT_EQ(Get(page->Major), "");
    EXPECT_EQ(Get(page->Minor), "*");
    EXPECT_STREQ(Line(2)->ViewerArgs, "%f");
    EXPECT_EQ(Line(2)->Action, 1u);
    // The minor gadget shows "*" for the new line, yet its type stays empty. A viewer edit neither
    // writes a type nor moves the line.
    Set(page->Viewer, "C:Thing");
    EXPECT_EQ(Active(), 2);
    EXPECT_STREQ(Line(2)->Type, "");
    Set(page->Major, "a");
    EXPECT_EQ(Find("a/*"), 0);
    EXPECT_EQ(Active(), 0);
    EXPECT_STREQ(Line(0)->Viewer, "C:Thing");
}

TEST_F(MimePageTest, BuiltinTypesStayButTheirViewerAndActionChange)
{
    // The upper case type shows that built-in types are recognised in any case, and the last check
    // that edits leave the stored spelling alone.
    SetTypes({{"TEXT/HTML", "htm", "", "%f", "\x01", 1}});
    Load();
    Activate(0);
    EXPECT_TRUE(Disabled(page->RemoveButton));
    EXPECT_TRUE(Disabled(page->Major));
    EXPECT_TRUE(Disabled(page->Minor));
    EXPECT_FALSE(Disabled(page->Extensions));
    EXPECT_FALSE(Disabled(page->Action));
    Set(page->Viewer, "C:Browser");
    CV_SetAttr(page->Action, MUIA_Radio_Active, 2);
    EXPECT_STREQ(Line(0)->Viewer, "C:Browser");
    EXPECT_EQ(Line(0)->Action, 2u);
    EXPECT_STREQ(Line(0)->Type, "TEXT/HTML");
}

TEST_F(MimePageTest, ASecondBuiltinLineCanGoAgain)
{
    SetTypes({{"text/html", "htm", "", "%f", "\x01", 1}, {"a/a", "", "", "%f", "\x01", 1}});
    Load();
    Activate(Find("a/a"));
    // Two edits turn a/a into text/a and then text/html. The line stays active when it moves, so
    // the second edit reaches the same line, and text/a is not built in, so its minor can still be
    // edited.
    Set(page->Major, "text");
    Set(page->Minor, "html");
    ASSERT_EQ(Count(), 2);
    for (LONG keep = 0; keep < 2; ++keep) {
        for (LONG i = 0; i < 2; ++i) {
            Activate(i);
            EXPECT_FALSE(Disabled(page->RemoveButton)) << i;
        }
        if (keep == 1)
            break;
        Activate(0);
    }
    // Either of two equal built-in lines may be removed. Once one is gone, the other is the last
    // of its type and is locked again.
    Activate(1);
    DoMethod(page->RemoveButton, MUIM_Set, MUIA_Pressed, FALSE);
    ASSERT_EQ(Count(), 1);
    Activate(0);
    EXPECT_TRUE(Disabled(page->RemoveButton));
    EXPECT_TRUE(Disabled(page->Major));
}

TEST_F(MimePageTest, NoActiveLineGhostsAndEmptiesTheEditor)
{
    // Code 3 loads as mode 2, which the cycle gadget shows as its position.
    SetTypes({{"a/b", "x", "C:V", "%f", "\x03" "dir", 2}});
    Load();
    Activate(0);
    EXPECT_EQ(Get(page->Directory), "dir");
    EXPECT_EQ(CV_GetAttr(page->DirMode, MUIA_Cycle_Active), 2u);
    CV_SetAttr(page->List, MUIA_List_Active, MUIV_List_Active_Off);
    for (Object *string : {page->Major, page->Minor, page->Extensions, page->Viewer, page->Args, page->Directory})
        EXPECT_EQ(Get(string), "");
    for (Object *gadget : {page->Extensions, page->RemoveButton, page->Major, page->Viewer, page->Args,
                           page->Directory, page->DirMode, page->Action})
        EXPECT_TRUE(Disabled(gadget));
    for (Object *pop : {page->ViewerPop, page->ArgsPop, page->DirectoryPop})
        EXPECT_TRUE(Disabled(reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_Button))));
    EXPECT_EQ(CV_GetAttr(page->Action, MUIA_Radio_Active), 0u);
    EXPECT_EQ(CV_GetAttr(page->DirMode, MUIA_Cycle_Active), 0u);
    // Emptying the gadgets changes their contents just as an edit would, so this checks that the
    // line left behind was not overwritten with the empty texts.
    EXPECT_STREQ(Line(0)->Viewer, "C:V");
}

// Old string classes keep their own state: string and button are ghosted
// one by one, newer ones go with their pop-up.
TEST_F(MimePageTest, PopupsAreGhostedAsTheirStringClassNeeds)
{
    for (UWORD version : {UWORD(19), UWORD(20)}) {
        // Set before the window is made, so that each version gets a page of its own.
        MUIMasterSetNewstringVersion(version);
        SetTypes({{"a/a", "", "", "%f", "\x01", 1}});
        ASSERT_TRUE(MakeLoadedWindow());
        page = base->MimePage;
        ASSERT_NE(page, nullptr);
        for (Object *pop : {page->ViewerPop, page->ArgsPop, page->DirectoryPop}) {
            auto *string = reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_String));
            auto *button = reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_Button));
            // With version 19 the pop-up object itself stays enabled while its string and button
            // are ghosted; with version 20 all three are.
            EXPECT_EQ(Disabled(pop), version > 19) << version;
            EXPECT_TRUE(Disabled(string)) << version;
            EXPECT_TRUE(Disabled(button)) << version;
        }
        Activate(0);
        for (Object *pop : {page->ViewerPop, page->ArgsPop, page->DirectoryPop}) {
            EXPECT_FALSE(Disabled(pop)) << version;
            EXPECT_FALSE(Disabled(reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_String)))) << version;
            EXPECT_FALSE(Disabled(reinterpret_cast<Object *>(CV_GetAttr(pop, MUIA_Popstring_Button)))) << version;
        }
        // Disposing the application takes its window along, so both pointers are cleared before
        // the next round makes new ones.
        MUI_DisposeObject(app);
        app = nullptr;
        window = nullptr;
    }
    // The version is not part of the fixture, so it is put back for the tests that follow.
    MUIMasterSetNewstringVersion(20);
}

// ---------------------------------------------------------------- memory

TEST_F(MimePageTest, ATypeEditWithoutMemoryKeepsTheLine)
{
    SetTypes({{"a/a", "", "", "%f", "\x01", 1}, {"b/b", "", "", "%f", "\x01", 1}, {"c/c", "", "", "%f", "\x01", 1}});
    Load();
    Activate(0);
    ULONG beeps = DisplayBeepCount();
    // The failure is set on the list's own pool, so that it hits the line being put back and not
    // other allocations. It is lifted before the checks.
    ExecFailAllocation(reinterpret_cast<APTR>(CV_GetAttr(page->List, MUIA_List_Pool)), 1);
    Set(page->Major, "z");
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(Active(), 0);
    // With memory z/a would move behind c/c. Here it keeps position 0 with its new text, out of
    // order but not lost, and a single beep reports it.
    EXPECT_STREQ(Line(0)->Type, "z/a");
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
}

TEST_F(MimePageTest, ALoadWithoutMemoryStoresNothingOverTheRecord)
{
    SetTypes({{"a/a", "", "", "%f", "\x01", 1}, {"b/b", "", "", "%f", "\x01", 1}, {"c/c", "", "", "%f", "\x01", 1}});
    // The window is made without loading, because the failure has to be set on the list's pool
    // between the two steps.
    ASSERT_TRUE(MakeWindow());
    page = base->MimePage;
    ASSERT_NE(page, nullptr);
    ULONG beeps = DisplayBeepCount();
    ExecFailAllocation(reinterpret_cast<APTR>(CV_GetAttr(page->List, MUIA_List_Pool)), 2);
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    EXPECT_TRUE(Disabled(page->AddButton));
    // Even an active line leaves the editor ghosted after an incomplete load, so the partial list
    // cannot be edited.
    Activate(0);
    EXPECT_TRUE(Disabled(page->Extensions));
    EXPECT_TRUE(Disabled(page->RemoveButton));
    MimeTypeRecord *old = host->Prefs->MimeTypes;
    // The list has two of the three types, yet nothing is reported as changed: the copy keeps the
    // three records it was duplicated with. Storing the list here would lose a type.
    EXPECT_EQ(ToPrefs(), 0u);
    EXPECT_EQ(LastCopy()->MimeTypeCount, 3u);
    EXPECT_STREQ(LastCopy()->MimeTypes[2].Type, old[2].Type);
}

// ---------------------------------------------------------------- plugins

class PluginTypesTest : public MimePageTest {
protected:
    void SetUp() override
    {
        MimePageTest::SetUp();
        // The plugins are added to the host, which the base class has to set up first, and they
        // must be there before a test calls Load.
        plugins = std::make_unique<cvtest::PluginFixture>(host, 3);
        if (!plugins->Loaded())
            GTEST_SKIP() << "no /usr/share/mime/globs2";
    }
    void TearDown() override
    {
        // List lines hold pointers to the plugins, so the window goes first, then the plugins,
        // then the host. Clearing app keeps the base class from meeting the disposed object.
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        plugins.reset();
        MimePageTest::TearDown();
    }
    const CVPlugin *Listed()
    {
        for (const CVPlugin &p : plugins->Plugins())
            if (!p.NotListed)
                return &p;
        return nullptr;
    }
    std::vector<LONG> LinesOf(const CVPlugin *plugin)
    {
        std::vector<LONG> out;
        // Lines are matched by the plugin's address, so the pointer must come from the fixture's
        // own list, as Listed() returns it.
        for (LONG i = 0; i < Count(); ++i)
            if (Line(i)->Plugin == plugin)
                out.push_back(i);
        return out;
    }
    // The line of the plugin's i-th type.
    LONG RowOf(const CVPlugin *plugin, size_t i)
    {
        // The page sorts the lines, so the i-th type need not be the i-th row. The first two
        // characters of a plugin line's Type, the escape and the pen digit, are skipped before
        // comparing.
        for (LONG r : LinesOf(plugin))
            if (std::string(Line(r)->Type + 2) == plugin->MimeTypes[i].Type)
                return r;
        return -1;
    }
    std::unique_ptr<cvtest::PluginFixture> plugins;
};

TEST_F(PluginTypesTest, ListedPluginsShowTheirTypesInPen8)
{
    Load();
    size_t shown = 0;
    for (const CVPlugin &p : plugins->Plugins()) {
        size_t n = LinesOf(&p).size();
        if (p.NotListed)
            EXPECT_EQ(n, 0u) << p.Name;
        else
            EXPECT_GT(n, 0u) << p.Name;
        shown += n;
    }
    // No user types were set, so the plugins' lines must add up to the whole list, with no line
    // left over.
    ASSERT_EQ(LONG(shown), Count());
    const CVPlugin *plugin = Listed();
    LONG row = RowOf(plugin, 0);
    EXPECT_EQ(Column(row, 0), std::string("\x1b" "8") + plugin->MimeTypes[0].Type);
    EXPECT_EQ(Column(row, 2), "\x1b" "8Plugin");
    EXPECT_EQ(Column(row, 1).substr(0, 2), "\x1b" "8");
    Activate(row);
    EXPECT_EQ(CV_GetAttr(page->EditorPages, MUIA_Group_ActivePage), 1u);
    EXPECT_TRUE(Disabled(page->RemoveButton));
    EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(page->PluginTitle, MUIA_Text_Contents)), plugin->Title);
}

TEST_F(PluginTypesTest, ButtonsSwitchTypesAndTellTheStatus)
{
    Load();
    const CVPlugin *plugin = Listed();
    std::vector<LONG> rows = LinesOf(plugin);
    ASSERT_GE(rows.size(), 2u);
    auto status = [&] {
        return std::string(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(page->PluginStatus, MUIA_Text_Contents)));
    };
    // Buttons 0 and 1 switch the active type on and off, and buttons 2 and 3 do the same for all
    // types of the plugin.
    auto press = [&](ULONG i) { DoMethod(page->PluginButtons[i], MUIM_Set, MUIA_Pressed, FALSE); };
    Activate(rows[0]);
    EXPECT_EQ(status(), HostCatalogText(1152));
    press(1);
    EXPECT_EQ(Line(rows[0])->Enabled, 0u);
    EXPECT_EQ(status(), HostCatalogText(1154));
    Activate(rows[1]);
    // The status depends on the active line and its siblings: 1152 when all are on, 1153 when all
    // are off, 1154 when this one is off and others are on, 1155 when this one is on and another
    // is off.
    EXPECT_EQ(status(), HostCatalogText(1155));
    press(3);
    EXPECT_EQ(status(), HostCatalogText(1153));
    for (LONG r : rows)
        EXPECT_EQ(Line(r)->Enabled, 0u);
    press(2);
    EXPECT_EQ(status(), HostCatalogText(1152));
    press(1);
    press(0);
    EXPECT_EQ(status(), HostCatalogText(1152));
    EXPECT_EQ(ToPrefs(), 0x2u) << "no states were stored";
    // A state is stored for each line, switched on or not. That is why a page with everything on
    // still differs from a record without states.
    ASSERT_EQ(LastCopy()->MimePluginStateCount, ULONG(Count()));
    press(1);
    ASSERT_EQ(Apply(), 0x2u);
    Load();
    EXPECT_EQ(ToPrefs(), 0u);
    EXPECT_EQ(Line(rows[1])->Enabled, 0u);
    EXPECT_EQ(Line(rows[0])->Enabled, 1u);
}

TEST_F(PluginTypesTest, StatesMatchInAnyCaseAndGoWithTheirPlugin)
{
    const CVPlugin *plugin = Listed();
    std::string type = plugin->MimeTypes[0].Type, name = plugin->Name;
    // The cast to UBYTE matters because toupper is undefined for negative values, which a signed
    // char can hold.
    for (char &c : type)
        c = char(std::toupper(UBYTE(c)));
    for (char &c : name)
        c = char(std::toupper(UBYTE(c)));
    SetStates({{type, name}, {"x/y", "gone.plugin"}}, 0);
    Load();
    EXPECT_EQ(Line(RowOf(plugin, 0))->Enabled, 0u);
    // The record has no state for the second type, and a type without one is on.
    EXPECT_EQ(Line(RowOf(plugin, 1))->Enabled, 1u);
    EXPECT_EQ(ToPrefs(), 0x2u);
    const CVPrefs *copy = LastCopy();
    for (ULONG i = 0; i < copy->MimePluginStateCount; ++i)
        EXPECT_STRNE(copy->MimePluginStates[i].PluginName, "gone.plugin");
}

// ---------------------------------------------------------------- placeholders

TEST_F(MimePageTest, PlaceholderGoesInAtTheCursorUpTo249)
{
    SetTypes({{"a/a", "", "", "", "\x01", 1}});
    Load();
    // The hook makes the arguments gadget the window's active object, so its page has to be the
    // one shown and attached to the window.
    ShowMimePage();
    Activate(0);
    // The popup's second line: "%u the document's address".
    CV_SetAttr(page->Placeholders, MUIA_List_Active, 1);
    // Only "%u" and a blank are inserted, not the description. A text of 249 characters grows to
    // 252; one of 250 is left as it is.
    for (size_t length : {size_t(249), size_t(250)}) {
        std::string text(length, 'a');
        Set(page->Args, text.c_str());
        CV_SetAttr(page->Args, MUIA_String_BufferPos, length);
        // Cleared in each round, so the check below can only pass if the hook itself activated the
        // gadget, which it does even when it inserts nothing.
        CV_SetAttr(window, MUIA_Window_ActiveObject, 0);
        MimeTypes_InsertPlaceholderHook(&page->InsertPlaceholderHook, page->Placeholders, page->Args);
        EXPECT_EQ(Get(page->Args), length == 249 ? text + "%u " : text) << length;
        EXPECT_EQ(CV_GetAttr(window, MUIA_Window_ActiveObject), reinterpret_cast<IPTR>(page->Args)) << length;
    }
    Set(page->Args, "%f");
    // With the cursor at the start, "%u " goes in front of "%f", and the active line receives the
    // joined text without a further edit.
    CV_SetAttr(page->Args, MUIA_String_BufferPos, 0);
    MimeTypes_InsertPlaceholderHook(&page->InsertPlaceholderHook, page->Placeholders, page->Args);
    EXPECT_EQ(Get(page->Args), "%u %f");
    EXPECT_STREQ(Line(0)->ViewerArgs, "%u %f");
}

TEST_F(MimePageTest, NoPageWithoutThePlaceholderText)
{
    HostCatalogSetMissing(237);
    EXPECT_FALSE(MakeWindow());
    // The page function is also called directly, with only Base filled in, to show that this page
    // is what fails and not another part of the window.
    CVPrefsWindowData scratch{};
    scratch.Base = base;
    EXPECT_EQ(MimeTypes_CreatePage(&scratch), nullptr);
    // The missing text is not part of the fixture, so it is reset for later tests.
    HostCatalogSetMissing(0);
}

}  // namespace
}  // namespace mimetest
