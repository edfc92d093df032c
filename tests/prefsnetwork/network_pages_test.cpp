// The network, proxy, mail and network options pages: proxy texts split
// and joined, ghosting after clicks and after loads on a used window, the
// bits of the sliders, the inverted checkmark and the proxy page's button,
// the action editors' values kept across loads and applies, and the
// "<- Locale" button.
#include "prefspages/pages_fixture.h"

#include "host/host.h"
#include "locale/locale.h"
#include "prefs/actionedit.h"
#include "prefs/page_network.h"

#include <string>

namespace pagestest {
namespace {

// The byte that stands between a command and its arguments in an action text. As a constant of its
// own it also ends the hex escape: followed directly by "b" in one literal, the escape would take
// that letter in as a further digit.
const std::string A = "\xA0";

// Reaches gadgets by slot number, because many of those checked here are one of a row, such as
// PROXY_HOSTS + 2 for the third proxy. Both text helpers turn NULL into "(null)", so that a
// missing text and an empty one compare as different.
class NetworkPages : public PagesTest {
protected:
    bool Disabled(ULONG slot) { return CV_GetAttr(data->Gadgets[slot], MUIA_Disabled) != 0; }
    std::string Text(ULONG slot)
    {
        auto text = reinterpret_cast<CONST_STRPTR>(CV_GetAttr(data->Gadgets[slot], MUIA_String_Contents));
        return text ? text : "(null)";
    }
    static std::string Str(CONST_STRPTR text) { return text ? text : "(null)"; }
};

TEST_F(NetworkPages, ProxyTextsSplitAndJoin)
{
    struct Case {
        const char *stored;
        std::string host, port;
        ULONG mask;
        std::string after;
    };
    // A text without a colon gets port 80, so "proxy" is joined as "proxy:80" and counts as a
    // change. An empty host is joined as an empty text whatever the port shows, so "" stays
    // unchanged although 80 is on display. "proxy:" has an explicit empty port, which is kept.
    const Case cases[] = {
        {"proxy:8080", "proxy", "8080", 0, "proxy:8080"},
        {"proxy", "proxy", "80", 0x2, "proxy:80"},
        {"", "", "80", 0, ""},
        {"proxy:", "proxy", "", 0, "proxy:"},
        {nullptr, "", "80", 0, "(null)"},  // NULL counts as empty
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "NULL");
        CVPrefs *record = Default();
        // The copy comes from the record's own pool.
        record->Proxies[2] = c.stored ? CV_StrDupPooled(record->Pool, c.stored) : nullptr;
        record->UseProxy[2] = TRUE;
        Install(record);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Text(PROXY_HOSTS + 2), c.host);
        EXPECT_EQ(Text(PROXY_PORTS + 2), c.port);
        Applied a = ApplyAndDiff();
        EXPECT_EQ(a.mask, c.mask);
        EXPECT_EQ(Str(host->Prefs->Proxies[2]), c.after);
    }
    // The fields refuse what a joined text cannot hold.
    ASSERT_EQ(Operate("Proxies[2]", "a.b:3128"), "");
    // Operate gives "" when the gadget took the value and a message otherwise; the blank is
    // refused, so a message must come back.
    EXPECT_NE(Operate("Proxies[2]", "a b:3128"), "");
    CV_SetAttr(data->Gadgets[PROXY_HOSTS + 2], MUIA_String_Contents, IPTR(""));
    ASSERT_TRUE(MuiTestTypeInto(data->Gadgets[PROXY_PORTS + 2], "12x3"));
    EXPECT_EQ(Text(PROXY_PORTS + 2).find('x'), std::string::npos);
}

TEST_F(NetworkPages, ProxyRowsFollowTheSwitchesAndTheMaster)
{
    // Every master state with every switch pattern, by load on one window
    // and then by clicks.
    for (int clicks = 0; clicks < 2; ++clicks) {
        // The low bits are the switches and 16 is the master. Pattern 21 is 16 + 4 + 1: the master
        // with the first and third switch set.
        for (ULONG pattern = 0; pattern < 32; ++pattern) {
            bool master = pattern & 16;
            SCOPED_TRACE(std::to_string(pattern) + (clicks ? " clicked" : " loaded"));
            if (!clicks) {
                CVPrefs *record = Default();
                for (ULONG i = 0; i < PREFS_PROXIES; ++i)
                    record->UseProxy[i] = (pattern >> i) & 1;
                record->UseAlternativeProxy = master;
                Install(record);
                ASSERT_TRUE(Load());
            } else {
                ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_PROXY));
                // The master goes off first, because while it is selected the switches are
                // disabled and could not be toggled.
                if (CV_GetAttr(data->Gadgets[PROXY_MASTER], MUIA_Selected)) {
                    ASSERT_TRUE(MuiTestToggle(data->Gadgets[PROXY_MASTER]));
                }
                for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
                    bool want = (pattern >> i) & 1;
                    if ((CV_GetAttr(data->Gadgets[PROXY_SWITCHES + i], MUIA_Selected) != 0) != want) {
                        ASSERT_TRUE(MuiTestToggle(data->Gadgets[PROXY_SWITCHES + i]));
                    }
                }
                // The master is set last for the same reason: the switches must already have their
                // state when it ghosts them.
                if (master) {
                    ASSERT_TRUE(MuiTestToggle(data->Gadgets[PROXY_MASTER]));
                }
            }
            for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
                // A row is open only with its own switch on and the master off. Pattern 5 opens
                // the first and third rows; pattern 21 has the same switches but opens none.
                bool on = !master && ((pattern >> i) & 1);
                EXPECT_EQ(Disabled(PROXY_SWITCHES + i), master) << i;
                EXPECT_EQ(Disabled(PROXY_HOSTS + i), !on) << i;
                EXPECT_EQ(Disabled(PROXY_PORTS + i), !on) << i;
            }
            // The alternative field is the counterpart of the rows: it is open exactly when they
            // are all closed.
            EXPECT_EQ(Disabled(PROXY_ALTERNATIVE), !master);
        }
    }
}

TEST_F(NetworkPages, MailEditorsFollowTheirRadios)
{
    for (int clicks = 0; clicks < 2; ++clicks) {
        for (ULONG radio412 = 0; radio412 < 2; ++radio412) {
            // The editors hang on different radios, so every pair of values is tried to show that
            // neither radio moves the other one's editor.
            for (ULONG method = 0; method < 3; ++method) {
                SCOPED_TRACE(std::to_string(radio412) + "/" + std::to_string(method) + (clicks ? " clicked" : ""));
                if (!clicks) {
                    CVPrefs *record = Default();
                    record->MailRadio_412 = radio412;
                    record->MailSendMethod = method;
                    Install(record);
                    ASSERT_TRUE(Load());
                } else {
                    ASSERT_EQ(Operate("MailRadio_412", std::to_string(radio412)), "");
                    ASSERT_EQ(Operate("MailSendMethod", std::to_string(method)), "");
                }
                EXPECT_EQ(Disabled(MAIL_EDITOR_1020), radio412 != 1);
                EXPECT_EQ(Disabled(MAIL_EDITOR_1032), method != 1);
                // This editor depends on neither radio and stays open in all six combinations.
                EXPECT_FALSE(Disabled(MAIL_EDITOR_1024));
            }
        }
    }
    // Network options: +684 ghosts its two dependants.
    for (BOOL value : {FALSE, TRUE, TRUE, FALSE}) {
        CVPrefs *record = Default();
        record->NetOptionsCheck_684 = value;
        Install(record);
        ASSERT_TRUE(Load());
        EXPECT_EQ(Disabled(SLOT_NETWORK_OPTIONS + 5), !value);
        EXPECT_EQ(Disabled(SLOT_NETWORK_OPTIONS + 7), !value);
    }
    ASSERT_EQ(Operate("NetOptionsCheck_684", "1"), "");
    EXPECT_FALSE(Disabled(SLOT_NETWORK_OPTIONS + 5));
    EXPECT_FALSE(Disabled(SLOT_NETWORK_OPTIONS + 7));
}

TEST_F(NetworkPages, SliderLimitInvertedMarkAndTheButtonGiveTheirBits)
{
    // +44 above +40 loads limited on a fresh window, and is stored limited.
    CVPrefs *record = Default();
    // The lower value caps the other: 5 against a limit of 1 is shown as 1. The window then
    // differs from the record without any edit, which is why the first apply already reports a
    // change.
    record->NetworkSlider_40 = 1;
    record->NetworkSlider_44 = 5;
    Install(record);
    ASSERT_TRUE(Load());
    EXPECT_EQ(CV_GetAttr(data->Gadgets[SLOT_NETWORK + 1], MUIA_Numeric_Value), 1u);
    Applied a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2002u);
    EXPECT_EQ(host->Prefs->NetworkSlider_44, 1u);

    // +40 alone.
    ASSERT_EQ(Operate("NetworkSlider_40", "9"), "");
    a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2001u);
    EXPECT_EQ(a.changed, std::vector<std::string>{"NetworkSlider_40"});
    // The slider above lifts the limit of the one below.
    EXPECT_EQ(CV_GetAttr(data->Gadgets[SLOT_NETWORK + 1], MUIA_Numeric_Max), 9u);

    // An old non-zero +768 is clear; ticking it stores 0.
    record = Default();
    record->NetworkInverted_768 = 5;
    Install(record);
    ASSERT_TRUE(Load());
    EXPECT_FALSE(CV_GetAttr(data->Gadgets[SLOT_NETWORK + 12], MUIA_Selected));
    // The clear mark stands for any non-zero value, and an apply without an edit must not rewrite
    // the 5.
    EXPECT_EQ(ApplyAndDiff().mask, 0u);
    // Operate takes the value as the record holds it, so "0" here means a ticked mark.
    ASSERT_EQ(Operate("NetworkInverted_768", "0"), "");
    a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_EQ(host->Prefs->NetworkInverted_768, 0);

    // The proxy page's button alone: exactly 0x20 and a new record.
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_PROXY));
    ASSERT_TRUE(MuiTestPress(data->Gadgets[PROXY_BUTTON]));
    // The pointer is kept because a press changes no field: a new record at another address is the
    // only trace besides the mask.
    CVPrefs *before = host->Prefs;
    a = ApplyAndDiff();
    EXPECT_EQ(a.mask, 0x20u);
    EXPECT_TRUE(a.changed.empty());
    EXPECT_NE(host->Prefs, before);
    // Loading again forgets the press, so the bit is reported once and not with each later apply.
    ASSERT_TRUE(Load());
    EXPECT_EQ(ApplyAndDiff().mask, 0u);
}

TEST_F(NetworkPages, ActionsLoadAndApplyBackUnchanged)
{
    const std::string sendmail = "x-command:///sendmail" + A + "-t %r";
    // Over 300 characters of arguments, to show that a long action passes through its editor
    // uncut.
    const std::string longArgs = "x-command:///c:mailer" + A + std::string(300, 'a');
    struct Case {
        ULONG method, radio412;
        std::string mailer, action1020, action1024;
    };
    // The texts mix proper actions with plain ones that fit no action form and with empty ones.
    // The empty case comes last, so that anything left from the earlier loads would show up in it.
    const Case cases[] = {
        {0, 0, sendmail, "", ""},               // disabled editors keep what they hold
        {2, 0, sendmail, "x-rexx:///go" + A, "plain text"},
        {1, 1, longArgs, "x-rexx:///a" + A + "b", "x-rexx:///c" + A},
        {0, 0, "not an action", "plain on two modes", "x-command:///c:x" + A + "y"},
        {0, 0, "", "", ""},
    };
    // One window for all: each load replaces what the last one left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mailer);
        CVPrefs *record = Default();
        record->MailSendMethod = c.method;
        record->MailRadio_412 = c.radio412;
        record->MailerCommand = CV_StrDupPooled(record->Pool, c.mailer.c_str());
        record->MailAction_1020 = CV_StrDupPooled(record->Pool, c.action1020.c_str());
        record->MailAction_1024 = CV_StrDupPooled(record->Pool, c.action1024.c_str());
        Install(record);
        ASSERT_TRUE(Load());
        Applied a = ApplyAndDiff();
        EXPECT_EQ(a.mask, 0u);
        // The message is evaluated only when the check fails, and then the list has a first
        // element to show.
        EXPECT_TRUE(a.changed.empty()) << a.changed[0];
        EXPECT_EQ(Str(host->Prefs->MailerCommand), c.mailer);
    }
    // A NULL action reads as "" and is kept.
    CVPrefs *record = Default();
    record->MailerCommand = nullptr;
    Install(record);
    ASSERT_TRUE(Load());
    EXPECT_EQ(ApplyAndDiff().mask, 0u);

    // An edit is stored, through the editor the radio enables.
    ASSERT_EQ(Operate("MailerCommand", sendmail), "the gadget is disabled");
    ASSERT_EQ(Operate("MailSendMethod", "1"), "");
    ASSERT_EQ(Operate("MailerCommand", "x-command:///c:m" + A + "%a"), "");
    Applied a = ApplyAndDiff();
    // The method and the command both changed, yet they share one bit, so the mask is still 0x2.
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_EQ(Str(host->Prefs->MailerCommand), "x-command:///c:m" + A + "%a");
    EXPECT_EQ(host->Prefs->MailSendMethod, 1u);
}

TEST_F(NetworkPages, AnActionThatCannotBeBuiltFailsTheApply)
{
    CVPrefs *record = Default();
    record->MailSendMethod = 1;
    record->MailerCommand = CV_StrDupPooled(record->Pool, "x-command:///c:m\xA0%h");
    Install(record);
    ASSERT_TRUE(Load());
    ASSERT_EQ(Operate("MailerCommand", "x-command:///c:n\xA0%h"), "");
    // Each failed apply has to leave exactly this record in place, not a copy of it.
    CVPrefs *old = host->Prefs;
    int failures = 0;
    // Each round makes a later allocation fail until the apply finishes before reaching the chosen
    // one. With three allocations, rounds 1 to 3 would fail and round 4 succeed. The limit of 200
    // only keeps the loop from running on.
    for (ULONG nth = 1; nth < 200; ++nth) {
        ExecFailAllocation(nullptr, nth);
        IPTR result = Apply();
        // Switched off at once, so that the checks and the next round's setup do not run into the
        // failure.
        ExecFailAllocation(nullptr, 0);
        if (result != PREFS_CHANGE_FAILED) {
            EXPECT_EQ(result, 0x2u);
            break;
        }
        ++failures;
        ASSERT_EQ(host->Prefs, old) << "allocation " << nth;
    }
    // Without this the test would also pass if the first round succeeded and no failure had been
    // tried at all.
    EXPECT_GT(failures, 0);
    EXPECT_STREQ(host->Prefs->MailerCommand, "x-command:///c:n\xA0%h");
}

TEST_F(NetworkPages, TheProxyPageGivesTheFetchItsRules)
{
    struct Case {
        bool use[PREFS_PROXIES];
        const char *texts[PREFS_PROXIES];
        bool master;
        const char *alternative;
        std::string rules;
    };
    // Without the master, each switched-on proxy that has a text adds one "PROXY" entry, joined
    // with "; ": switches one and three give "PROXY a:1; PROXY c:3". Empty and NULL texts are
    // skipped even when switched on. With the master, the alternative text is the whole result and
    // the switches no longer count; a NULL alternative gives "".
    const Case cases[] = {
        {{false, false, false, false}, {"a:1", "b:2", "", ""}, false, "x", ""},
        {{true, false, true, false}, {"a:1", "b:2", "c:3", "d:4"}, false, "x", "PROXY a:1; PROXY c:3"},
        {{true, true, true, true}, {"", nullptr, "c:3", ""}, false, nullptr, "PROXY c:3"},
        {{true, true, false, false}, {"a:1", "b:2", "", ""}, true, "PROXY z:9; DIRECT", "PROXY z:9; DIRECT"},
        {{true, false, false, false}, {"a:1", "", "", ""}, true, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rules);
        CVPrefs *record = Default();
        for (ULONG i = 0; i < PREFS_PROXIES; ++i) {
            record->UseProxy[i] = c.use[i];
            record->Proxies[i] = c.texts[i] ? CV_StrDupPooled(record->Pool, c.texts[i]) : nullptr;
        }
        record->UseAlternativeProxy = c.master;
        record->AlternativeProxy = c.alternative ? CV_StrDupPooled(record->Pool, c.alternative) : nullptr;
        EXPECT_EQ(HostProxyRules(record), c.rules);
        // This record is never installed, so the test itself has to free it.
        HostFreePrefs(record);
    }
    EXPECT_EQ(HostProxyRules(nullptr), "");
}

TEST_F(NetworkPages, LocaleButtonFillsAcceptLanguage)
{
    // The list ends with NULL. Its order matters, since the button writes the languages in the
    // same order and puts "*" last.
    const CONST_STRPTR languages[] = {"deutsch", "english", nullptr};
    SetLocaleLanguages(languages);
    ASSERT_TRUE(Load());
    ASSERT_TRUE(PrefsWindow_ShowPage(data, PAGE_NETWORK));
    ASSERT_TRUE(MuiTestPress(data->Gadgets[NETWORK_LOCALE_BUTTON]));
    EXPECT_EQ(Text(SLOT_NETWORK + 6), "de, en, *");
    // A second field is edited as well, to show that the text filled in by the button is stored
    // together with an ordinary edit.
    ASSERT_EQ(Operate("OfferGzip", "0"), "");
    Applied a = ApplyAndDiff();
    // Takes the made-up languages away again before the results are checked.
    SetLocaleLanguages(nullptr);
    EXPECT_EQ(a.mask, 0x2u);
    EXPECT_EQ(Str(host->Prefs->AcceptLanguage), "de, en, *");
    EXPECT_FALSE(host->Prefs->OfferGzip);
}

}  // namespace
}  // namespace pagestest
