// Lists: hooks, inserting (sorted, at positions, refused), removing and
// clearing with their notifications, quiet redraws, the format's columns on
// the screen, and the NList numbers over the same list.
#include "hooks.h"
#include "probe.h"

#include "common/screen_reader.h"
#include "devices/inputfeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Entries of the tests: a key the compare hook orders by, and a tag telling
// equal keys apart.
struct Item {
    // The text sits in arrays inside the struct, so one assignment copies a whole entry and one
    // pool block holds it.
    char key[16];
    char tag[16];
};

// Holds at most one list and one window at a time. The hooks are members, so they are still alive
// when TearDown disposes the list and its destruct hook runs, and each test starts with a new
// fixture and a destruct count of zero.
class ListTest : public ToolkitTest {
protected:
    void TearDown() override
    {
        // Once a window has been created around the list, disposing the application takes the list
        // with it, so only one of the two branches may run. A test that disposes its list itself
        // has to set the pointer to nullptr.
        if (tw.app)
            MuiTestDispose(&tw);
        else if (list)
            MUI_DisposeObject(list);
        // Comes last, since the disposals above still need the toolkit.
        ToolkitTest::TearDown();
    }
    // A list of Items copied into its pool, ordered by key, shown as two columns.
    Object *ItemList()
    {
        // Overwrites the pointer, so an earlier list has to be disposed before this is called
        // again. The comma in the format ends the first column and begins a second, which matches
        // the two texts the display hook fills in.
        list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, &construct.hook, MUIA_List_DestructHook,
                             &destruct.hook, MUIA_List_CompareHook, &compare.hook, MUIA_List_DisplayHook,
                             &display.hook, MUIA_List_Format, "BAR,");
        return list;
    }
    // Reads the list through its public method until an index yields no entry, and joins key and
    // tag: key "a" with tag "1" gives "a1". An empty list gives an empty vector.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (LONG i = 0;; ++i) {
            // Set to null again for each index, because a null pointer after the call is what ends
            // the loop.
            Item *item = nullptr;
            DoMethod(list, MUIM_List_GetEntry, i, &item);
            if (!item)
                return rows;
            rows.push_back(std::string(item->key) + item->tag);
        }
    }
    // Returns void because the ASSERT macros need that. From here on the window's application owns
    // root and everything below it.
    void Open(Object *root, LONG w = 240, LONG h = 160)
    {
        ASSERT_TRUE(MuiTestCreate(&tw, root, w, h));
        ASSERT_TRUE(MuiTestOpen(&tw));
    }

    ULONG destructs = 0;
    // The entry is copied into the list's own pool, so callers may pass an Item from their stack.
    // Returning 0, either for the tag "refuse" or when the pool has no memory, tells the list to
    // insert nothing.
    TestHook construct{[](APTR pool, APTR entry) -> IPTR {
        auto *given = static_cast<Item *>(entry);
        if (std::strcmp(given->tag, "refuse") == 0)
            return 0;
        auto *copy = static_cast<Item *>(AllocPooled(pool, sizeof(Item)));
        if (copy)
            *copy = *given;
        return reinterpret_cast<IPTR>(copy);
    }};
    // The size has to be the one given to AllocPooled in the construct hook. The count lives in
    // the fixture and so can still be read after the list is gone.
    TestHook destruct{[this](APTR pool, APTR entry) -> IPTR {
        ++destructs;
        FreePooled(pool, entry, sizeof(Item));
        return 0;
    }};
    // Looks at the key alone, so b1 and b2 compare as equal and only their order of arrival
    // separates them. A negative strcmp result becomes a huge unsigned IPTR, so it has its meaning
    // only when read back as a signed number.
    TestHook compare{[](APTR a, APTR b) -> IPTR {
        return IPTR(std::strcmp(static_cast<Item *>(a)->key, static_cast<Item *>(b)->key));
    }};
    // A null entry asks for the title row. The texts point into the entry itself and are valid as
    // long as the entry is.
    TestHook display{[](APTR columns, APTR entry) -> IPTR {
        auto **texts = static_cast<CONST_STRPTR *>(columns);
        auto *item = static_cast<Item *>(entry);
        texts[0] = item ? item->key : "Key";
        texts[1] = item ? item->tag : "Tag";
        return 0;
    }};
    Object *list = nullptr;
    // Zeroed, so that TearDown finds a null app in tests that open no window.
    MuiTestWindow tw = {};
};

// One step of a case. An insert uses all the fields, remove and active use only the position, and
// clear uses none.
struct Op {
    const char *what;  // insert KEY/TAG@POS, remove POS, clear, active POS
    std::string key, tag;
    // Either a plain row number or one of the MUIV_List special values; it is handed to the list
    // unchanged.
    IPTR position;
};

// A script of steps run on a new list, with the state expected after the last one.
struct OpsCase {
    const char *name;
    std::vector<Op> ops;
    std::vector<std::string> rows;
    // Entries and Active share one log, so their order counts too: when a removal or an insert
    // shifts the active row, Active is reported before Entries.
    std::vector<std::string> notifications;
    // The row where the last successful insert landed. Refused inserts, removals and clears leave
    // it alone, which is why the cases ending with an empty list still expect 1.
    LONG insertPosition;
};

TEST_F(ListTest, OperationsGiveTheseRowsAndNotifications)
{
    const IPTR S = MUIV_List_Insert_Sorted, B = MUIV_List_Insert_Bottom, T = MUIV_List_Insert_Top;
    // The positions case, step by step: a; then b on top gives b a; c at index 1 gives b c a. With
    // row 0 active, d goes in before b, so b stays active but is now row 1, hence "Active=1" ahead
    // of "Entries=4". Index 99 is past the end and appends e as row 4.
    const std::vector<OpsCase> cases = {
        {"sorted inserts keep equal keys in the order they came",
         {{"insert", "b", "1", S}, {"insert", "a", "1", S}, {"insert", "b", "2", S}, {"insert", "a", "2", S},
          {"insert", "c", "1", S}, {"insert", "a", "3", S}},
         {"a1", "a2", "a3", "b1", "b2", "c1"},
         {"Entries=1", "Entries=2", "Entries=3", "Entries=4", "Entries=5", "Entries=6"},
         2},
        {"a construct hook returning NULL inserts nothing and notifies nothing",
         {{"insert", "a", "1", B}, {"insert", "x", "refuse", B}, {"insert", "b", "1", B}},
         {"a1", "b1"},
         {"Entries=1", "Entries=2"},
         1},
        {"positions: top, an index, the active row, past the end",
         {{"insert", "a", "1", B}, {"insert", "b", "1", T}, {"insert", "c", "1", 1}, {"active", "", "", 0},
          {"insert", "d", "1", MUIV_List_Insert_Active}, {"insert", "e", "1", 99}},
         {"d1", "b1", "c1", "a1", "e1"},
         {"Entries=1", "Entries=2", "Entries=3", "Active=0", "Active=1", "Entries=4", "Entries=5"},
         4},
        {"removing the active row makes the next active; the last one leaves it off",
         {{"insert", "a", "1", B}, {"insert", "b", "1", B}, {"active", "", "", 1}, {"remove", "", "", MUIV_List_Remove_Active},
          {"remove", "", "", MUIV_List_Remove_Active}, {"remove", "", "", MUIV_List_Remove_Active}},
         {},
         {"Entries=1", "Entries=2", "Active=1", "Active=0", "Entries=1", "Active=-1", "Entries=0"},
         1},
        {"active off and bottom; a clear notifies, a clear of an empty list does not",
         {{"insert", "a", "1", B}, {"insert", "b", "1", B}, {"active", "", "", MUIV_List_Active_Bottom},
          {"active", "", "", MUIV_List_Active_Off}, {"active", "", "", MUIV_List_Active_Off}, {"clear", "", "", 0},
          {"clear", "", "", 0}},
         {},
         {"Entries=1", "Entries=2", "Active=1", "Active=-1", "Entries=0"},
         1},
    };
    // In the removal case, b is active in row 1 and has no row after it, so its removal makes row
    // 0 active. Removing a then leaves -1, and the third removal finds no active row and reports
    // nothing. Setting Active to off twice likewise notifies just once.
    for (const OpsCase &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ItemList());
        // A new log for each case, attached after the list is built, so it holds only what the
        // steps cause.
        NotifyLog log;
        log.Watch(list, MUIA_List_Entries, "Entries");
        log.Watch(list, MUIA_List_Active, "Active");
        for (const Op &op : c.ops) {
            std::string what = op.what;
            if (what == "insert") {
                // Zeroed first, and snprintf cuts longer text to 15 characters plus the
                // terminator. This Item ends with the block; what stays in the list is the
                // construct hook's copy.
                Item item{};
                std::snprintf(item.key, sizeof item.key, "%s", op.key.c_str());
                std::snprintf(item.tag, sizeof item.tag, "%s", op.tag.c_str());
                DoMethod(list, MUIM_List_InsertSingle, &item, op.position);
            } else if (what == "remove") {
                DoMethod(list, MUIM_List_Remove, op.position);
            } else if (what == "clear") {
                DoMethod(list, MUIM_List_Clear);
            } else {
                // Any other word lands here; the cases use "active".
                SetAttrs(list, MUIA_List_Active, op.position);
            }
        }
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(log.entries, c.notifications);
        EXPECT_EQ(LONG(Attr(list, MUIA_List_InsertPosition)), c.insertPosition);
        EXPECT_EQ(Attr(list, MUIA_List_Entries), c.rows.size());
        // Disposed while the log its notifications point to still exists.
        MUI_DisposeObject(list);
        // Keeps TearDown from disposing the same list again if this was the last case.
        list = nullptr;
    }
}

// Uses the built-in string hooks, which take their copies from the list's pool, so a failure
// forced in that pool hits the copying of an entry.
TEST_F(ListTest, AFailedAllocationInTheListsPoolLeavesTheEntryOut)
{
    list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, MUIV_List_ConstructHook_String, MUIA_List_DestructHook,
                         MUIV_List_DestructHook_String);
    ASSERT_TRUE(list);
    auto pool = reinterpret_cast<APTR>(Attr(list, MUIA_List_Pool));
    ASSERT_TRUE(pool);
    // A writable array instead of a literal, because the test changes it after the insert.
    char text[] = "first";
    EXPECT_TRUE(DoMethod(list, MUIM_List_InsertSingle, text, MUIV_List_Insert_Bottom));
    text[0] = 'F';  // the list kept a copy
    // One allocation is made to fail: "second" uses up the failure and is refused, and "third"
    // goes in normally.
    ExecFailAllocation(pool, 1);
    EXPECT_FALSE(DoMethod(list, MUIM_List_InsertSingle, "second", MUIV_List_Insert_Bottom));
    EXPECT_TRUE(DoMethod(list, MUIM_List_InsertSingle, "third", MUIV_List_Insert_Bottom));
    // Fatal on a mismatch, as the reads of rows 0 and 1 below rely on two entries being there.
    ASSERT_EQ(Attr(list, MUIA_List_Entries), 2u);
    // With no place to store it, GetEntry hands the entry back as its result. The lower-case f
    // shows that the later change to the caller's text did not reach the list.
    EXPECT_STREQ(reinterpret_cast<char *>(DoMethod(list, MUIM_List_GetEntry, 0, nullptr)), "first");
    EXPECT_STREQ(reinterpret_cast<char *>(DoMethod(list, MUIM_List_GetEntry, 1, nullptr)), "third");
    // One block for each remaining string: the refused insert left nothing allocated.
    EXPECT_EQ(PoolLiveBlocks(pool), 2u);
}

// Entries given at creation pass through the construct hook just as inserted ones do, so the list
// holds pool copies and not the addresses of a and b.
TEST_F(ListTest, SourceArrayAndDisposeDestructEveryEntryOnce)
{
    Item a{"a", "1"}, b{"b", "1"};
    // The null pointer ends the array; no count is passed.
    Item *source[] = {&a, &b, nullptr};
    list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, &construct.hook, MUIA_List_DestructHook, &destruct.hook,
                         MUIA_List_SourceArray, source);
    ASSERT_TRUE(list);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"a1", "b1"}));
    // Attached just before the disposal, to show that freeing the entries is not reported as a
    // change of their number.
    NotifyLog log;
    log.Watch(list, MUIA_List_Entries, "Entries");
    MUI_DisposeObject(list);
    list = nullptr;
    // Two entries and two calls: a count of 1 would mean an entry left behind, 3 one destructed
    // twice.
    EXPECT_EQ(destructs, 2u);
    EXPECT_TRUE(log.entries.empty());
}

// The order a sorted insert gives, against std::stable_sort with the same comparison.
TEST_F(ListTest, SortedInsertsOfTheMediaTypesMatchAStableSort)
{
    // Real data from the system is used, so the test needs that file installed and fails at once
    // if it cannot be opened.
    std::ifstream in("/etc/mime.types");
    ASSERT_TRUE(in) << "/etc/mime.types (Debian's media-types) is missing";
    std::vector<std::string> types;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first word, the media type, is kept; the file name extensions after it are
        // dropped.
        std::istringstream words(line);
        std::string type;
        if (words >> type)
            types.push_back(type);
    }
    // Guards against a truncated file, with which the comparison below would show little.
    ASSERT_GT(types.size(), 1000u);
    std::vector<std::string> shuffled = types;
    // A fixed scramble, the same in every run. With six items 1 2 3 4 5 6, reversing gives 6 5 4 3
    // 2 1 and rotating by a third gives 4 3 2 1 6 5. Equal keys therefore arrive in an order other
    // than the file's, and a sort that reorders them shows up.
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + LONG(shuffled.size() / 3), shuffled.end());

    struct Comparison {
        const char *name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        int (*cmp)(const std::string &, const std::string &);
    };
    const Comparison comparisons[] = {
        {"the whole type", [](const std::string &a, const std::string &b) { return std::strcmp(a.c_str(), b.c_str()); }},
        {"the major type only (many equal keys)",
         [](const std::string &a, const std::string &b) {
             // "text/html" and "text/plain" both shrink to "text" and compare equal. Without a
             // slash, find gives npos and substr keeps the whole string.
             return std::strcmp(a.substr(0, a.find('/')).c_str(), b.substr(0, b.find('/')).c_str());
         }},
    };
    for (const Comparison &c : comparisons) {
        SCOPED_TRACE(c.name);
        // The hook refers to this round's comparison, and the list refers to the hook, so the list
        // is disposed before the round ends.
        TestHook cmp{[&](APTR a, APTR b) -> IPTR {
            return IPTR(c.cmp(static_cast<const char *>(a), static_cast<const char *>(b)));
        }};
        list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, MUIV_List_ConstructHook_String,
                             MUIA_List_DestructHook, MUIV_List_DestructHook_String, MUIA_List_CompareHook, &cmp.hook);
        ASSERT_TRUE(list);
        for (const std::string &t : shuffled)
            DoMethod(list, MUIM_List_InsertSingle, t.c_str(), MUIV_List_Insert_Sorted);
        // Starts from the same order as the inserts, since a stable sort keeps equal items in the
        // order it was given them.
        std::vector<std::string> expected = shuffled;
        // The "less than zero" test turns the three-way result into the strict ordering
        // std::stable_sort requires.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const std::string &a, const std::string &b) { return c.cmp(a, b) < 0; });
        std::vector<std::string> got;
        for (LONG i = 0; i < LONG(expected.size()); ++i)
            got.emplace_back(reinterpret_cast<char *>(DoMethod(list, MUIM_List_GetEntry, i, nullptr)));
        EXPECT_EQ(got, expected);
        MUI_DisposeObject(list);
        list = nullptr;
    }
}

// Counts redraws through the list's own counter, so the test depends on no pixels.
TEST_F(ListTest, AQuietListDrawsOnceWhenQuietEnds)
{
    ASSERT_TRUE(ItemList());
    // The list has to be on the screen for its changes to draw anything.
    Open(MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list));
    // Read after opening, since the first display of the window may already have counted.
    ULONG before = ULONG(Attr(list, MUIA_List_Redraws));
    SetAttrs(list, MUIA_List_Quiet, TRUE);
    // Five inserts and one removal make six changes; all of them together may cost a single
    // redraw.
    for (int i = 0; i < 5; ++i) {
        Item item{"k", "t"};
        DoMethod(list, MUIM_List_InsertSingle, &item, MUIV_List_Insert_Bottom);
    }
    DoMethod(list, MUIM_List_Remove, MUIV_List_Remove_First);
    EXPECT_EQ(Attr(list, MUIA_List_Redraws), before);
    SetAttrs(list, MUIA_List_Quiet, FALSE);
    // One redraw for all six changes, made when quiet is switched off and without a further call.
    EXPECT_EQ(Attr(list, MUIA_List_Redraws), before + 1);
    // Not quiet: each change draws.
    DoMethod(list, MUIM_List_Remove, MUIV_List_Remove_First);
    EXPECT_EQ(Attr(list, MUIA_List_Redraws), before + 2);
}

// What the screen shows of a row's column, one character per cell.
// cells > 0 reads that many cells at the right end of the column instead.
std::string ReadCell(Object *list, LONG row, ULONG column, char *looks = nullptr, WORD cells = 0)
{
    WORD box[4];
    // Fails for a row that is scrolled out of sight. The box is used as left, top and width; the
    // height is taken from the font instead, so that exactly one line of text is read.
    if (!DoMethod(list, MUIM_List_RowBox, row, column, box))
        return "<not shown>";
    TextFont *font = _font(list);
    // Text aligned to the right need not fall on the character grid counted from the left edge, so
    // the grid is laid from the right. With a box at 100, 80 wide, an 8-pixel font and 2 cells,
    // reading starts at 100 + 80 - 16 = 164 and is 16 wide.
    if (cells > 0) {
        box[0] = WORD(box[0] + box[2] - cells * font->tf_XSize);
        box[2] = WORD(cells * font->tf_XSize);
    }
    ULONG *pens = _pens(list);
    // Each look is a pair of pens and the letter that reports it: a blank for ordinary text, 'a'
    // for the active row and '8' for text drawn in the escape's pen.
    const std::vector<cvtest::ScreenLook> kLooks = {
        {LONG(pens[MPEN_TEXT]), LONG(pens[MPEN_HALFSHINE]), ' '},
        {LONG(pens[MPEN_SHINE]), LONG(pens[MPEN_FILL]), 'a'},
        {LONG(pens[MPEN_FILL]), LONG(pens[MPEN_HALFSHINE]), '8'},
    };
    auto dump = cvtest::ReadScreen(_rp(list), {box[0], box[1], box[2], font->tf_YSize}, font->tf_XSize,
                                   font->tf_YSize, font, kLooks);
    // The caller's buffer must hold 64 characters. Unlike the text, the looks are not trimmed and
    // keep one letter for each cell read.
    if (looks)
        std::snprintf(looks, 64, "%s", dump.looks.empty() ? "" : dump.looks[0].c_str());
    std::string text = dump.text.empty() ? "" : dump.text[0];
    // Blank cells after the text are cut off, so callers can compare with the bare word; leading
    // blanks stay and would show a wrong alignment.
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

TEST_F(ListTest, TheFormatsColumnsAreDrawnWithTitlePreparseAndEscapes)
{
    // As a null entry stands for the title row, the headings come from the same hook as the
    // contents.
    TestHook show{[](APTR columns, APTR entry) -> IPTR {
        auto **texts = static_cast<CONST_STRPTR *>(columns);
        auto *text = static_cast<CONST_STRPTR>(entry);
        texts[0] = entry ? text : "Name";
        // An octal escape takes at most three digits, so this is the escape character followed by
        // a separate '8'.
        texts[1] = entry ? "\0338hi" : "Value";
        texts[2] = entry ? "z" : "";
        return 0;
    }};
    // The preparse belongs to the middle column only, and the last comma opens a third column
    // without options.
    list = MUI_NewObject(MUIC_List, MUIA_List_DisplayHook, &show.hook, MUIA_List_Format, "BAR,PREPARSE=\033r W=50,",
                         MUIA_List_Title, TRUE);
    ASSERT_TRUE(list);
    DoMethod(list, MUIM_List_InsertSingle, "abc", MUIV_List_Insert_Bottom);
    DoMethod(list, MUIM_List_InsertSingle, "de", MUIV_List_Insert_Bottom);
    Open(MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list), 320, 120);
    EXPECT_EQ(MuiTestRowTexts(list, -1), (std::vector<std::string>{"Name", "Value", ""}));
    // The preparse is put in front of the hook's own text, which leaves both escapes in the
    // string: first the alignment, then the pen.
    EXPECT_EQ(MuiTestRowTexts(list, 0), (std::vector<std::string>{"abc", "\033r\0338hi", "z"}));
    EXPECT_EQ(ReadCell(list, -1, 0), "Name");
    EXPECT_EQ(ReadCell(list, 0, 0), "abc");
    EXPECT_EQ(ReadCell(list, 1, 0), "de");
    // The second column is right-aligned by its preparse and drawn in the escape's pen.
    char looks[64];
    // Only the last two cells are read, since "hi" sits against the right edge of its column.
    EXPECT_EQ(ReadCell(list, 0, 1, looks, 2), "hi");
    EXPECT_STREQ(looks, "88");
    EXPECT_EQ(ReadCell(list, 0, 2), "z");
    // The active row in its own look.
    SetAttrs(list, MUIA_List_Active, 1);
    EXPECT_EQ(ReadCell(list, 1, 0, looks), "de");
    // Only the two cells of "de" are compared; the looks of the blank cells after them are left
    // open.
    EXPECT_EQ(std::string(looks).substr(0, 2), "aa");
}

// The rows are clicked through the window, while the notifications are watched on two objects: the
// active row on the list, the double click on the view around it.
TEST_F(ListTest, ClicksChooseRowsAndADoubleClickNotifiesTheListview)
{
    const char *rows[] = {"one", "two", "three", nullptr};
    list = MUI_NewObject(MUIC_List, MUIA_List_SourceArray, rows);
    ASSERT_TRUE(list);
    Object *view = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list);
    Open(view);
    NotifyLog log;
    log.Watch(list, MUIA_List_Active, "Active");
    log.Watch(view, MUIA_Listview_DoubleClick, "DoubleClick");
    EXPECT_TRUE(MuiTestSelectRow(tw.window, view, 2));
    // Moves the input clock on, so that the click on row 2 and the first click on row 0 cannot
    // count as one double click.
    InputFeedAdvanceTime(2000000);
    EXPECT_TRUE(MuiTestDoubleClickRow(tw.window, view, 0));
    // The first click of the pair already makes row 0 active, so that is reported ahead of the
    // double click.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Active=2", "Active=0", "DoubleClick=1"}));
    // A disabled list refuses the clicks.
    SetAttrs(view, MUIA_Disabled, TRUE);
    EXPECT_FALSE(MuiTestSelectRow(tw.window, view, 1));
    // Still row 0, from before the view was disabled: the refused click changed nothing.
    EXPECT_EQ(Attr(list, MUIA_List_Active), 0u);
}

// Settings made under one set of numbers are read back under the other, which shows that both
// reach the same state.
TEST_F(ListTest, NListTakesItsOwnNumbersForTheSameList)
{
    TestHook show{[](APTR columns, APTR entry) -> IPTR {
        auto **texts = static_cast<CONST_STRPTR *>(columns);
        texts[0] = entry ? static_cast<CONST_STRPTR>(entry) : "T1";
        texts[1] = entry ? "x" : "T2";
        return 0;
    }};
    // Five commas give six columns, though the display hook fills only two. The MUIV_List string
    // hooks are accepted under the NList attributes as well.
    list = MUI_NewObject(MUIC_NList, MUIA_NList_ConstructHook, MUIV_List_ConstructHook_String,
                         MUIA_NList_DestructHook, MUIV_List_DestructHook_String, MUIA_NList_DisplayHook, &show.hook,
                         MUIA_NList_Format, "BAR,BAR,BAR,BAR,BAR,", MUIA_NList_Title, TRUE, MUIA_NList_Input, TRUE);
    ASSERT_TRUE(list);
    Object *view = MUI_NewObject(MUIC_NListview, MUIA_NListview_NList, list);
    ASSERT_TRUE(view);
    EXPECT_EQ(Attr(view, MUIA_NListview_NList), reinterpret_cast<IPTR>(list));
    EXPECT_EQ(Attr(list, MUIA_NList_Input), 1u);
    NotifyLog log;
    log.Watch(list, MUIA_List_Entries, "Entries");
    // Quiet holds back drawing only: the log below still gets every change of the number of
    // entries.
    SetAttrs(list, MUIA_NList_Quiet, TRUE);
    EXPECT_EQ(Attr(list, MUIA_List_Quiet), 1u);
    char line[] = "line";
    DoMethod(list, MUIM_NList_InsertSingle, line, MUIV_NList_Insert_Bottom);
    // Changed between the two inserts, so rows reading "line" and "Line" prove that each insert
    // made its own copy.
    line[0] = 'L';
    DoMethod(list, MUIM_NList_InsertSingle, line, MUIV_NList_Insert_Bottom);
    EXPECT_EQ(MuiTestRowTexts(list, 0), (std::vector<std::string>{"line", "x", "", "", "", ""}));
    EXPECT_EQ(MuiTestRowTexts(list, 1)[0], "Line");
    EXPECT_EQ(MuiTestRowTexts(list, -1)[1], "T2");
    DoMethod(list, MUIM_NList_Clear);
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Entries=1", "Entries=2", "Entries=0"}));
    // The view owns the list and disposes it too; the pointer is cleared so that TearDown leaves
    // it alone.
    list = nullptr;
    MUI_DisposeObject(view);
}

}  // namespace

namespace {

// Follows the link in both directions: a new active row scrolls the list and moves the bar, and a
// new position of the bar scrolls the list.
TEST_F(ListTest, TheScrollBarFollowsTheActiveRowAndMovesTheList)
{
    list = MUI_NewObject(MUIC_List, MUIA_List_ConstructHook, MUIV_List_ConstructHook_String, MUIA_List_DestructHook,
                         MUIV_List_DestructHook_String);
    // Each string is a temporary that ends with its statement, so the list needs the string
    // construct hook to keep a copy.
    for (int i = 0; i < 30; ++i)
        DoMethod(list, MUIM_List_InsertSingle, ("row " + std::to_string(i)).c_str(), MUIV_List_Insert_Bottom);
    Object *view = MUI_NewObject(MUIC_Listview, MUIA_Listview_List, list);
    Open(view, 200, 100);
    // How many rows fit depends on the font, so the number is measured. It must be above 2 for row
    // 4 to be visible when row 3 is the first, and below 30 for there to be anything to scroll.
    LONG visible = LONG(Attr(list, MUIA_List_Visible));
    ASSERT_GT(visible, 2);
    ASSERT_LT(visible, 30);
    // The scroll bar is the view's other child.
    Object *bar = nullptr;
    IPTR childList = 0;
    GetAttr(MUIA_Group_ChildList, view, &childList);
    // NextObject moves this state on with every call and returns null at the end of the children.
    APTR state = reinterpret_cast<APTR>(reinterpret_cast<MinList *>(childList)->mlh_Head);
    for (Object *o; (o = NextObject(&state));)
        if (o != list)
            bar = o;
    ASSERT_TRUE(bar);
    EXPECT_EQ(Attr(bar, MUIA_Prop_Entries), 30u);
    EXPECT_EQ(LONG(Attr(bar, MUIA_Prop_Visible)), visible);
    SetAttrs(list, MUIA_List_Active, 25);
    // The list scrolls just far enough to make row 25 the lowest visible one. With 10 visible
    // rows, the first would be 25 - 10 + 1 = 16.
    EXPECT_EQ(LONG(Attr(list, MUIA_List_First)), 25 - visible + 1);
    EXPECT_EQ(Attr(bar, MUIA_Prop_First), Attr(list, MUIA_List_First));
    EXPECT_EQ(MuiTestRowTexts(list, 25)[0], "row 25");
    MuiPoint at{};
    EXPECT_TRUE(MuiTestRowPoint(list, 25, &at));
    EXPECT_FALSE(MuiTestRowPoint(list, 0, &at));  // scrolled out of sight
    SetAttrs(bar, MUIA_Prop_First, 3);
    EXPECT_EQ(LONG(Attr(list, MUIA_List_First)), 3);
    // Row 4 is now the second visible row, so the click also checks that rows are located from the
    // new first row.
    EXPECT_TRUE(MuiTestSelectRow(tw.window, list, 4));
    EXPECT_EQ(Attr(list, MUIA_List_Active), 4u);
}

}  // namespace

namespace {

// The tree starts with g closed, showing g and h; opening g puts g1 between them.
TEST_F(ListTest, CursorKeysMoveTheActiveRowOfTheActiveListAndOpenAndCloseGroups)
{
    Object *tree = MUI_NewObject(MUIC_Listtree, MUIA_CycleChain, TRUE);
    // Adds a node behind its last sibling; a null parent means the top level. The node is returned
    // so that it can serve as a parent.
    auto ins = [&](const char *name, MUI_ListtreeTreeNode *parent, UWORD flags) {
        return reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_Insert, name, nullptr, parent, MUIV_Listtree_Insert_PrevNode_Tail, flags));
    };
    MUI_ListtreeTreeNode *g = ins("g", nullptr, TNF_LIST);
    ins("g1", g, 0);
    ins("h", nullptr, 0);
    Open(MUI_NewObject(MUIC_Listview, MUIA_Listview_List, tree));
    NotifyLog log;
    log.Watch(tree, MUIA_List_Active, "Active");
    // Keys go nowhere until the list is the window's active object.
    MuiTestKey(RAWKEY_CRSRDOWN);
    EXPECT_TRUE(log.entries.empty());
    // The click does two things: it makes the tree the window's active object and row 0 its active
    // row.
    ASSERT_TRUE(MuiTestSelectRow(tw.window, tree, 0));
    MuiTestKey(RAWKEY_CRSRRIGHT);  // opens g
    // g, g1 and h: the group's child now counts as an entry of the list.
    EXPECT_EQ(Attr(tree, MUIA_List_Entries), 3u);
    MuiTestKey(RAWKEY_CRSRDOWN);
    MuiTestKey(RAWKEY_CRSRDOWN);
    MuiTestKey(RAWKEY_CRSRDOWN);  // stays on the last row
    MuiTestKey(RAWKEY_CRSRUP);
    // Five moves were tried but only four are logged, as the third Down found no row below and
    // changed nothing.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"Active=0", "Active=1", "Active=2", "Active=1"}));
    // Goes back to g first, since Left acts on the active row.
    MuiTestKey(RAWKEY_CRSRUP);
    MuiTestKey(RAWKEY_CRSRLEFT);  // closes g
    EXPECT_EQ(Attr(tree, MUIA_List_Entries), 2u);
}

}  // namespace
