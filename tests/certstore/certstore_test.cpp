// The certificate store cvhost makes: each system certificate once under its
// subject-hash name, numbered without gaps, in a private directory that
// appears whole; an existing store is left alone.
#include "tests/common/peers.h"
#include "tools/certstore.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace {

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// What the openssl tool says of a certificate file.
std::string Ask(const std::string &what, const std::string &file)
{
    std::string out;
    EXPECT_EQ(cvtest::RunCommand("openssl x509 -noout " + what + " -in '" + file + "'", &out), 0) << file;
    return Trim(out);
}

std::set<std::string> Names(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

class CertStore : public ::testing::Test {
protected:
    void SetUp() override { dir = cvtest::MakePeerDir("certstore"); }
    void TearDown() override { cvtest::RemoveTree(dir); }
    std::string MakeCert(const std::string &file, const std::string &subject)
    {
        std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '" + subject + "' -keyout '" +
                          dir + "/" + file + ".key' -out '" + dir + "/sys/" + file + "' 2>/dev/null";
        EXPECT_EQ(cvtest::RunCommand(cmd), 0) << cmd;
        return dir + "/sys/" + file;
    }
    std::string dir;
};

TEST_F(CertStore, EachCertificateOnceUnderItsHashName)
{
    ASSERT_EQ(mkdir((dir + "/sys").c_str(), 0755), 0);
    // Two certificates with one subject share a hash; a bundle and a hashed
    // link repeat what the single files hold.
    std::string a = MakeCert("a.pem", "/CN=Same Name");
    std::string b = MakeCert("b.pem", "/CN=Same Name");
    std::string c = MakeCert("c.pem", "/CN=Other");
    ASSERT_TRUE(cvtest::WriteFile(dir + "/sys/bundle.crt", cvtest::ReadFile(a) + cvtest::ReadFile(c)));
    std::string hashA = Ask("-hash", a), hashC = Ask("-hash", c);
    ASSERT_EQ(symlink(a.c_str(), (dir + "/sys/" + hashA + ".0").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/sys/subdir").c_str(), 0755), 0);

    std::string home = dir + "/data/corvane/amissl", error;
    ASSERT_TRUE(EnsureCertificateStore(home, dir + "/sys", &error)) << error;
    struct stat st;
    ASSERT_EQ(stat(home.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(Names(home), (std::set<std::string>{"certs"}));
    std::string certs = home + "/certs";
    EXPECT_EQ(Names(certs), (std::set<std::string>{hashA + ".0", hashA + ".1", hashC + ".0"}));
    std::set<std::string> prints;
    for (const std::string &n : Names(certs)) {
        ASSERT_EQ(lstat((certs + "/" + n).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
        EXPECT_EQ(Ask("-hash", certs + "/" + n) + "." + n.substr(n.size() - 1), n);
        prints.insert(Ask("-fingerprint -sha256", certs + "/" + n));
    }
    EXPECT_EQ(prints, (std::set<std::string>{Ask("-fingerprint -sha256", a), Ask("-fingerprint -sha256", b),
                                             Ask("-fingerprint -sha256", c)}));
    // Nothing is left beside it.
    EXPECT_EQ(Names(dir + "/data/corvane"), (std::set<std::string>{"amissl"}));

    // A store that exists is the user's: not reseeded, not changed.
    ASSERT_EQ(unlink((certs + "/" + hashC + ".0").c_str()), 0);
    ASSERT_TRUE(EnsureCertificateStore(home, dir + "/sys", &error)) << error;
    EXPECT_EQ(Names(certs), (std::set<std::string>{hashA + ".0", hashA + ".1"}));
}

TEST_F(CertStore, AStoreThatCannotBeMadeSaysSo)
{
    std::string error;
    EXPECT_FALSE(EnsureCertificateStore("", dir, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(cvtest::WriteFile(dir + "/file", "x"));
    error.clear();
    EXPECT_FALSE(EnsureCertificateStore(dir + "/file/amissl", dir, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
