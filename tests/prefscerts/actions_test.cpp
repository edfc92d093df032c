// The CA page's single actions: the details of a row as the openssl tool
// prints the certificate, display names by the issuer's attributes, export
// in both formats and its failures, and delete with and without asking.
#include "cacerts_fixture.h"

#include "dos/dos.h"

namespace prefstest {
namespace {

using Actions = CACertsTest;

std::vector<std::string> ListRows(Object *list)
{
    std::vector<std::string> rows;
    for (LONG i = 0, n = LONG(CV_GetAttr(list, MUIA_List_Entries)); i < n; ++i) {
        // Reset for each row, so that a call which stores nothing shows up as "(null)" and not as
        // the text of the row before.
        CONST_STRPTR text = nullptr;
        DoMethod(list, MUIM_List_GetEntry, IPTR(i), &text);
        rows.push_back(text ? text : "(null)");
    }
    return rows;
}

TEST_F(Actions, DetailsAreThePrintedCertificateLineByLine)
{
    Place("caA", Certs(), H(0));
    ASSERT_TRUE(Open());
    // These four buttons need a selected row; they are checked before a selection, with one, and
    // again after it is taken away.
    for (ULONG b : {CACERTS_ENABLE, CACERTS_DISABLE, CACERTS_EXPORT, CACERTS_DELETE})
        EXPECT_TRUE(CV_GetAttr(st->Buttons[b], MUIA_Disabled)) << "nothing selected after a scan: " << b;
    ASSERT_NE(Select("caA"), nullptr);
    std::string out;
    // The openssl tool's own output is the reference, so the test holds no certificate text
    // itself.
    ASSERT_EQ(cvtest::RunCommand("openssl x509 -in " + Certs() + "/" + H(0) + " -noout -text -nameopt compat", &out),
              0);
    std::vector<std::string> expected;
    // Splits at each newline and keeps what follows the last one, even if empty: "a\nb\n" gives
    // "a", "b" and "". The list must show that last empty row too.
    size_t at = 0;
    for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        expected.push_back(out.substr(at, nl - at));
    expected.push_back(out.substr(at));
    EXPECT_EQ(ListRows(st->Details), expected);
    for (ULONG b : {CACERTS_ENABLE, CACERTS_DISABLE, CACERTS_EXPORT, CACERTS_DELETE})
        EXPECT_FALSE(CV_GetAttr(st->Buttons[b], MUIA_Disabled)) << b;
    SetAttrs(st->List, MUIA_List_Active, MUIV_List_Active_Off);
    EXPECT_TRUE(ListRows(st->Details).empty());
    EXPECT_TRUE(CV_GetAttr(st->Buttons[CACERTS_DELETE], MUIA_Disabled));
}

TEST_F(Actions, TheButtonsActOnTheSelectedRow)
{
    Place("caA", Certs(), H(0));
    ASSERT_TRUE(Open());
    // Setting MUIA_Pressed to FALSE stands for letting go of the button, which is what sets off
    // its action.
    auto press = [&](ULONG b) { DoMethod(st->Buttons[b], MUIM_Set, MUIA_Pressed, FALSE); };
    CACertEntry *row = Select("caA");
    ASSERT_NE(row, nullptr);
    press(CACERTS_DISABLE);
    EXPECT_EQ(row->State, ULONG(CACERT_DISABLED));
    // State is what the user has chosen and DiskState what the disk holds; enable and disable
    // change just the first. Delete is different: further down, the file is gone without any
    // apply.
    EXPECT_EQ(row->DiskState, ULONG(CACERT_ENABLED)) << "nothing moves before apply";
    char state[8] = {};
    DoMethod(st->List, MUIM_List_ColumnText, 0, 0, state, sizeof state);
    EXPECT_STREQ(state, "D");
    press(CACERTS_ENABLE);
    EXPECT_EQ(row->State, ULONG(CACERT_ENABLED));
    press(CACERTS_DELETE);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Where("caA"), "");
}

TEST_F(Actions, NamesComeFromTheIssuersAttributeOfHighestPriority)
{
    struct Case {
        const char *fixture;
        std::string name;
    } cases[] = {
        {"caA", "Fixture Org"},         // O beats OU, CN and C
        {"caX", "Aardvark Org"},        // the issuer's, not the subject's
        {"cn", "Only A Common Name"},   // CN alone
        {"dc", Catalog(428)},           // DC and serialNumber do not count
    };
    int n = 0;
    // Gives the fixtures the file names 00000000.0, 00000001.0 and so on, so none replaces
    // another. The digit pads the name to eight places as long as there are at most ten cases.
    for (const Case &c : cases)
        Place(c.fixture, Certs(), "0000000" + std::to_string(n++) + ".0");
    ASSERT_TRUE(Open());
    for (const Case &c : cases) {
        LONG row = RowOf(c.fixture);
        ASSERT_GE(row, 0) << c.fixture;
        EXPECT_EQ(Row(row)->Name, c.name) << c.fixture;
        EXPECT_FALSE(Row(row)->Imported);
    }
}

// One export: a typed name without an extension gets .cer in both formats, while one that has an
// extension is kept as typed.
struct ExportCase {
    const char *typed;     // the name typed, in the output directory
    ULONG format;          // cycle entry: 0 PEM, 1 DER
    const char *written;   // the file that appears
};

TEST_F(Actions, ExportWritesTheOriginalInEitherFormat)
{
    Place("caA", Certs(), H(0));
    ASSERT_TRUE(Open());
    std::string want;
    // The fingerprint depends on the certificate and not on its encoding, so one value serves for
    // both PEM and DER.
    ASSERT_EQ(cvtest::RunCommand("openssl x509 -in " + Fixtures().Path("caA.pem") + " -noout -fingerprint -sha256",
                                 &want),
              0);
    std::string out = root + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    const ExportCase cases[] = {
        {"x", 0, "x.cer"},
        {"x.pem", 0, "x.pem"},
        {"y", 1, "y.cer"},
        {"y.der", 1, "y.der"},
    };
    for (const ExportCase &c : cases) {
        ASSERT_NE(Select("caA"), nullptr);
        std::string typed = out + "/" + c.typed;
        // Queued ahead of the hook call, because the dialog opens and is answered inside that
        // call. The lambda holds `typed` and `c` by reference, so it has to run within this round
        // of the loop.
        host->Private->DialogActions.push_back([&](Object *, Object *confirm, Object *) {
            CV_SetAttr(st->ExportFormat, MUIA_Cycle_Active, c.format);
            CV_SetAttr(st->ExportName, MUIA_String_Contents, reinterpret_cast<IPTR>(typed.c_str()));
            DoMethod(confirm, MUIM_Set, MUIA_Pressed, FALSE);
        });
        Hook(CACERTS_HOOK_BUTTON, 1);
        std::string got;
        std::string file = out + "/" + c.written;
        EXPECT_EQ(cvtest::RunCommand(std::string("openssl x509 ") + (c.format ? "-inform DER " : "") + "-in " + file +
                                         " -noout -fingerprint -sha256",
                                     &got),
                  0)
            << c.typed;
        EXPECT_EQ(got, want) << c.typed;
    }
    // A successful export asks and reports nothing.
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(Actions, ExportFailuresAreSaid)
{
    Place("caA", Certs(), H(0));
    ASSERT_TRUE(Open());
    std::string full = root + "/full.pem";
    // /dev/full can be opened, but each write to it fails for lack of space. That gives the
    // message for a failed write, while the error injected for the other path gives a different
    // one.
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    std::string refused = root + "/refused.pem";
    struct Case {
        std::string path;
        LONG format;
    } cases[] = {{full, 1059}, {refused, 1060}};
    for (const Case &c : cases) {
        if (c.path == refused)
            DosInjectError(refused.c_str(), ERROR_WRITE_PROTECTED);
        ASSERT_NE(Select("caA"), nullptr);
        host->Private->DialogActions.push_back([&](Object *, Object *confirm, Object *) {
            CV_SetAttr(st->ExportName, MUIA_String_Contents, reinterpret_cast<IPTR>(c.path.c_str()));
            DoMethod(confirm, MUIM_Set, MUIA_Pressed, FALSE);
        });
        // Answers the error message itself; it must be in place before the hook runs.
        ScriptedAnswerPush("0");
        Hook(CACERTS_HOOK_BUTTON, 1);
        std::vector<ScriptedRequest> asked = TakeRequests();
        ASSERT_EQ(asked.size(), 1u) << c.path;
        EXPECT_EQ(asked[0].title, Catalog(110));
        EXPECT_EQ(asked[0].body, Catalog(c.format)) << c.path;
    }
    // Takes the injected error back, so that it doesn't outlast this test.
    DosInjectError(refused.c_str(), 0);
    EXPECT_FALSE(cvtest::FileExists(refused));
}

TEST_F(Actions, DeleteAsksWhenTheHostSaysSoAndKeepsTheRowOnFailure)
{
    Place("caA", Certs(), H(0));
    // A second certificate under the next number, to show at the end what a deletion does to those
    // that remain.
    Place("caA2", Certs(), H(1));
    ASSERT_TRUE(Open());
    HostSetOption(host, 72, 1);
    ASSERT_NE(Select("caA"), nullptr);
    ScriptedAnswerPush("0");
    Hook(CACERTS_HOOK_BUTTON, 2);
    std::vector<ScriptedRequest> asked = TakeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, Catalog(1129));
    EXPECT_EQ(asked[0].gadgets, Catalog(1131));
    EXPECT_EQ(asked[0].body, Catalog(1130));
    EXPECT_EQ(Where("caA"), "certs/" + H(0)) << "0 cancels";
    EXPECT_EQ(Rows(), 2);

    std::string file = Certs() + "/" + H(0);
    DosInjectError(file.c_str(), ERROR_DELETE_PROTECTED);
    ASSERT_NE(Select("caA"), nullptr);
    // The first answer confirms the deletion, the second closes the error message that follows it.
    ScriptedAnswerPush("1");
    ScriptedAnswerPush("0");
    Hook(CACERTS_HOOK_BUTTON, 2);
    asked = TakeRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, Catalog(110));
    EXPECT_EQ(asked[1].body, HostDosErrorText(ERROR_DELETE_PROTECTED));
    EXPECT_EQ(Rows(), 2) << "the row stays";
    EXPECT_EQ(Where("caA"), "certs/" + H(0));

    HostSetOption(host, 72, 0);
    ASSERT_NE(Select("caA"), nullptr);
    Hook(CACERTS_HOOK_BUTTON, 2);
    EXPECT_TRUE(TakeRequests().empty()) << "option 72 off: no question";
    EXPECT_EQ(Where("caA"), "");
    // After the deletion the remaining certificate has moved from H(1) to H(0), so the numbering
    // has no gap.
    EXPECT_EQ(Where("caA2"), "certs/" + H(0));
    ExpectStoreSound("deleted");
}

}  // namespace
}  // namespace prefstest
