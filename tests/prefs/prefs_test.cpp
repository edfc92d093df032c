// The preferences record: its shared layout, the reference host's default
// record, and the deep copy the preferences window edits.
#include "interfaces/prefs.h"
#include "prefs/filled_prefs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every text reachable from a record, in a fixed order (NULL entries kept),
// so that two records can be compared text by text.
std::vector<const char *> Texts(const CVPrefs *p)
{
    // The pointers are the record's own, not copies, so the vector is good only while the record
    // lives. Index i stands for the same text in two records as long as their counts and filled
    // menu slots agree, which lets a caller walk two vectors side by side.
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
    // An empty slot adds no entry, unlike a NULL text, which keeps its place. A filled menu must
    // hold two items more than item 0 counts: with a ChildCount of 2 the loop reads items 0 to 3,
    // so the root, its two children and one grandchild.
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
            const RulePattern &pat = p->Rules[i].Patterns[j];
            // The compiled pattern is taken as a C string, so it needs a zero byte, and a
            // comparison made through this list ends at the first one.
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

// Copies the texts into strings of their own, so the result can still be compared after the record
// was edited or freed. NULL becomes "<null>", which keeps it apart from an empty text and avoids
// building a std::string from a null pointer.
std::vector<std::string> Snapshot(const CVPrefs *p)
{
    std::vector<std::string> s;
    for (const char *t : Texts(p))
        s.push_back(t ? t : "<null>");
    return s;
}

// Everything allocated since `before` lies in the record's pool (or is the
// pool itself).
void ExpectAllInPool(const CVPrefs *p, size_t before)
{
    // The caller must read `before` directly ahead of making the record. If the pool holds 40
    // blocks, the difference must be 41; a text allocated outside the pool would raise the left
    // side alone, to 42.
    EXPECT_EQ(ExecLiveBlocks() - before, 1 + PoolLiveBlocks(p->Pool));
}

}  // namespace

TEST(PrefsLayout, RecordsHaveTheirSharedSizesOnTheTarget)
{
    // Wider pointers enlarge the records, so the byte sizes below mean something just where
    // pointers take 4 bytes.
    if (!CV_TARGET_LAYOUT)
        GTEST_SKIP() << "offsets hold where pointers are 32 bits";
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
    // With the target's 14-byte items, entry 2 starts at byte 28; padding each item to 16 would
    // move it to byte 32, and code stepping by the shared size would read the wrong fields.
    EXPECT_EQ(reinterpret_cast<UBYTE *>(&menu[2]) - reinterpret_cast<UBYTE *>(&menu[0]),
              static_cast<ptrdiff_t>(2 * sizeof(MenuItemRecord)));
    // The braces copy the field into a temporary. The macro takes its arguments by reference, and
    // a field of a packed item may lie at an address its type doesn't allow.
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
    // This covers the texts not listed above too, font names included: an unset text in the
    // default record is an empty string, not NULL.
    for (const char *t : Texts(p))
        EXPECT_NE(t, nullptr);
    EXPECT_EQ(p->OfferGzip, 1);
    EXPECT_EQ(p->OfferDeflate, 1);
    EXPECT_EQ(p->MailSendMethod, 0u);
    // The exact default is left open; any value from 1 to 4 passes.
    EXPECT_GE(p->TLSVersion_840, 1u);
    EXPECT_LE(p->TLSVersion_840, 4u);
    EXPECT_EQ(p->Keep, 0);
    EXPECT_EQ(p->MimeTypeCount + p->RuleCount + p->ProfileCount, 0u);
    // The two standing font sets, whole: the first two sets cannot be removed.
    ASSERT_EQ(p->FontSetCount, 2u);
    for (ULONG i = 0; i < p->FontSetCount; ++i) {
        ASSERT_NE(p->FontSets[i].Name, nullptr);
        for (int j = 0; j < FONTSET_SIZES; ++j) {
            EXPECT_NE(p->FontSets[i].FirstFont[j], nullptr);
            EXPECT_NE(p->FontSets[i].SecondFont[j], nullptr);
        }
    }
    EXPECT_EQ(p->Menus[0], nullptr);

    HostFreePrefs(p);
    EXPECT_EQ(ExecLiveBlocks(), before);
}

// Gives each test a populated record and checks afterwards that no block is left. A test therefore
// frees the copies it makes, and sets orig_ to null if it frees the original itself.
class PrefsDup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the record is made, so that the record's own blocks count as leaks if they
        // remain.
        before_ = ExecLiveBlocks();
        orig_ = Populated();
        ASSERT_NE(orig_, nullptr);
    }
    void TearDown() override
    {
        HostFreePrefs(orig_);
        EXPECT_EQ(ExecLiveBlocks(), before_) << "a block outlived its record";
    }
    size_t before_ = 0;
    CVPrefs *orig_ = nullptr;
};

TEST_F(PrefsDup, CopiesEveryTextAndArrayIntoTheCopysPool)
{
    // The original is already alive here, so the fixture's before_ would count its blocks as the
    // copy's.
    size_t beforeCopy = ExecLiveBlocks();
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->Pool, orig_->Pool);
    ExpectAllInPool(copy, beforeCopy);

    EXPECT_EQ(Snapshot(copy), Snapshot(orig_));
    std::vector<const char *> a = Texts(orig_), b = Texts(copy);
    for (size_t i = 0; i < a.size(); ++i) {
        // Two NULL entries compare equal without sharing anything, so they are passed over. The
        // snapshot comparison above has already shown that NULLs stand in the same places.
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
    // An empty text has just its terminator, and overwriting that would leave it without an end.
    // This walk goes by the copy's counts and menus, so it must come before those are changed
    // below.
    for (const char *t : Texts(copy))
        if (t && *t)
            const_cast<char *>(t)[0] = '#';
    copy->SMTPServer = HostPrefsStrDup(copy, "other");
    copy->Rules[0].Options = 0;
    copy->Menus[0][1].ChildCount = 0;
    copy->ActionList1Count = 0;
    copy->ActionList1 = nullptr;
    EXPECT_EQ(Snapshot(orig_), snapshot);

    HostFreePrefs(copy);
    // Compared a second time because freeing the copy could release or overwrite memory that the
    // original still uses.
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
    // Without this, TearDown would free the same record twice.
    orig_ = nullptr;
    EXPECT_EQ(Snapshot(copy), snapshot);
    HostFreePrefs(copy);
}

TEST_F(PrefsDup, CopyIsNotKeptEvenWhenTheOriginalIs)
{
    orig_->Keep = 1;
    CVPrefs *copy = HostDupPrefs(orig_);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Keep, 0);
    HostFreePrefs(copy);
}

// The counts are tried once too large and once negative. A refusal returns nothing to free, so
// TearDown's block count also shows that a partly built copy was given back.
TEST_F(PrefsDup, MenuWhoseCountsRunPastItsArrayIsRefused)
{
    orig_->Menus[0][3].Kind = MENUITEM_SUBMENU;
    orig_->Menus[0][3].ChildCount = 5;  // children that the 4-item array doesn't hold
    EXPECT_EQ(HostDupPrefs(orig_), nullptr);
    orig_->Menus[0][3].ChildCount = -1;
    EXPECT_EQ(HostDupPrefs(orig_), nullptr);
}

// Fails the first allocation, then the second, and so on until a copy succeeds. If a copy takes
// 150 allocations, rounds 1 to 150 must give NULL and round 151 succeeds, because its failure is
// never reached.
TEST_F(PrefsDup, FailedAllocationAnywhereGivesNullAndLeaksNothing)
{
    size_t live = ExecLiveBlocks();
    for (ULONG nth = 1;; ++nth) {
        ExecFailAllocation(nullptr, nth);
        CVPrefs *copy = HostDupPrefs(orig_);
        // Disarmed before anything else runs; in the last round the failure is still pending and
        // would hit a later allocation.
        ExecFailAllocation(nullptr, 0);
        if (copy) {
            // If the injected failure never took effect, the first round would already succeed and
            // the test would prove nothing.
            EXPECT_GT(nth, 100u) << "the copy should take more allocations than that";
            HostFreePrefs(copy);
            break;
        }
        ASSERT_EQ(ExecLiveBlocks(), live) << "allocation " << nth;
    }
}

// The fixture's TearDown depends on this after a test has freed the original itself.
TEST(PrefsFree, NullIsFine) { HostFreePrefs(nullptr); }
