// The cipher filter of the preferences as the TLS lists it stands for: the
// cipher page previews these lists and the host's fetches offer them.
#include "cvsupport.h"

#include <cstring>

namespace {

// These repeat the bits of the AES, CHACHA20, SHA256 and SHA384 rows below and must change with
// them.
constexpr ULONG kAES = 0x4000, kCHACHA20 = 0x20000, kSHA256 = 0x80000, kSHA384 = 0x100000;

// Appends text at *at without passing end (the last byte stays for the NUL).
void Append(STRPTR &at, STRPTR end, CONST_STRPTR text)
{
    while (*text && at < end)
        *at++ = *text++;
    *at = 0;
}

}  // namespace

const CV_CipherFilterRow CV_CipherFilterTable[CV_CIPHER_FILTER_ROWS] = {
    {"RSA", "kRSA", 0x1},          {"DH", "DH", 0x2},
    {"ECDH", "ECDH", 0x4},         {"PSK", "kPSK", 0x8},
    {"SRP", "kSRP", 0x10},         {"RSAPSK", "kRSAPSK", 0x20},
    {"ECDHEPSK", "kECDHEPSK", 0x40}, {"DHEPSK", "kDHEPSK", 0x80},
    {"RSA", "aRSA", 0x100},        {"DSS", "DSS", 0x200},
    {"ECDSA", "ECDSA", 0x400},     {"PSK", "aPSK", 0x800},
    {"SRP", "aSRP", 0x1000},       {"IDEA", "IDEA", 0x2000},
    {"AES", "AES", 0x4000},        {"Camellia", "CAMELLIA", 0x8000},
    {"SEED", "SEED", 0x10000},     {"CHACHA20", "CHACHA20", 0x20000},
    {"ARIA", "ARIA", 0x200000},    {"SHA1", "SHA1", 0x40000},
    {"SHA256", "SHA256", 0x80000}, {"SHA384", "SHA384", 0x100000},
};

// Bits 22-31 are masked off first, so a mask that differs from "everything kept" only there does
// not count as narrowing.
bool CV_CipherFilterNarrows(ULONG mask) { return (mask & CV_CIPHER_FILTER_BITS) != CV_CIPHER_FILTER_BITS; }

void CV_CipherFilterLists(ULONG mask, STRPTR cipherList, STRPTR suites)
{
    STRPTR at = cipherList, end = cipherList + CV_CIPHER_LIST_SIZE - 1;
    *at = 0;
    Append(at, end, "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM");
    for (const CV_CipherFilterRow &row : CV_CipherFilterTable) {
        // A clear bit adds a removal: with 0x4000 clear the list gains ":-AES".
        if (!(mask & row.Bit)) {
            Append(at, end, ":-");
            Append(at, end, row.Keyword);
        }
    }

    at = suites;
    end = suites + CV_CIPHER_SUITES_SIZE - 1;
    *at = 0;
    // A suite needs all its families: clearing only SHA256 (0x80000) leaves TLS_AES_256_GCM_SHA384
    // alone.
    auto kept = [mask](ULONG bits) { return (mask & bits) == bits; };
    if (kept(kAES | kSHA384))
        Append(at, end, "TLS_AES_256_GCM_SHA384:");
    if (kept(kCHACHA20 | kSHA256))
        Append(at, end, "TLS_CHACHA20_POLY1305_SHA256:");
    if (kept(kAES | kSHA256))
        Append(at, end, "TLS_AES_128_GCM_SHA256:TLS_AES_128_CCM_8_SHA256:TLS_AES_128_CCM_SHA256:");
    // Each entry ends in a colon, so the last one is cut off. All five suites take 123 characters
    // of the 127 there is room for, so the final byte is indeed a colon. With no suite kept,
    // at[-1] would lie before the buffer.
    if (at > suites)
        at[-1] = 0;
}
