// The numeric classes' texts and the day scale, the language table against
// iso-codes, Accept-Language from the locale, the exclusive checkmark pair,
// the buttons and the host:port texts of the proxy rows.
#include "prefs_fixture.h"

#include "locale/locale.h"

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace prefstest {
namespace {

// Creates the preference window's small gadgets, asks them for texts and values, and compares the
// answers with tables of expected results. Number gadgets are made by Make, which remembers them
// until TearDown, and Text asks one for the string it shows for a value. Other tests build their
// own gadgets and dispose of them, alone or through a test window, so those stay out of the shared
// list. Tests that change a catalog text, the locale's languages or a library function put the
// setting back before they end, because such changes reach beyond one gadget.
class Widgets : public PrefsTest {
protected:
    // Creates a gadget of the class with the given range and format and remembers it in call
    // order. A failed creation is stored too, so callers that need a real object check the result
    // themselves.
    Object *Make(PrefsClassId id, LONG min, LONG max, CONST_STRPTR format = "%ld")
    {
        Object *o = NewObject(base->Classes[id]->mcc_Class, nullptr, MUIA_Numeric_Min, min, MUIA_Numeric_Max, max,
                              MUIA_Numeric_Format, format);
        made.push_back(o);
        return o;
    }
    void TearDown() override
    {
        // The gadgets go before the fixture is torn down, because their classes were taken from
        // its base.
        for (Object *o : made)
            MUI_DisposeObject(o);
        PrefsTest::TearDown();
    }
    static std::string Text(Object *o, LONG value)
    {
        // The text is copied into a std::string at once, so a later call cannot change what is
        // compared. A null answer becomes a readable word, since a std::string must not be built
        // from null.
        auto *text = reinterpret_cast<CONST_STRPTR>(DoMethod(o, MUIM_Numeric_Stringify, value));
        return text ? text : "(null)";
    }
    std::vector<Object *> made;
};

TEST_F(Widgets, NumberTextsAtTheEdgesOfEachRange)
{
    // The rows sit on both sides of the points where a special text takes over. The limit slider
    // shows 17 as Forever in the range 1 to 17 but as plain 17 in 0 to 32. Durations count in days
    // up to 59 and then in whole months of 30 days: 400 / 30 gives 13. Tenths are divided by ten,
    // so 300 shows 30 and 9 is still Off. The literals after \x1b are split because the c that
    // follows would be read as a hex digit.
    const struct {
        PrefsClassId id;
        LONG min, max;
        CONST_STRPTR format;
        LONG value;
        std::string text;
    } cases[] = {
        {CLASS_NUMERIC_SLIDER, 0, 262144, "%ldK", 0, "Off"},
        {CLASS_NUMERIC_SLIDER, 0, 262144, "%ldK", 1, "1K"},
        {CLASS_NUMERIC_SLIDER, 0, 262144, "%ldK", 262144, "262144K"},
        {CLASS_LIMIT_SLIDER, 1, 17, "%ld", 1, "1"},
        {CLASS_LIMIT_SLIDER, 1, 17, "%ld", 16, "16"},
        {CLASS_LIMIT_SLIDER, 1, 17, "%ld", 17, "Forever"},
        {CLASS_LIMIT_SLIDER, 0, 32, "%ld", 0, "Unlimited"},
        {CLASS_LIMIT_SLIDER, 0, 32, "%ld", 17, "17"},
        {CLASS_LIMIT_SLIDER, 0, 32, "%ld", 32, "32"},
        {CLASS_SIZE_CAP_SLIDER, 1, 8193, "%ldK", 8192, "8192K"},
        {CLASS_SIZE_CAP_SLIDER, 1, 8193, "%ldK", 8193, "No limit"},
        {CLASS_COUNT_CAP_SLIDER, 50, 50000, "%ld", 49999, "49999"},
        {CLASS_COUNT_CAP_SLIDER, 50, 50000, "%ld", 50000, "Unlimited"},
        {CLASS_TLS_VERSION_SLIDER, 0, 4, "%ld", 0, "Newest"},
        {CLASS_TLS_VERSION_SLIDER, 0, 4, "%ld", 1, "TLSv1.0"},
        {CLASS_TLS_VERSION_SLIDER, 0, 4, "%ld", 2, "TLSv1.1"},
        {CLASS_TLS_VERSION_SLIDER, 0, 4, "%ld", 3, "TLSv1.2"},
        {CLASS_TLS_VERSION_SLIDER, 0, 4, "%ld", 4, "TLSv1.3"},
        // Tenths: no percent sign may show before the centring escape.
        {CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%ld", 9, "Off"},
        {CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%ld", 10, "\x1b" "c1"},
        {CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%ld", 300, "\x1b" "c30"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 0, "0 days"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 1, "1 day"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 2, "2 days"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 59, "59 days"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 60, "2 months"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 365, "12 months"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 400, "13 months"},
        {CLASS_DURATION_SLIDER, 0, 1825, "%ld", 1825, "60 months"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.id << " value " << c.value);
        // Make keeps the objects in table order, so made[13] after the loop is the TLS slider from
        // the row with value 0. A row inserted above that one shifts the index.
        Object *o = Make(c.id, c.min, c.max, c.format);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(Text(o, c.value), c.text);
    }
    // The TLS default is the host's own text, not a copy.
    EXPECT_EQ(reinterpret_cast<CONST_STRPTR>(DoMethod(made[13], MUIM_Numeric_Stringify, 0)), HostCatalogText(1252));
}

TEST_F(Widgets, ACatalogTextLongerThanTheBufferIsCut)
{
    // The text has 55 characters, more than either kind of buffer holds. With kept at 11 the
    // expected result is "A catalog t"; with 31 it ends in the space after "than".
    const std::string longText = "A catalog text far longer than any number text could be";
    // The value in each row is the one for which the class shows the catalog text with that
    // number, such as 17 at the top of the range 1 to 17 or a single day for the duration.
    const struct {
        PrefsClassId id;
        LONG number, min, max, value;
        size_t kept;
    } cases[] = {
        {CLASS_NUMERIC_SLIDER, 407, 0, 10, 0, 11},
        {CLASS_TENTHS_NUMERIC_BUTTON, 463, 0, 100, 5, 11},
        {CLASS_LIMIT_SLIDER, 1073, 0, 32, 0, 31},
        {CLASS_LIMIT_SLIDER, 787, 1, 17, 17, 31},
        {CLASS_SIZE_CAP_SLIDER, 879, 1, 8193, 8193, 31},
        {CLASS_COUNT_CAP_SLIDER, 1248, 50, 50000, 50000, 31},
        {CLASS_DURATION_SLIDER, 566, 0, 1825, 1, 31},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        HostCatalogSetText(c.number, longText.c_str());
        Object *o = Make(c.id, c.min, c.max);
        EXPECT_EQ(Text(o, c.value), longText.substr(0, c.kept));
        // The replacement is withdrawn before the next row, because several classes read the same
        // catalog.
        HostCatalogSetText(c.number, nullptr);
    }
    // A missing text shows as nothing.
    HostCatalogSetMissing(407);
    EXPECT_EQ(Text(Make(CLASS_NUMERIC_SLIDER, 0, 10), 0), "");
    // Ends the missing text setting, so that text 407 is available again to whatever runs next.
    HostCatalogSetMissing(0);
}

TEST_F(Widgets, TheDayScaleMapsBothWaysAndStaysInItsRange)
{
    Object *o = Make(CLASS_DURATION_SLIDER, 0, 1825);
    // The first 600 per mille of the travel cover days 1 to 60 at ten per mille a day: 599 / 10 +
    // 1 is 60, and 600 starts the coarser part at 61. Positions outside the range count as its
    // nearest end. With a range of 0 to 100 the position 50 is 500 per mille, hence day 51.
    const struct {
        LONG min, max, scale, value;
    } toValue[] = {
        {0, 1000, 0, 1},    {0, 1000, 599, 60},  {0, 1000, 600, 61}, {0, 1000, 1000, 1825},  // not 1826
        {0, 1000, -5, 1},   {0, 1000, 2000, 1825}, {0, 100, 50, 51}, {5, 5, 5, 1},           // an empty range
    };
    for (const auto &c : toValue)
        EXPECT_EQ(LONG(DoMethod(o, MUIM_Numeric_ScaleToValue, c.min, c.max, c.scale)), c.value)
            << c.min << ".." << c.max << " at " << c.scale;
    // The way back gives the start of a day's stretch: day 60 lies at (60 - 1) * 10 = 590. The
    // longest duration lands on 999, not 1000, so the two mappings are not exact inverses at the
    // far end. A range without width gives its only position.
    const struct {
        LONG min, max, value, scale;
    } toScale[] = {
        {0, 1000, 60, 590}, {0, 1000, 61, 600}, {0, 1000, 1825, 999}, {0, 1000, 1, 0},
        {0, 1000, 0, 0},  // not -10 per mille
        {0, 100, 61, 60},   {7, 7, 400, 7},
    };
    for (const auto &c : toScale) {
        // ValueToScale takes no value argument and works from the gadget's current one, so the
        // value has to be stored first.
        CV_SetAttr(o, MUIA_Numeric_Value, c.value);
        EXPECT_EQ(LONG(DoMethod(o, MUIM_Numeric_ValueToScale, c.min, c.max)), c.scale)
            << c.min << ".." << c.max << " for " << c.value;
    }
    // The far end of the travel stores the longest duration.
    CV_SetAttr(o, MUIA_Numeric_Value, LONG(DoMethod(o, MUIM_Numeric_ScaleToValue, 0, 1000, 1000)));
    EXPECT_EQ(CV_GetAttr(o, MUIA_Numeric_Value), 1825u);
}

TEST_F(Widgets, ASliderDraggedToItsEndsShowsTheirTexts)
{
    // Both sliders are created directly and not with Make, because they become children of the
    // group and go with the test window. In the shared list they would be disposed of a second
    // time.
    Object *duration = NewObject(base->Classes[CLASS_DURATION_SLIDER]->mcc_Class, nullptr, MUIA_Numeric_Min, 0,
                                 MUIA_Numeric_Max, 1825, MUIA_Numeric_Value, 30);
    Object *limit = NewObject(base->Classes[CLASS_LIMIT_SLIDER]->mcc_Class, nullptr, MUIA_Numeric_Min, 1,
                              MUIA_Numeric_Max, 17, MUIA_Numeric_Value, 5);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Child, duration, MUIA_Group_Child, limit);
    MuiTestWindow tw = {};
    ASSERT_TRUE(MuiTestCreate(&tw, root, 400, 0));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // Dragging passes through the day scale, so this shows that both ends, 1825 and 1, can be
    // reached exactly and are not lost to rounding.
    EXPECT_TRUE(MuiTestSlide(duration, 1825));
    EXPECT_EQ(CV_GetAttr(duration, MUIA_Numeric_Value), 1825u);
    EXPECT_TRUE(MuiTestSlide(duration, 1));
    EXPECT_EQ(CV_GetAttr(duration, MUIA_Numeric_Value), 1u);
    EXPECT_TRUE(MuiTestSlide(limit, 17));
    // The text is asked for the value the drag really stored, which ties the end of the travel to
    // the special text.
    EXPECT_EQ(Text(limit, LONG(CV_GetAttr(limit, MUIA_Numeric_Value))), "Forever");
    MuiTestDispose(&tw);
}

// ---------------------------------------------------------------- languages

// alpha_2 -> name of every entry of iso-codes' ISO 639-2 list.
std::map<std::string, std::string> Iso639Names()
{
    // If the file cannot be opened, the text stays empty and so does the map; the caller's size
    // check then reports it.
    std::ifstream in("/usr/share/iso-codes/json/iso_639-2.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string all = text.str();
    std::map<std::string, std::string> names;
    // Returns the text between the first two quotes after the key's colon, so "alpha_2": "de"
    // gives de. The key is searched with its quotes, which keeps "name" from matching inside
    // "common_name". A missing key gives an empty string.
    auto field = [](const std::string &entry, const std::string &key) {
        size_t at = entry.find("\"" + key + "\"");
        if (at == std::string::npos)
            return std::string();
        size_t open = entry.find('"', entry.find(':', at) + 1);
        size_t close = entry.find('"', open + 1);
        return entry.substr(open + 1, close - open - 1);
    };
    // The search begins at index 1 to step over the brace that opens the whole document; the
    // braces found after it open the single entries. Entries without a two-letter code are left
    // out.
    for (size_t start = all.find('{', 1); start != std::string::npos; start = all.find('{', start + 1)) {
        size_t end = all.find('}', start);
        std::string entry = all.substr(start, end - start);
        std::string code = field(entry, "alpha_2");
        if (!code.empty())
            names[code] = field(entry, "name");
    }
    return names;
}

TEST_F(Widgets, TheLanguageTableAgreesWithIsoCodes)
{
    std::map<std::string, std::string> iso = Iso639Names();
    ASSERT_GT(iso.size(), 100u) << "iso-codes' ISO 639-2 list was not found";
    for (const LanguageRow &row : LanguageTable) {
        SCOPED_TRACE(row.Code);
        // This check also protects the lookups below, since operator[] on a missing code would
        // quietly add an empty name.
        ASSERT_EQ(iso.count(row.Code), 1u);
        // The standard lists some languages with alternatives or qualifiers, so just the part
        // before the first separator counts: "Spanish; Castilian" becomes spanish. Without a
        // separator the whole name is kept.
        std::string english = iso[row.Code].substr(0, iso[row.Code].find_first_of(";,"));
        for (char &ch : english)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(english, row.English);
        EXPECT_STREQ(Language_Code(base, row.Native), row.Code);
        EXPECT_STREQ(Language_Code(base, row.English), row.Code);
    }
    // Names match without regard to case, also for Latin-1 letters: \xc7 is the capital of the
    // \xe7 in the French name. Unknown, empty and null names all give null.
    const struct {
        CONST_STRPTR name, code;
    } cases[] = {
        {"FRAN\xc7" "AIS", "fr"}, {"Deutsch", "de"}, {"GERMAN", "de"}, {"espa\xd1ol", "es"},
        {"portugu\xcas", "pt"},   {"klingon", nullptr}, {"", nullptr}, {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        CONST_STRPTR code = Language_Code(base, c.name);
        if (c.code)
            EXPECT_STREQ(code, c.code);
        else
            EXPECT_EQ(code, nullptr);
    }
}

TEST_F(Widgets, AcceptLanguageFromThePreferredLanguages)
{
    Object *string = MUI_NewObject(MUIC_String, MUIA_String_Contents, "unchanged");
    ASSERT_NE(string, nullptr);
    // The hook receives its arguments as an array; the single entry here is the string gadget it
    // has to fill.
    IPTR message[] = {reinterpret_cast<IPTR>(string)};
    auto contents = [&] { return std::string(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents))); };
    // A language without a code is skipped without a gap in the list, and the star closes the text
    // even when no language is left.
    const struct {
        std::vector<CONST_STRPTR> languages;
        std::string text;
    } cases[] = {
        {{"deutsch", "english"}, "de, en, *"},
        {{"Deutsch", "klingon"}, "de, *"},
        {{"klingon", "fran\xe7" "ais", "suomi"}, "fr, fi, *"},
        {{}, "*"},
    };
    for (const auto &c : cases) {
        std::vector<CONST_STRPTR> list = c.languages;
        // The end marker is added here, so the row without languages passes a list that holds
        // nothing but the null.
        list.push_back(nullptr);
        SetLocaleLanguages(list.data());
        EXPECT_EQ(CallHookPkt(&base->LocaleHook, nullptr, message), 0u);
        EXPECT_EQ(contents(), c.text);
    }
    // No locale to be had: the gadget keeps its text.
    SetLocaleLanguages((const CONST_STRPTR[]){"deutsch", nullptr});
    // German is preferred at this point, so a locale that opened would change the text to "de, *".
    // Finding "kept" afterwards proves that nothing was written.
    CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>("kept"));
    // The function pointer is saved and put back right after the one call, so that later users of
    // the locale library get the real function.
    auto open = base->ILocale_->OpenLocale;
    base->ILocale_->OpenLocale = [](ILocale *, CONST_STRPTR) -> Locale * { return nullptr; };
    CallHookPkt(&base->LocaleHook, nullptr, message);
    base->ILocale_->OpenLocale = open;
    EXPECT_EQ(contents(), "kept");
    SetLocaleLanguages(nullptr);
    MUI_DisposeObject(string);
}

// ---------------------------------------------------------------- small widgets

TEST_F(Widgets, AnExclusivePairKeepsOneSelected)
{
    Object *first = MakeExclusiveCheckmark(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CV_GetAttr(first, MUIA_Selected), 0u);
    // Passing the first checkmark joins the two into a pair, and the second starts selected.
    // Exactly one is therefore set before any click.
    Object *second = MakeExclusiveCheckmark(first);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(CV_GetAttr(second, MUIA_Selected), 0u);
    Object *button = CV_MakeButton("_Import");
    Object *small = CV_MakeSmallButton("_Add");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(CV_GetAttr(button, MUIA_CycleChain), 0u);
    EXPECT_NE(CV_GetAttr(small, MUIA_CycleChain), 0u);
    // A weight of 0 makes MUI keep the button at its minimum width when the row has room to spare.
    EXPECT_EQ(CV_GetAttr(small, MUIA_Weight), 0u);
    Object *root = MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, first, MUIA_Group_Child,
                                 second, MUIA_Group_Child, button, MUIA_Group_Child, small);
    MuiTestWindow tw = {};
    ASSERT_TRUE(MuiTestCreate(&tw, root));
    ASSERT_TRUE(MuiTestOpen(&tw));
    // Both checkmarks are clicked twice in a row: the second click on one already selected must
    // not clear it, or neither would be left selected.
    const struct {
        Object *click;
        bool first, second;
    } steps[] = {{first, true, false}, {first, true, false}, {second, false, true}, {second, false, true}};
    for (const auto &s : steps) {
        ASSERT_TRUE(MuiTestToggle(s.click));
        MuiTestPump(tw.app);
        EXPECT_EQ(CV_GetAttr(first, MUIA_Selected) != 0, s.first);
        EXPECT_EQ(CV_GetAttr(second, MUIA_Selected) != 0, s.second);
    }
    MuiTestDispose(&tw);
}

TEST_F(Widgets, ProxyTextsSplitAndJoin)
{
    Object *host = MUI_NewObject(MUIC_String), *port = MUI_NewObject(MUIC_String);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(port, nullptr);
    auto text = [](Object *o) { return std::string(reinterpret_cast<CONST_STRPTR>(CV_GetAttr(o, MUIA_String_Contents))); };
    // The text is cut at the first colon, so a:b:c leaves b:c as the port. Port 80 is filled in
    // just when there is no colon; "proxy:" gives an empty port.
    const struct {
        CONST_STRPTR text;
        std::string host, port;
    } splits[] = {
        {"proxy:8080", "proxy", "8080"}, {"proxy", "proxy", "80"}, {"proxy:", "proxy", ""},
        {"", "", "80"},                  {nullptr, "", "80"},      {"a:b:c", "a", "b:c"},
        {":3128", "", "3128"},
    };
    for (const auto &s : splits) {
        SCOPED_TRACE(s.text ? s.text : "(null)");
        // Keeps a copy of the text, because the routine is handed the pointer itself and must not
        // leave a terminator where the colon was.
        std::string before = s.text ? s.text : "";
        Proxy_SplitHostPort(s.text, host, port);
        EXPECT_EQ(text(host), s.host);
        EXPECT_EQ(text(port), s.port);
        if (s.text) {
            EXPECT_EQ(before, s.text) << "the text is left as it was";
        }
    }
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 1024, ASOPOOL_Threshold, 1024);
    ASSERT_NE(pool, nullptr);
    std::string longHost(2000, 'h');
    // Without a host the result is empty whatever the port is. An empty or null port keeps the
    // colon, so "proxy:" splits back into the same two parts. The 2000 character host is cut to
    // 1023 characters, which with the terminator make 1024, and its port is lost.
    const struct {
        CONST_STRPTR host, port;
        std::string joined;
    } joins[] = {
        {"", "8080", ""},          {nullptr, "1", ""},         {"proxy", "", "proxy:"},
        {"proxy", "8080", "proxy:8080"}, {"h", nullptr, "h:"}, {longHost.c_str(), "80", longHost.substr(0, 1023)},
    };
    for (const auto &j : joins) {
        STRPTR joined = Proxy_JoinHostPort(base, pool, j.host, j.port);
        ASSERT_NE(joined, nullptr);
        EXPECT_EQ(std::string(joined), j.joined);
    }
    // With the pool's next allocation failing, the join has to answer null. The setting is cleared
    // before the pool is freed.
    ExecFailAllocation(pool, 1);
    EXPECT_EQ(Proxy_JoinHostPort(base, pool, "proxy", "80"), nullptr);
    ExecFailAllocation(pool, 0);
    FreeSysObject(ASOT_MEMPOOL, pool);
    MUI_DisposeObject(host);
    MUI_DisposeObject(port);
}

}  // namespace
}  // namespace prefstest
