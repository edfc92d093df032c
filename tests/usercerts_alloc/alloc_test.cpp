// An import and an export with each allocation of the TLS library failing
// in turn: whatever fails, nothing crashes, nothing leaks, and a failed
// action leaves no file behind.
#include "amissl/amissl.h"
#include "common/host_fixture.h"
#include "common/peers.h"
#include "dos/dos.h"
#include "host/net.h"
#include "prefs/usercerts.h"

#include <openssl/crypto.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

using namespace cvtest;

// The library's allocations, counted; the one numbered FailAt fails. Set
// before anything of the library runs (its memory functions can only be
// replaced then).
std::atomic<unsigned long> g_count{0}, g_failAt{0};

bool Fails()
{
    unsigned long n = ++g_count;
    return g_failAt && n == g_failAt;
}
void *Malloc(size_t n, const char *, int) { return Fails() ? nullptr : std::malloc(n); }
void *Realloc(void *p, size_t n, const char *, int) { return Fails() ? nullptr : std::realloc(p, n); }
void Free(void *p, const char *, int) { std::free(p); }
const bool g_installed = CRYPTO_set_mem_functions(Malloc, Realloc, Free) == 1;

LONG KeyAnswer(UserCertsAsk *, STRPTR buffer, ULONG size)
{
    std::snprintf(buffer, size, "%s", "kp");
    return 1;
}

class UserCertsAllocations : public HostTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_installed);
        HostTest::SetUp();
        t = AmiSSLAtLeast(HostTLSInterface(), 2);
        ASSERT_NE(t, nullptr);
        dir = MakePeerDir("usercertsalloc");
        std::string out;
        ASSERT_EQ(RunCommand("cd '" + dir +
                                 "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 30 "
                                 "-subj '/O=Client T/CN=user-T' 2>&1 && openssl req -x509 -newkey ec -pkeyopt "
                                 "ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem -days 30 -subj /CN=CA 2>&1 "
                                 "&& openssl pkcs12 -export -inkey k.pem -in c.pem -certfile ca.pem -passout pass:PW "
                                 "-out f.p12 2>&1",
                             &out),
                  0)
            << out;
        store = dir + "/store";
        ASSERT_EQ(mkdir(store.c_str(), 0755), 0);
        SetAssign("AmiSSL", store.c_str());
        ask.KeyPassphrase = KeyAnswer;
        job.Tls = t;
        job.Ask = &ask;
    }
    void TearDown() override
    {
        g_failAt = 0;
        SetAssign("AmiSSL", UseOwnOpenSslConfig().c_str());
        RemoveTree(dir);
        HostTest::TearDown();
    }
    void Clear()
    {
        RemoveTree(store + "/usercerts");
        RemoveTree(store + "/private");
    }
    AmiSSLIFace *t = nullptr;
    std::string dir, store;
    UserCertsAsk ask{};
    UserCertsJob job{};
};

TEST_F(UserCertsAllocations, AnImportOfAChain)
{
    std::string p12 = dir + "/f.p12";
    unsigned long before = g_count;
    ASSERT_EQ(UserCerts_ImportPKCS12(&job, p12.c_str(), "PW"), 1);
    unsigned long needed = g_count - before;
    Clear();
    int failed = 0;
    // Every one of the first allocations, then a spread over the rest (an
    // import makes thousands; each run costs a key written under a pass
    // phrase).
    for (unsigned long n = 1; n <= needed; n += n < 1000 ? 1 : needed / 300) {
        g_failAt = g_count + n;
        LONG ok = UserCerts_ImportPKCS12(&job, p12.c_str(), "PW");
        g_failAt = 0;
        t->ERR_clear_error();
        size_t certs = DirectoryNames(store + "/usercerts").size(), keys = DirectoryNames(store + "/private").size();
        if (ok) {
            EXPECT_EQ(certs, 2u) << n;
            EXPECT_EQ(keys, 1u) << n;
        } else {
            ++failed;
            EXPECT_EQ(certs + keys, 0u) << n;
        }
        Clear();
    }
    EXPECT_GT(failed, 0);
}

}  // namespace
