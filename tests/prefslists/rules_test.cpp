// The rule list page: the option grid, the change bits of apply, the
// classification and compiling of rule texts, and the cycle of profiles.
#include "rules_fixture.h"

#include <fnmatch.h>

#include <functional>

namespace {

using liststest::ListPages;
using liststest::ProfileSpec;
using liststest::RuleSpec;

using RulePage = ListPages;

// Rows of the grid, in the page's order.
enum : ULONG { R713, R624, R625, R402, R717, R1115, R1033, R715, R716, R1114 };

// The tests address these by position in the cycle as well as by id: entry 1 is id 12, the
// fallback for a lost profile, entry 2 is id 128 and entry 3 is id 129. Reordering the list breaks
// the expected cycle positions further down.
const std::vector<ProfileSpec> kProfiles = {{5, "Plain", 0}, {12, "Fallback", 1}, {128, "Mine", 1}, {129, "Other", 0}};

TEST_F(RulePage, ANewRuleShowsItsTemplate)
{
    SetProfiles(kProfiles);
    ASSERT_TRUE(MakeLoadedWindow());
    RulePageState &r = Rules();
    // No line active: everything but Add rule is ghosted.
    for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
        EXPECT_TRUE(Disabled(r.Values[i])) << i;
        EXPECT_TRUE(Disabled(r.Overrides[i])) << i;
    }
    for (Object *o : {r.Text, r.AddLine, r.Remove})
        EXPECT_TRUE(Disabled(o));
    ASSERT_TRUE(Press(r.AddRule));
    ASSERT_EQ(Lines(r.List), 1);
    // Pressing Add rule on an empty list makes one line and makes it active, so the gadgets read
    // below already show that line's options and need no Select first.
    EXPECT_EQ(RuleLine(0)->Options, RULE_FIRST_TEMPLATE);
    EXPECT_EQ(CV_GetAttr(r.Values[R713], MUIA_Cycle_Active), 0u);
    EXPECT_EQ(CV_GetAttr(r.Values[R624], MUIA_Cycle_Active), 3u);
    EXPECT_EQ(CV_GetAttr(r.Values[R625], MUIA_Cycle_Active), 3u);
    EXPECT_EQ(CV_GetAttr(r.Values[R402], MUIA_Cycle_Active), 0u);
    for (ULONG row : {R1115, R1033, R715, R1114})
        EXPECT_TRUE(CV_GetAttr(r.Values[row], MUIA_Selected)) << row;
    // The level is kept as a small step and shown times eleven, so 44 stands for step 4 of the
    // template.
    EXPECT_EQ(CV_GetAttr(r.Values[R716], MUIA_Numeric_Value), 44u);
    // In a new rule no override is set. The override checkmark itself is usable while the value
    // beside it stays ghosted, yet the value still shows what the template holds.
    for (ULONG i = 0; i < RULE_OPTIONS; ++i) {
        EXPECT_FALSE(CV_GetAttr(r.Overrides[i], MUIA_Selected)) << i;
        EXPECT_TRUE(Disabled(r.Values[i])) << "no override, no value: " << i;
        EXPECT_FALSE(Disabled(r.Overrides[i])) << i;
    }
    EXPECT_FALSE(Disabled(r.Text));
    // An override ungosts its value.
    CV_SetAttr(r.Overrides[R402], MUIA_Selected, TRUE);
    EXPECT_FALSE(Disabled(r.Values[R402]));
    // The shift binds tighter than the bar, so this is the template plus bit 8. Setting the
    // override changes that one bit and leaves the value of the row as it was.
    EXPECT_EQ(RuleLine(0)->Options, RULE_FIRST_TEMPLATE | 1u << 8);
}

// Rows fall into three groups, each with its own change bit: 0x200, 0x400 and 0x800. Adding a line
// or a rule, or editing a text, reports the three together, 0x200 + 0x400 + 0x800 = 0xE00. An
// override reports the same bit as the value it belongs to, so a row moved to another group needs
// both of its cases changed.
TEST_F(RulePage, EachEditSetsTheBitOfItsGroup)
{
    using Edit = std::function<void(ListPages &)>;
    // Builds the edit for one override row. The row is captured by value because the returned
    // function runs long after this call's parameter is gone.
    auto override = [](ULONG row) { return [row](ListPages &t) { CV_SetAttr(t.Rules().Overrides[row], MUIA_Selected, TRUE); }; };
    const struct {
        const char *name;
        // Edits return nothing, which lets a case use ASSERT_TRUE inside its lambda. Such a
        // failure leaves only the lambda, so the checks after the edit still run for that case.
        Edit edit;
        ULONG bits;
    } cases[] = {
        {"nothing", [](ListPages &) {}, 0},
        {"only 1115", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R1115], MUIA_Selected, FALSE); }, 0x400},
        {"only 1114", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R1114], MUIA_Selected, FALSE); }, 0x400},
        {"only 402", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R402], MUIA_Cycle_Active, 2); }, 0x800},
        {"only 1033", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R1033], MUIA_Selected, FALSE); }, 0x800},
        {"only 713", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R713], MUIA_Cycle_Active, 1); }, 0x200},
        {"only 625", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R625], MUIA_Cycle_Active, 4); }, 0x200},
        {"only the profile", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R717], MUIA_Cycle_Active, 3); }, 0x200},
        {"the level", [](ListPages &t) { CV_SetAttr(t.Rules().Values[R716], MUIA_Numeric_Value, 70); }, 0x200},
        {"a line added", [](ListPages &t) { ASSERT_TRUE(t.Press(t.Rules().AddLine)); }, 0xE00},
        {"a text edited", [](ListPages &t) { t.Type(t.Rules().Text, "changed.example"); }, 0xE00},
        {"a rule added", [](ListPages &t) { ASSERT_TRUE(t.Press(t.Rules().AddRule)); }, 0xE00},
        {"override 713", override(R713), 0x200},
        {"override 624", override(R624), 0x200},
        {"override 625", override(R625), 0x200},
        {"override 402", override(R402), 0x800},
        {"override 717", override(R717), 0x200},
        {"override 1115", override(R1115), 0x400},
        {"override 1033", override(R1033), 0x800},
        {"override 715", override(R715), 0x200},
        {"override 716", override(R716), 0x200},
        {"override 1114", override(R1114), 0x400},
    };
    // Each case gets its own record contents and its own window. Were the window shared, a case
    // could find its gadget already at the value it sets, and the mask would come back as 0.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetProfiles(kProfiles);
        // Bits no gadget owns ride along.
        SetRules({{RULE_FIRST_TEMPLATE | 0x413, 128, {"www.example.com", "x.example"}}, {RULE_FIRST_TEMPLATE, 5, {"y"}}});
        ASSERT_TRUE(MakeLoadedWindow());
        Select(Rules().List, 1);
        c.edit(*this);
        EXPECT_EQ(Apply(), c.bits);
        // The mask covers bits 0, 1, 4, 10 and 18. The first four were put in through 0x413, and
        // bit 18 must stay whatever the template has there. A page that rebuilt the options from
        // its gadgets alone would lose them.
        EXPECT_EQ(host->Prefs->Rules[0].Options & 0x40413u, 0x40413u & (RULE_FIRST_TEMPLATE | 0x413));
        // ProfileOptions2 packs two bytes: the profile id is the high one, and the low one has no
        // gadget on the page. Storing a new profile must therefore replace the high byte only.
        EXPECT_EQ(host->Prefs->Rules[0].ProfileOptions2 & 0xFF, 0x5A) << "the second byte is given back";
        DropWindow();
    }
}

// Storing divides by ten and showing multiplies by eleven. 45 becomes step 4 and comes back as 44,
// 20 becomes step 2 and comes back as 22, and 9 falls to step 0. Reading back what was shown gives
// the same step, 77 / 10 = 7, so loading and storing is stable over the range 0 to 7.
TEST_F(RulePage, TheLevelIsStoredInWholeStepsAndShownElevenfold)
{
    // Clears the three bits from 20 up before putting 2 there. A plain OR would mix the 2 with the
    // template's own step 4 and give 6.
    const ULONG levelTwo = (RULE_FIRST_TEMPLATE & ~(7u << 20)) | 2u << 20;
    const struct {
        LONG value;
        ULONG bits, level;
        IPTR shown;
    } cases[] = {
        {45, 0x200, 4, 44}, {29, 0, 2, 22}, {20, 0, 2, 22}, {79, 0x200, 7, 77}, {0, 0x200, 0, 0}, {9, 0x200, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        SetProfiles(kProfiles);
        SetRules({{levelTwo, 5, {"a"}}});
        ASSERT_TRUE(MakeLoadedWindow());
        Select(Rules().List, 0);
        EXPECT_EQ(CV_GetAttr(Rules().Values[R716], MUIA_Numeric_Value), 22u);
        CV_SetAttr(Rules().Values[R716], MUIA_Numeric_Value, IPTR(c.value));
        // The mask follows the stored step and not the gadget. With step 2 in the record, 29 and
        // 20 both move the gadget away from 22 but still store 2, so nothing is reported.
        EXPECT_EQ(Apply(), c.bits);
        EXPECT_EQ((host->Prefs->Rules[0].Options >> 20) & 7, c.level);
        DropWindow();
        // A second window is loaded from the stored record, since the first one's gadget may still
        // hold the raw number that was typed into it.
        ASSERT_TRUE(MakeLoadedWindow());
        Select(Rules().List, 0);
        EXPECT_EQ(CV_GetAttr(Rules().Values[R716], MUIA_Numeric_Value), c.shown);
        DropWindow();
    }
}

// Only a single unescaped star at the very end makes a prefix. Two stars, a star in front or one
// of the other pattern characters ask for compiling. A backslash takes the star's meaning away, so
// a\* is plain, while a\** is an escaped star followed by a real one and so a prefix. An
// apostrophe does not do this here: a'* is still a prefix.
TEST_F(RulePage, TextsAreSortedIntoPlainPrefixAndCompiled)
{
    const struct {
        const char *text;
        RuleTextKind kind;
    } cases[] = {
        {"www.example.com", RULE_TEXT_PLAIN}, {"www.example.*", RULE_TEXT_PREFIX}, {"*.example.com", RULE_TEXT_COMPILED},
        {"a**", RULE_TEXT_COMPILED},         {"#?.com", RULE_TEXT_COMPILED},    {"[ab]c", RULE_TEXT_COMPILED},
        {"(a|b)c", RULE_TEXT_COMPILED},      {"~(x)", RULE_TEXT_COMPILED},      {"a\\*", RULE_TEXT_PLAIN},
        {"a\\**", RULE_TEXT_PREFIX},         {"a'*", RULE_TEXT_PREFIX},         {"foo#a", RULE_TEXT_COMPILED},
        {"a#bc", RULE_TEXT_COMPILED},        {"(a|b", RULE_TEXT_COMPILED},      {"", RULE_TEXT_PLAIN},
        {"*", RULE_TEXT_PREFIX},             {"a?", RULE_TEXT_COMPILED},
    };
    std::vector<std::string> texts;
    for (const auto &c : cases) {
        // The classification looks at the text alone and does not try to parse it, which is why
        // the unbalanced "(a|b" counts as compiled here but is stored as plain below.
        EXPECT_EQ(RuleText_Classify(c.text), c.kind) << c.text;
        texts.push_back(c.text);
    }
    SetProfiles(kProfiles);
    ASSERT_TRUE(MakeLoadedWindow());
    ASSERT_TRUE(Press(Rules().AddRule));
    // The first text goes into the line that Add rule made, the others into lines added after it.
    // They all belong to one rule, so the record ends up with one pattern for each text, in the
    // order of the table.
    Type(Rules().Text, texts[0]);
    for (size_t i = 1; i < texts.size(); ++i) {
        ASSERT_TRUE(Press(Rules().AddLine));
        Type(Rules().Text, texts[i]);
    }
    EXPECT_EQ(Apply(), 0xE00u);
    // Taken after Apply, because an Apply with changes can put another record in place of the old
    // one and a reference fetched earlier would then point into the old record.
    const RuleItem &rule = host->Prefs->Rules[0];
    ASSERT_EQ(rule.PatternCount, texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const RulePattern &p = rule.Patterns[i];
        SCOPED_TRACE(texts[i]);
        EXPECT_STREQ(p.Text, texts[i].c_str());
        // The parser refuses the unbalanced one: it can only be compared as it stands.
        RuleTextKind stored = texts[i] == "(a|b" ? RULE_TEXT_PLAIN : cases[i].kind;
        // A prefix has no flag of its own. It is the case where neither IsPlain nor IsCompiled is
        // set and Compiled is null, so code that reads a pattern has to test both flags.
        EXPECT_EQ(p.IsPlain, stored == RULE_TEXT_PLAIN ? 1u : 0u);
        EXPECT_EQ(p.IsCompiled, stored == RULE_TEXT_COMPILED ? 1u : 0u);
        EXPECT_EQ(p.Compiled != nullptr, stored == RULE_TEXT_COMPILED);
        if (p.Compiled) {
            // The parsed form can be longer than its source, and dos.library asks for a buffer of
            // at least twice the length plus two. Expected here is one byte more: the six
            // characters of "#?.com" need 15 bytes.
            EXPECT_EQ(PoolBytesFrom(host->Prefs->Pool, p.Compiled), 2 * texts[i].size() + 3);
        }
    }
}

// The DOS pattern of each compiled text written by hand in glibc's
// extended syntax.
TEST_F(RulePage, CompiledPatternsMatchAsGlibcDoes)
{
    // Each text must be one that gets compiled, as the loop below insists on it. In the DOS syntax
    // # repeats only the item after it, so "a#bc" matches "ac" and "abbc". The % stands for the
    // empty string, which makes "a%b" match "ab", and the apostrophe in "#?'?" turns the last ?
    // into a plain character, matched by "what?".
    const struct {
        const char *text, *glob;
    } patterns[] = {
        {"*.example.com", "*.example.com"}, {"a**", "a**"},     {"#?.com", "*.com"},  {"[ab]c", "[ab]c"},
        {"(a|b)c", "@(a|b)c"},              {"~(x)", "!(x)"},    {"foo#a", "foo*(a)"}, {"a#bc", "a*(b)c"},
        {"[~ab]c", "[!ab]c"},               {"a%b", "a@()b"},    {"#?'?", "*\\?"},
    };
    const char *names[] = {"www.example.com", "WWW.EXAMPLE.COM", "ac", "abbc", "x.gif", "bc", "foo", "fooaa", "x",
                           "a", "ab", "what?"};
    SetProfiles(kProfiles);
    ASSERT_TRUE(MakeLoadedWindow());
    ASSERT_TRUE(Press(Rules().AddRule));
    Type(Rules().Text, patterns[0].text);
    for (size_t i = 1; i < std::size(patterns); ++i) {
        ASSERT_TRUE(Press(Rules().AddLine));
        Type(Rules().Text, patterns[i].text);
    }
    ASSERT_EQ(Apply(), 0xE00u);
    const RuleItem &rule = host->Prefs->Rules[0];
    ASSERT_EQ(rule.PatternCount, std::size(patterns));
    for (size_t i = 0; i < std::size(patterns); ++i) {
        const RulePattern &p = rule.Patterns[i];
        ASSERT_EQ(p.IsCompiled, 1u) << p.Text;
        for (const char *name : names) {
            // fnmatch returns 0 for a match. FNM_EXTMATCH is needed for the @( ), !( ) and *( )
            // forms in the table, and FNM_CASEFOLD because the DOS side ignores case too, which
            // the upper case host name puts to the test.
            bool glibc = fnmatch(patterns[i].glob, name, FNM_EXTMATCH | FNM_CASEFOLD) == 0;
            EXPECT_EQ(MatchPatternNoCase(reinterpret_cast<CONST_STRPTR>(p.Compiled), name) != 0, glibc)
                << patterns[i].text << " against " << name;
        }
    }
}

TEST_F(RulePage, ALongTextSurvivesAnOptionEdit)
{
    // With the eight characters of ".example" the text is 208 long. The option edit must neither
    // cut it nor count it as changed, so 0x400 alone is expected instead of 0xE00.
    std::string text(200, 'x');
    text += ".example";
    SetProfiles(kProfiles);
    SetRules({{RULE_FIRST_TEMPLATE, 5, {text}}});
    ASSERT_TRUE(MakeLoadedWindow());
    Select(Rules().List, 0);
    EXPECT_EQ(Contents(Rules().Text), text);
    CV_SetAttr(Rules().Values[R1115], MUIA_Selected, FALSE);
    EXPECT_EQ(Apply(), 0x400u);
    EXPECT_EQ(std::string(host->Prefs->Rules[0].Patterns[0].Text), text);
}

TEST_F(RulePage, LinesShowTheirTextsAndContinuationsInItalics)
{
    SetProfiles(kProfiles);
    SetRules({{RULE_FIRST_TEMPLATE, 5, {"one", "two", "three"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(MuiTestRowTexts(Rules().List, 0), std::vector<std::string>{"one"});
    // A continuation is set in by three blanks, and \x1bi is MUI's code for italics. The i also
    // ends the hex escape, as it is no hex digit.
    EXPECT_EQ(MuiTestRowTexts(Rules().List, 1), std::vector<std::string>{"   \x1bitwo"});
    // Selecting a continuation line shows its text and its rule's options.
    Select(Rules().List, 2);
    EXPECT_EQ(Contents(Rules().Text), "three");
    EXPECT_EQ(CV_GetAttr(Rules().Values[R624], MUIA_Cycle_Active), 3u);
}

// The options, the profile and the second option byte belong to the rule but are held by its first
// line. When that line goes, the next one has to take them over and stop being a continuation.
// Otherwise "two" would be left without a rule of its own and could end up in the wrong one.
TEST_F(RulePage, RemovingARulesFirstLineKeepsTheRule)
{
    const ULONG options = RULE_FIRST_TEMPLATE | 1u << 8 | 2u << 5;
    SetProfiles(kProfiles);
    SetRules({{options, 128, {"one", "two", "three"}}, {RULE_FIRST_TEMPLATE, 5, {"other"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    Select(Rules().List, 0);
    ASSERT_TRUE(Press(Rules().Remove));
    // Four lines were loaded, three of the first rule and one of the second. Only the selected
    // line may go, not the rule with it.
    ASSERT_EQ(Lines(Rules().List), 3);
    EXPECT_EQ(RuleLine(0)->Continuation, 0u);
    EXPECT_EQ(RuleLine(0)->Options, options);
    EXPECT_EQ(RuleLine(0)->Profile, 128);
    EXPECT_EQ(RuleLine(0)->Options2, 0x5A);
    EXPECT_EQ(Apply(), 0xE00u);
    ASSERT_EQ(host->Prefs->RuleCount, 2u);
    EXPECT_EQ(host->Prefs->Rules[0].Options, options);
    EXPECT_EQ(host->Prefs->Rules[0].PatternCount, 2u);
    EXPECT_STREQ(host->Prefs->Rules[0].Patterns[0].Text, "two");
}

// A rule can name a profile that no longer exists. The cycle then shows the entry with id 12,
// wherever it stands, and without such an entry the first one. With kProfiles a rule for 200 shows
// entry 1, and with only ids 5 and 128 it shows entry 0.
TEST_F(RulePage, TheProfileCycleFallsBackToId12ThenToTheFirstEntry)
{
    const struct {
        std::vector<ProfileSpec> profiles;
        UBYTE rule;
        ULONG shown;
    } cases[] = {
        {kProfiles, 129, 3},
        {kProfiles, 200, 1},                            // gone: id 12
        {{{5, "Plain", 0}, {128, "Mine", 1}}, 200, 0},  // no id 12 either
    };
    for (const auto &c : cases) {
        // The cast makes the trace print a number, as a UBYTE would come out as a character.
        SCOPED_TRACE(int(c.rule));
        SetProfiles(c.profiles);
        SetRules({{RULE_FIRST_TEMPLATE, c.rule, {"a"}}});
        ASSERT_TRUE(MakeLoadedWindow());
        Select(Rules().List, 0);
        EXPECT_EQ(CV_GetAttr(Rules().Values[R717], MUIA_Cycle_Active), c.shown);
        // An edit of any option stores the profile the cycle shows.
        CV_SetAttr(Rules().Overrides[R1115], MUIA_Selected, TRUE);
        // The override set above has nothing to do with the profile, yet the rule's id is
        // rewritten. A rule for the lost 200 now holds 12 in the second case and 5 in the third.
        EXPECT_EQ(RuleLine(0)->Profile, c.profiles[c.shown].id);
        DropWindow();
    }
}

TEST_F(RulePage, WithNoProfilesAnEditKeepsTheRulesProfile)
{
    // The host's own record lists no profile at all.
    ASSERT_EQ(host->Prefs->ProfileCount, 0u);
    ASSERT_TRUE(MakeLoadedWindow());
    ASSERT_TRUE(Press(Rules().AddRule));
    CV_SetAttr(Rules().Overrides[R1115], MUIA_Selected, TRUE);
    // With an empty cycle there is no entry to take an id from. The edit must leave the line's
    // profile at 0 and not read past the end of the list.
    EXPECT_EQ(RuleLine(0)->Profile, 0);
    EXPECT_EQ(Apply(), 0xE00u);
    EXPECT_EQ(host->Prefs->Rules[0].ProfileOptions2 >> 8, 0);
}

// A MUI cycle keeps the pointer to its entries and does not copy the texts. The names it shows
// must therefore stay valid when the profile lines are freed, or be replaced before the cycle is
// drawn again.
TEST_F(RulePage, TheCycleOutlivesTheProfileLinesItShows)
{
    SetProfiles(kProfiles);
    SetRules({{RULE_FIRST_TEMPLATE, 129, {"a"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    ShowPage(PAGE_RULES);
    Select(Rules().List, 0);
    // A load frees every profile line while the page is shown.
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    MuiTestPump(app);
    std::vector<ULONG> pixels;
    ULONG w = 0, h = 0;
    // Drawing the window makes the cycle read its labels, so a pointer into a freed line would be
    // used here.
    EXPECT_TRUE(MuiTestWindowPixels(window, pixels, w, h));
    Select(Rules().List, 0);
    EXPECT_EQ(CV_GetAttr(Rules().Values[R717], MUIA_Cycle_Active), 3u);
    // The last rule line of a profile removed, then the profile itself.
    ASSERT_TRUE(Press(Rules().Remove));
    ShowPage(PAGE_PROFILES);
    Select(Profiles().List, 3);
    ASSERT_TRUE(Press(Profiles().Remove));
    ShowPage(PAGE_RULES);
    EXPECT_TRUE(MuiTestWindowPixels(window, pixels, w, h));
    // Removing entry 3, the profile with id 129, leaves three names. The slot after the last one
    // must be null, because the cycle finds the end of its entries by it.
    ASSERT_EQ(Rules().NameSlots, 3u);
    EXPECT_STREQ(Rules().Names[2], "Mine");
    EXPECT_EQ(Rules().Names[3], nullptr);
}

TEST_F(RulePage, ManyProfilesLoadWholeAndStoreBackUnchanged)
{
    std::vector<ProfileSpec> many;
    // The ids repeat after 128, so id 5 belongs to entries 5, 133 and 261. The names stay
    // distinct, and neither the repeated ids nor the number of profiles may make the unchanged
    // page report a change.
    for (ULONG i = 0; i < 300; ++i)
        many.push_back({i % 128, "Host " + std::to_string(i), 0});
    SetProfiles(many);
    SetRules({{RULE_FIRST_TEMPLATE, 5, {"a"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    ShowPage(PAGE_RULES);
    EXPECT_EQ(Rules().NameSlots, 300u);
    EXPECT_STREQ(Rules().Names[299], "Host 299");
    EXPECT_EQ(Rules().Names[300], nullptr);
    EXPECT_EQ(Lines(Profiles().List), 300);
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(RulePage, LoadingAgainReplacesTheLines)
{
    SetProfiles(kProfiles);
    SetRules({{RULE_FIRST_TEMPLATE, 5, {"a", "b"}}, {RULE_FIRST_TEMPLATE, 128, {"c"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
    EXPECT_EQ(Lines(Rules().List), 3);
    EXPECT_EQ(Lines(Profiles().List), 4);
    EXPECT_EQ(Apply(), 0u);
    // Lines are counted, not rules: "a" and "b" are one rule with profile 5 and give 2. Lines kept
    // from the first load would raise the count to 4.
    EXPECT_EQ(RuleListPage_CountUsers(data, 5), 2u);
}

// A page whose load failed is ghosted as a whole and takes no part in storing. If its half-filled
// list were stored, the next Apply would throw away entries the user never touched. The other page
// goes on working, and a later load that succeeds ends this state.
TEST_F(RulePage, ALoadThatRunsOutOfMemoryLeavesTheRecordsListsAlone)
{
    for (PrefsPageId page : {PAGE_RULES, PAGE_PROFILES}) {
        for (ULONG nth = 1; nth <= 3; ++nth) {
            SCOPED_TRACE(testing::Message() << "page " << page << ", allocation " << nth);
            SetProfiles(kProfiles, 12);
            SetRules({{RULE_FIRST_TEMPLATE, 5, {"a", "b"}}, {RULE_FIRST_TEMPLATE, 128, {"c"}}});
            CVPrefs *record = host->Prefs;
            ASSERT_TRUE(MakeWindow());
            Object *list = page == PAGE_RULES ? Rules().List : Profiles().List;
            ULONG beeps = DisplayBeepCount();
            // The failure is bound to the pool of one list, so only the chosen page's load is hit
            // and the other page fills normally.
            ExecFailAllocation(reinterpret_cast<APTR>(CV_GetAttr(list, MUIA_List_Pool)), nth);
            DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
            ExecFailAllocation(nullptr, 0);
            EXPECT_EQ(DisplayBeepCount(), beeps + 1);
            EXPECT_TRUE(Disabled(list));
            if (page == PAGE_RULES) {
                EXPECT_TRUE(Disabled(Rules().AddRule));
                EXPECT_FALSE(Press(Rules().AddRule));
            } else {
                EXPECT_TRUE(Disabled(Profiles().Add));
            }
            // Nothing was edited, so the short or empty list must not pass for a change, and the
            // record stays the very same object.
            EXPECT_EQ(Apply(), 0u);
            EXPECT_EQ(host->Prefs, record);
            // An edit elsewhere installs a record whose lists are the old ones.
            if (page == PAGE_RULES) {
                Select(Profiles().List, 0);
                CV_SetAttr(Profiles().Flag, MUIA_Selected, TRUE);
                EXPECT_EQ(Apply(), 0x10u);
                ASSERT_EQ(host->Prefs->RuleCount, 2u);
                // This Apply stores a change of the profile page only. The rules in the new record
                // have to come from the old record, since the page has no complete list to give.
                EXPECT_EQ(host->Prefs->Rules[0].PatternCount, 2u);
                EXPECT_STREQ(host->Prefs->Rules[1].Patterns[0].Text, "c");
            } else {
                ASSERT_TRUE(Press(Rules().AddRule));
                EXPECT_EQ(Apply(), 0xE00u);
                ASSERT_EQ(host->Prefs->ProfileCount, 4u);
                EXPECT_STREQ(host->Prefs->Profiles[2].Name, "Mine");
                EXPECT_EQ(host->Prefs->DefaultProfileId, 12u);
            }
            // A load that succeeds brings the page back.
            DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
            EXPECT_FALSE(Disabled(list));
            EXPECT_EQ(Apply(), 0u);
            DropWindow();
        }
    }
}

// Fails the first allocation of an Apply, then the second, and so on until one gets through. After
// each failure the host must still have its old record, and the page must still hold the edits, as
// nothing is typed again between the tries.
TEST_F(RulePage, AnApplyThatRunsOutOfMemoryKeepsTheRecordAndTheEdits)
{
    SetProfiles(kProfiles);
    SetRules({{RULE_FIRST_TEMPLATE, 5, {"*.example.com", "b"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    Select(Rules().List, 1);
    ASSERT_TRUE(Press(Rules().AddLine));
    Type(Rules().Text, "#?.example.org");
    Select(Profiles().List, 2);
    Type(Profiles().TextC, "changed");
    CVPrefs *before = host->Prefs;
    // Starting with the failure value lets the loop condition hold the first time. The limit of
    // 400 stops the loop should Apply go on failing for another reason.
    IPTR mask = PREFS_CHANGE_FAILED;
    ULONG failures = 0;
    for (ULONG nth = 1; nth < 400 && mask == PREFS_CHANGE_FAILED; ++nth) {
        ExecFailAllocation(nullptr, nth);
        mask = Apply();
        // Switched off before the checks, so that an allocation made by the test itself or by the
        // next try is not hit by a failure still waiting.
        ExecFailAllocation(nullptr, 0);
        if (mask == PREFS_CHANGE_FAILED) {
            ++failures;
            EXPECT_EQ(host->Prefs, before) << nth;
        }
    }
    EXPECT_GT(failures, 3u);
    // 0xE00 comes from the added rule line and 0x2 from the profile's text, so both edits lasted
    // through the failed tries and are stored together.
    EXPECT_EQ(mask, 0xE02u);
    ASSERT_EQ(host->Prefs->Rules[0].PatternCount, 3u);
    EXPECT_EQ(host->Prefs->Rules[0].Patterns[2].IsCompiled, 1u);
    EXPECT_STREQ(host->Prefs->Profiles[2].TextC, "changed");
}

}  // namespace
