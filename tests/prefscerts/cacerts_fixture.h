// The CA certificate page of a loaded preferences window over a store of the
// test's own (AmiSSL: a fresh directory), with certificates made by the
// openssl tool, and the checks every step of the store must pass: the
// rehash oracle, the rows against the files, and the verify of a leaf.
#pragma once

#include "prefswindow/prefs_fixture.h"

#include "common/peers.h"
#include "host/host.h"
#include "intuition/answers.h"
#include "prefs/cacerts_private.h"
#include "utility/utility.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

namespace prefstest {

// Certificates made once per program: caA, caA2, caA3 share one subject
// (and so one hash); caB has another; caX has caA's subject issued by caB;
// leaf is issued by caA2 and names its key.
struct CertFixtures {
    std::string dir;
    std::map<std::string, std::string> pem;  // name -> the file's canonical PEM text
    std::string hash;                        // of caA's subject
    bool Make()
    {
        dir = cvtest::MakePeerDir("cacerts-fixtures");
        auto run = [&](const std::string &cmd) {
            std::string out;
            bool ok = cvtest::RunCommand("cd " + dir + " && " + cmd + " 2>&1", &out) == 0;
            EXPECT_TRUE(ok) << cmd << "\n" << out;
            return ok;
        };
        const std::string subjA = "/C=DE/O=Fixture Org/OU=Unit/CN=Fixture Root";
        auto ca = [&](const std::string &name, const std::string &subj) {
            return run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                       ".pem -days 3650 -subj '" + subj +
                       "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign "
                       "-addext subjectKeyIdentifier=hash");
        };
        if (!ca("caA", subjA) || !ca("caA2", subjA) || !ca("caA3", subjA) ||
            !ca("caB", "/C=DE/O=Aardvark Org/CN=Aardvark Root") || !ca("cn", "/CN=Only A Common Name") ||
            !ca("dc", "/DC=example/serialNumber=42"))
            return false;
        if (!cvtest::WriteFile(dir + "/ca.ext", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
                                                  "subjectKeyIdentifier=hash\n") ||
            !cvtest::WriteFile(dir + "/leaf.ext", "authorityKeyIdentifier=keyid\nbasicConstraints=CA:FALSE\n"))
            return false;
        if (!run("openssl req -new -newkey rsa:2048 -nodes -keyout caX.key -out caX.csr -subj '" + subjA + "'") ||
            !run("openssl x509 -req -in caX.csr -CA caB.pem -CAkey caB.key -CAcreateserial -days 3650 "
                 "-extfile ca.ext -out caX.pem") ||
            !run("openssl req -new -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=leaf") ||
            !run("openssl x509 -req -in leaf.csr -CA caA2.pem -CAkey caA2.key -CAcreateserial -days 3650 "
                 "-extfile leaf.ext -out leaf.pem") ||
            !run("openssl x509 -in caA.pem -outform DER -out caA.der"))
            return false;
        for (const char *name : {"caA", "caA2", "caA3", "caB", "caX", "cn", "dc"}) {
            std::string out;
            if (cvtest::RunCommand("openssl x509 -in " + dir + "/" + name + ".pem", &out) != 0)
                return false;
            pem[name] = out;
        }
        std::string out;
        if (cvtest::RunCommand("openssl x509 -in " + dir + "/caA.pem -noout -subject_hash", &out) != 0)
            return false;
        hash = out.substr(0, 8);
        return hash.size() == 8;
    }
    std::string Path(const std::string &name) const { return dir + "/" + name; }
};

inline CertFixtures &Fixtures()
{
    static CertFixtures f;
    static bool made = f.Make();
    EXPECT_TRUE(made) << "the openssl tool made the fixtures";
    return f;
}

// The bare names of a directory's entries that are regular files (not
// followed through links).
inline std::vector<std::string> RegularFiles(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            struct stat st {};
            std::string name = e->d_name;
            if (lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                names.push_back(name);
            }
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool IsHashName(const std::string &name)
{
    return CACerts_IsHashName(name.c_str()) != FALSE;
}

class CACertsTest : public PrefsTest {
protected:
    void SetUp() override
    {
        PrefsTest::SetUp();
        ASSERT_FALSE(Fixtures().hash.empty());
        InstallWithoutCommit();
        if (HasFatalFailure())
            return;
        root = cvtest::MakePeerDir("cacerts-store");
        SetAssign("AmiSSL", root.c_str());
        ScriptedAnswersClear();
    }
    void TearDown() override
    {
        EXPECT_EQ(ScriptedRequestsUnanswered(), 0u);
        EXPECT_EQ(ScriptedAnswersLeft(), 0u);
        ScriptedAnswersClear();
        PrefsTest::TearDown();
        cvtest::RemoveTree(root);
    }
    std::string Certs() const { return root + "/certs"; }
    std::string Disabled() const { return root + "/certs/disabled"; }
    // A fixture copied into the store under a name (dir: certs or disabled).
    void Place(const std::string &fixture, const std::string &dir, const std::string &name)
    {
        ::mkdir((root + "/certs").c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
        ASSERT_TRUE(cvtest::WriteFile(dir + "/" + name, Fixtures().pem.at(fixture)));
    }
    std::string H(int n) const { return Fixtures().hash + "." + std::to_string(n); }

    bool Open()
    {
        if (!MakeLoadedWindow() || !ShowPage(PAGE_CA_CERTS))
            return false;
        st = base->CACertsPage;
        return st && st->Loaded;
    }
    LONG Rows() { return LONG(CV_GetAttr(st->List, MUIA_List_Entries)); }
    CACertEntry *Row(LONG i)
    {
        CACertEntry *e = nullptr;
        DoMethod(st->List, MUIM_List_GetEntry, IPTR(i), &e);
        return e;
    }
    std::string FileOf(const CACertEntry *e) const
    {
        return (e->DiskState == CACERT_DISABLED ? Disabled() : Certs()) + "/" + e->FileName;
    }
    // Which fixture a row's file holds ("" none).
    std::string FixtureOf(const CACertEntry *e) const
    {
        std::string text = cvtest::ReadFile(FileOf(e));
        for (const auto &[name, pem] : Fixtures().pem)
            if (pem == text) {
                return name;
            }
        return "";
    }
    LONG RowOf(const std::string &fixture)
    {
        for (LONG i = 0; i < Rows(); ++i)
            if (FixtureOf(Row(i)) == fixture)
                return i;
        return -1;
    }
    CACertEntry *Select(const std::string &fixture)
    {
        LONG i = RowOf(fixture);
        EXPECT_GE(i, 0) << fixture << " has a row";
        SetAttrs(st->List, MUIA_List_Active, IPTR(i));
        return i >= 0 ? Row(i) : nullptr;
    }
    void Hook(ULONG which, IPTR argument)
    {
        IPTR message[1] = {argument};
        CallHookPkt(&st->Hooks[which], st->List, message);
    }
    // Imports the files (fixture file names) as the file requester gives them.
    // answers: for the requesters the import shows, in order.
    void Import(const std::vector<std::string> &files, const std::vector<std::string> &answers = {})
    {
        std::string answer;
        for (const auto &f : files)
            answer += Fixtures().Path(f) + "\n";
        ScriptedAnswerPush(answer);
        for (const auto &a : answers)
            ScriptedAnswerPush(a);
        Hook(CACERTS_HOOK_BUTTON, 0);
    }
    void SetState(const std::string &fixture, ULONG state)
    {
        ASSERT_NE(Select(fixture), nullptr);
        Hook(CACERTS_HOOK_STATE, state);
    }
    // Message requesters shown since the last call.
    std::vector<ScriptedRequest> TakeRequests()
    {
        std::vector<ScriptedRequest> all = ScriptedRequests();
        std::vector<ScriptedRequest> fresh;
        for (size_t i = seen; i < all.size(); ++i)
            if (all[i].kind == "request")
                fresh.push_back(all[i]);
        seen = all.size();
        return fresh;
    }
    static std::string Catalog(LONG n) { return HostCatalogText(n); }

    // Where a fixture lies: "certs/<name>" or "disabled/<name>", "" nowhere.
    std::string Where(const std::string &fixture)
    {
        for (const auto &[dir, tag] : {std::pair{Certs(), "certs/"}, std::pair{Disabled(), "disabled/"}})
            for (const auto &name : RegularFiles(dir))
                if (cvtest::ReadFile(dir + "/" + name) == Fixtures().pem.at(fixture))
                    return tag + name;
        return "";
    }

    // The rehash oracle: every regular file of certs/ copied to <name>.pem
    // in a fresh directory gets a link of its own name.
    void ExpectOracleAgrees(const std::string &when)
    {
        std::string tmp = cvtest::MakePeerDir("cacerts-oracle");
        std::vector<std::string> files = RegularFiles(Certs());
        for (const auto &name : files)
            ASSERT_TRUE(cvtest::WriteFile(tmp + "/" + name + ".pem", cvtest::ReadFile(Certs() + "/" + name)));
        std::string out;
        cvtest::RunCommand("openssl rehash -v " + tmp + " 2>&1", &out);
        std::set<std::string> links;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string verb, from, arrow, to;
            if (words >> verb >> from >> arrow >> to && verb == "link")
                links.insert(from + " -> " + to);
        }
        std::set<std::string> expected;
        for (const auto &name : files)
            expected.insert(name + ".pem -> " + name);
        EXPECT_EQ(links, expected) << when << "\n" << out;
        cvtest::RemoveTree(tmp);
    }
    // Each row names a file of its directory; each hash-named file has one row.
    void ExpectRowsEqualFiles(const std::string &when)
    {
        std::multiset<std::string> rows, files;
        for (LONG i = 0; i < Rows(); ++i) {
            CACertEntry *e = Row(i);
            rows.insert((e->DiskState == CACERT_DISABLED ? "disabled/" : "certs/") + std::string(e->FileName));
        }
        for (const auto &[dir, tag] : {std::pair{Certs(), "certs/"}, std::pair{Disabled(), "disabled/"}})
            for (const auto &name : RegularFiles(dir))
                if (IsHashName(name))
                    files.insert(tag + name);
        EXPECT_EQ(rows, files) << when;
    }
    bool LeafVerifies()
    {
        std::string out;
        return cvtest::RunCommand("openssl verify -CApath " + Certs() + " " + Fixtures().Path("leaf.pem") + " 2>&1",
                                  &out) == 0;
    }
    void ExpectStoreSound(const std::string &when)
    {
        ExpectOracleAgrees(when);
        ExpectRowsEqualFiles(when);
        // Only caA2 signed the leaf: it verifies exactly while caA2 is enabled.
        EXPECT_EQ(LeafVerifies(), Where("caA2").rfind("certs/", 0) == 0) << when;
    }

    std::string root;
    CACertsPageState *st = nullptr;
    size_t seen = 0;
};

}  // namespace prefstest
