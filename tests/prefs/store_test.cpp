// The field table of the preferences record and what it drives: the check
// of a new record, the comparison of two records, the preferences file, and
// the host's apply and commit.
#include "common/peers.h"
#include "common/test_env.h"
#include "host/host.h"
#include "host/prefsfields.h"
#include "prefs/filled_prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Visits a table first and then the item tables its rows point to. Tables are told apart by
// address, so one that several rows share is handed to f once, and a table that led back to itself
// would not recurse without end.
void ForEachTable(const PrefsRecordTable &table, const std::function<void(const PrefsRecordTable &)> &f,
                  std::set<const PrefsRecordTable *> &seen)
{
    if (!seen.insert(&table).second)
        return;
    f(table);
    for (size_t r = 0; r < table.fieldCount; ++r)
        if (table.fields[r].items)
            ForEachTable(*table.fields[r].items, f, seen);
}

// Starts at the top table with an empty set, so each call visits everything anew.
void ForEachTable(const std::function<void(const PrefsRecordTable &)> &f)
{
    std::set<const PrefsRecordTable *> seen;
    ForEachTable(PrefsTable(), f, seen);
}

// Turns a list of differences into text, one per line, such as "NetworkSlider_40: 3 -> 9". Equal
// records give an empty string, so comparing with "" checks for equality and prints every
// difference when it fails.
std::string Lines(const std::vector<PrefsDifference> &diff)
{
    std::string s;
    for (const PrefsDifference &d : diff)
        s += d.path + ": " + d.a + " -> " + d.b + "\n";
    return s;
}

// A record read back from the text of another, over the defaults.
CVPrefs *ReadBack(const std::string &text, std::vector<std::string> *problems = nullptr)
{
    // The caller frees the record. The read is expected to return true even for text with bad
    // lines, as several tests pass such text through here; what was refused shows up in
    // `problems`, which may be left null when nobody looks at it.
    CVPrefs *p = HostNewDefaultPrefs();
    EXPECT_TRUE(HostPrefsReadText(p, text, problems));
    return p;
}

}  // namespace

// Walks every table with two running ends, one for this build's offsets and one for the target's.
// On the target each row must start exactly where the one before ended, while this build may have
// padding between rows but no overlap.
TEST(PrefsFieldTable, RowsCoverEveryRecordInOrderAndMatchTheFixedLayout)
{
    size_t tables = 0;
    ForEachTable([&](const PrefsRecordTable &t) {
        ++tables;
        size_t end = 0;
        ULONG targetEnd = 0;
        for (size_t r = 0; r < t.fieldCount; ++r) {
            const PrefsField &f = t.fields[r];
            EXPECT_GE(f.offset, end) << t.name << "." << f.name << " overlaps the row before";
            EXPECT_EQ(f.target, targetEnd) << t.name << "." << f.name << " leaves a gap on the target";
            end = f.offset + PrefsFieldSize(f);
            // On the target a pen takes its full specification size, a 16-bit word 2 bytes, and
            // anything else 4, pointers included. A word at offset 10 therefore puts the next row
            // at 12, and a text there puts the one after at 16.
            targetEnd = f.target + (f.kind == PrefsKind::Pen ? PREFS_PEN_SPEC_SIZE
                                    : f.kind == PrefsKind::Word || f.kind == PrefsKind::SWord ? 2 : 4);
            if (CV_TARGET_LAYOUT) {
                EXPECT_EQ(f.offset, f.target) << t.name << "." << f.name;
            }
            if (f.kind == PrefsKind::Array) {
                ASSERT_NE(f.items, nullptr) << f.name;
                // The count has to lie ahead of its array so that work done in row order knows the
                // length before it meets the items. The reader depends on that order too: an item
                // that comes before its count is refused.
                EXPECT_LT(f.count, f.offset) << f.name << ": its count comes first";
            }
        }
        // The record may be larger than its last row's end because this build can pad the tail;
        // the target size below has to match exactly.
        EXPECT_LE(end, t.size) << t.name;
        EXPECT_EQ(targetEnd, t.targetSize) << t.name << ": the rows end where the record does";
        if (CV_TARGET_LAYOUT) {
            EXPECT_EQ(t.size, t.targetSize) << t.name;
        }
    });
    // Counts the top table and each item table once. A row that lost its pointer to an item table
    // would make the walk skip that table silently, and this number would drop.
    EXPECT_EQ(tables, 12u);
}

// Holds a populated and a default record for each test. Both are freed in TearDown and the block
// count compared, so a test has to free the copies and read-back records it makes.
class PrefsRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        before_ = ExecLiveBlocks();
        filled_ = Populated();
        defaults_ = HostNewDefaultPrefs();
        ASSERT_TRUE(filled_ && defaults_);
    }
    void TearDown() override
    {
        HostFreePrefs(filled_);
        HostFreePrefs(defaults_);
        EXPECT_EQ(ExecLiveBlocks(), before_);
    }
    size_t before_ = 0;
    CVPrefs *filled_ = nullptr;
    CVPrefs *defaults_ = nullptr;
};

TEST_F(PrefsRecords, CopyOfTheFilledRecordLiesWhollyInItsPool)
{
    CVPrefs *copy = HostDupPrefs(filled_);
    ASSERT_NE(copy, nullptr);
    // An empty result means the record is sound; otherwise it is the path of the offending field.
    EXPECT_EQ(HostPrefsCheck(copy), "");
    EXPECT_EQ(Lines(HostPrefsDiff(filled_, copy)), "");
    HostFreePrefs(copy);
}

TEST_F(PrefsRecords, CheckNamesTheFirstFieldThatIsNotSound)
{
    // Static, so that the lambdas below can use it without a capture, and writable because the
    // record's text fields are not const.
    static char outside[] = "not in the pool";
    const struct {
        const char *name;
        std::function<void(CVPrefs *)> spoil;
        const char *path;
    } cases[] = {
        {"text outside the pool", [](CVPrefs *p) { p->SMTPServer = outside; }, "SMTPServer"},
        {"item text outside the pool", [](CVPrefs *p) { p->Rules[1].Patterns[0].Text = outside; },
         "Rules[1].Patterns[0].Text"},
        {"text over its limit",
         [](CVPrefs *p) { p->FontsText_1068 = HostPrefsStrDup(p, std::string(31, 'f').c_str()); }, "FontsText_1068"},
        {"pen without its end", [](CVPrefs *p) { std::memset(p->Pens[3], 'r', PREFS_PEN_SPEC_SIZE); }, "Pens[3]"},
        {"count beyond its array", [](CVPrefs *p) { p->TemplateCount = 3; }, "Templates"},
        {"count without an array", [](CVPrefs *p) { p->Profiles = nullptr; }, "Profiles"},
        {"menu counts past its items", [](CVPrefs *p) { p->Menus[0][3].ChildCount = 2; }, "Menus[0]"},
        {"parsed pattern shorter than its text",
         [](CVPrefs *p) { p->Rules[0].Patterns[1].Text = HostPrefsStrDup(p, "#?.longer.than.before"); },
         "Rules[0].Patterns[1].Compiled"},
    };
    // Each case spoils a fresh copy, so a fault can't carry over into the next one. The path must
    // name the field where the check stops, which isn't always the one edited: TemplateCount set
    // to 3 is reported as Templates, and a longer pattern text as its Compiled bytes.
    for (const auto &c : cases) {
        CVPrefs *copy = HostDupPrefs(filled_);
        ASSERT_NE(copy, nullptr);
        c.spoil(copy);
        EXPECT_EQ(HostPrefsCheck(copy), c.path) << c.name;
        HostFreePrefs(copy);
    }
    // The limit itself is allowed.
    filled_->FontsText_1068 = HostPrefsStrDup(filled_, std::string(30, 'f').c_str());
    // Together with the case of 31 characters above, this fixes the limit at 30 from both sides.
    EXPECT_EQ(HostPrefsCheck(filled_), "");
}

// Each edit touches one field, and the comparison must give one entry with the full path to it.
// The change bit is read through `top`, so an edit deep inside a list carries the bit expected for
// that whole list: IsPlain in a rule's pattern gives 0xE00. A field with bit 0, such as host_4, is
// still reported.
TEST_F(PrefsRecords, OneChangedFieldGivesOneDifferenceWithItsChangeBit)
{
    const struct {
        std::function<void(CVPrefs *)> edit;
        const char *path;
        ULONG bit;
    } cases[] = {
        {[](CVPrefs *p) { p->NetworkSlider_40 = 9; }, "NetworkSlider_40", 0x2001},
        {[](CVPrefs *p) { p->Pens[2][1] = '1'; }, "Pens[2]", 0x1},
        {[](CVPrefs *p) { p->UseAlternativeProxy = 1; }, "UseAlternativeProxy", 0x20},
        {[](CVPrefs *p) { p->HtmlExtrasFile_1064 = HostPrefsStrDup(p, "x"); }, "HtmlExtrasFile_1064", 0x1000},
        {[](CVPrefs *p) { p->Rules[1].Patterns[0].IsPlain = 0; }, "Rules[1].Patterns[0].IsPlain", 0xE00},
        {[](CVPrefs *p) { p->Menus[0][2].Action = nullptr; }, "Menus[0][2].Action", 0x2},
        {[](CVPrefs *p) { p->Profiles[1].Flag = 1; }, "Profiles[1].Flag", 0x10},
        {[](CVPrefs *p) { p->host_4 = 5; }, "host_4", 0},
    };
    for (const auto &c : cases) {
        CVPrefs *copy = HostDupPrefs(filled_);
        ASSERT_NE(copy, nullptr);
        c.edit(copy);
        std::vector<PrefsDifference> diff = HostPrefsDiff(filled_, copy);
        // Fatal on a mismatch, because the lines below read entry 0.
        ASSERT_EQ(diff.size(), 1u) << c.path << "\n" << Lines(diff);
        EXPECT_EQ(diff[0].path, c.path);
        EXPECT_EQ(diff[0].top->bit, c.bit) << c.path;
        HostFreePrefs(copy);
    }
}

// Cutting the list from two templates to one gives four differences: the count itself and the
// three texts of item 1. The side without the item shows an empty value, and the array behind the
// shortened count is left as it was.
TEST_F(PrefsRecords, ShorterListShowsItsMissingItemsAsDifferences)
{
    CVPrefs *copy = HostDupPrefs(filled_);
    ASSERT_NE(copy, nullptr);
    copy->TemplateCount = 1;
    std::vector<PrefsDifference> diff = HostPrefsDiff(filled_, copy);
    ASSERT_EQ(diff.size(), 4u) << Lines(diff);
    EXPECT_EQ(diff[0].path, "TemplateCount");
    EXPECT_EQ(diff[1].path, "Templates[1].Name");
    EXPECT_EQ(diff[1].b, "");
    HostFreePrefs(copy);
}

TEST_F(PrefsRecords, SavedTextReadsBackToTheSameRecord)
{
    // The filled slots then point to one array. The comparison goes by path and value, not by
    // address, so the record read back need not share it.
    for (int i = 1; i < PREFS_MENUS; ++i)
        filled_->Menus[i] = filled_->Menus[0];  // every list filled, the five menus too
    // The default record tries empty texts and empty lists, the filled one tries the items.
    for (CVPrefs *record : {defaults_, filled_}) {
        std::string text = HostPrefsFileText(record);
        std::vector<std::string> problems;
        CVPrefs *back = ReadBack(text, &problems);
        // The message is evaluated just when the check fails, so front() isn't called on an empty
        // vector.
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(Lines(HostPrefsDiff(record, back)), "");
        EXPECT_EQ(HostPrefsCheck(back), "");
        HostFreePrefs(back);
    }
    // Bytes outside printable ASCII are escaped, and come back as they were.
    std::string text = HostPrefsFileText(filled_);
    // Looks for the four characters backslash, x, A and 0 in the file text, not for the byte 0xA0.
    EXPECT_NE(text.find("\\xA0"), std::string::npos);
    // Read as unsigned char so that a stray high byte is printed as a number from 128 to 255 and
    // not as a negative one.
    for (unsigned char c : text)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int(c);
    CVPrefs *back = ReadBack(text);
    EXPECT_STREQ(back->ActionList1[0].Action, filled_->ActionList1[0].Action);
    // Compiled patterns are compared as bytes, past any zero inside them. The length is twice the
    // text's plus 3, so a text of 5 characters compares 13 bytes.
    EXPECT_EQ(std::memcmp(back->Rules[0].Patterns[1].Compiled, filled_->Rules[0].Patterns[1].Compiled,
                          2 * std::strlen(filled_->Rules[0].Patterns[1].Text) + 3),
              0);
    HostFreePrefs(back);
}

TEST_F(PrefsRecords, UnreadableLinesAreReportedByNumberAndKeepTheirDefaults)
{
    std::string text = "# a comment\n"
                       "NetworkSlider_40 = banana\n"
                       "NetworkSlider_44 = 7\n"
                       "SMTPServer = \"unterminated\n"
                       "ReplyTo = \"me@example.org\"\n"
                       "NoSuchField = 1\n"
                       "Templates[0].Name = \"before its count\"\n"
                       "InterfaceCheck_356\n"
                       "\n"
                       "Menus[0] = [2]\n"
                       "Menus[0][0].ChildCount = 5\n";
    std::vector<std::string> problems;
    CVPrefs *back = ReadBack(text, &problems);
    std::vector<std::string> lines;
    for (const std::string &p : problems)
        lines.push_back(p.substr(0, p.find(':')));
    EXPECT_EQ(lines, (std::vector<std::string>{"line 2", "line 4", "line 6", "line 7", "line 8", "line 10"}));
    EXPECT_EQ(back->NetworkSlider_40, defaults_->NetworkSlider_40);
    EXPECT_EQ(back->NetworkSlider_44, 7u);
    EXPECT_STREQ(back->SMTPServer, "");
    EXPECT_STREQ(back->ReplyTo, "me@example.org");
    // The item came before any TemplateCount, so no array was made for it.
    EXPECT_EQ(back->Templates, nullptr);
    EXPECT_EQ(back->Menus[0], nullptr) << "a menu whose counts run past it is left out";
    EXPECT_EQ(HostPrefsCheck(back), "");
    HostFreePrefs(back);
}

// Each text must give exactly one problem and still leave a sound record, so a refused value is
// not stored halfway. The 40000 for Flag would fit an unsigned 16-bit field, but is beyond 32767,
// the largest signed one.
TEST_F(PrefsRecords, HandEditedCountsAndValuesOutOfRangeAreRefused)
{
    const char *lines[] = {
        "Profiles[0].Flag = 40000\n",          // a 16-bit field
        "NetworkSlider_328 = 0x100000000\n",  // beyond 32 bits
        "CacheSizeKB = -1\n",
        "Pens[0] = \"" "0123456789012345678901234567890123" "\"\n",  // longer than a pen specification
        "FontsText_1068 = \"0123456789012345678901234567890\"\n",  // 31 characters, 30 allowed
        "GeneralText_1028 = \"a\\x00b\"\n",  // a NUL inside a text
        "TemplateCount = 1\nTemplates[1].Name = \"x\"\n",
        "TemplateCount = 2\n",  // a count with no items after it
        "RuleCount = 1\nRules[0].PatternCount = 3\n",  // a nested count with no items
    };
    for (const char *line : lines) {
        std::vector<std::string> problems;
        CVPrefs *back = ReadBack(line, &problems);
        EXPECT_EQ(problems.size(), 1u) << line;
        EXPECT_EQ(HostPrefsCheck(back), "") << line;
        HostFreePrefs(back);
    }
}

// The host's side: Host_ApplyPrefs, Host_CommitPrefs and reading the file
// back at the next start, with CV_PREFS naming a file of the test's own.
class PrefsHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        cvtest::UseBuildLibraries();
        dir_ = cvtest::MakePeerDir("prefs");
        path_ = dir_ + "/config/corvane/prefs.txt";
        // Has to be set before HostCreate, which reads the preferences from the file named here.
        setenv("CV_PREFS", path_.c_str(), 1);
        host_ = HostCreate();
        ASSERT_NE(host_, nullptr);
        HostAttachTask(host_);
        ihost_ = HostInterface(host_);
    }
    void TearDown() override
    {
        HostDetachTask();
        HostDestroy(host_);
        // Nothing can be opened below /dev/null, as it is not a directory. A host created later in
        // this process therefore can't read or write a real preferences file by way of this
        // variable.
        setenv("CV_PREFS", "/dev/null/prefs.txt", 1);
        cvtest::RemoveTree(dir_);
    }
    std::string dir_, path_;
    CVHostBase *host_ = nullptr;
    IHost *ihost_ = nullptr;
};

// Applies and commits a populated record, then creates a second host that must load the same
// values from the file. The test still owns both records after the two calls and frees them
// itself.
TEST_F(PrefsHost, CommittedRecordIsWhatTheNextStartReads)
{
    CVPrefs *filled = Populated();
    CVPrefs *copy = ihost_->Host_DupPrefs(ihost_, filled);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(ihost_->Host_ApplyPrefs(ihost_, copy, host_->Prefs), 1);
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, copy, 0), 1);
    EXPECT_TRUE(cvtest::FileExists(path_));
    // The text goes to a temporary name first; once the commit has succeeded, nothing may be left
    // there.
    EXPECT_FALSE(cvtest::FileExists(path_ + ".new"));

    CVHostBase *next = HostCreate();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->Private->PrefsProblems.empty());
    EXPECT_EQ(Lines(HostPrefsDiff(copy, next->Prefs)), "");
    HostDestroy(next);
    HostFreePrefs(copy);
    HostFreePrefs(filled);
}

TEST_F(PrefsHost, CommitThatCannotWriteItsNewFileLeavesTheOldOne)
{
    ASSERT_EQ(ihost_->Host_CommitPrefs(ihost_, host_->Prefs, 0), 1);
    std::string old = cvtest::ReadFile(path_);
    ASSERT_FALSE(old.empty());
    // A directory at the temporary name can't be opened for writing, so the commit fails before it
    // gets to the finished file.
    ASSERT_EQ(mkdir((path_ + ".new").c_str(), 0755), 0);

    CVPrefs *copy = HostDupPrefs(host_->Prefs);
    // Makes the new text differ from the old; otherwise the comparison below would pass even if
    // the file had been overwritten.
    copy->NetworkSlider_40 = 31;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, copy, 0), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("prefs.txt.new"), std::string::npos) << said;
    EXPECT_EQ(cvtest::ReadFile(path_), old);
    HostFreePrefs(copy);
}

TEST_F(PrefsHost, LeftoversAtTheTemporaryNameAreNeverWrittenThrough)
{
    ASSERT_EQ(ihost_->Host_CommitPrefs(ihost_, host_->Prefs, 0), 1);
    std::string victim = dir_ + "/victim";
    ASSERT_TRUE(cvtest::WriteFile(victim, "keep me"));
    // If the commit opened the temporary name and followed the link, it would overwrite the victim
    // file. It must succeed all the same, not give up because the name is taken.
    ASSERT_EQ(symlink(victim.c_str(), (path_ + ".new").c_str()), 0);
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, host_->Prefs, 0), 1);
    EXPECT_EQ(cvtest::ReadFile(victim), "keep me");

    // Now the leftover is an ordinary file. The exact comparison at the end shows that none of its
    // old content gets into the preferences file.
    ASSERT_TRUE(cvtest::WriteFile(path_ + ".new", "half a file from a run that died"));
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, host_->Prefs, 0), 1);
    EXPECT_EQ(cvtest::ReadFile(path_), HostPrefsFileText(host_->Prefs));
}

TEST_F(PrefsHost, StartReportsABrokenLineAndLoadsTheRest)
{
    ASSERT_TRUE(cvtest::WriteFile(dir_ + "/hand.txt", "NetworkSlider_44 = 3\n"
                                                       "NetworkSlider_40 = three\n"
                                                       "RealName = \"A. Person\"\n"));
    // Just the host created next reads this file. The fixture's host already has its settings from
    // the other path, so it can supply the default for the broken line.
    setenv("CV_PREFS", (dir_ + "/hand.txt").c_str(), 1);
    testing::internal::CaptureStderr();
    CVHostBase *next = HostCreate();
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(next, nullptr);
    // The message has to name both the file and the line, so that a user can find the mistake.
    EXPECT_NE(said.find("hand.txt: line 2:"), std::string::npos) << said;
    EXPECT_EQ(next->Private->PrefsProblems.size(), 1u);
    EXPECT_EQ(next->Prefs->NetworkSlider_44, 3u);
    EXPECT_EQ(next->Prefs->NetworkSlider_40, host_->Prefs->NetworkSlider_40);
    EXPECT_STREQ(next->Prefs->RealName, "A. Person");
    HostDestroy(next);
}

TEST_F(PrefsHost, ApplyRefusesARecordThatIsNotSound)
{
    CVPrefs *copy = ihost_->Host_DupPrefs(ihost_, host_->Prefs);
    ASSERT_NE(copy, nullptr);
    // The unchanged copy is accepted first, so the refusal below can be put down to the edited
    // count alone.
    EXPECT_EQ(ihost_->Host_ApplyPrefs(ihost_, copy, host_->Prefs), 1);
    copy->ProfileCount = 2;  // and no array
    testing::internal::CaptureStderr();
    EXPECT_EQ(ihost_->Host_ApplyPrefs(ihost_, copy, host_->Prefs), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Profiles"), std::string::npos);
    EXPECT_EQ(ihost_->Host_ApplyPrefs(ihost_, nullptr, host_->Prefs), 0);
    HostFreePrefs(copy);
}

// With the doubles on, each call returns the result set here, notes its arguments and whether
// PrefsLock was held, and does no work of its own. The first two calls are made under the lock and
// the last one after its release, which is why ownsLock differs between the two commits.
TEST_F(PrefsHost, DoublesRecordEachCallWithItsArgumentsAndTheLock)
{
    HostPrefsDoubles &d = host_->Private->PrefsDoubles;
    d.on = true;
    d.applyResult = 1;
    d.commitResult = 0;
    CVPrefs *copy = HostDupPrefs(host_->Prefs);
    ObtainSemaphore(&host_->PrefsLock);
    EXPECT_EQ(ihost_->Host_ApplyPrefs(ihost_, copy, host_->Prefs), 1);
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, copy, 0), 0);
    ReleaseSemaphore(&host_->PrefsLock);
    // Flags of 7 differ from the 0 passed before, so the record shows that the argument was really
    // taken from this call.
    EXPECT_EQ(ihost_->Host_CommitPrefs(ihost_, copy, 7), 0);

    ASSERT_EQ(d.applies.size(), 1u);
    EXPECT_EQ(d.applies[0].newPrefs, copy);
    EXPECT_EQ(d.applies[0].oldPrefs, host_->Prefs);
    EXPECT_TRUE(d.applies[0].ownsLock);
    ASSERT_EQ(d.commits.size(), 2u);
    EXPECT_TRUE(d.commits[0].ownsLock);
    EXPECT_FALSE(d.commits[1].ownsLock);
    EXPECT_EQ(d.commits[1].flags, 7u);
    EXPECT_FALSE(cvtest::FileExists(path_)) << "a double writes nothing";
    HostFreePrefs(copy);
}
