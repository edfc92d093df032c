// Every field of the general, paths, interface, HTML, cache, user details
// and security pages edited through its gadget as a person would, against the
// field table's change bit and a record read from the preferences file's
// text as the oracle; the masks of edits together; the rules kept across
// loads; and records that load and apply back unchanged.
#include "pages_fixture.h"

namespace pagestest {
namespace {

ULONG Word(const CVPrefs *record, const PrefsField &f)
{
    ULONG v;
    std::memcpy(&v, reinterpret_cast<const char *>(record) + f.offset, sizeof v);
    return v;
}

CONST_STRPTR Str(const CVPrefs *record, const PrefsField &f)
{
    CONST_STRPTR s;
    std::memcpy(&s, reinterpret_cast<const char *>(record) + f.offset, sizeof s);
    return s;
}

// What the gadget is given, and the field's resulting value as the
// preferences file writes it.
struct Edit {
    std::string given, file;
};

Edit EditFor(const PrefsGadgetRow &row, const PrefsField &f, const CVPrefs *record)
{
    switch (row.op) {
    case PrefsGadgetOp::Mark:
    case PrefsGadgetOp::Pair:
    case PrefsGadgetOp::Choose: {
        std::string v = Word(record, f) ? "0" : "1";
        return {v, v};
    }
    case PrefsGadgetOp::Slide: {
        // The security page's two limits start above these.
        if (std::strcmp(f.name, "SecuritySlider_828") == 0 || std::strcmp(f.name, "SecuritySlider_832") == 0) {
            std::string v = Word(record, f) == 300 ? "400" : "300";
            return {v, v};
        }
        std::string v = Word(record, f) == 3 ? "4" : "3";
        return {v, v};
    }
    case PrefsGadgetOp::SlideKB: {
        std::string v = Word(record, f) == 3072 ? "4096" : "3072";
        return {v, v};
    }
    case PrefsGadgetOp::Text: {
        if (f.kind == PrefsKind::Number)
            return {"123", "123"};
        CONST_STRPTR old = Str(record, f);
        std::string v = old && std::strcmp(old, "new:text1") == 0 ? "new:text2" : "new:text1";
        return {v, "\"" + v + "\""};
    }
    case PrefsGadgetOp::Pen: {
        std::string v = "r11111111,22222222,33333333";
        return {v, "\"" + v + "\""};
    }
    }
    return {};
}

// Fields a default record leaves disabled, and what enables them first.
void Enable(const std::string &field, CVPrefs *record)
{
    if (field == "GeneralCheck_552")
        record->GeneralCheck_548 = TRUE;
    if (field == "GeneralCheck_428")
        record->GeneralCheck_620 = FALSE;
    if (field == "TLSVersion_840")
        record->TLSVersion_844 = 4;  // the oldest version counts once a newest is chosen
    if (field == "CacheDir" && record->CacheSizeKB < 1024)
        record->CacheSizeKB = 1024;
}

class Fields : public PagesTest {};

TEST_F(Fields, EachFieldThroughItsGadgetGivesItsBitAndOnlyItsValue)
{
    size_t count = 0;
    const PrefsGadgetRow *rows = PrefsGadgetRows(&count);
    for (size_t i = 0; i < count; ++i) {
        const PrefsGadgetRow &row = rows[i];
        SCOPED_TRACE(row.field);
        const PrefsField *f = Field(row.field);
        ASSERT_NE(f, nullptr);
        CVPrefs *start = Default();
        Enable(row.field, start);
        Install(start);
        CVPrefs *oracle = HostDupPrefs(host->Prefs);
        ASSERT_TRUE(Load());
        Edit edit = EditFor(row, *f, host->Prefs);
        std::string refused = Operate(row.field, edit.given);
        if (std::string(row.field) == "Pens[4]") {
            EXPECT_EQ(refused, "the gadget is disabled");
            HostFreePrefs(oracle);
            continue;
        }
        ASSERT_EQ(refused, "");
        std::vector<std::string> problems;
        ASSERT_TRUE(HostPrefsReadText(oracle, std::string(row.field) + " = " + edit.file + "\n", &problems));
        ASSERT_TRUE(problems.empty()) << problems[0];
        Applied a = ApplyAndDiff();
        EXPECT_EQ(a.mask, f->bit);
        EXPECT_EQ(a.changed, std::vector<std::string>{row.field});
        for (const PrefsDifference &d : HostPrefsDiff(oracle, host->Prefs))
            ADD_FAILURE() << d.path << ": expected " << d.a << ", stored " << d.b;
        HostFreePrefs(oracle);
    }
}

// Rows whose result the table alone does not make plain.
TEST_F(Fields, RowsThatNeedCare)
{
    struct Case {
        std::string field, value;
        ULONG mask;
        std::function<bool(const CVPrefs *)> stored;
    };
    const Case cases[] = {
        {"GeneralOptionsCheck_572", "1", 0x8, [](const CVPrefs *p) { return p->GeneralOptionsCheck_572 != 0; }},
        {"HtmlOptionsCycle_472", "1", 0x8, [](const CVPrefs *p) { return p->HtmlOptionsCycle_472 == 1; }},
        {"HtmlExtrasFile_1064", "s:file", 0x1000,
         [](const CVPrefs *p) { return p->HtmlExtrasFile_1064 && std::strcmp(p->HtmlExtrasFile_1064, "s:file") == 0; }},
        {"CacheSizeKB", "3072", 0x2, [](const CVPrefs *p) { return p->CacheSizeKB == 3072; }},
        {"GeneralNumber_676", "123", 0x2, [](const CVPrefs *p) { return p->GeneralNumber_676 == 123; }},
        {"Pens[3]", "r1,2,3", 0x1,
         [](const CVPrefs *p) {
             char spec[PREFS_PEN_SPEC_SIZE] = "r1,2,3";
             return std::memcmp(p->Pens[3], spec, sizeof spec) == 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        CVPrefs *start = Default();
        start->GeneralOptionsCheck_572 = FALSE;
        start->HtmlOptionsCycle_472 = 0;
        start->GeneralNumber_676 = 7;
        start->CacheSizeKB = 1024;
        Install(start);
        ASSERT_TRUE(Load());
        ASSERT_EQ(Operate(c.field, c.value), "");
        Applied a = ApplyAndDiff();
        EXPECT_EQ(a.mask, c.mask);
        EXPECT_TRUE(c.stored(host->Prefs));
    }
}

TEST_F(Fields, InterfaceAndHtmlCheckmarksOfOnePageReportDifferentBits)
{
    struct Case {
        std::string field;
        ULONG mask;
    };
    for (const Case &c : {Case{"InterfaceCheck_736", 0x2}, Case{"InterfaceCheck_356", 0x1},
                          Case{"HtmlCheck_312", 0x80}, Case{"HtmlCheck_396", 0x2}}) {
        SCOPED_TRACE(c.field);
        Install(Default());
        ASSERT_TRUE(Load());
        std::string v = CV_GetAttr(Gadget(c.field), MUIA_Selected) ? "0" : "1";
        ASSERT_EQ(Operate(c.field, v), "");
        EXPECT_EQ(ApplyAndDiff().mask, c.mask);
    }
}

TEST_F(Fields, EditsTogetherReportTheUnionOfTheirBits)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> edits;
        ULONG mask;
    };
    const Case cases[] = {
        {{{"Pens[3]", "r5,5,5"}, {"HtmlCheck_312", "flip"}}, 0x81},
        {{{"HtmlDurationDays", "9"}, {"HtmlCheck_312", "flip"}}, 0x82},
        {{{"Pens[0]", "r5,5,5"}, {"GeneralCheck_408", "flip"}}, 0x3},
    };
    for (const Case &c : cases) {
        Install(Default());
        ASSERT_TRUE(Load());
        for (auto [field, value] : c.edits) {
            if (value == "flip")
                value = CV_GetAttr(Gadget(field), MUIA_Selected) ? "0" : "1";
            ASSERT_EQ(Operate(field, value), "") << field;
        }
        EXPECT_EQ(ApplyAndDiff().mask, c.mask);
    }
}

TEST_F(Fields, ACacheSizeOfPartMegabytesLoadsTruncatedAndIsStoredWhole)
{
    CVPrefs *start = Default();
    start->CacheSizeKB = 1500;
    Install(start);
    ASSERT_TRUE(Load());
    EXPECT_EQ(CV_GetAttr(Gadget("CacheSizeKB"), MUIA_Numeric_Value), 1u);
    Applied a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_EQ(a.changed, std::vector<std::string>{"CacheSizeKB"});
    EXPECT_EQ(host->Prefs->CacheSizeKB, 1024u);
    EXPECT_EQ(Operate("CacheSizeKB", "1500"), "the slider gives whole MB (multiples of 1024) only");
}

TEST_F(Fields, TheWordBetweenTheGeneralOptionsIsNeverTouched)
{
    CVPrefs *start = Default();
    start->reserved_584 = 0x5A5A;
    Install(start);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Operate("GeneralOptionsCheck_580", host->Prefs->GeneralOptionsCheck_580 ? "0" : "1"), "");
    Applied a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x8u);
    EXPECT_EQ(a.changed, std::vector<std::string>{"GeneralOptionsCheck_580"});
    EXPECT_EQ(host->Prefs->reserved_584, 0x5A5Au);
}

TEST_F(Fields, RecordsLoadAndApplyBackToNothingWithTheRecordKept)
{
    // The default record, and one with every field of these pages off its
    // default, read from the file's text.
    CVPrefs *off = Default();
    std::string text;
    size_t count = 0;
    const PrefsGadgetRow *rows = PrefsGadgetRows(&count);
    for (size_t i = 0; i < count; ++i)
        text += std::string(rows[i].field) + " = " + EditFor(rows[i], *Field(rows[i].field), off).file + "\n";
    std::vector<std::string> problems;
    ASSERT_TRUE(HostPrefsReadText(off, text, &problems));
    ASSERT_TRUE(problems.empty()) << problems[0];
    for (CVPrefs *record : {Default(), off}) {
        Install(record);
        ASSERT_TRUE(Load());
        CVPrefs *before = host->Prefs;
        EXPECT_EQ(Apply(), 0u);
        EXPECT_EQ(host->Prefs, before);
    }
}

}  // namespace
}  // namespace pagestest
