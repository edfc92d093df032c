// The profile list page: ids, adding and copying, removal refused while
// rules use a profile, the default mark and the change bits of apply.
#include "rules_fixture.h"

#include "intuition/answers.h"

#include <functional>

namespace {

using liststest::ListPages;
using liststest::ProfileSpec;

using ProfilePage = ListPages;

// Checks the profile page from record to window and back: a test writes profiles into the host's
// record, loads a window from it, works the gadgets, and compares the list lines, the mask from
// Apply and the stored record. Ids below 128 are the host's profiles, and 128 to 255 are the
// user's own. SetProfiles has to come before MakeLoadedWindow, and a test that needs a second
// window drops the first one. ProvidedAnd supplies two host profiles followed by own ones in the
// order the caller lists their ids, an order that matters to the search for a free id.
std::vector<ProfileSpec> ProvidedAnd(std::initializer_list<ULONG> ownIds)
{
    std::vector<ProfileSpec> specs = {{5, "Plain", 0}, {12, "Fallback", 1}};
    for (ULONG id : ownIds)
        specs.push_back({id, "Own " + std::to_string(id), 1});
    return specs;
}

TEST_F(ProfilePage, AddTakesTheFirstFreeOwnIdRestartingTheScan)
{
    // The last row needs several restarts: 128 is found taken at the third line, 129 and 130 on
    // later passes, and 131 is free. A single pass would have ended on 129, which is in use.
    const struct {
        std::vector<ULONG> own;
        LONG free;
    } cases[] = {
        {{128, 129, 131}, 130},
        {{}, 128},
        {{129, 128}, 130},  // 129 is passed before 128 frees it up
        {{130, 129, 128, 132}, 131},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.free);
        std::vector<ProfileSpec> specs = ProvidedAnd({});
        for (ULONG id : c.own)
            specs.push_back({id, "Own", 1});
        SetProfiles(specs);
        ASSERT_TRUE(MakeLoadedWindow());
        // Asked before the press, because Add then takes this id.
        EXPECT_EQ(ProfileListPage_FreeId(data), c.free);
        LONG before = Lines(Profiles().List);
        ASSERT_TRUE(Press(Profiles().Add));
        ASSERT_EQ(Lines(Profiles().List), before + 1);
        EXPECT_EQ(LONG(CV_GetAttr(Profiles().List, MUIA_List_Active)), 0) << "a new profile goes on top";
        ProfileEntry *made = ProfileLine(0);
        EXPECT_EQ(made->Id, c.free);
        // An exact comparison, so neither the default mark nor PROFILE_OWNB may be set on the new
        // line.
        EXPECT_EQ(made->Flags, ULONG(PROFILE_FLAG)) << "flag set, second text following the first";
        EXPECT_STREQ(made->Name, "");
        DropWindow();
    }
}

TEST_F(ProfilePage, WithEveryOwnIdTakenAddIsRefusedWithAFlash)
{
    std::vector<ULONG> all;
    // Own ids run from 128 to 255, so this takes all 128 of them; with the two host profiles the
    // list has 130 lines.
    for (ULONG id = 128; id <= 255; ++id)
        all.push_back(id);
    std::vector<ProfileSpec> specs = ProvidedAnd({});
    for (ULONG id : all)
        specs.push_back({id, "Own", 1});
    ASSERT_EQ(specs.size(), 130u);
    SetProfiles(specs);
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(ProfileListPage_FreeId(data), -1);
    EXPECT_TRUE(Disabled(Profiles().Add));
    Select(Profiles().List, 40);
    EXPECT_TRUE(Disabled(Profiles().Add));
    EXPECT_TRUE(Disabled(Profiles().Copy));
    // Reached anyway (a notification of the button), it flashes once and
    // adds nothing: the id byte would wrap onto a host profile.
    ULONG beeps = DisplayBeepCount();
    IPTR copy = 1;
    // Calling the hook directly gets past the ghosted button, so the hook's own check is what is
    // tested.
    CallHookPkt(&Profiles().AddCopy, Profiles().Copy, &copy);
    EXPECT_EQ(DisplayBeepCount(), beeps + 1);
    EXPECT_EQ(Lines(Profiles().List), 130);
    // One own profile removed frees its id again.
    ASSERT_TRUE(Press(Profiles().Remove));
    EXPECT_EQ(Lines(Profiles().List), 129);
    EXPECT_FALSE(Disabled(Profiles().Add));
    ASSERT_TRUE(Press(Profiles().Add));
    EXPECT_EQ(ProfileLine(0)->Id, 128 + 38);
}

TEST_F(ProfilePage, AddAndCopyStopAt256Lines)
{
    std::vector<ProfileSpec> specs;
    // The ids repeat and all stay below 128, which leaves every own id free. Only the number of
    // lines can ghost the buttons here.
    for (ULONG i = 0; i < 255; ++i)
        specs.push_back({i % 128, "Host", 0});
    SetProfiles(specs);
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_FALSE(Disabled(Profiles().Add));
    ASSERT_TRUE(Press(Profiles().Add));  // line 256
    EXPECT_TRUE(Disabled(Profiles().Add));
    EXPECT_TRUE(Disabled(Profiles().Copy));
    ASSERT_TRUE(Press(Profiles().Remove));  // the new one is active
    EXPECT_EQ(Lines(Profiles().List), 255);
    EXPECT_FALSE(Disabled(Profiles().Add));
}

TEST_F(ProfilePage, CopyNeedsAnActiveLineAndGoesBeforeItsSourceWithoutTheDefaultMark)
{
    // The profile to be copied is also the default and has a second text of its own, so the copy
    // shows which of its marks carry over.
    SetProfiles({{5, "Plain", 0}, {128, "Mine", 0, 1, "c text"}, {129, "Other", 1}}, 128);
    ASSERT_TRUE(MakeLoadedWindow());
    // Right after a load nothing is active: nothing to copy.
    EXPECT_EQ(PagesListActive(Profiles().List), -1);
    EXPECT_TRUE(Disabled(Profiles().Copy));
    IPTR copy = 1;
    CallHookPkt(&Profiles().AddCopy, Profiles().Copy, &copy);
    EXPECT_EQ(Lines(Profiles().List), 3) << "a copy without a source adds nothing";

    Select(Profiles().List, 1);
    ASSERT_FALSE(Disabled(Profiles().Copy));
    ASSERT_TRUE(Press(Profiles().Copy));
    ASSERT_EQ(Lines(Profiles().List), 4);
    EXPECT_EQ(PagesListActive(Profiles().List), 1);
    ProfileEntry *made = ProfileLine(1);
    EXPECT_EQ(made->Id, 130);
    EXPECT_STREQ(made->Name, "Mine");
    EXPECT_STREQ(made->TextB, "b of Mine");
    EXPECT_STREQ(made->TextC, "c text");
    // The second text of its own carries over with the copy; PROFILE_DEFAULT does not, so the list
    // keeps one default.
    EXPECT_EQ(made->Flags, ULONG(PROFILE_OWNB));
    EXPECT_EQ(ProfileLine(2)->Id, 128);
    EXPECT_TRUE(ProfileLine(2)->Flags & PROFILE_DEFAULT);
    // Adding the copy sets 0x10 alone. The bit for another default, 0x2, stays clear because the
    // mark is still on id 128.
    EXPECT_EQ(Apply(), 0x10u);
    EXPECT_EQ(host->Prefs->DefaultProfileId, 128u);
    ASSERT_EQ(host->Prefs->ProfileCount, 4u);
    EXPECT_STREQ(host->Prefs->Profiles[1].TextC, "c text");
}

TEST_F(ProfilePage, EachEditSetsItsOwnChangeBit)
{
    // The rows tie each edit to its mask. A host profile's flag, the order, an added line and the
    // name of a flagged profile give 0x10; another default, a text of an unflagged own profile and
    // a second text made its own give 0x2.
    const struct {
        const char *name;
        std::function<void(ListPages &)> edit;
        ULONG bits;
    } cases[] = {
        {"nothing", [](ListPages &) {}, 0},
        {"flag of id 5",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 0);
             CV_SetAttr(t.Profiles().Flag, MUIA_Selected, TRUE);
         },
         0x10},
        {"text C of an own profile",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 2);
             t.Type(t.Profiles().TextC, "new c");
         },
         0x2},
        {"another default",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 3);
             // A failed ASSERT_TRUE leaves the lambda only, so the mask is still compared
             // afterwards.
             ASSERT_TRUE(t.Press(t.Profiles().SetDefault));
         },
         0x2},
        {"a drag of the first line below the second",
         [](ListPages &t) {
             // The page has to be on show first, since the row points are taken from its layout.
             t.ShowPage(PAGE_PROFILES);
             MuiPoint from, to;
             ASSERT_TRUE(MuiTestRowPoint(t.Profiles().List, 0, &from));
             ASSERT_TRUE(MuiTestRowPoint(t.Profiles().List, 1, &to));
             // Three pixels further down puts the drop in the lower part of the second row, so the
             // mark falls after it and not before.
             to.y = WORD(to.y + 3);
             MuiTestDragPath(t.Window(), {from, {from.x, WORD(from.y + 4)}, {to.x, WORD(to.y - 2)}, to});
             ASSERT_EQ(t.ProfileLine(0)->Id, 12);
             ASSERT_EQ(t.ProfileLine(1)->Id, 5);
         },
         0x10},
        {"the name with the flag set",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 3);
             t.Type(t.Profiles().Name, "Renamed");
         },
         0x10},
        {"the name with the flag clear",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 2);
             t.Type(t.Profiles().Name, "Renamed");
         },
         0x2},
        {"the second text made its own",
         [](ListPages &t) {
             t.Select(t.Profiles().List, 3);
             CV_SetAttr(t.Profiles().Follows, MUIA_Selected, FALSE);
         },
         0x2},
        {"a profile added", [](ListPages &t) { ASSERT_TRUE(t.Press(t.Profiles().Add)); }, 0x10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetProfiles({{5, "Plain", 0}, {12, "Fallback", 1}, {128, "Mine", 0, 1, "c"}, {129, "Other", 1}}, 12);
        ASSERT_TRUE(MakeLoadedWindow());
        c.edit(*this);
        EXPECT_EQ(Apply(), c.bits);
        DropWindow();
    }
}

TEST_F(ProfilePage, HostProfilesStoreNoTextsAndOwnOnesStoreThemAll)
{
    SetProfiles({{5, "Plain", 0}, {128, "Mine", 1, 1, "c"}});
    ASSERT_TRUE(MakeLoadedWindow());
    Select(Profiles().List, 0);
    EXPECT_TRUE(Disabled(Profiles().Name)) << "a host profile's texts are the host's";
    EXPECT_TRUE(Disabled(Profiles().Remove));
    EXPECT_FALSE(Disabled(Profiles().Flag));
    CV_SetAttr(Profiles().Flag, MUIA_Selected, TRUE);
    ASSERT_EQ(Apply(), 0x10u);
    // Read through host->Prefs after the apply, so this is what was stored and not what the test
    // filled in.
    const ProfileItem &provided = host->Prefs->Profiles[0];
    EXPECT_EQ(provided.Flag, 1);
    // SetProfiles gave this profile the name Plain, so a null Name here shows that the apply left
    // it out.
    for (STRPTR text : {provided.Name, provided.TextA, provided.TextB, provided.TextC, provided.TextD, provided.TextE})
        EXPECT_EQ(text, nullptr);
    EXPECT_EQ(provided.OwnB, 0);
    const ProfileItem &own = host->Prefs->Profiles[1];
    EXPECT_STREQ(own.Name, "Mine");
    EXPECT_STREQ(own.TextA, "a of Mine");
    EXPECT_STREQ(own.TextB, "b of Mine");
    EXPECT_STREQ(own.TextC, "c");
    EXPECT_EQ(own.OwnB, 1);
    // What was stored loads and applies again without a change.
    DropWindow();
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(Apply(), 0u);
}

TEST_F(ProfilePage, ADefaultNamingNoListedProfileIsKept)
{
    // 77 matches neither id, so no line can carry the default mark after loading.
    SetProfiles({{5, "Plain", 0}, {128, "Mine", 1}}, 77);
    ASSERT_TRUE(MakeLoadedWindow());
    CVPrefs *before = host->Prefs;
    EXPECT_EQ(Apply(), 0u);
    // The same address shows that an apply without changes leaves the host's record in place.
    EXPECT_EQ(host->Prefs, before);
    EXPECT_EQ(host->Prefs->DefaultProfileId, 77u);
    // An edit elsewhere on the page keeps it too.
    Select(Profiles().List, 0);
    CV_SetAttr(Profiles().Flag, MUIA_Selected, TRUE);
    // Bit 0x2, which another default would set, must stay clear although no line is marked.
    EXPECT_EQ(Apply(), 0x10u);
    EXPECT_EQ(host->Prefs->DefaultProfileId, 77u);
}

TEST_F(ProfilePage, AProfileRulesStillUseIsNotRemoved)
{
    SetProfiles({{5, "Plain", 0}, {128, "Used", 1}, {129, "Unused", 1}});
    // The first rule has three texts and so makes three lines that use id 128. The other rule uses
    // id 5, and none uses 129.
    SetRules({{RULE_FIRST_TEMPLATE, 128, {"a.example", "b.example", "c.example"}}, {RULE_FIRST_TEMPLATE, 5, {"d"}}});
    ASSERT_TRUE(MakeLoadedWindow());
    EXPECT_EQ(RuleListPage_CountUsers(data, 128), 3u) << "lines are counted, not rules";
    // Cleared first, so the request count below starts from nothing.
    ScriptedAnswersClear();
    // The answer is queued before the press because the request comes up while the press is being
    // handled.
    ScriptedAnswerPush(std::string("0"));
    Select(Profiles().List, 1);
    ASSERT_TRUE(Press(Profiles().Remove));
    std::vector<ScriptedRequest> requests = ScriptedRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].title, HostCatalogText(110));
    EXPECT_EQ(requests[0].gadgets, HostCatalogText(79));
    char body[256];
    // The number in the text is the count of lines, 3, although a single rule uses the profile.
    std::snprintf(body, sizeof body, "%s still uses this profile in %d rules.", HostCatalogText(668), 3);
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(Lines(Profiles().List), 3);
    EXPECT_EQ(ProfileLine(1)->Id, 128);

    Select(Profiles().List, 2);
    ASSERT_TRUE(Press(Profiles().Remove));
    EXPECT_EQ(ScriptedRequests().size(), 1u) << "an unused profile goes without asking";
    EXPECT_EQ(Lines(Profiles().List), 2);
    // Cleared again so that no recorded request or unused answer reaches the next test.
    ScriptedAnswersClear();
}

TEST_F(ProfilePage, TheListShowsStatusAndTheFollowingSecondText)
{
    // One line for each status: id 5 is the default, 128 has its flag set and 129 has neither.
    // Only 129 has a second text of its own.
    SetProfiles({{5, "Plain", 0}, {128, "Mine", 1, 0}, {129, "Other", 0, 1}}, 5);
    ASSERT_TRUE(MakeLoadedWindow());
    std::vector<std::string> title = MuiTestRowTexts(Profiles().List, -1);
    ASSERT_EQ(title.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(title[size_t(i)], HostCatalogText(1267 + i));
    // Column 1 shows the status: text 1279 for the default, 1280 for a set flag and 1281 for
    // neither.
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 0)[1], HostCatalogText(1279));
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 1)[1], HostCatalogText(1280));
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 2)[1], HostCatalogText(1281));
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 1)[3], "a of Mine") << "following the first text";
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 2)[3], "b of Other");
    // Typing the first text shows it in the ghosted second one too.
    Select(Profiles().List, 1);
    EXPECT_TRUE(Disabled(Profiles().TextB));
    Type(Profiles().TextA, "typed");
    EXPECT_EQ(Contents(Profiles().TextB), "typed");
    EXPECT_EQ(MuiTestRowTexts(Profiles().List, 1)[3], "typed");
    // Made its own, the second text keeps what it had.
    CV_SetAttr(Profiles().Follows, MUIA_Selected, FALSE);
    EXPECT_FALSE(Disabled(Profiles().TextB));
    // While following, the gadget only showed the first text; the profile kept its own "b of Mine"
    // underneath, and that comes back here.
    EXPECT_EQ(Contents(Profiles().TextB), "b of Mine");
    // Nothing active: everything but Add is ghosted and empty.
    Select(Profiles().List, LONG(MUIV_List_Active_Off));
    for (Object *o : {Profiles().Copy, Profiles().Remove, Profiles().SetDefault, Profiles().Name, Profiles().Flag})
        EXPECT_TRUE(Disabled(o));
    EXPECT_FALSE(Disabled(Profiles().Add));
    EXPECT_EQ(Contents(Profiles().TextA), "");
}

TEST_F(ProfilePage, TheNameIsCutAt29Characters)
{
    SetProfiles({{128, "Mine", 1}});
    ASSERT_TRUE(MakeLoadedWindow());
    Select(Profiles().List, 0);
    Type(Profiles().Name, std::string(40, 'n'));
    // Read from the list line with no apply in between, so the cut happens as the text is entered.
    EXPECT_EQ(std::string(ProfileLine(0)->Name), std::string(29, 'n'));
}

}  // namespace
