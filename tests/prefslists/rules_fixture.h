// The profile and rule pages of a loaded preferences window over a record
// the test fills in.
#pragma once

#include "prefswindow/prefs_fixture.h"

#include "prefs/page_builder.h"

#include "host/host.h"
#include "intuition/intuition.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace liststest {

// Writes profiles and rules into the host's record from short specs and gives tests the page
// gadgets, list lines and presses to work on them. SetProfiles and SetRules need only the host's
// record and come before the window is loaded; Profiles, Rules and the line helpers go through
// data and need the window. DropWindow clears the way for another round in the same test. A spec
// with just an id and a name stands for a profile with its flag clear, a second text that follows
// the first and an empty third text.
struct ProfileSpec {
    ULONG id;
    std::string name;
    WORD flag = 0;
    WORD ownB = 0;
    std::string textC = "";
};

// Each text becomes one pattern of the rule and one line on the rule page, so a rule with three
// texts counts as three users of its profile.
struct RuleSpec {
    ULONG options;
    UBYTE profile;
    std::vector<std::string> texts;
};

// Public: the table rows of a test act on the fixture.
class ListPages : public prefstest::PrefsTest {
public:
    void SetUp() override
    {
        prefstest::PrefsTest::SetUp();
        // The host takes every record without saving it anywhere.
        Doubles().on = true;
    }
    Object *Window() const { return window; }
    ProfilePageState &Profiles() { return data->ProfilePage; }
    RulePageState &Rules() { return data->RulePage; }

    void SetProfiles(const std::vector<ProfileSpec> &specs, ULONG defaultId = 0)
    {
        CVPrefs *record = host->Prefs;
        // The extra byte keeps the request nonzero when the list is empty.
        auto *items = static_cast<ProfileItem *>(HostPrefsAlloc(record, ULONG(specs.size() * sizeof(ProfileItem)) + 1));
        ASSERT_NE(items, nullptr);
        // What the loop does not set stays null or 0, so a host profile has a name and no other
        // texts.
        std::memset(items, 0, specs.size() * sizeof(ProfileItem));
        for (size_t i = 0; i < specs.size(); ++i) {
            const ProfileSpec &s = specs[i];
            items[i].Id = s.id;
            items[i].Name = HostPrefsStrDup(record, s.name.c_str());
            // The texts are made from the name, which lets a test tell whose text it sees: "Mine"
            // gets "a of Mine" and "b of Mine".
            if (s.id >= 128) {
                items[i].TextA = HostPrefsStrDup(record, ("a of " + s.name).c_str());
                items[i].TextB = HostPrefsStrDup(record, ("b of " + s.name).c_str());
                items[i].TextC = HostPrefsStrDup(record, s.textC.c_str());
                items[i].TextD = HostPrefsStrDup(record, "");
                items[i].TextE = HostPrefsStrDup(record, "");
                items[i].OwnB = s.ownB;
            }
            items[i].Flag = s.flag;
        }
        record->Profiles = items;
        record->ProfileCount = ULONG(specs.size());
        record->DefaultProfileId = defaultId;
    }
    void SetRules(const std::vector<RuleSpec> &specs)
    {
        CVPrefs *record = host->Prefs;
        auto *items = static_cast<RuleItem *>(HostPrefsAlloc(record, ULONG(specs.size() * sizeof(RuleItem)) + 1));
        ASSERT_NE(items, nullptr);
        std::memset(items, 0, specs.size() * sizeof(RuleItem));
        for (size_t k = 0; k < specs.size(); ++k) {
            const RuleSpec &s = specs[k];
            items[k].Options = s.options;
            // The profile id goes in the high byte and 0x5A in the low one: id 128 gives 0x805A,
            // id 5 gives 0x055A.
            items[k].ProfileOptions2 = UWORD(s.profile << 8 | 0x5A);
            items[k].PatternCount = ULONG(s.texts.size());
            auto *patterns =
                static_cast<RulePattern *>(HostPrefsAlloc(record, ULONG(s.texts.size() * sizeof(RulePattern)) + 1));
            // A failure here returns before the new array is stored, so the record keeps its
            // earlier rules and count.
            ASSERT_NE(patterns, nullptr);
            std::memset(patterns, 0, s.texts.size() * sizeof(RulePattern));
            for (size_t j = 0; j < s.texts.size(); ++j) {
                patterns[j].Text = HostPrefsStrDup(record, s.texts[j].c_str());
                patterns[j].IsPlain = 1;
            }
            items[k].Patterns = patterns;
        }
        record->Rules = items;
        record->RuleCount = ULONG(specs.size());
    }
    // Drops the window so that a new one can be made.
    void DropWindow()
    {
        // Disposing of the application takes its window along, so the window is not disposed of
        // separately. With no application this does nothing, and a second call is harmless.
        if (app)
            MUI_DisposeObject(app);
        app = nullptr;
        window = nullptr;
        // data belonged to the disposed window, as did references from Profiles() and Rules();
        // they must be fetched again from the next window.
        data = nullptr;
    }
    // A press as a user's click would give it: refused while disabled.
    static bool Press(Object *button)
    {
        // Setting the attribute would reach a disabled button as well, so the check has to be made
        // here. The result tells the test whether the press took place.
        if (CV_GetAttr(button, MUIA_Disabled))
            return false;
        SetAttrs(button, MUIA_Pressed, FALSE);
        return true;
    }
    static bool Disabled(Object *o) { return CV_GetAttr(o, MUIA_Disabled) != 0; }
    static void Select(Object *list, LONG row) { CV_SetAttr(list, MUIA_List_Active, IPTR(row)); }
    static LONG Lines(Object *list) { return LONG(CV_GetAttr(list, MUIA_List_Entries)); }
    static void Type(Object *string, const std::string &text)
    {
        CV_SetAttr(string, MUIA_String_Contents, reinterpret_cast<IPTR>(text.c_str()));
    }
    static std::string Contents(Object *string)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(string, MUIA_String_Contents));
        return text ? text : "";
    }
    ProfileEntry *ProfileLine(LONG i) { return static_cast<ProfileEntry *>(PagesListEntry(Profiles().List, i)); }
    RuleEntry *RuleLine(LONG i) { return static_cast<RuleEntry *>(PagesListEntry(Rules().List, i)); }
    // Shows a page as a click on its row of the page tree would.
    void ShowPage(PrefsPageId page)
    {
        ASSERT_TRUE(PrefsWindow_ShowPage(data, page)) << "no row shows page " << page;
        // Lets the application handle what the page change set off, so that row positions can be
        // measured afterwards.
        MuiTestPump(app);
    }
};

}  // namespace liststest
