// The TLS library table's calls for the certificate pages, against the
// openssl tool as the independent side: file BIOs over the task's DOS calls,
// the RSA public key block written and read without deprecated calls, the
// legacy provider's PKCS#12 ciphers, and contexts made through the table.
#include "amissl/amissl.h"
#include "common/host_fixture.h"
#include "common/peers.h"
#include "interfaces/ihost.h"
#include "host/net.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

using namespace cvtest;

constexpr int kRsa = 6;                // EVP_PKEY_RSA
constexpr int kNidRc2_40 = 149;        // pbeWithSHA1And40BitRC2-CBC
// The two PKCS#7 content types decide, in the PKCS#12 test, whether a safe is unpacked as it is or
// with the password.
constexpr int kNidData = 21, kNidEncrypted = 26;

// Every BIO, key and certificate in these tests is made and freed through t, so the tests exercise
// the table's entries and not a directly linked library. Scratch files go below dir, which
// TearDown removes.
class TlsTable : public HostTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first and goes down last, so the table and the directory are
        // only used while it stands.
        HostTest::SetUp();
        t = AmiSSLAtLeast(HostTLSInterface(), 2);
        // A fatal failure in SetUp keeps googletest from running the test body, which is why the
        // tests use t without checking it again.
        ASSERT_NE(t, nullptr);
        dir = MakePeerDir("tlstable");
    }
    void TearDown() override
    {
        RemoveTree(dir);
        HostTest::TearDown();
    }
    // The whole content of a BIO read as a file.
    std::string ReadVia(const std::string &name)
    {
        // Reads in pieces of up to 512 bytes until BIO_read gives 0 or less. The byte count goes
        // to append, so NUL bytes in a file are kept. A name that cannot be opened gives the
        // marker text instead, which tells it apart from an empty file.
        BIO *bio = t->BIO_new(t->BIO_s_file());
        std::string got;
        if (t->BIO_read_filename(bio, name.c_str()) == 1) {
            char buf[512];
            int n;
            while ((n = t->BIO_read(bio, buf, sizeof buf)) > 0)
                got.append(buf, static_cast<size_t>(n));
        } else {
            got = "(not read)";
        }
        t->BIO_free(bio);
        return got;
    }
    // Gives null both when the file cannot be opened and when it holds no readable certificate.
    // The certificate does not depend on the BIO, which is gone on return; the caller frees it
    // with X509_free.
    X509 *ReadCert(const std::string &path)
    {
        BIO *bio = t->BIO_new(t->BIO_s_file());
        X509 *x = t->BIO_read_filename(bio, path.c_str()) == 1 ? t->PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)
                                                               : nullptr;
        t->BIO_free(bio);
        return x;
    }
    AmiSSLIFace *t = nullptr;
    std::string dir;
};

TEST_F(TlsTable, IsVersionTwoAndAnOlderTableCountsAsNone)
{
    EXPECT_EQ(t->Version, 2u);
    EXPECT_EQ(t->Size, sizeof(AmiSSLIFace));
    // The version is lowered in a copy, so that the table other code uses stays as it is.
    AmiSSLIFace old = *t;
    old.Version = 1;
    EXPECT_EQ(AmiSSLAtLeast(&old, 2), nullptr);
    EXPECT_EQ(AmiSSLAtLeast(nullptr, 1), nullptr);
    // Every entry is filled.
    auto *words = reinterpret_cast<void *const *>(&t->SSL_new);
    // Counts pointer-sized words from SSL_new to the end of the struct. This holds only while
    // everything from SSL_new on is a pointer; a plain data member added behind it would be tested
    // as an entry too.
    size_t count = (sizeof(AmiSSLIFace) - offsetof(AmiSSLIFace, SSL_new)) / sizeof(void *);
    for (size_t i = 0; i < count; ++i)
        EXPECT_NE(words[i], nullptr) << "entry " << i;
}

// ---------------------------------------------------------------- file BIOs

TEST_F(TlsTable, ReadsThroughAnAssignAndRelativeToTheCurrentDirectory)
{
    ASSERT_TRUE(WriteFile(dir + "/one.txt", "through the assign\n"));
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(dir + "/sub/rel.txt", "relative\n"));
    SetAssign("TlsTableTest", dir.c_str());
    EXPECT_EQ(ReadVia("TlsTableTest:one.txt"), "through the assign\n");
    EXPECT_EQ(ReadVia("TlsTableTest:sub/rel.txt"), "relative\n");

    // The task's current directory, not the process's.
    ASSERT_NE(access("rel.txt", F_OK), 0);
    // The check above shows that the process's own directory has no rel.txt, so a successful read
    // of the bare name can only come through the lock made current below.
    BPTR lock = Lock("TlsTableTest:sub", SHARED_LOCK);
    ASSERT_NE(lock, 0);
    BPTR old = CurrentDir(lock);
    EXPECT_EQ(ReadVia("rel.txt"), "relative\n");
    // A second read of the same BIO starts again from the beginning.
    BIO *bio = t->BIO_new(t->BIO_s_file());
    char buf[64] = {};
    ASSERT_EQ(t->BIO_read_filename(bio, "rel.txt"), 1);
    // "relative\n" is 9 bytes, so one read takes the whole file and the next gives 0 for its end.
    // Naming the file again must then deliver the same 9 bytes.
    EXPECT_EQ(t->BIO_read(bio, buf, sizeof buf), 9);
    EXPECT_EQ(t->BIO_read(bio, buf, sizeof buf), 0);
    ASSERT_EQ(t->BIO_read_filename(bio, "rel.txt"), 1);
    EXPECT_EQ(t->BIO_read(bio, buf, sizeof buf), 9);
    t->BIO_free(bio);
    // Cleared first, so the code seen afterwards comes from the failed open. ReadVia frees its BIO
    // before IoErr is asked, so freeing must not overwrite the code either.
    SetIoErr(0);
    EXPECT_EQ(ReadVia("missing.txt"), "(not read)");
    EXPECT_EQ(IoErr(), ERROR_OBJECT_NOT_FOUND);
    // The old directory goes back before the unlock, because a lock must not be released while it
    // is still the current directory.
    CurrentDir(old);
    UnLock(lock);
    SetAssign("TlsTableTest", nullptr);
}

TEST_F(TlsTable, WriteFilenameMakesANewOwnerOnlyFileAndNeverReplacesOrFollows)
{
    std::string path = dir + "/new.pem";
    BIO *bio = t->BIO_new(t->BIO_s_file());
    ASSERT_EQ(t->BIO_write_filename(bio, path.c_str()), 1);
    // The file exists from the moment it is named.
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(t->BIO_write(bio, "abc", 3), 3);
    EXPECT_EQ(t->BIO_flush(bio), 1);
    // Read by other means while the BIO is still open: the flush alone must have brought the bytes
    // to the file.
    EXPECT_EQ(ReadFile(path), "abc");
    // No flush follows this write, so freeing the BIO has to write out what is still collected. It
    // also has to land behind "abc" and not over it.
    EXPECT_EQ(t->BIO_write(bio, "def", 3), 3);
    t->BIO_free(bio);
    EXPECT_EQ(ReadFile(path), "abcdef");

    // Onto a name that is taken: refused, the file left as it was.
    SetIoErr(0);
    bio = t->BIO_new(t->BIO_s_file());
    EXPECT_EQ(t->BIO_write_filename(bio, path.c_str()), 0);
    EXPECT_EQ(IoErr(), ERROR_OBJECT_EXISTS);
    // The result is left unchecked; what counts is that a write and a free after the refusal do
    // not touch the existing file.
    t->BIO_write(bio, "x", 1);
    t->BIO_free(bio);
    EXPECT_EQ(ReadFile(path), "abcdef");

    // Onto a link to nothing: refused, nothing made where it points.
    std::string target = dir + "/target", link = dir + "/dangling";
    // A check that follows the link finds nothing and would take the name as free. The link itself
    // already occupies the name, so making a new file must be refused.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    bio = t->BIO_new(t->BIO_s_file());
    EXPECT_EQ(t->BIO_write_filename(bio, link.c_str()), 0);
    t->BIO_free(bio);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

// Fails the way a DOS Write does: -1 as the result, with the reason left in IoErr.
LONG FailingWrite(DOSIFace *self, BPTR, CONST_APTR, LONG)
{
    self->SetIoErr(self, ERROR_DISK_FULL);
    return -1;
}

TEST_F(TlsTable, FlushReportsAFailedWrite)
{
    X509 *cert = nullptr;
    {
        // Any certificate will do for the written data.
        std::string cmd = "cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                                         "-days 2 -subj /CN=Flush >/dev/null 2>&1";
        ASSERT_EQ(RunCommand(cmd), 0);
        cert = ReadCert(dir + "/c.pem");
        ASSERT_NE(cert, nullptr);
    }
    // The task's own DOS interface with a Write that fails.
    CVTaskContext *context = CurrentTaskContext();
    ASSERT_NE(context, nullptr);
    DOSIFace *real = context->IDOS;
    // Only Write is exchanged in the copy, so opening and closing still work and the failure can
    // come from writing alone.
    DOSIFace failing = *real;
    failing.Write = FailingWrite;
    context->IDOS = &failing;
    BIO *bio = t->BIO_new(t->BIO_s_file());
    ASSERT_EQ(t->BIO_write_filename(bio, (dir + "/out.pem").c_str()), 1);
    // Collected data cannot fail; the flush tells.
    EXPECT_EQ(t->PEM_write_bio_X509(bio, cert), 1);
    // Cleared after the certificate was written into the BIO, so ERROR_DISK_FULL below must stem
    // from the flush.
    SetIoErr(0);
    EXPECT_EQ(t->BIO_flush(bio), 0);
    EXPECT_EQ(IoErr(), ERROR_DISK_FULL);
    t->BIO_free(bio);
    // Put back before the next BIO, whose writes must reach the real device, and before the local
    // copy goes out of scope.
    context->IDOS = real;

    // A full device the user named.
    bio = t->BIO_new(t->BIO_s_file());
    // /dev/full can be opened, but each write to it fails for lack of space. It already exists, so
    // BIO_write_filename would refuse it; BIO_replace_filename is the call that accepts a taken
    // name.
    ASSERT_EQ(t->BIO_replace_filename(bio, "/dev/full"), 1);
    EXPECT_EQ(t->PEM_write_bio_X509(bio, cert), 1);
    EXPECT_EQ(t->BIO_flush(bio), 0);
    t->BIO_free(bio);

    // Replacing an existing file of the user's empties it first.
    ASSERT_TRUE(WriteFile(dir + "/old.cer", std::string(5000, 'x')));
    bio = t->BIO_new(t->BIO_s_file());
    // The 5000 old bytes are far more than the DER certificate takes, so a file that was not
    // emptied would keep a tail of x bytes and differ from the tool's output.
    ASSERT_EQ(t->BIO_replace_filename(bio, (dir + "/old.cer").c_str()), 1);
    EXPECT_EQ(t->i2d_X509_bio(bio, cert), 1);
    EXPECT_EQ(t->BIO_flush(bio), 1);
    t->BIO_free(bio);
    std::string der;
    // Both files are turned into hex text, so binary data can be compared and printed as strings.
    ASSERT_EQ(RunCommand("openssl x509 -in '" + dir + "/c.pem' -outform DER | od -An -tx1 | tr -d ' \\n'", &der), 0);
    std::string ours;
    RunCommand("od -An -tx1 '" + dir + "/old.cer' | tr -d ' \\n'", &ours);
    EXPECT_EQ(ours, der);
    t->X509_free(cert);
}

// ---------------------------------------------------------------- keys without deprecated calls

TEST_F(TlsTable, RsaPublicKeyBlockMatchesTheToolAndReadsBackBeforeTheKey)
{
    // Only the RSA case writes and reads the extra public key block; the other two show that a
    // file with the private key alone suits the tool.
    struct Case {
        const char *What, *NewKey;
    } cases[] = {
        {"RSA", "rsa:2048"},
        {"EC P-256", "ec -pkeyopt ec_paramgen_curve:P-256"},
        {"Ed25519", "ed25519"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // The old files are removed first, so a failed run cannot leave the previous case's key
        // and certificate to be tested again.
        std::string cmd = "cd '" + dir + "' && rm -f k.pem c.pem && openssl req -x509 -newkey " + c.NewKey +
                          " -nodes -keyout k.pem -out c.pem -days 2 -subj /CN=Key >/dev/null 2>&1";
        ASSERT_EQ(RunCommand(cmd), 0);
        X509 *cert = ReadCert(dir + "/c.pem");
        ASSERT_NE(cert, nullptr);
        EVP_PKEY *certKey = t->X509_get_pubkey(cert);
        ASSERT_NE(certKey, nullptr);
        BIO *in = t->BIO_new(t->BIO_s_file());
        ASSERT_EQ(t->BIO_read_filename(in, (dir + "/k.pem").c_str()), 1);
        EVP_PKEY *key = t->PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        t->BIO_free(in);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(t->EVP_PKEY_eq(key, certKey), 1);
        EXPECT_EQ(t->X509_check_private_key(cert, key), 1);

        // The key file as the client page writes it.
        std::string file = dir + "/stored." + std::to_string(&c - cases);
        BIO *out = t->BIO_new(t->BIO_s_file());
        // The file name ends in the case's index (stored.0, stored.1, stored.2), because this call
        // refuses a name that is already taken.
        ASSERT_EQ(t->BIO_write_filename(out, file.c_str()), 1);
        bool rsa = t->EVP_PKEY_get_base_id(key) == kRsa;
        if (rsa) {
            unsigned char *der = nullptr;
            // With a null der the call allocates the buffer itself, and it must be released with
            // CRYPTO_free.
            int length = t->i2d_PublicKey(key, &der);
            ASSERT_GT(length, 0);
            // PEM_write_bio returns the number of bytes written and not 1, hence the test for more
            // than 0.
            EXPECT_GT(t->PEM_write_bio(out, "RSA PUBLIC KEY", "", der, length), 0);
            t->CRYPTO_free(der);
        }
        EXPECT_EQ(t->PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr), 1);
        EXPECT_EQ(t->BIO_flush(out), 1);
        t->BIO_free(out);

        if (rsa) {
            ASSERT_EQ(RunCommand("openssl rsa -in '" + dir + "/k.pem' -RSAPublicKey_out -out '" + dir + "/tool.pub'"), 0);
            std::string tool = ReadFile(dir + "/tool.pub");
            ASSERT_NE(tool.find("BEGIN RSA PUBLIC KEY"), std::string::npos);
            std::string ours = ReadFile(file);
            // Only as many characters as the tool wrote are compared, since the private key
            // follows the block in our file.
            EXPECT_EQ(ours.substr(0, tool.size()), tool);

            // Read back as the export finds a key: the block, then the key.
            in = t->BIO_new(t->BIO_s_file());
            ASSERT_EQ(t->BIO_read_filename(in, file.c_str()), 1);
            char *name = nullptr, *header = nullptr;
            unsigned char *data = nullptr;
            long length = 0;
            ASSERT_EQ(t->PEM_read_bio(in, &name, &header, &data, &length), 1);
            EXPECT_STREQ(name, "RSA PUBLIC KEY");
            const unsigned char *p = data;
            // d2i_PublicKey moves p past the bytes it used, so data keeps the start of the buffer
            // for CRYPTO_free.
            EVP_PKEY *pub = t->d2i_PublicKey(kRsa, nullptr, &p, length);
            ASSERT_NE(pub, nullptr);
            EXPECT_EQ(t->EVP_PKEY_eq(pub, certKey), 1);
            t->EVP_PKEY_free(pub);
            t->CRYPTO_free(name);
            t->CRYPTO_free(header);
            t->CRYPTO_free(data);
            // The same BIO is read on from behind the first block, so the private key must be
            // found without opening the file again.
            EVP_PKEY *again = t->PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(t->X509_check_private_key(cert, again), 1);
            t->EVP_PKEY_free(again);
            t->BIO_free(in);
        } else {
            std::string check;
            EXPECT_EQ(RunCommand("openssl pkey -in '" + file + "' -noout", &check), 0) << check;
        }
        // The digest the page names both files after: the certificate's key
        // and the key's public half encode alike.
        unsigned char *a = nullptr, *b = nullptr;
        int la = t->i2d_PublicKey(certKey, &a), lb = t->i2d_PublicKey(key, &b);
        // When neither key gives an encoding there is nothing to compare. If only one does, the
        // lengths differ and the test fails.
        if (la > 0 || lb > 0) {
            EXPECT_EQ(la, lb);
            // The lengths are compared first, so memcmp only runs when both buffers hold la bytes.
            EXPECT_TRUE(la == lb && std::memcmp(a, b, static_cast<size_t>(la)) == 0);
        }
        t->CRYPTO_free(a);
        t->CRYPTO_free(b);
        t->EVP_PKEY_free(key);
        t->EVP_PKEY_free(certKey);
        t->X509_free(cert);
    }
}

// ---------------------------------------------------------------- PKCS#12 with the legacy ciphers

TEST_F(TlsTable, LegacyCiphersPackAndUnpack)
{
    std::string cmd = "cd '" + dir + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem -days 2 "
                                     "-subj /CN=P12 >/dev/null 2>&1 && openssl pkcs12 -export -legacy -inkey k.pem "
                                     "-in c.pem -passout pass:pw -out legacy.p12 2>/dev/null";
    ASSERT_EQ(RunCommand(cmd), 0);

    // A file the tool made with the legacy ciphers unpacks.
    BIO *in = t->BIO_new(t->BIO_s_file());
    ASSERT_EQ(t->BIO_read_filename(in, (dir + "/legacy.p12").c_str()), 1);
    PKCS12 *p12 = t->d2i_PKCS12_bio(in, nullptr);
    t->BIO_free(in);
    ASSERT_NE(p12, nullptr);
    // A length of -1 means that the password ends at its NUL.
    EXPECT_EQ(t->PKCS12_verify_mac(p12, "pw", -1), 1);
    OPENSSL_STACK *safes = t->PKCS12_unpack_authsafes(p12);
    ASSERT_NE(safes, nullptr);
    int certs = 0, keys = 0;
    for (int i = 0; i < t->OPENSSL_sk_num(safes); ++i) {
        auto *p7 = static_cast<PKCS7 *>(t->OPENSSL_sk_value(safes, i));
        int nid = t->PKCS7_type_nid(p7);
        // A content of another type gives null, and the assertion below then names that type.
        OPENSSL_STACK *bags = nid == kNidData        ? t->PKCS12_unpack_p7data(p7)
                              : nid == kNidEncrypted ? t->PKCS12_unpack_p7encdata(p7, "pw", -1)
                                                     : nullptr;
        ASSERT_NE(bags, nullptr) << "content of type " << nid;
        for (int j = 0; j < t->OPENSSL_sk_num(bags); ++j) {
            auto *bag = static_cast<PKCS12_SAFEBAG *>(t->OPENSSL_sk_value(bags, j));
            // Each comparison adds 0 or 1, so the totals run over all safes. The tool packed one
            // certificate and one key, hence 1 and 1 at the end.
            certs += t->PKCS12_SAFEBAG_get_nid(bag) == 152;
            keys += t->PKCS12_SAFEBAG_get_nid(bag) == 151;
        }
        // Frees the bags along with their stack. p7 still belongs to safes and goes with it after
        // the loop.
        t->OPENSSL_sk_pop_free(bags, reinterpret_cast<void (*)(void *)>(t->PKCS12_SAFEBAG_free));
    }
    t->OPENSSL_sk_pop_free(safes, reinterpret_cast<void (*)(void *)>(t->PKCS7_free));
    t->PKCS12_free(p12);
    EXPECT_EQ(certs, 1);
    EXPECT_EQ(keys, 1);

    // A certificate safe under RC2-40, as the export packs it, which the
    // tool reads back.
    X509 *cert = ReadCert(dir + "/c.pem");
    ASSERT_NE(cert, nullptr);
    PKCS12_SAFEBAG *bag = t->PKCS12_SAFEBAG_create_cert(cert);
    ASSERT_NE(bag, nullptr);
    OPENSSL_STACK *bags = t->OPENSSL_sk_new_null();
    ASSERT_GT(t->OPENSSL_sk_push(bags, bag), 0);
    // The null salt of length 0 has the library choose one. The 2048 iterations reappear in the
    // tool's report, which the last check looks for.
    PKCS7 *safe = t->PKCS12_pack_p7encdata(kNidRc2_40, "pw", -1, nullptr, 0, 2048, bags);
    ASSERT_NE(safe, nullptr) << "RC2-40 needs the legacy provider";
    // The safe holds its own encrypted encoding of the bags, so they can go before it is written.
    t->OPENSSL_sk_pop_free(bags, reinterpret_cast<void (*)(void *)>(t->PKCS12_SAFEBAG_free));
    OPENSSL_STACK *all = t->OPENSSL_sk_new_null();
    t->OPENSSL_sk_push(all, safe);
    p12 = t->PKCS12_init(kNidData);
    ASSERT_NE(p12, nullptr);
    EXPECT_EQ(t->PKCS12_pack_authsafes(p12, all), 1);
    EXPECT_EQ(t->PKCS12_set_mac(p12, "pw", -1, nullptr, 0, 1, nullptr), 1);
    BIO *out = t->BIO_new(t->BIO_s_file());
    ASSERT_EQ(t->BIO_write_filename(out, (dir + "/ours.p12").c_str()), 1);
    EXPECT_EQ(t->i2d_PKCS12_bio(out, p12), 1);
    EXPECT_EQ(t->BIO_flush(out), 1);
    t->BIO_free(out);
    // Packing encoded the safes into p12 and did not take them over, so the stack and the PKCS#12
    // object are freed separately.
    t->OPENSSL_sk_pop_free(all, reinterpret_cast<void (*)(void *)>(t->PKCS7_free));
    t->PKCS12_free(p12);
    t->X509_free(cert);
    std::string info;
    EXPECT_EQ(RunCommand("openssl pkcs12 -info -noout -legacy -in '" + dir + "/ours.p12' -passin pass:pw", &info), 0)
        << info;
    // A successful exit alone would not show which cipher was used; this line of the report proves
    // both cipher and iteration count.
    EXPECT_NE(info.find("pbeWithSHA1And40BitRC2-CBC, Iteration 2048"), std::string::npos) << info;
}

// ---------------------------------------------------------------- contexts of the caller

TEST_F(TlsTable, ContextsMadeThroughTheTableAreFreedNotKept)
{
    // If freed contexts were put aside for reuse, the six rounds would raise this count; it has to
    // be the same afterwards.
    size_t before = HostSpareTLSContextCount();
    for (int i = 0; i < 6; ++i) {
        SSL_CTX *ctx = t->SSL_CTX_new(t->TLS_method());
        ASSERT_NE(ctx, nullptr);
        t->SSL_CTX_set_cipher_list(ctx, "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM");
        SSL *ssl = t->SSL_new(ctx);
        ASSERT_NE(ssl, nullptr);
        // The list belongs to ssl, so it is not freed here and must not be used after SSL_free.
        OPENSSL_STACK *ciphers = t->SSL_get_ciphers(ssl);
        ASSERT_GT(t->OPENSSL_sk_num(ciphers), 0);
        auto *first = static_cast<const SSL_CIPHER *>(t->OPENSSL_sk_value(ciphers, 0));
        char line[256];
        ASSERT_NE(t->SSL_CIPHER_description(first, line, sizeof line), nullptr);
        EXPECT_NE(std::strstr(line, t->SSL_CIPHER_get_name(first)), nullptr);
        EXPECT_NE(std::strstr(line, "Kx="), nullptr);
        EXPECT_NE(t->SSL_CIPHER_get_version(first), nullptr);
        t->SSL_free(ssl);
        t->SSL_CTX_free(ctx);
    }
    EXPECT_EQ(HostSpareTLSContextCount(), before);
}

TEST_F(TlsTable, ListsFromAllGainTheLegacyOnlyCiphersAndDefaultStaysAsItIs)
{
    // What the tool answers with both providers is what our contexts hold
    // (on Debian 12 SEED-SHA is in the second list only with "legacy").
    for (const char *list : {"DEFAULT", "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM"}) {
        std::string tool;
        // Both providers are named, because naming one keeps the default provider from being
        // loaded by itself.
        ASSERT_EQ(RunCommand(std::string("openssl ciphers -provider legacy -provider default '") + list + "'", &tool),
                  0);
        // The tool ends its list with a line end, which the joined names below do not have.
        while (!tool.empty() && (tool.back() == '\n' || tool.back() == '\r'))
            tool.pop_back();
        SSL_CTX *ctx = t->SSL_CTX_new(t->TLS_method());
        t->SSL_CTX_set_cipher_list(ctx, list);
        SSL *ssl = t->SSL_new(ctx);
        std::string ours;
        OPENSSL_STACK *ciphers = t->SSL_get_ciphers(ssl);
        for (int i = 0; i < t->OPENSSL_sk_num(ciphers); ++i) {
            auto *c = static_cast<const SSL_CIPHER *>(t->OPENSSL_sk_value(ciphers, i));
            // Joined with colons as the tool prints them, so the comparison covers the order of
            // preference as well as the set of ciphers.
            ours += (ours.empty() ? "" : ":") + std::string(t->SSL_CIPHER_get_name(c));
        }
        t->SSL_free(ssl);
        t->SSL_CTX_free(ctx);
        EXPECT_EQ(ours, tool) << list;
    }
}

}  // namespace
