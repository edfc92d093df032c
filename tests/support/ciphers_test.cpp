// The cipher filter's two TLS lists: the cipher string for TLS 1.2 and older
// and the TLS 1.3 suites, for the masks the cipher page can store.
#include "support/cvsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Turns filter masks into the two TLS lists and compares them with the exact strings expected. A
// set bit keeps a row and a cleared one removes it, so the cases name the bits to clear and For is
// given the rest. The last test ties the table's rows to CV_CIPHER_FILTER_BITS.
constexpr const char *kBase = "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM";
constexpr const char *kAllSuites = "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256:"
                                   "TLS_AES_128_CCM_8_SHA256:TLS_AES_128_CCM_SHA256";

struct Lists {
    std::string Ciphers, Suites;
};

Lists For(ULONG mask)
{
    // The buffers have the sizes the library's header gives for each list, and the return copies
    // them into strings before they go.
    char list[CV_CIPHER_LIST_SIZE], suites[CV_CIPHER_SUITES_SIZE];
    CV_CipherFilterLists(mask, list, suites);
    return {list, suites};
}

constexpr ULONG kIDEA = 0x2000, kAES = 0x4000, kSHA1 = 0x40000, kSHA256 = 0x80000, kSHA384 = 0x100000;

TEST(CipherFilterLists, ClearedRowsRemoveTheirKeywordsAndTheirTls13Suites)
{
    // A cleared row always adds its keyword to the cipher string, but drops a suite only if the
    // suite uses it. Clearing AES leaves just the ChaCha20 suite, clearing both SHA-2 rows leaves
    // none, and IDEA with SHA1 touches no suite.
    struct Case {
        ULONG clear;
        std::string ciphers, suites;
    } cases[] = {
        {0, kBase, kAllSuites},
        {kIDEA | kSHA1, std::string(kBase) + ":-IDEA:-SHA1", kAllSuites},
        {kAES, std::string(kBase) + ":-AES", "TLS_CHACHA20_POLY1305_SHA256"},
        {kSHA256 | kSHA384, std::string(kBase) + ":-SHA256:-SHA384", ""},
        {kSHA384, std::string(kBase) + ":-SHA384",
         "TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256:TLS_AES_128_CCM_8_SHA256:TLS_AES_128_CCM_SHA256"},
        {0x20000 | kSHA256, std::string(kBase) + ":-CHACHA20:-SHA256", "TLS_AES_256_GCM_SHA384"},
    };
    for (const Case &c : cases) {
        // The bits no row uses never matter.
        for (ULONG spare : {0xFFC00000u, 0u}) {
            // Each case runs once with the unused high bits set and once with them zero, and both
            // must give the same lists.
            Lists l = For((0xFFFFFFFFu & ~c.clear) & (spare | CV_CIPHER_FILTER_BITS));
            EXPECT_EQ(l.Ciphers, c.ciphers) << std::hex << c.clear;
            EXPECT_EQ(l.Suites, c.suites) << std::hex << c.clear;
        }
    }
}

TEST(CipherFilterLists, EveryRowClearGivesAllKeywordsInTableOrder)
{
    Lists l = For(0xFFC00000u);
    EXPECT_EQ(l.Ciphers, std::string(kBase) +
                             ":-kRSA:-DH:-ECDH:-kPSK:-kSRP:-kRSAPSK:-kECDHEPSK:-kDHEPSK:-aRSA:-DSS:-ECDSA:-aPSK:-aSRP"
                             ":-IDEA:-AES:-CAMELLIA:-SEED:-CHACHA20:-ARIA:-SHA1:-SHA256:-SHA384");
    EXPECT_EQ(l.Suites, "");
}

TEST(CipherFilterLists, OnlyRowBitsNarrow)
{
    EXPECT_FALSE(CV_CipherFilterNarrows(0xFFFFFFFFu));
    EXPECT_FALSE(CV_CipherFilterNarrows(CV_CIPHER_FILTER_BITS));
    EXPECT_TRUE(CV_CipherFilterNarrows(0xFFFFFFFFu & ~0x200000u));  // ARIA, above the MAC rows
    // One cleared row bit, here the lowest, is enough to narrow.
    EXPECT_TRUE(CV_CipherFilterNarrows(0xFFFFFFFEu));
    ULONG all = 0;
    // Joining the bits of all rows catches a row added to the table without the constant, and the
    // reverse.
    for (const CV_CipherFilterRow &row : CV_CipherFilterTable)
        all |= row.Bit;
    EXPECT_EQ(all, CV_CIPHER_FILTER_BITS);
}

}  // namespace
