// The CA page on a store of its own: a sequence of imports, enables,
// disables, applies and deletes after each of which the rehash oracle
// agrees, the leaf verifies while its CA is enabled and the rows equal the
// files; the directories' number gaps, odd names, links and failed writes.
#include "cacerts_fixture.h"

#include "dos/dos.h"

namespace prefstest {
namespace {

using Store = CACertsTest;

// The steps build on each other: each leaves the files where the next expects them, so a moved or
// dropped step changes the numbers asserted after it. caA, caA2 and caA3 share one hash and
// compete for H(0) and H(1); caB has another hash and so a number series of its own.
TEST_F(Store, SequenceKeepsTheHashedLookupWhole)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(Rows(), 0);
    // Showing the page only reads: a missing certs/ gives no rows and is not created.
    EXPECT_FALSE(cvtest::FileExists(Certs()));

    Import({"caA.pem"});
    EXPECT_EQ(Where("caA"), "certs/" + H(0)) << "certs/ made for the first import";
    ASSERT_EQ(Rows(), 1);
    EXPECT_TRUE(Row(0)->Imported);
    char text[300] = {};
    ASSERT_TRUE(DoMethod(st->List, MUIM_List_ColumnText, 0, 1, text, sizeof text));
    EXPECT_STREQ(text, "\033bFixture Org") << "imported rows are bold";
    EXPECT_TRUE(TakeRequests().empty());
    ExpectStoreSound("import caA");

    Import({"caA2.pem", "caB.pem"});
    EXPECT_EQ(Where("caA2"), "certs/" + H(1));
    EXPECT_EQ(Rows(), 3);
    TakeRequests();
    ExpectStoreSound("import caA2 and caB");

    // The same certificate as DER: present; on 0 its view window opens.
    size_t objects = MUI_LiveObjects();
    // The DER bytes differ from the stored PEM text, so the duplicate has to be found by the
    // certificate and not by comparing files. One "0" is scripted because one requester is
    // expected; TearDown fails on an answer left over.
    Import({"caA.der"}, {"0"});
    std::vector<ScriptedRequest> asked = TakeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, Catalog(1029));
    EXPECT_NE(asked[0].body.find(Fixtures().Path("caA.der")), std::string::npos) << asked[0].body;
    EXPECT_GT(MUI_LiveObjects(), objects) << "the view window belongs to the application";
    EXPECT_EQ(RegularFiles(Certs()).size(), 3u) << "nothing written";
    ExpectStoreSound("import caA.der");

    SetState("caA", CACERT_DISABLED);
    // OpenSSL's directory lookup tries hash.0, hash.1 and so on and stops at the first missing
    // number. With caA gone from number 0, caA2 left at 1 would not be found, so the apply also
    // renames it from 1 to 0. The numbers in disabled/ are a series of their own, so caA gets 0
    // there.
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_EQ(Where("caA"), "disabled/" + H(0));
    EXPECT_EQ(Where("caA2"), "certs/" + H(0)) << "the gap closed";
    EXPECT_STREQ(Row(RowOf("caA2"))->FileName, H(0).c_str());
    EXPECT_TRUE(TakeRequests().empty());
    ExpectStoreSound("disable caA");

    EXPECT_EQ(Apply(), 0u) << "nothing waits";
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(Where("caA"), "disabled/" + H(0));
    ExpectStoreSound("apply again");

    Import({"caA.pem"}, {"1"});
    asked = TakeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, Catalog(1029)) << "present in disabled/";
    ExpectStoreSound("import caA again");

    SetState("caA", CACERT_ENABLED);
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_EQ(Where("caA"), "certs/" + H(1)) << "h.0 is taken by caA2";
    EXPECT_TRUE(TakeRequests().empty());
    ExpectStoreSound("enable caA");

    SetState("caA", CACERT_DISABLED);
    Apply();
    SetState("caA", CACERT_ENABLED);
    Apply();
    EXPECT_EQ(Where("caA").rfind("certs/", 0), 0u) << Where("caA");
    char state[8] = {};
    DoMethod(st->List, MUIM_List_ColumnText, RowOf("caA"), 0, state, sizeof state);
    EXPECT_STREQ(state, "E");
    EXPECT_TRUE(TakeRequests().empty());
    ExpectStoreSound("disable and enable caA");

    // After this apply caA lies at disabled/H(0) while caA2 holds certs/H(0). Deleting by the bare
    // name could take caA2 instead, so the row's directory has to decide which file goes.
    SetState("caA", CACERT_DISABLED);
    Apply();
    Import({"caA3.pem"});
    TakeRequests();
    ASSERT_NE(Select("caA"), nullptr);
    Hook(CACERTS_HOOK_BUTTON, 2);
    EXPECT_EQ(Where("caA"), "") << "caA's own file went";
    EXPECT_NE(Where("caA2"), "");
    EXPECT_NE(Where("caA3"), "");
    EXPECT_EQ(RowOf("caA"), -1);
    ExpectStoreSound("delete caA after its disable");
}

// All four fixtures have the subject of caA, so both directories hold the same two names, H(0) and
// H(1). When certs/H(0) goes, caA3 moves from 1 to 0, while caX at disabled/H(1) must stay:
// renumbering rows by name alone would give its row a name that its file does not have.
TEST_F(Store, DeletingClosesTheGapOnlyAmongTheRowsOfThatDirectory)
{
    Place("caA2", Certs(), H(0));
    Place("caA3", Certs(), H(1));
    Place("caA", Disabled(), H(0));
    Place("caX", Disabled(), H(1));
    ASSERT_TRUE(Open());
    ASSERT_EQ(Rows(), 4);
    EXPECT_EQ(FixtureOf(Row(0)), "caX") << "issued by Aardvark Org: sorts first";
    ASSERT_NE(Select("caA2"), nullptr);
    Hook(CACERTS_HOOK_BUTTON, 2);
    EXPECT_EQ(Where("caA3"), "certs/" + H(0));
    EXPECT_STREQ(Row(RowOf("caA3"))->FileName, H(0).c_str());
    EXPECT_STREQ(Row(RowOf("caX"))->FileName, H(1).c_str()) << "the disabled row keeps its name";
    EXPECT_EQ(Where("caX"), "disabled/" + H(1));
    ExpectStoreSound("delete caA2");

    // A disabled file leaving closes its own directory's gap.
    ASSERT_NE(Select("caA"), nullptr);
    Hook(CACERTS_HOOK_BUTTON, 2);
    EXPECT_EQ(Where("caX"), "disabled/" + H(0));
    EXPECT_STREQ(Row(RowOf("caX"))->FileName, H(0).c_str());
    ExpectStoreSound("delete disabled caA");
}

TEST_F(Store, OnlyHashNamesThatFitAreListed)
{
    const std::string longName(63, 'x');
    Place("caA", Certs(), H(0));
    Place("caB", Certs(), longName + ".pem");
    ASSERT_TRUE(cvtest::WriteFile(Certs() + "/bundle.pem", Fixtures().pem.at("caA2") + Fixtures().pem.at("caB")));
    ASSERT_TRUE(cvtest::WriteFile(Certs() + "/junk", "not a certificate\n"));
    Place("caA3", Certs(), Fixtures().hash + ".1234567");  // a number too long for a row
    ASSERT_TRUE(Open());
    ASSERT_EQ(Rows(), 1);
    EXPECT_STREQ(Row(0)->FileName, H(0).c_str());
    // The rehash oracle would not do here: it expects each regular file of certs/ to get a link of
    // its own name, which junk and bundle.pem cannot.
    ExpectRowsEqualFiles("odd names");
}

TEST_F(Store, ANewFileIsNeverMadeThroughALinkOrOverAFile)
{
    Place("caA2", Certs(), H(0));
    std::string target = root + "/target";
    // The link dangles: a check that follows it finds nothing and takes H(1) for free, and an open
    // for writing would then create the file at the target.
    ASSERT_EQ(::symlink(target.c_str(), (Certs() + "/" + H(1)).c_str()), 0);
    ASSERT_TRUE(Open());
    Import({"caA3.pem"}, {"0"});
    std::vector<ScriptedRequest> asked = TakeRequests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, Catalog(110));
    EXPECT_FALSE(cvtest::FileExists(target)) << "nothing at the link's target";
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Where("caA3"), "");
}

LONG FailingWrite(DOSIFace *, BPTR, CONST_APTR, LONG)
{
    SetIoErr(ERROR_DISK_FULL);
    return -1;
}

TEST_F(Store, AFailedImportSaysWhyAndLeavesNoFileAndNoRow)
{
    struct Case {
        const char *name;
        LONG error;
        bool failWrites;       // the DOS Write fails, as on a full disk
        bool refuseDirectory;  // the probe of certs/ is refused
    } cases[] = {
        {"write failing", ERROR_DISK_FULL, true, false},
        {"store refused", ERROR_READ_PROTECTED, false, true},
    };
    ASSERT_EQ(::mkdir(Certs().c_str(), 0700), 0);
    ASSERT_TRUE(Open());
    DOSIFace *idos = CurrentTaskContext()->IDOS;
    auto saved = idos->Write;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failWrites)
            idos->Write = FailingWrite;
        if (c.refuseDirectory)
            DosInjectError(CACERTS_DIRECTORY, c.error);
        Import({"caA.pem"}, {"0"});
        // Put back before the first assertion, as a failing ASSERT leaves the test at once and
        // would keep the patched Write in place for code that runs later.
        idos->Write = saved;
        DosInjectError(CACERTS_DIRECTORY, 0);
        std::vector<ScriptedRequest> asked = TakeRequests();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, Catalog(110));
        // The two cases differ in their error code, so a fixed text in the body would fail one of
        // them.
        EXPECT_EQ(asked[0].body, HostDosErrorText(c.error));
        EXPECT_TRUE(RegularFiles(Certs()).empty());
        EXPECT_EQ(Rows(), 0);
    }
}

TEST_F(Store, ARealisticStoreListsEveryFile)
{
    const std::string mozilla = "/usr/share/ca-certificates/mozilla";
    if (!cvtest::FileExists(mozilla))
        GTEST_SKIP() << "no " << mozilla;
    std::string t = root + "/T";
    // openssl rehash makes the hash-named links in T, and cp -L turns each into a regular file of
    // that name in certs/. The closing true hides a failure of the chain, so the count of more
    // than 100 below is what catches a copy that did not work.
    ASSERT_EQ(cvtest::RunCommand("mkdir -p " + t + " " + Certs() + " && cp " + mozilla + "/*.crt " + t +
                                 "/ && openssl rehash " + t + " && for l in " + t +
                                 "/*.[0-9]*; do [ -L \"$l\" ] && cp -L \"$l\" " + Certs() +
                                 "/\"${l##*/}\"; done; true"),
              0);
    cvtest::RemoveTree(t);
    std::vector<std::string> files = RegularFiles(Certs());
    ASSERT_GT(files.size(), 100u);
    ASSERT_TRUE(Open());
    EXPECT_EQ(size_t(Rows()), files.size());
    ExpectOracleAgrees("the copy");
    ExpectRowsEqualFiles("the copy");
    // The first of a pair under one hash, disabled.
    std::string pair;
    // A name such as 1a2b3c4d.1 means that 1a2b3c4d.0 exists as well. Disabling that .0 makes the
    // .1 file take its place, which is the case where a gap could appear.
    for (const auto &name : files)
        if (name.size() > 2 && name.substr(name.size() - 2) == ".1") {
            pair = name.substr(0, name.size() - 2) + ".0";
            break;
        }
    if (pair.empty())
        return;
    LONG row = -1;
    for (LONG i = 0; i < Rows(); ++i)
        if (pair == Row(i)->FileName)
            row = i;
    ASSERT_GE(row, 0);
    SetAttrs(st->List, MUIA_List_Active, IPTR(row));
    Hook(CACERTS_HOOK_STATE, CACERT_DISABLED);
    EXPECT_EQ(Apply(), 0x2u);
    EXPECT_TRUE(TakeRequests().empty());
    ExpectOracleAgrees("the pair's first disabled");
    ExpectRowsEqualFiles("the pair's first disabled");
}

}  // namespace
}  // namespace prefstest
