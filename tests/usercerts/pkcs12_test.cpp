// PKCS#12 files of the openssl tool (and certtool where it is installed)
// imported into a store of the test's own and exported again, with the
// tools as the independent side: what lands in the store, under which
// names and modes, with which pass phrases, and what a failure leaves.
#include "amissl/amissl.h"
#include "common/host_fixture.h"
#include "common/peers.h"
#include "dos/dos.h"
#include "host/net.h"
#include "prefs/usercerts.h"
#include "usercerts/full_disk.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace cvtest;

// What the person types, one answer a question.
struct Answer {
    LONG result;
    std::string text;  // Latin-1
};

struct ScriptedAsk {
    UserCertsAsk ask{};
    std::deque<Answer> keys, unlocks;
    int keyQuestions = 0, unlockQuestions = 0;
    ScriptedAsk()
    {
        ask.KeyPassphrase = [](UserCertsAsk *a, STRPTR buffer, ULONG size) -> LONG {
            auto *self = static_cast<ScriptedAsk *>(a->Data);
            return self->Take(self->keys, self->keyQuestions, buffer, size);
        };
        ask.UnlockPassphrase = [](UserCertsAsk *a, STRPTR buffer, ULONG size) -> LONG {
            auto *self = static_cast<ScriptedAsk *>(a->Data);
            return self->Take(self->unlocks, self->unlockQuestions, buffer, size);
        };
        ask.Data = this;
    }
    static LONG Take(std::deque<Answer> &answers, int &count, STRPTR buffer, ULONG size)
    {
        ++count;
        if (answers.empty())
            return 0;
        Answer a = answers.front();
        answers.pop_front();
        std::snprintf(buffer, size, "%s", a.text.c_str());
        return a.result;
    }
};

std::string Trim(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

std::set<std::string> Names(const std::string &dir) { return DirectoryNames(dir); }

unsigned Mode(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

std::string Quote(const std::string &s) { return "'" + s + "'"; }

int Bash(const std::string &script, std::string *out = nullptr)
{
    std::string escaped;
    for (char c : script)
        escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return RunCommand("bash -c '" + escaped + "' 2>&1", out);
}

enum class KeyKind { Rsa, Ec, Ed25519, RsaPss };

// The name part the store must give the key of cert, by the tools alone.
std::string OracleName(const std::string &cert, KeyKind kind)
{
    std::string x;
    switch (kind) {
    case KeyKind::Rsa:
        x = "openssl rsa -pubin -RSAPublicKey_out -outform DER";
        break;
    case KeyKind::Ec:
        x = "openssl pkey -pubin -outform DER 2>/dev/null | tail -c 65";
        break;
    default:
        x = "openssl pkey -pubin -outform DER";
        break;
    }
    std::string out;
    EXPECT_EQ(Bash("openssl x509 -in " + Quote(cert) + " -noout -pubkey | " + x + " 2>/dev/null | openssl dgst -md5 -r | cut -c1-26",
                   &out),
              0);
    return Trim(out);
}

class UserCertsStore : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        t = AmiSSLAtLeast(HostTLSInterface(), 2);
        ASSERT_NE(t, nullptr);
        dir = MakePeerDir("usercerts");
        store = dir + "/store";
        ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
        SetAssign("AmiSSL", store.c_str());
        job.Tls = t;
        job.Ask = &person.ask;
    }
    void TearDown() override
    {
        SetAssign("AmiSSL", UseOwnOpenSslConfig().c_str());
        RemoveTree(dir);
        HostTest::TearDown();
    }
    // A key and a certificate of it (K, C under dir/name.*).
    void MakePair(const std::string &name, KeyKind kind)
    {
        std::string key = dir + "/" + name + ".key", cert = dir + "/" + name + ".pem", cmd;
        std::string subj = " -subj '/O=Client T/CN=user-T' -days 30 -nodes -keyout " + Quote(key) + " -out " + Quote(cert);
        switch (kind) {
        case KeyKind::Rsa:
            cmd = "openssl req -x509 -newkey rsa:2048" + subj;
            break;
        case KeyKind::Ec:
            cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256" + subj;
            break;
        case KeyKind::Ed25519:
            cmd = "openssl req -x509 -newkey ed25519" + subj;
            break;
        case KeyKind::RsaPss:
            cmd = "openssl genpkey -algorithm rsa-pss -pkeyopt rsa_keygen_bits:2048 -out " + Quote(key) +
                  " && openssl req -x509 -key " + Quote(key) + " -subj '/O=Client T/CN=user-T' -days 30 -out " +
                  Quote(cert);
            break;
        }
        std::string out;
        ASSERT_EQ(Bash(cmd, &out), 0) << cmd << "\n" << out;
    }
    std::string Export(const std::string &name, const std::string &options)
    {
        std::string p12 = dir + "/" + name + ".p12", out;
        std::string cmd = "openssl pkcs12 -export -inkey " + Quote(dir + "/" + name + ".key") + " -in " +
                          Quote(dir + "/" + name + ".pem") + " " + options + " -out " + Quote(p12);
        EXPECT_EQ(Bash(cmd, &out), 0) << cmd << "\n" << out;
        return p12;
    }
    std::set<std::string> Certs() { return Names(store + "/usercerts"); }
    std::set<std::string> Keys() { return Names(store + "/private"); }
    // The stored pair under that name checks out with the tools.
    void ExpectPair(const std::string &name, const std::string &keyPass)
    {
        std::string key = store + "/private/" + name, cert = store + "/usercerts/" + name, out;
        std::string pass = keyPass.empty() ? "" : " -passin " + Quote("pass:" + keyPass);
        EXPECT_EQ(Bash("openssl pkey -in " + Quote(key) + pass + " -noout", &out), 0) << out;
        EXPECT_EQ(Bash("diff <(openssl x509 -in " + Quote(cert) + " -noout -pubkey) <(openssl pkey -in " + Quote(key) +
                           pass + " -pubout)",
                       &out),
                  0)
            << out;
        EXPECT_EQ(Mode(key), 0600u);
        EXPECT_EQ(Mode(cert), 0600u);
    }
    LONG Import(const std::string &p12, const std::string &pass) { return UserCerts_ImportPKCS12(&job, p12.c_str(), pass.c_str()); }
    X509 *ReadCert(const std::string &path)
    {
        BIO *bio = t->BIO_new(t->BIO_s_file());
        X509 *x = t->BIO_read_filename(bio, path.c_str()) == 1 ? t->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                                              : nullptr;
        t->BIO_free(bio);
        return x;
    }

    AmiSSLIFace *t = nullptr;
    std::string dir, store;
    ScriptedAsk person;
    UserCertsJob job{};
};

// ---------------------------------------------------------------- what an import stores

struct KindCase {
    const char *label;
    KeyKind kind;
};

TEST_F(UserCertsStore, EachKeyTypeStoredAsAPairUnderItsDigest)
{
    const KindCase cases[] = {
        {"rsa", KeyKind::Rsa}, {"ec", KeyKind::Ec}, {"ed25519", KeyKind::Ed25519}, {"rsapss", KeyKind::RsaPss}};
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(store + "/usercerts");
        RemoveTree(store + "/private");
        MakePair(c.label, c.kind);
        std::string p12 = Export(c.label, "-passout pass:PW");
        person.keys = {{1, "key pass"}};
        ASSERT_EQ(Import(p12, "PW"), 1);
        std::string name = OracleName(dir + "/" + c.label + ".pem", c.kind) + ".0";
        EXPECT_EQ(Certs(), (std::set<std::string>{name}));
        EXPECT_EQ(Keys(), (std::set<std::string>{name}));
        ExpectPair(name, "key pass");
        std::string head, rsa;
        head = ReadFile(store + "/private/" + name);
        if (c.kind == KeyKind::Rsa) {
            ASSERT_EQ(Bash("openssl rsa -in " + Quote(dir + "/rsa.key") + " -RSAPublicKey_out 2>/dev/null", &rsa), 0);
            EXPECT_EQ(head.compare(0, rsa.size(), rsa), 0) << head;
        } else {
            EXPECT_EQ(head.find("RSA PUBLIC KEY"), std::string::npos);
        }
        EXPECT_NE(head.find("BEGIN ENCRYPTED PRIVATE KEY"), std::string::npos);
    }
}

TEST_F(UserCertsStore, ChainsLegacyFilesAndFilesWithoutEncryption)
{
    MakePair("rsa", KeyKind::Rsa);
    MakePair("ca", KeyKind::Ec);
    std::string name = OracleName(dir + "/rsa.pem", KeyKind::Rsa) + ".0";
    std::string caName = OracleName(dir + "/ca.pem", KeyKind::Ec) + ".0";
    struct {
        const char *options;
        std::set<std::string> certs;
    } cases[] = {
        {"-passout pass:PW -certfile ca.pem", {name, caName}},
        {"-passout pass:PW -legacy", {name}},
        {"-passout pass:PW -keypbe NONE -certpbe NONE", {name}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.options);
        RemoveTree(store + "/usercerts");
        RemoveTree(store + "/private");
        std::string options = c.options;
        if (size_t at = options.find("ca.pem"); at != std::string::npos)
            options.replace(at, 6, Quote(dir + "/ca.pem"));
        person.keys = {{1, "k"}};
        ASSERT_EQ(Import(Export("rsa", options), "PW"), 1);
        EXPECT_EQ(Certs(), c.certs);
        EXPECT_EQ(Keys(), (std::set<std::string>{name}));
        ExpectPair(name, "k");
        EXPECT_EQ(person.keys.size(), 0u);
    }
}

TEST_F(UserCertsStore, PassPhrasesAsTyped)
{
    MakePair("rsa", KeyKind::Rsa);
    std::string name = OracleName(dir + "/rsa.pem", KeyKind::Rsa) + ".0";
    std::string forty(40, 'x');
    forty.replace(10, 5, "-pw40");
    struct {
        const char *label;
        std::string fileOption;  // for the tool, UTF-8
        std::string typed;       // in the gadget, Latin-1
    } cases[] = {
        {"empty", "-passout pass:", ""},
        {"umlaut", "-passout pass:geheim\xc3\xa4", "geheim\xe4"},
        {"forty characters", "-passout pass:" + forty, forty},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(store + "/usercerts");
        RemoveTree(store + "/private");
        person.keys = {{1, "n\xe4" "chster"}};
        ASSERT_EQ(Import(Export("rsa", c.fileOption), c.typed), 1);
        EXPECT_EQ(Certs(), (std::set<std::string>{name}));
        // The key's new pass phrase reaches the file as UTF-8 too.
        ExpectPair(name, "n\xc3\xa4" "chster");
    }
}

// GnuTLS's files, where its tool is installed.
TEST_F(UserCertsStore, FilesOfTheOtherTool)
{
    if (RunCommand("command -v certtool >/dev/null") != 0)
        GTEST_SKIP() << "certtool is not installed (gnutls-bin)";
    MakePair("rsa", KeyKind::Rsa);
    std::string name = OracleName(dir + "/rsa.pem", KeyKind::Rsa) + ".0";
    struct {
        const char *label, *options, *typed;
    } cases[] = {
        {"default", "--password PW", "PW"},
        {"3des", "--password PW --pkcs-cipher 3des-pkcs12", "PW"},
        {"no password", "--null-password", ""},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        RemoveTree(store + "/usercerts");
        RemoveTree(store + "/private");
        std::string g = dir + "/g.p12", out;
        ASSERT_EQ(Bash("certtool --to-p12 --load-privkey " + Quote(dir + "/rsa.key") + " --load-certificate " +
                           Quote(dir + "/rsa.pem") + " --p12-name x " + c.options + " --outder --outfile " + Quote(g),
                       &out),
                  0)
            << out;
        person.keys = {{1, "k"}};
        ASSERT_EQ(Import(g, c.typed), 1);
        EXPECT_EQ(Certs(), (std::set<std::string>{name}));
        EXPECT_EQ(Keys(), (std::set<std::string>{name}));
        ExpectPair(name, "k");
    }
}

}  // namespace

// odd_bags.cpp, over OpenSSL itself.
bool WriteOddBags(const std::string &dir, const std::string &pass, const std::string &path);

namespace {

TEST_F(UserCertsStore, NestedBagsImportedAndOtherCertificateTypesSkipped)
{
    MakePair("rsa", KeyKind::Rsa);
    std::string odd = dir + "/odd.p12", info;
    ASSERT_TRUE(WriteOddBags(dir, "PW", odd));
    ASSERT_EQ(Bash("openssl pkcs12 -info -noout -in " + Quote(odd) + " -passin pass:PW", &info), 0) << info;
    person.keys = {{1, "k"}};
    ASSERT_EQ(Import(odd, "PW"), 1);
    std::string name = OracleName(dir + "/rsa.pem", KeyKind::Rsa) + ".0";
    EXPECT_EQ(Certs(), (std::set<std::string>{name})) << "the nested certificate, once";
    EXPECT_EQ(Keys(), (std::set<std::string>{name}));
    ExpectPair(name, "k");
}

TEST_F(UserCertsStore, TheUnencryptedChoiceStoresAPlainKey)
{
    MakePair("ec", KeyKind::Ec);
    person.keys = {{2, ""}};
    ASSERT_EQ(Import(Export("ec", "-passout pass:PW"), "PW"), 1);
    std::string name = OracleName(dir + "/ec.pem", KeyKind::Ec) + ".0";
    ExpectPair(name, "");
    EXPECT_EQ(ReadFile(store + "/private/" + name).rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
}

TEST_F(UserCertsStore, DirectoriesMadeOnDemandAndNamesCountedOn)
{
    MakePair("rsa", KeyKind::Rsa);
    std::string p12 = Export("rsa", "-passout pass:PW");
    std::string name = OracleName(dir + "/rsa.pem", KeyKind::Rsa);
    person.keys = {{1, "a"}, {1, "b"}};
    ASSERT_EQ(Import(p12, "PW"), 1);
    EXPECT_EQ(Mode(store + "/private"), 0700u);
    EXPECT_NE(Mode(store + "/usercerts"), 0u);
    ASSERT_EQ(Import(p12, "PW"), 1);
    EXPECT_EQ(Certs(), (std::set<std::string>{name + ".0", name + ".1"}));
    EXPECT_EQ(Keys(), (std::set<std::string>{name + ".0", name + ".1"}));
    ExpectPair(name + ".1", "b");
}

// ---------------------------------------------------------------- failed imports leave nothing

TEST_F(UserCertsStore, AFailedImportLeavesNothing)
{
    MakePair("rsa", KeyKind::Rsa);
    MakePair("ca", KeyKind::Ec);
    std::string plain = Export("rsa", "-passout pass:PW -certfile " + Quote(dir + "/ca.pem"));
    std::string nomac = dir + "/nomac.p12", out;
    ASSERT_EQ(Bash("openssl pkcs12 -export -inkey " + Quote(dir + "/rsa.key") + " -in " + Quote(dir + "/rsa.pem") +
                       " -passout pass:PW -nomac -out " + Quote(nomac),
                   &out),
              0)
        << out;
    ASSERT_TRUE(WriteFile(dir + "/junk.p12", "not a PKCS#12 file"));
    struct {
        const char *label;
        std::string file, pass;
        std::deque<Answer> keys;
        int questions;
    } cases[] = {
        {"wrong pass phrase", plain, "pw", {{1, "k"}}, 0},
        {"no MAC", nomac, "PW", {{1, "k"}}, 0},
        {"not PKCS#12", dir + "/junk.p12", "PW", {{1, "k"}}, 0},
        {"no such file", dir + "/none.p12", "PW", {{1, "k"}}, 0},
        // The certificates come first in the file: they go again too.
        {"key question closed by neither button", plain, "PW", {{0, ""}}, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        person.keys = c.keys;
        person.keyQuestions = 0;
        SetIoErr(0);
        EXPECT_EQ(Import(c.file, c.pass), 0);
        EXPECT_EQ(Certs(), std::set<std::string>{});
        EXPECT_EQ(Keys(), std::set<std::string>{});
        EXPECT_EQ(person.keyQuestions, c.questions);
        EXPECT_EQ(t->ERR_peek_error(), 0u);
    }
}

// ---------------------------------------------------------------- export

class UserCertsExport : public UserCertsStore {
protected:
    void SetUp() override
    {
        UserCertsStore::SetUp();
        MakePair("rsa", KeyKind::Rsa);
        person.keys = {{1, "unlock me"}};
        ASSERT_EQ(Import(Export("rsa", "-passout pass:PW"), "PW"), 1);
        name = OracleName(dir + "/rsa.pem", KeyKind::Rsa) + ".0";
        cert = ReadCert(store + "/usercerts/" + name);
        ASSERT_NE(cert, nullptr);
    }
    void TearDown() override
    {
        t->X509_free(cert);
        UserCertsStore::TearDown();
    }
    std::string name;
    X509 *cert = nullptr;
};

TEST_F(UserCertsExport, ToolsReadTheFileAndItImportsAgain)
{
    person.unlocks = {{1, "unlock me"}};
    EVP_PKEY *key = UserCerts_FindKey(&job, cert);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(person.unlockQuestions, 1);
    std::string out12 = dir + "/out.p12", info;
    ASSERT_EQ(UserCerts_ExportPKCS12(&job, out12.c_str(), cert, key, "exp\xe4rt"), 1);
    EXPECT_EQ(Mode(out12), 0600u);
    ASSERT_EQ(Bash("openssl pkcs12 -info -noout -legacy -in " + Quote(out12) + " -passin pass:exp\xc3\xa4rt", &info), 0)
        << info;
    for (const char *line : {"pbeWithSHA1And40BitRC2-CBC, Iteration 2048", "pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048",
                             "MAC: sha256, Iteration 2048"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
    if (RunCommand("command -v certtool >/dev/null") == 0) {
        std::string ct, fp;
        ASSERT_EQ(Bash("certtool --p12-info --inder --infile " + Quote(out12) + " --password exp\xc3\xa4rt", &ct), 0) << ct;
        ASSERT_EQ(Bash("openssl x509 -in " + Quote(dir + "/rsa.pem") + " -noout -fingerprint -sha1 | cut -d= -f2 | tr -d : | tr A-F a-f", &fp), 0);
        size_t ids = 0;
        for (size_t at = ct.find("Key ID:"); at != std::string::npos; at = ct.find("Key ID:", at + 1)) {
            ++ids;
            std::string id = ct.substr(at + 7, ct.find('\n', at) - at - 7);
            std::string hex;
            for (char ch : id)
                if (std::isxdigit(static_cast<unsigned char>(ch)))
                    hex += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_EQ(hex, Trim(fp));
        }
        EXPECT_EQ(ids, 2u) << ct;
    }
    // Into a fresh store: the same certificate and key.
    std::string again = dir + "/again";
    ASSERT_EQ(mkdir(again.c_str(), 0755), 0);
    SetAssign("AmiSSL", again.c_str());
    person.keys = {{2, ""}};
    ASSERT_EQ(Import(out12, "exp\xe4rt"), 1);
    EXPECT_EQ(Names(again + "/usercerts"), (std::set<std::string>{name}));
    std::string a, b;
    ASSERT_EQ(Bash("openssl pkey -in " + Quote(again + "/private/" + name) + " -pubout", &a), 0);
    ASSERT_EQ(Bash("openssl pkey -in " + Quote(dir + "/rsa.key") + " -pubout", &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ReadFile(again + "/usercerts/" + name), ReadFile(store + "/usercerts/" + name));
}

TEST_F(UserCertsExport, NoKeyWithoutTheRightUnlockPassPhrase)
{
    struct {
        const char *label;
        Answer answer;
    } cases[] = {
        {"cancelled", {2, ""}},
        {"wrong pass phrase", {1, "not it"}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.label);
        person.unlocks = {c.answer, {1, "unlock me"}};
        person.unlockQuestions = 0;
        EXPECT_EQ(UserCerts_FindKey(&job, cert), nullptr);
        // One question: a cancel is not asked again in the same read.
        EXPECT_EQ(person.unlockQuestions, 1);
    }
}

TEST_F(UserCertsExport, AFileThatCannotBeWrittenIsNotLeft)
{
    person.unlocks = {{1, "unlock me"}};
    EVP_PKEY *key = UserCerts_FindKey(&job, cert);
    ASSERT_NE(key, nullptr);
    std::string out12 = dir + "/out.p12";
    DosInjectError(out12.c_str(), ERROR_DISK_FULL);
    EXPECT_EQ(UserCerts_ExportPKCS12(&job, out12.c_str(), cert, key, "ep"), 0);
    DosInjectError(out12.c_str(), 0);
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    EXPECT_FALSE(FileExists(out12));
}

using usercertstest::FullDisk;

TEST_F(UserCertsExport, AFailedWriteLeavesNoFile)
{
    person.unlocks = {{1, "unlock me"}};
    EVP_PKEY *key = UserCerts_FindKey(&job, cert);
    ASSERT_NE(key, nullptr);
    std::string out12 = dir + "/out.p12";
    {
        FullDisk full;
        SetIoErr(0);
        EXPECT_EQ(UserCerts_ExportPKCS12(&job, out12.c_str(), cert, key, "ep"), 0);
        EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    }
    EXPECT_FALSE(FileExists(out12));
    // An import that cannot write its files leaves none of them.
    std::string fresh = dir + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    SetAssign("AmiSSL", fresh.c_str());
    person.keys = {{1, "k"}};
    {
        FullDisk full;
        EXPECT_EQ(Import(dir + "/rsa.p12", "PW"), 0);
    }
    EXPECT_EQ(Names(fresh + "/usercerts"), std::set<std::string>{});
    EXPECT_EQ(Names(fresh + "/private"), std::set<std::string>{});
}

// ---------------------------------------------------------------- allocations

TEST_F(UserCertsExport, EachAllocationFailingLeavesNothingBehind)
{
    std::string p12 = dir + "/rsa.p12";
    std::string fresh = dir + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    SetAssign("AmiSSL", fresh.c_str());
    size_t blocks = ExecLiveBlocks();
    bool succeeded = false;
    int failures = 0;
    for (ULONG nth = 1; nth < 200 && !succeeded; ++nth) {
        person.keys = {{1, "k"}};
        ExecFailAllocation(nullptr, nth);
        succeeded = Import(p12, "PW") == 1;
        ExecFailAllocation(nullptr, 0);
        failures += !succeeded;
        EXPECT_EQ(ExecLiveBlocks(), blocks) << nth;
        if (!succeeded) {
            EXPECT_EQ(Names(fresh + "/usercerts"), std::set<std::string>{}) << nth;
            EXPECT_EQ(Names(fresh + "/private"), std::set<std::string>{}) << nth;
        }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failures, 2);
    SetAssign("AmiSSL", store.c_str());
    succeeded = false;
    std::string out12 = dir + "/out.p12";
    for (ULONG nth = 1; nth < 200 && !succeeded; ++nth) {
        person.unlocks = {{1, "unlock me"}};
        EVP_PKEY *key = UserCerts_FindKey(&job, cert);
        ASSERT_NE(key, nullptr);
        ExecFailAllocation(nullptr, nth);
        succeeded = UserCerts_ExportPKCS12(&job, out12.c_str(), cert, key, "ep") == 1;
        ExecFailAllocation(nullptr, 0);
        EXPECT_EQ(ExecLiveBlocks(), blocks) << nth;
        if (!succeeded) {
            EXPECT_FALSE(FileExists(out12)) << nth;
        }
    }
    EXPECT_TRUE(succeeded);
}

}  // namespace
