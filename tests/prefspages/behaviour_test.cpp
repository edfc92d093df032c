// What the pages' gadgets do between loads: ghosting that follows the
// record and the person, the exclusive pairs, lengths of texts, records
// with NULL texts, running out of memory while applying, the application's
// button, the duration slider on older MUI and the emptied cache directory.
#include "pages_fixture.h"

#include "intuition/answers.h"

#include <string>

namespace pagestest {
namespace {

// Looks gadgets up by the name of the record field they edit, so most tests do not depend on where
// a gadget sits on its page. The cache directory's button is reached by its slot and must be
// ghosted together with the directory field.
class Behaviour : public PagesTest {
protected:
    bool Disabled(const std::string &field) { return CV_GetAttr(Gadget(field), MUIA_Disabled) != 0; }
    Object *CacheButton() { return data->Gadgets[SLOT_CACHE + 1]; }
    CONST_STRPTR Contents(const std::string &field)
    {
        return reinterpret_cast<CONST_STRPTR>(CV_GetAttr(Gadget(field), MUIA_String_Contents));
    }
};

TEST_F(Behaviour, GhostingFollowsEveryLoadAndEveryClick)
{
    // Loads repeated on one window: a load that leaves a gadget as it was
    // notifies nothing, so the states must come from the loads themselves.
    struct LoadCase {
        BOOL check548, check620;
        ULONG cacheKB;
        bool expect912, expect395, expectDirectory;  // disabled?
    };
    // The two marks work in opposite directions: a set 548 opens its dependant while a set 620
    // closes its own. The first two pairs are identical loads in a row, and the last row separates
    // the two marks.
    const LoadCase loads[] = {
        {FALSE, FALSE, 0, true, false, true},  {FALSE, FALSE, 0, true, false, true},
        {TRUE, TRUE, 2048, false, true, false}, {TRUE, TRUE, 2048, false, true, false},
        {FALSE, TRUE, 0, true, true, true},
    };
    for (const LoadCase &l : loads) {
        CVPrefs *record = Default();
        record->GeneralCheck_548 = l.check548;
        record->GeneralCheck_620 = l.check620;
        record->CacheSizeKB = l.cacheKB;
        Install(record);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Disabled("GeneralCheck_552"), l.expect912);
        EXPECT_EQ(Disabled("GeneralCheck_428"), l.expect395);
        EXPECT_EQ(Disabled("CacheDir"), l.expectDirectory);
        EXPECT_EQ(CV_GetAttr(CacheButton(), MUIA_Disabled) != 0, l.expectDirectory);
        // The fifth pen is disabled whatever the record holds.
        EXPECT_TRUE(Disabled("Pens[4]"));
    }
    // And by hand: the last load left 548 clear, 620 ticked, the cache at 0.
    ASSERT_EQ(Operate("GeneralCheck_548", "1"), "");
    EXPECT_FALSE(Disabled("GeneralCheck_552"));
    ASSERT_EQ(Operate("GeneralCheck_620", "0"), "");
    EXPECT_FALSE(Disabled("GeneralCheck_428"));
    ASSERT_EQ(Operate("GeneralCheck_620", "1"), "");
    EXPECT_TRUE(Disabled("GeneralCheck_428"));
    EXPECT_EQ(Operate("GeneralCheck_428", "1"), "the gadget is disabled");
    EXPECT_EQ(Operate("CacheDir", "ram:"), "the gadget is disabled");
    // Any size above zero opens the directory and its button, and going back to zero closes them
    // again.
    ASSERT_EQ(Operate("CacheSizeKB", "1024"), "");
    EXPECT_FALSE(Disabled("CacheDir"));
    EXPECT_FALSE(CV_GetAttr(CacheButton(), MUIA_Disabled));
    ASSERT_EQ(Operate("CacheSizeKB", "0"), "");
    EXPECT_TRUE(Disabled("CacheDir"));
    EXPECT_EQ(Operate("Pens[4]", "r1,1,1"), "the gadget is disabled");
}

TEST_F(Behaviour, WithoutCManagerItsCheckmarkIsDisabled)
{
    // Has to come before the load, because the load builds the window and the check for the
    // manager is made then.
    ProvideCManager(false);
    ASSERT_TRUE(Load());
    EXPECT_TRUE(Disabled("GeneralCheck_620"));
    // Asks for the opposite of the present value, so that a real click would be needed and the
    // refusal can show.
    EXPECT_EQ(Operate("GeneralCheck_620", host->Prefs->GeneralCheck_620 ? "0" : "1"), "the gadget is disabled");
    // A new window probes again.
    MUI_DisposeObject(app);
    // The window went with its application, so both pointers are cleared and the next load starts
    // with a new window.
    app = nullptr;
    window = nullptr;
    ProvideCManager(true);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(Disabled("GeneralCheck_620"));
}

TEST_F(Behaviour, AnExclusivePairShowsItsValueAfterEveryLoad)
{
    Object *first = nullptr;
    // The sequence holds both directions of change and one repeat, all on the same window.
    for (BOOL value : {TRUE, FALSE, FALSE, TRUE, FALSE}) {
        CVPrefs *record = Default();
        record->HtmlOptionsPair_444 = value;
        Install(record);
        ASSERT_TRUE(Load());
        first = Gadget("HtmlOptionsPair_444");
        // The partner has no field of its own; it sits in the next slot and must show the opposite
        // state.
        Object *second = data->Gadgets[PrefsGadgetFor("HtmlOptionsPair_444")->slot + 1];
        EXPECT_EQ(CV_GetAttr(first, MUIA_Selected) != 0, value != 0);
        EXPECT_EQ(CV_GetAttr(second, MUIA_Selected) != 0, value == 0);
    }
    CVPrefs *record = Default();
    record->HtmlOptionsPair_444 = TRUE;
    Install(record);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Operate("HtmlOptionsPair_444", "0"), "");  // a click on the second member
    EXPECT_FALSE(CV_GetAttr(first, MUIA_Selected));
    Applied a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_EQ(host->Prefs->HtmlOptionsPair_444, FALSE);
}

TEST_F(Behaviour, TextsStopOneShortOfTheirMaximumAndUneditedTextsKeepTheRecords)
{
    ASSERT_TRUE(Load());
    // Typed into emptied fields: a field takes one character less than its MaxLen.
    ASSERT_EQ(Operate("GeneralText_944", ""), "");
    ASSERT_EQ(Operate("GeneralNumber_676", ""), "");
    // The maximum counts the closing zero byte: with 8192, only 8191 of the 8193 typed characters
    // stay. The digits field below has a maximum of 10 and so keeps nine.
    EXPECT_NE(Operate("GeneralText_944", std::string(8193, 'a')), "");
    EXPECT_EQ(std::strlen(Contents("GeneralText_944")), 8191u);
    EXPECT_NE(Operate("GeneralNumber_676", "1234567890"), "");
    EXPECT_STREQ(Contents("GeneralNumber_676"), "123456789");
    ASSERT_EQ(Operate("GeneralText_944", ""), "");
    EXPECT_NE(Operate("GeneralText_944", "a b"), "");
    EXPECT_STREQ(Contents("GeneralText_944"), "ab");
    Applied a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_STREQ(host->Prefs->GeneralText_944, "ab");
    EXPECT_EQ(host->Prefs->GeneralNumber_676, 123456789u);

    // Loaded: a text longer than its field, and a number the digits cannot
    // show, survive an apply without an edit.
    CVPrefs *record = Default();
    std::string name(300, 'n');
    record->RealName = CV_StrDupPooled(record->Pool, name.c_str());
    // Ten digits, one more than the field can take, so the gadget cannot show this number in full.
    record->GeneralNumber_676 = 4000000000u;
    Install(record);
    ASSERT_TRUE(Load());
    EXPECT_EQ(std::strlen(Contents("RealName")), 79u);
    CVPrefs *before = host->Prefs;
    // An apply that simply read the gadgets would cut the name to 79 characters and spoil the
    // number. Mask 0 and the same record pointer show that unedited fields are left alone.
    EXPECT_EQ(Apply(), 0u);
    EXPECT_EQ(host->Prefs, before);
    EXPECT_EQ(std::string(host->Prefs->RealName), name);
    EXPECT_EQ(host->Prefs->GeneralNumber_676, 4000000000u);
}

TEST_F(Behaviour, NullTextsStayNullUntilEdited)
{
    CVPrefs *record = Default();
    size_t count = 0;
    const PrefsGadgetRow *rows = PrefsGadgetRows(&count);
    std::vector<size_t> offsets;
    for (size_t i = 0; i < count; ++i) {
        // Goes through the gadget table and sets each field of the String kind to NULL by its
        // offset, so a text gadget added to the table later is covered without a change here.
        const PrefsField *f = Field(rows[i].field);
        if (f->kind == PrefsKind::String) {
            STRPTR none = nullptr;
            std::memcpy(reinterpret_cast<char *>(record) + f->offset, &none, sizeof none);
            offsets.push_back(f->offset);
        }
    }
    // Guards against a loop that matched next to nothing, which would make the checks below pass
    // without testing anything.
    ASSERT_GE(offsets.size(), 12u);
    // A non-zero size keeps the cache directory field enabled, so it is tested in its open state
    // too.
    record->CacheSizeKB = 1024;
    Install(record);
    ASSERT_TRUE(Load());
    CVPrefs *before = host->Prefs;
    EXPECT_EQ(Apply(), 0u);
    ASSERT_EQ(host->Prefs, before);
    for (size_t offset : offsets) {
        STRPTR s;
        std::memcpy(&s, reinterpret_cast<const char *>(host->Prefs) + offset, sizeof s);
        EXPECT_EQ(s, nullptr) << offset;
    }
    // One edit makes a new record, and the texts next to it must still be NULL there and not
    // become "".
    ASSERT_EQ(Operate("ReplyTo", "me@corvane.test"), "");
    EXPECT_EQ(Apply(), 0x2u);
    ASSERT_NE(host->Prefs->ReplyTo, nullptr);
    EXPECT_STREQ(host->Prefs->ReplyTo, "me@corvane.test");
    EXPECT_EQ(host->Prefs->RealName, nullptr);
}

TEST_F(Behaviour, EveryFailedAllocationOfAnApplyGivesFailureAndKeepsTheRecord)
{
    ASSERT_TRUE(Load());
    // Six edited texts mean at least six copies in the new record, and so six places where the
    // apply can run out of memory.
    for (const char *field : {"GeneralText_1028", "TempDir", "ImageTempDir", "HtmlExtrasFile_1064", "CacheDir",
                              "EMailAddress"})
        ASSERT_EQ(Operate(field, "edited:text"), "") << field;
    CVPrefs *before = host->Prefs;
    ULONG mask = 0;
    // Declared outside the loop because its final value tells how many rounds failed.
    ULONG nth = 1;
    for (; nth < 500; ++nth) {
        ExecFailAllocation(nullptr, nth);
        mask = ULONG(Apply());
        ExecFailAllocation(nullptr, 0);
        if (mask != PREFS_CHANGE_FAILED)
            break;
        // A failed apply must not have swapped the record, whichever step broke off.
        ASSERT_EQ(host->Prefs, before) << nth;
    }
    // If the apply made just six allocations, rounds 1 to 6 would fail and the seventh succeed,
    // which leaves 7 here. A smaller number means that some copy failed without being reported.
    EXPECT_GT(nth, 6u) << "each pooled copy was a failing step";
    // The fields belong to different groups, so two bits, 0x1000 and 0x2, come back together.
    EXPECT_EQ(mask, 0x1002u);
    EXPECT_STREQ(host->Prefs->EMailAddress, "edited:text");
}

TEST_F(Behaviour, TheHtmlPageButtonAsksTheApplicationOnce)
{
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_HTML));
    IPTR before = CV_GetAttr(app, MUIA_CVApplication_PrefsButtons);
    ASSERT_TRUE(MuiTestPress(data->Gadgets[SLOT_HTML + 1]));
    // The application has to handle its input before the counter is read.
    MuiTestPump(app);
    EXPECT_EQ(CV_GetAttr(app, MUIA_CVApplication_PrefsButtons), before + 1);
}

TEST_F(Behaviour, TheDurationSliderChecksAllSizesOnlyFromMui20)
{
    // The version is in the upper half and the revision in the lower: 0x0013FFFF is the highest
    // possible 19, and 0x00140000 is 20.0, the first that counts.
    for (ULONG version : {0x00130000u | 0xFFFF, 0x00140000u}) {
        // Set before the load, since the slider is created with the window; the old application is
        // disposed of so that a new slider is made in each round.
        base->MUIVersion = version;
        window = nullptr;
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        ASSERT_TRUE(Load());
        EXPECT_EQ(CV_GetAttr(Gadget("HtmlDurationDays"), MUIA_Numeric_CheckAllSizes), version > 0x0013FFFF ? 1u : 0u)
            << std::hex << version;
    }
}

TEST_F(Behaviour, AnEmptiedCacheDirectoryBecomesTheProgramsDirectory)
{
    CVPrefs *record = Default();
    record->CacheSizeKB = 1024;
    Install(record);
    ASSERT_TRUE(Load());
    // Operate reads the field back after emptying it and reports what it finds, so the expected
    // answer is the message with the replacement text.
    EXPECT_EQ(Operate("CacheDir", ""), "the field holds \"PROGDIR:\"");
    EXPECT_STREQ(Contents("CacheDir"), "PROGDIR:");
}

}  // namespace
}  // namespace pagestest

namespace pagestest {
namespace {

// The gadgets whose class, length or range the fields depend on.
TEST_F(Behaviour, GadgetsHaveTheirClassesLengthsAndRanges)
{
    ASSERT_TRUE(Load());
    // The class pointers exist only at run time, so the table is built after the load.
    auto classOf = [&](PrefsClassId id) { return base->Classes[id]->mcc_Class; };
    struct Case {
        const char *field;
        IClass *cl;  // NULL: a toolkit class
        ULONG maxLen;  // strings
        // A maximum of 0 marks a row without a numeric range, and its limits are not checked; a
        // maxLen of 0 or a NULL format skips its check in the same way.
        LONG min, max;  // numerics
        const char *format;
    };
    const Case cases[] = {
        {"GeneralText_944", host->StringClass->mcc_Class, 8192, 0, 0, nullptr},
        {"GeneralNumber_676", nullptr, 10, 0, 0, nullptr},
        {"GeneralText_1028", nullptr, 256, 0, 0, nullptr},
        {"RealName", nullptr, 80, 0, 0, nullptr},
        {"EMailAddress", nullptr, 80, 0, 0, nullptr},
        {"ReplyTo", nullptr, 80, 0, 0, nullptr},
        {"UserFile_1036", nullptr, 256, 0, 0, nullptr},
        {"CacheDir", nullptr, 256, 0, 0, nullptr},
        {"HtmlExtrasFile_1064", nullptr, 256, 0, 0, nullptr},
        {"HtmlDurationDays", classOf(CLASS_DURATION_SLIDER), 0, 0, 1825, nullptr},
        {"HtmlOptionsSliderKB_704", classOf(CLASS_SIZE_CAP_SLIDER), 0, 1, 8193, "%lDK"},
        {"HtmlExtrasSeconds_752", nullptr, 0, 1, 30, "%2ld s"},
        {"CacheSizeKB", classOf(CLASS_NUMERIC_SLIDER), 0, 0, 512, "%lDM"},
        {"CacheSliderKB_308", classOf(CLASS_NUMERIC_SLIDER), 0, 0, 262144, "%lDK"},
        {"CacheSliderKB_516", classOf(CLASS_NUMERIC_SLIDER), 0, 0, 262144, "%lDK"},
        {"CacheSliderKB_520", classOf(CLASS_NUMERIC_SLIDER), 0, 0, 1024, "%lDK"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        Object *g = Gadget(c.field);
        ASSERT_NE(g, nullptr);
        if (c.cl)
            EXPECT_EQ(OCLASS(g), c.cl);
        if (c.maxLen)
            EXPECT_EQ(CV_GetAttr(g, MUIA_String_MaxLen), c.maxLen);
        if (c.max) {
            // The attribute comes back as an unsigned IPTR and is cast so that it compares with
            // the signed limits.
            EXPECT_EQ(LONG(CV_GetAttr(g, MUIA_Numeric_Min)), c.min);
            EXPECT_EQ(LONG(CV_GetAttr(g, MUIA_Numeric_Max)), c.max);
        }
        if (c.format)
            EXPECT_STREQ(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(g, MUIA_Numeric_Format)), c.format);
    }
    // Only digits reach the digits field; blanks never reach 239.
    ASSERT_EQ(Operate("GeneralNumber_676", ""), "");
    // The letter and the minus are dropped one by one and the rest goes in, so "1a2-3" leaves
    // "123" and Operate reports the difference.
    EXPECT_NE(Operate("GeneralNumber_676", "1a2-3"), "");
    EXPECT_STREQ(Contents("GeneralNumber_676"), "123");
}

}  // namespace
}  // namespace pagestest

namespace pagestest {
namespace {

// Each directory and file field's requester: its kind and title, and the
// choice going into the field.
TEST_F(Behaviour, RequestersAskForDrawersOrFilesUnderTheirTitles)
{
    CVPrefs *record = Default();
    // With a size of 0 the cache directory's button would be disabled and could not be pressed.
    record->CacheSizeKB = 1024;
    Install(record);
    ASSERT_TRUE(Load());
    IHost *ihost = HostInterface(host);
    // Titles are compared through their string numbers, so the test follows the texts in use and
    // not one fixed wording.
    auto text = [&](LONG n) { return std::string(ihost->Host_GetString(ihost, n)); };
    struct Case {
        const char *field;
        const char *kind;
        LONG title;
    };
    const Case cases[] = {
        {"PathsDir_948", "drawer", 188},  {"TempDir", "drawer", 188},        {"PathsDir_968", "drawer", 188},
        {"ImageTempDir", "drawer", 188},  {"CacheDir", "drawer", 188},       {"HtmlExtrasFile_1064", "file", 615},
        {"UserFile_1036", "file", 410},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(PrefsWindow_ShowPage(data, PrefsGadgetFor(c.field)->page));
        // The gadget in the table is the text field itself; the button belongs to the popup object
        // around it and is asked from the parent.
        Object *button = reinterpret_cast<Object *>(CV_GetAttr(_parent(Gadget(c.field)), MUIA_Popstring_Button));
        ASSERT_NE(button, nullptr);
        // Clearing first lets the count below cover this field's requester alone. The answer must
        // be waiting before the press, because the requester takes it when it opens.
        ScriptedAnswersClear();
        ScriptedAnswerPush(std::string("Work:chosen"));
        ASSERT_TRUE(MuiTestPress(button));
        MuiTestPump(app);
        std::vector<ScriptedRequest> asked = ScriptedRequests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].kind, c.kind);
        EXPECT_EQ(asked[0].title, text(c.title));
        EXPECT_STREQ(Contents(c.field), "Work:chosen");
    }
    // Gives back the interface obtained above, which was needed for the titles up to the last
    // case.
    DropInterface(reinterpret_cast<Interface *>(ihost));
    ScriptedAnswersClear();
}

}  // namespace
}  // namespace pagestest
