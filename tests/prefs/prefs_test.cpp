// The preferences record: its shared layout, the reference host's default
// record, and the deep copy the preferences window edits.
#include "host/prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every text reachable from a record, in a fixed order (NULL entries kept),
// so that two records can be compared text by text.
std::vector<const char *> Texts(const CVPrefs *p)
{
    // The order depends only on the record's counts and null menus, so index i means the same text
    // in a record and its copy. The pointers are borrowed and last only as long as the record.
    std::vector<const char *> t = {
        p->GeneralText_944, p->PathsDir_948, p->Proxies[0], p->Proxies[1], p->Proxies[2], p->Proxies[3],
        p->PathsDir_968, p->CacheDir, p->TempDir, p->EMailAddress, p->ReplyTo, p->SMTPServer, p->MailAction_1020,
        p->MailAction_1024, p->GeneralText_1028, p->MailerCommand, p->UserFile_1036, p->AcceptLanguage,
        p->PathsText_1044, p->RealName, p->AlternativeProxy, p->FontsDir, p->ImageTempDir, p->HtmlExtrasFile_1064,
        p->FontsText_1068, p->SecurityText_1072, p->CustomCiphers,
    };
    for (ULONG i = 0; i < p->MimeTypeCount; ++i) {
        const MimeTypeRecord &m = p->MimeTypes[i];
        t.insert(t.end(), {m.Type, m.Extensions, m.Viewer, m.ViewerArgs, m.Directory});
    }
    for (ULONG i = 0; i < p->ActionList1Count; ++i)
        t.insert(t.end(), {p->ActionList1[i].Name, p->ActionList1[i].Action});
    for (ULONG i = 0; i < p->ActionList2Count; ++i)
        t.insert(t.end(), {p->ActionList2[i].Name, p->ActionList2[i].Action});
    // For the menu built in Populated, item 0 has ChildCount 2 and the walk takes items 0 to 3:
    // title, submenu, the submenu's own item and the bar. The extra one is that nested item, which
    // the title's count leaves out.
    for (const MenuItemRecord *menu : p->Menus) {
        if (!menu)
            continue;
        // The test menus are flat enough that item 0's count covers them.
        for (LONG i = 0; i <= menu[0].ChildCount + 1; ++i)
            t.insert(t.end(), {menu[i].Label, menu[i].Action});
    }
    for (ULONG i = 0; i < p->ButtonBarCount; ++i) {
        const ButtonBarItem &b = p->ButtonBarItems[i];
        t.insert(t.end(), {b.Label, b.Image, b.Action});
    }
    for (ULONG i = 0; i < p->RuleCount; ++i)
        for (ULONG j = 0; j < p->Rules[i].PatternCount; ++j) {
            // Compiled holds bytes, not text, but can be read as a string here because Populated
            // ends it with a zero.
            const RulePattern &pat = p->Rules[i].Patterns[j];
            t.insert(t.end(), {pat.Text, reinterpret_cast<const char *>(pat.Compiled)});
        }
    for (ULONG i = 0; i < p->FontSetCount; ++i) {
        t.push_back(p->FontSets[i].Name);
        for (int s = 0; s < FONTSET_SIZES; ++s)
            t.insert(t.end(), {p->FontSets[i].FirstFont[s], p->FontSets[i].SecondFont[s]});
    }
    for (ULONG i = 0; i < p->MimePluginStateCount; ++i)
        t.insert(t.end(), {p->MimePluginStates[i].MimeType, p->MimePluginStates[i].PluginName});
    for (ULONG i = 0; i < p->TemplateCount; ++i)
        t.insert(t.end(), {p->Templates[i].Name, p->Templates[i].Template, p->Templates[i].ShortText});
    for (ULONG i = 0; i < p->GestureCount; ++i)
        t.insert(t.end(), {p->Gestures[i].Name, p->Gestures[i].Action});
    for (ULONG i = 0; i < p->ProfileCount; ++i) {
        const ProfileItem &pr = p->Profiles[i];
        t.insert(t.end(), {pr.Name, pr.TextA, pr.TextB, pr.TextC, pr.TextD, pr.TextE});
    }
    return t;
}

// Copies the characters, so a snapshot stays valid after the record is edited or freed. A null
// entry becomes "<null>" and so differs from an empty text.
std::vector<std::string> Snapshot(const CVPrefs *p)
{
    std::vector<std::string> s;
    for (const char *t : Texts(p))
        s.push_back(t ? t : "<null>");
    return s;
}

// Takes the array from the record's own pool, so it is freed with the record, and zeroes it, so
// fields a caller doesn't set are null or 0.
template <typename T>
T *Items(CVPrefs *p, ULONG n)
{
    auto *a = static_cast<T *>(HostPrefsAlloc(p, n * sizeof(T)));
    std::memset(static_cast<void *>(a), 0, n * sizeof(T));
    return a;
}

// A default record with two entries in every list, every text distinct.
CVPrefs *Populated()
{
    CVPrefs *p = HostNewDefaultPrefs();
    int serial = 0;
    // The running number makes each text unique, such as "smtp.example.0", then "text/x-1" and
    // "ext2". A copy that swaps two fields or entries then shows up in the comparison.
    auto S = [&](const char *base) { return HostPrefsStrDup(p, (base + std::to_string(serial++)).c_str()); };
    p->SMTPServer = S("smtp.example.");
    // Marker values in words that are neither text nor array, which the copy test looks for
    // afterwards.
    p->host_4 = 0x11111111;
    p->reserved_992[3] = 0x22222222;

    p->MimeTypeCount = 2;
    p->MimeTypes = Items<MimeTypeRecord>(p, 2);
    for (int i = 0; i < 2; ++i) {
        // The byte 3 in the directory, like the 0xA0 in the actions below, checks that bytes
        // outside printable ASCII are copied unchanged.
        MimeTypeRecord &m = p->MimeTypes[i];
        m = {S("text/x-"), S("ext"), S("viewer"), S("args"), S("\x03RAM:dir"), 1};
    }
    p->ActionList1Count = p->ActionList2Count = 2;
    p->ActionList1 = Items<NamedActionItem>(p, 2);
    p->ActionList2 = Items<NamedActionItem>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->ActionList1[i] = {S("name"), S("x-rexx:///script\xA0")};
        p->ActionList2[i] = {S("name"), S("plain")};
    }
    // Menu 1: title with a submenu (holding a user item) and a bar.
    MenuItemRecord *menu = Items<MenuItemRecord>(p, 4);
    menu[0].Kind = 0;
    // Counts direct children only. The array is flat, with each item followed by its own children:
    // the submenu at 1 owns the item at 2, so the title's second child is the bar at 3.
    menu[0].ChildCount = 2;
    menu[1].Kind = MENUITEM_SUBMENU;
    menu[1].Label = S("sub");
    menu[1].ChildCount = 1;
    menu[2].Kind = MENUITEM_USER;
    menu[2].Label = S("item");
    menu[2].Action = S("x-command:///c:dir\xA0");
    menu[3].Kind = MENUITEM_BAR;
    p->Menus[0] = menu;

    p->ButtonBarCount = 2;
    p->ButtonBarItems = Items<ButtonBarItem>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->ButtonBarItems[i] = {static_cast<WORD>(i), 0x5A5A, S("label"), S("image"), 2, 1, S("action")};

    p->RuleCount = 2;
    p->Rules = Items<RuleItem>(p, 2);
    for (int i = 0; i < 2; ++i) {
        RuleItem &r = p->Rules[i];
        r.Options = 0x8DCE0008;
        r.ProfileOptions2 = 0x0C01;
        r.PatternCount = 2;
        r.Patterns = Items<RulePattern>(p, 2);
        // A pattern without a compiled form, next to one that has it, so the copy meets both a
        // null and a filled Compiled.
        r.Patterns[0] = {S("plain"), nullptr, 0, 1};
        STRPTR text = S("#?.html");
        // For "#?.html29", 9 characters long, this gives 21 bytes: 20 filled with 'c' and a
        // closing zero. Filling it to the end makes a copy that stops short compare as different.
        size_t size = 2 * std::strlen(text) + 3;
        auto *compiled = static_cast<UBYTE *>(HostPrefsAlloc(p, static_cast<ULONG>(size)));
        std::memset(compiled, 'c', size - 1);
        compiled[size - 1] = 0;
        r.Patterns[1] = {text, compiled, 1, 0};
    }
    p->FontSetCount = 2;
    p->FontSets = Items<FontSetRecord>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->FontSets[i].Name = S("set");
        for (int s = 0; s < FONTSET_SIZES; ++s) {
            p->FontSets[i].FirstFont[s] = S("first.font/");
            p->FontSets[i].SecondFont[s] = S("second.font/");
        }
        p->FontSets[i].Family = 1;
    }
    p->MimePluginStateCount = 2;
    p->MimePluginStates = Items<MimePluginState>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->MimePluginStates[i] = {S("audio/x-"), S("plugin"), 1};
    p->TemplateCount = 2;
    p->Templates = Items<TemplateItem>(p, 2);
    for (int i = 0; i < 2; ++i)
        p->Templates[i] = {S("name"), S("template"), S("short")};
    p->GestureCount = 2;
    p->Gestures = Items<GestureRow>(p, 2);
    for (int i = 0; i < 2; ++i) {
        p->Gestures[i].Kind = MENUITEM_USER;
        p->Gestures[i].Name = S("gesture");
        p->Gestures[i].Action = S("action");
        p->Gestures[i].Code = 0x12;
    }
    p->ProfileCount = 2;
    p->Profiles = Items<ProfileItem>(p, 2);
    // Its six texts stay null, which the copy must keep as null and not turn into empty strings.
    p->Profiles[0] = {12, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0};  // host-provided
    p->Profiles[1] = {130, S("own"), S("a"), S("b"), S("c"), S("d"), S("e"), 0, 1};
    return p;
}

// Everything allocated since `before` lies in the record's pool (or is the
// pool itself).
void ExpectAllInPool(const CVPrefs *p, size_t before)
{
    // The 1 is the pool itself: a pool holding 40 blocks must account for 41 new ones. A block
    // taken outside the pool makes the left side larger, and freeing the pool would miss it.
    EXPECT_EQ(ExecLiveBlocks() - before, 1 + PoolLiveBlocks(p->Pool));
}

}  // namespace

TEST(PrefsLayout, RecordsHaveTheirSharedSizesOnTheTarget)
{
    if (!CV_TARGET_LAYOUT)
        GTEST_SKIP() << "offsets hold where pointers are 32 bits";
    // The sizes 14 and 22 are not multiples of four, so they only come out if the records are
    // aligned to two bytes, even with 32-bit pointers inside.
    const struct {
        const char *name;
        size_t size, expected;
    } cases[] = {
        {"CVPrefs", sizeof(CVPrefs), 1144},       {"MimeTypeRecord", sizeof(MimeTypeRecord), 24},
        {"MimePluginState", sizeof(MimePluginState), 12}, {"NamedActionItem", sizeof(NamedActionItem), 8},
        {"MenuItemRecord", sizeof(MenuItemRecord), 14}, {"ButtonBarItem", sizeof(ButtonBarItem), 20},
        {"RuleItem", sizeof(RuleItem), 16},       {"RulePattern", sizeof(RulePattern), 16},
        {"FontSetRecord", sizeof(FontSetRecord), 64}, {"TemplateItem", sizeof(TemplateItem), 12},
        {"GestureRow", sizeof(GestureRow), 22},   {"ProfileItem", sizeof(ProfileItem), 32},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.size, c.expected) << c.name;
}

TEST(PrefsLayout, PackedEntriesKeepTheirStrideInArrays)
{
    MenuItemRecord menu[3] = {};
    menu[1].Label = const_cast<STRPTR>("x");
    menu[2].ChildCount = -7;
    EXPECT_EQ(reinterpret_cast<UBYTE *>(&menu[2]) - reinterpret_cast<UBYTE *>(&menu[0]),
              static_cast<ptrdiff_t>(2 * sizeof(MenuItemRecord)));
    // The braces make a plain temporary of the field's value. The test macros take their arguments
    // by reference, which doesn't suit a field that may lie at an odd alignment.
    EXPECT_STREQ(STRPTR{menu[1].Label}, "x");
    EXPECT_EQ(LONG{menu[2].ChildCount}, -7);
}

TEST(PrefsDefault, HoldsTheHostDefaultsInItsOwnPool)
{
    size_t before = ExecLiveBlocks();
    CVPrefs *p = HostNewDefaultPrefs();
    ASSERT_NE(p, nullptr);
    ExpectAllInPool(p, before);

    const struct {
        const char *field;
        const char *value, *expected;
    } texts[] = {
        {"TempDir", p->TempDir, "T:"},       {"ImageTempDir", p->ImageTempDir, "T:"},
        {"CacheDir", p->CacheDir, "PROGDIR:"}, {"AcceptLanguage", p->AcceptLanguage, "en"},
        {"SMTPServer", p->SMTPServer, ""},   {"EMailAddress", p->EMailAddress, ""},
        {"MailerCommand", p->MailerCommand, ""}, {"Proxies[0]", p->Proxies[0], ""},
    };
    for (const auto &t : texts) {
        ASSERT_NE(t.value, nullptr) << t.field;
        EXPECT_STREQ(t.value, t.expected) << t.field;
    }
    // Unset texts in a default record are empty strings, not null. This also covers the fields
    // that the table above leaves out.
    for (const char *t : Texts(p))
        EXPECT_NE(t, nullptr);
    EXPECT_EQ(p->OfferGzip, 1);
    EXPECT_EQ(p->OfferDeflate, 1);
    EXPECT_EQ(p->MailSendMethod, 0u);
    // Checks only the range, 1 to 4, so the default may change within it.
    EXPECT_GE(p->TLSVersion_840, 1u);
    EXPECT_LE(p->TLSVersion_840, 4u);
    EXPECT_EQ(p->Keep, 0);
    // The counts are unsigned, so one can't cancel another with a negative value, and a single
    // check covers all four lists.
    EXPECT_EQ(p->MimeTypeCount + p->RuleCount + p->ProfileCount + p->FontSetCount, 0u);
    EXPECT_EQ(p->Menus[0], nullptr);

    HostFreePrefs(p);
    EXPECT_EQ(ExecLiveBlocks(), before);
}

class PrefsDup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the record is built, so TearDown counts the original's blocks as well as
        // those of any copy a test forgot to free.
        before_ = ExecLiveBlocks();
        orig_ = Populated();
        ASSERT_NE(orig_, nullptr);
    }
    void TearDown() override
    {
        // orig_ is null here when a test has already freed the record, so HostFreePrefs must
        // accept null.
        HostFreePrefs(orig_);
        EXPECT_EQ(ExecLiveBlocks(), before_) << "a block outlived its record";
    }
    size_t before_ = 0;
    CVPrefs *orig_ = nullptr;
};

TEST_F(PrefsDup, CopiesEveryTextAndArrayIntoTheCopysPool)
{
    // Taken after the original was built, so the difference holds the copy's blocks alone.
    size_t beforeCopy = ExecLiveBlocks();
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Pool, orig_->Pool);
    ExpectAllInPool(copy, beforeCopy);

    // First the contents must match, then the addresses must differ. Either check alone would miss
    // something: a shared text has equal contents, and a wrong text has its own address.
    EXPECT_EQ(Snapshot(copy), Snapshot(orig_));
    std::vector<const char *> a = Texts(orig_), b = Texts(copy);
    for (size_t i = 0; i < a.size(); ++i) {
        // A null text is null in both records, so equal pointers are right there.
        if (a[i]) {
            EXPECT_NE(a[i], b[i]) << "text " << i << " is shared";
        }
    }
    const void *arraysA[] = {orig_->MimeTypes, orig_->ActionList1, orig_->Menus[0], orig_->ButtonBarItems,
                             orig_->Rules, orig_->Rules[0].Patterns, orig_->Profiles, orig_->Gestures};
    const void *arraysB[] = {copy->MimeTypes, copy->ActionList1, copy->Menus[0], copy->ButtonBarItems,
                             copy->Rules, copy->Rules[0].Patterns, copy->Profiles, copy->Gestures};
    for (size_t i = 0; i < std::size(arraysA); ++i)
        EXPECT_NE(arraysA[i], arraysB[i]) << "array " << i << " is shared";

    // Words that aren't strings or arrays come over as they are.
    EXPECT_EQ(copy->host_4, 0x11111111u);
    EXPECT_EQ(copy->reserved_992[3], 0x22222222u);
    EXPECT_EQ(copy->Rules[1].ProfileOptions2, 0x0C01);
    EXPECT_EQ(copy->ButtonBarItems[1].host_2, 0x5A5A);
    EXPECT_EQ(LONG{copy->Menus[0][1].ChildCount}, 1);
    EXPECT_EQ(std::memcmp(copy->Pens, orig_->Pens, sizeof copy->Pens), 0);
    HostFreePrefs(copy);
}

TEST_F(PrefsDup, EditingTheCopyLeavesTheOriginalAlone)
{
    std::vector<std::string> snapshot = Snapshot(orig_);
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    // Overwrites the first character of each text in the copy, so one that is still shared would
    // change the original's snapshot. Empty texts are skipped, as writing there would replace the
    // closing zero.
    for (const char *t : Texts(copy))
        if (t && *t)
            const_cast<char *>(t)[0] = '#';
    // The text replaced here isn't freed on its own; it stays in the copy's pool until the whole
    // record goes.
    copy->SMTPServer = HostPrefsStrDup(copy, "other");
    copy->Rules[0].Options = 0;
    copy->Menus[0][1].ChildCount = 0;
    // Count and pointer are cleared together, since readers such as Texts follow the pointer
    // whenever the count isn't 0. The dropped array is still freed with the pool.
    copy->ActionList1Count = 0;
    copy->ActionList1 = nullptr;
    EXPECT_EQ(Snapshot(orig_), snapshot);

    HostFreePrefs(copy);
    // Compared a second time because freeing the copy must not release or overwrite anything the
    // original uses.
    EXPECT_EQ(Snapshot(orig_), snapshot);
    EXPECT_EQ(orig_->Rules[0].Options, 0x8DCE0008u);
    EXPECT_EQ(LONG{orig_->Menus[0][1].ChildCount}, 1);
}

TEST_F(PrefsDup, CopyOutlivesTheOriginal)
{
    std::vector<std::string> snapshot = Snapshot(orig_);
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    HostFreePrefs(orig_);
    // Keeps TearDown from freeing the same record twice.
    orig_ = nullptr;
    EXPECT_EQ(Snapshot(copy), snapshot);
    HostFreePrefs(copy);
}

TEST_F(PrefsDup, CopyIsNotKeptEvenWhenTheOriginalIs)
{
    // TearDown still frees this record and expects its blocks back, so Keep must not stop
    // HostFreePrefs.
    orig_->Keep = 1;
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Keep, 0);
    HostFreePrefs(copy);
}

TEST_F(PrefsDup, MenuWhoseCountsRunPastItsArrayIsRefused)
{
    // Turns the closing bar into a submenu with five children. They would be items 4 to 8, but the
    // array ends at item 3, so copying them would read past it. The negative count below must be
    // refused too, and TearDown checks that neither attempt left blocks behind.
    orig_->Menus[0][3].Kind = MENUITEM_SUBMENU;
    orig_->Menus[0][3].ChildCount = 5;  // children that the 4-item array doesn't hold
    EXPECT_EQ(HostDupPrefs(orig_), nullptr);
    orig_->Menus[0][3].ChildCount = -1;
    EXPECT_EQ(HostDupPrefs(orig_), nullptr);
}

TEST_F(PrefsDup, FailedAllocationAnywhereGivesNullAndLeaksNothing)
{
    size_t live = ExecLiveBlocks();
    // Fails the first allocation, then the second, and so on, so each step of the copy gets its
    // turn to fail. With N allocations, the first try that succeeds is number N + 1, which ends
    // the loop.
    for (ULONG nth = 1;; ++nth) {
        ExecFailAllocation(nullptr, nth);
        CVPrefs *copy = HostDupPrefs(orig_);
        // Turned off before anything else runs, as a count that wasn't used up could otherwise hit
        // a later allocation.
        ExecFailAllocation(nullptr, 0);
        if (copy) {
            // Makes sure the loop went through many failures, and didn't end early because the
            // copy ignored one or the record was nearly empty.
            EXPECT_GT(nth, 100u) << "the copy should take more allocations than that";
            HostFreePrefs(copy);
            break;
        }
        // Stops at the first leak and names the allocation whose failure caused it; later rounds
        // would only repeat the wrong count.
        ASSERT_EQ(ExecLiveBlocks(), live) << "allocation " << nth;
    }
}

TEST(PrefsFree, NullIsFine) { HostFreePrefs(nullptr); }
