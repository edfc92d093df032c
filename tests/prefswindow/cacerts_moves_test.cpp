// The CA page's moves after the install, on rows the test inserts (no
// certificate is needed, so both lanes run them): the first free number of
// the target directory, the gap closed behind, the rows renamed, and each
// refused step said with its own text while the other rows go on.
#include "prefs_fixture.h"

#include "common/peers.h"
#include "dos/dos.h"
#include "intuition/answers.h"
#include "prefs/cacerts_private.h"

#include <sys/stat.h>

#include <map>

namespace prefstest {
namespace {

constexpr const char *kHash = "0a1b2c3d";

std::string Name(int n) { return std::string(kHash) + "." + std::to_string(n); }

class CACertsMoves : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        InstallWithoutCommit();
        if (HasFatalFailure())
            return;
        root = cvtest::MakePeerDir("cacerts-moves");
        SetAssign("AmiSSL", root.c_str());
        ASSERT_EQ(::mkdir((root + "/certs").c_str(), 0700), 0);
        ScriptedAnswersClear();
        ASSERT_TRUE(MakeLoadedWindow());
        ASSERT_TRUE(ShowPage(PAGE_CA_CERTS));
        st = base->CACertsPage;
        ASSERT_NE(st, nullptr);
        // Without a TLS library nothing was read; the rows below stand in.
        st->Loaded = 1;
    }
    void TearDown() override
    {
        EXPECT_EQ(ScriptedRequestsUnanswered(), 0u);
        ScriptedAnswersClear();
        PrefsTest::TearDown();
        cvtest::RemoveTree(root);
    }
    std::string Dir(ULONG disk) const { return root + (disk == CACERT_DISABLED ? "/certs/disabled" : "/certs"); }
    // A file whose contents tell it apart, with its row.
    void Add(const std::string &tag, ULONG disk, int n)
    {
        ::mkdir(Dir(disk).c_str(), 0700);
        ASSERT_TRUE(cvtest::WriteFile(Dir(disk) + "/" + Name(n), tag));
        CACertEntry entry = {};
        entry.State = entry.DiskState = disk;
        CV_StrNCopy(entry.FileName, Name(n).c_str(), CACERT_FILE_BYTES);
        entry.Name = const_cast<STRPTR>(tag.c_str());
        DoMethod(st->List, MUIM_List_InsertSingle, &entry, MUIV_List_Insert_Bottom);
    }
    CACertEntry *Row(const std::string &tag)
    {
        for (LONG i = 0, n = LONG(CV_GetAttr(st->List, MUIA_List_Entries)); i < n; ++i) {
            CACertEntry *e = nullptr;
            DoMethod(st->List, MUIM_List_GetEntry, IPTR(i), &e);
            if (e && tag == e->Name)
                return e;
        }
        ADD_FAILURE() << "no row " << tag;
        static CACertEntry none;
        return &none;
    }
    // "certs/<name>" or "disabled/<name>" of the row, and whether its file
    // holds the row's tag there.
    std::string At(const std::string &tag)
    {
        CACertEntry *e = Row(tag);
        std::string where = (e->DiskState == CACERT_DISABLED ? "disabled/" : "certs/") + std::string(e->FileName);
        if (cvtest::ReadFile(Dir(e->DiskState) + "/" + e->FileName) != tag)
            where += " (file holds something else)";
        return where;
    }
    std::vector<ScriptedRequest> Requests()
    {
        std::vector<ScriptedRequest> out;
        for (const auto &r : ScriptedRequests())
            if (r.kind == "request")
                out.push_back(r);
        return out;
    }
    std::string root;
    CACertsPageState *st = nullptr;
};

TEST_F(CACertsMoves, FilesTakeTheFirstFreeNumberAndGapsCloseInBothDirectories)
{
    Add("A", CACERT_ENABLED, 0);
    Add("B", CACERT_ENABLED, 1);
    Add("C", CACERT_ENABLED, 2);
    Add("D", CACERT_DISABLED, 0);
    Add("E", CACERT_DISABLED, 1);
    Row("A")->State = CACERT_DISABLED;
    Row("D")->State = CACERT_ENABLED;
    EXPECT_EQ(Apply(), 0x2u) << "rows wait: the apply installs";
    EXPECT_TRUE(Requests().empty());
    // A goes to disabled/ after D and E; B and C close up; D comes back
    // after them and E closes up in disabled/.
    const std::map<std::string, std::string> expected = {
        {"A", "disabled/" + Name(1)}, {"B", "certs/" + Name(0)}, {"C", "certs/" + Name(1)},
        {"D", "certs/" + Name(2)},    {"E", "disabled/" + Name(0)},
    };
    for (const auto &[tag, where] : expected) {
        EXPECT_EQ(At(tag), where) << tag;
        EXPECT_EQ(Row(tag)->State, Row(tag)->DiskState) << tag;
    }
    EXPECT_EQ(Apply(), 0u) << "nothing moves twice";
    for (const auto &[tag, where] : expected)
        EXPECT_EQ(At(tag), where) << tag;
}

TEST_F(CACertsMoves, ADisableMakesTheMissingDirectory)
{
    Add("A", CACERT_ENABLED, 0);
    Row("A")->State = CACERT_DISABLED;
    Row("A")->State = CACERT_ENABLED;
    EXPECT_EQ(Apply(), 0u) << "enabled and disabled again before apply: nothing waits";
    EXPECT_FALSE(cvtest::FileExists(Dir(CACERT_DISABLED)));
    Row("A")->State = CACERT_DISABLED;
    Apply();
    EXPECT_EQ(At("A"), "disabled/" + Name(0));
    EXPECT_TRUE(Requests().empty());
}

ULONG FailingToPrefs(CVPrefsWindowData *, CVPrefs *, const CVPrefs *) { return PREFS_CHANGE_FAILED; }

TEST_F(CACertsMoves, AnApplyThatInstallsNothingMovesNothing)
{
    Add("A", CACERT_ENABLED, 0);
    Row("A")->State = CACERT_DISABLED;
    enum Setup { PageFails, HostRefuses, CommitRefused };
    for (Setup setup : {PageFails, HostRefuses, CommitRefused}) {
        SCOPED_TRACE(setup);
        PrefsPage saved = base->Pages[PAGE_CACHE];
        if (setup == PageFails)
            base->Pages[PAGE_CACHE].ToPrefs = FailingToPrefs;
        Doubles().applyResult = setup == HostRefuses ? 0 : 1;
        Doubles().commitResult = setup == CommitRefused ? 0 : 1;
        Apply();
        base->Pages[PAGE_CACHE] = saved;
        EXPECT_EQ(At("A"), "certs/" + Name(0));
        EXPECT_EQ(Row("A")->State, ULONG(CACERT_DISABLED)) << "still waiting";
    }
    Doubles().applyResult = Doubles().commitResult = 1;
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_EQ(At("A"), "disabled/" + Name(0));
}

struct RefusedCase {
    const char *name;
    ULONG from;        // the moving row's directory
    bool haveDisabled;  // disabled/ exists beforehand
    // Injected failures: DOS names under AmiSSL:certs, and their codes.
    std::vector<std::pair<std::string, LONG>> inject;
    LONG format;  // the requester's format text
    LONG error;   // the error whose text it shows
};

TEST_F(CACertsMoves, EachRefusedStepIsSaidAndTheOthersGoOn)
{
    const RefusedCase cases[] = {
        {"refused rename", CACERT_ENABLED, true, {{"AmiSSL:certs/" + Name(0), ERROR_DELETE_PROTECTED}}, 1068,
         ERROR_DELETE_PROTECTED},
        {"directory not made", CACERT_ENABLED, false, {{"AmiSSL:certs/disabled", ERROR_DISK_WRITE_PROTECTED}}, 1070,
         ERROR_DISK_WRITE_PROTECTED},
        {"second rename refused", CACERT_ENABLED, false,
         {{"AmiSSL:certs/" + Name(0), ERROR_OBJECT_NOT_FOUND},
          {"AmiSSL:certs/disabled/" + Name(0), ERROR_DISK_WRITE_PROTECTED}},
         1069, ERROR_DISK_WRITE_PROTECTED},
        {"enable refused", CACERT_DISABLED, true, {{"AmiSSL:certs/disabled/" + Name(0), ERROR_DELETE_PROTECTED}},
         1069, ERROR_DELETE_PROTECTED},
    };
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.name);
        DoMethod(st->List, MUIM_List_Clear);
        cvtest::RemoveTree(root + "/certs");
        ASSERT_EQ(::mkdir((root + "/certs").c_str(), 0700), 0);
        if (c.haveDisabled) {
            ASSERT_EQ(::mkdir(Dir(CACERT_DISABLED).c_str(), 0700), 0);
        }
        ULONG to = c.from == CACERT_ENABLED ? CACERT_DISABLED : CACERT_ENABLED;
        Add("moving", c.from, 0);
        Add("other", c.from, 1);  // another hash would do; the same shows the loop goes on
        Row("moving")->State = to;
        Row("other")->State = to;
        ScriptedAnswersClear();
        for (const auto &[name, code] : c.inject)
            DosInjectError(name.c_str(), code);
        ScriptedAnswerPush("0");
        Apply();
        for (const auto &[name, code] : c.inject)
            DosInjectError(name.c_str(), 0);
        std::vector<ScriptedRequest> asked = Requests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, HostCatalogText(110));
        std::string body = HostCatalogText(c.format);
        EXPECT_NE(asked[0].body.find(HostDosErrorText(c.error)), std::string::npos) << asked[0].body;
        EXPECT_EQ(asked[0].body.substr(0, body.find('%')), body.substr(0, body.find('%'))) << asked[0].body;
        CACertEntry *failed = Row("moving");
        EXPECT_EQ(failed->State, to) << "a failed row keeps its states";
        EXPECT_EQ(failed->DiskState, c.from);
        EXPECT_EQ(Row("other")->DiskState, to) << "the loop went on";
        EXPECT_EQ(At("moving").find("(file"), std::string::npos) << At("moving");
        EXPECT_EQ(At("other").find("(file"), std::string::npos) << At("other");
    }
}

using CACertsWithoutTls = PrefsTest;

TEST_F(CACertsWithoutTls, ThePageIsDisabledAndNothingIsRead)
{
    std::string root = cvtest::MakePeerDir("cacerts-notls");
    ASSERT_EQ(::mkdir((root + "/certs").c_str(), 0700), 0);
    ASSERT_TRUE(cvtest::WriteFile(root + "/certs/" + Name(0), "x"));
    SetAssign("AmiSSL", root.c_str());
    HostSetTLSMissing(host, true);
    ASSERT_TRUE(MakeLoadedWindow());
    ASSERT_TRUE(ShowPage(PAGE_CA_CERTS));
    CACertsPageState *st = base->CACertsPage;
    ASSERT_NE(st, nullptr);
    EXPECT_TRUE(CV_GetAttr(st->Outer, MUIA_Disabled));
    EXPECT_FALSE(st->Loaded) << "a page that read nothing moves nothing at apply";
    EXPECT_EQ(CV_GetAttr(st->List, MUIA_List_Entries), 0u);
    HostSetTLSMissing(host, false);
    cvtest::RemoveTree(root);
}

}  // namespace
}  // namespace prefstest
