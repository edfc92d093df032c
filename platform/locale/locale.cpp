// Character classes and case of ISO-8859-1 from one fixed table, so the
// answers do not depend on the process locale or on the signedness of char.
#include "locale/locale.h"

#include <array>

namespace {

enum : UBYTE {
    C_UPPER = 1 << 0,
    C_LOWER = 1 << 1,
    C_ALPHA = 1 << 2,  // letters without a case (ª, º) have only this
    C_DIGIT = 1 << 3,
    C_SPACE = 1 << 4,
    C_PRINT = 1 << 5,
    C_PUNCT = 1 << 6,
};

struct Tables {
    std::array<UBYTE, 256> cls{};
    std::array<UBYTE, 256> lower{};
    std::array<UBYTE, 256> upper{};
};

constexpr Tables Build()
{
    Tables t;
    for (unsigned c = 0; c < 256; ++c) {
        t.lower[c] = static_cast<UBYTE>(c);
        t.upper[c] = static_cast<UBYTE>(c);
    }
    for (unsigned c = 'A'; c <= 'Z'; ++c) {
        t.cls[c] |= C_UPPER | C_ALPHA;
        t.cls[c + 32] |= C_LOWER | C_ALPHA;
        t.lower[c] = static_cast<UBYTE>(c + 32);
        t.upper[c + 32] = static_cast<UBYTE>(c);
    }
    // À..Þ and à..þ pair up 32 apart, except × and ÷ which are no letters.
    for (unsigned c = 0xC0; c <= 0xDE; ++c) {
        if (c == 0xD7)
            continue;
        t.cls[c] |= C_UPPER | C_ALPHA;
        t.cls[c + 32] |= C_LOWER | C_ALPHA;
        t.lower[c] = static_cast<UBYTE>(c + 32);
        t.upper[c + 32] = static_cast<UBYTE>(c);
    }
    // Lower case letters with no upper case in this set: µ, ß, ÿ.
    for (unsigned c : {0xB5u, 0xDFu, 0xFFu})
        t.cls[c] |= C_LOWER | C_ALPHA;
    t.cls[0xAA] |= C_ALPHA;
    t.cls[0xBA] |= C_ALPHA;
    for (unsigned c = '0'; c <= '9'; ++c)
        t.cls[c] |= C_DIGIT;
    for (unsigned c : {0x09u, 0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0x20u})
        t.cls[c] |= C_SPACE;
    for (unsigned c = 0x20; c < 256; ++c) {
        if (c >= 0x7F && c < 0xA0)
            continue;
        t.cls[c] |= C_PRINT;
        // Punctuation: what is visible and neither letter nor digit. The
        // space and the no-break space are printing but not visible.
        if (c != 0x20 && c != 0xA0 && !(t.cls[c] & (C_ALPHA | C_DIGIT)))
            t.cls[c] |= C_PUNCT;
    }
    return t;
}

constexpr Tables kTables = Build();

bool Has(ULONG c, UBYTE cls)
{
    return c < 256 && (kTables.cls[c] & cls);
}

}  // namespace

ULONG ToLower(ULONG c) { return c < 256 ? kTables.lower[c] : c; }
ULONG ToUpper(ULONG c) { return c < 256 ? kTables.upper[c] : c; }
BOOL IsAlNum(ULONG c) { return Has(c, C_ALPHA | C_DIGIT); }
BOOL IsAlpha(ULONG c) { return Has(c, C_ALPHA); }
BOOL IsDigit(ULONG c) { return Has(c, C_DIGIT); }
BOOL IsSpace(ULONG c) { return Has(c, C_SPACE); }
BOOL IsUpper(ULONG c) { return Has(c, C_UPPER); }
BOOL IsLower(ULONG c) { return Has(c, C_LOWER); }
BOOL IsPrint(ULONG c) { return Has(c, C_PRINT); }
BOOL IsPunct(ULONG c) { return Has(c, C_PUNCT); }
