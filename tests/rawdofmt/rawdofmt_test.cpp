// The system formatter: sizes and their truncation, signs, widths and flags,
// strings, and what it does with missing or mistyped arguments.
#include "exec/exec.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What one RawDoFmt call sent to Collect. NULs are counted and kept out of text, so text holds
// just the visible characters.
struct Collected {
    std::string text;
    int nuls = 0;
    bool charAfterNul = false;
};

void Collect(char c, APTR data)
{
    auto *out = static_cast<Collected *>(data);
    // Tested before c is counted, so the first NUL doesn't set the flag, but a second NUL or any
    // other character after it does.
    if (out->nuls)
        out->charAfterNul = true;
    if (c == '\0')
        ++out->nuls;
    else
        out->text += c;
}

// Besides returning the text, it checks on each call that the output ends with exactly one NUL and
// that the returned count leaves that NUL out. The format is added to each message because many
// cases share these checks.
std::string Format(const char *format, std::vector<FmtArg> args)
{
    Collected out;
    size_t n = RawDoFmt(format, args.data(), args.size(), Collect, &out);
    EXPECT_EQ(out.nuls, 1) << format;
    EXPECT_FALSE(out.charAfterNul) << format;
    EXPECT_EQ(n, out.text.size()) << format;
    return out.text;
}

struct Case {
    const char *format;
    std::vector<FmtArg> args;
    const char *want;
};

void RunCases(const std::vector<Case> &cases)
{
    for (const Case &c : cases)
        EXPECT_EQ(Format(c.format, c.args), c.want) << "format \"" << c.format << "\"";
}

TEST(RawDoFmt, ThirtyTwoBitValues)
{
    // The directive, not the argument's type, decides the sign: -5 under %lu is 4294967296 - 5 =
    // 4294967291.
    RunCases({
        {"%ld", {FmtArg(-5)}, "-5"},
        {"%ld", {FmtArg(0)}, "0"},
        {"%ld", {FmtArg(INT32_MAX)}, "2147483647"},
        {"%ld", {FmtArg(INT32_MIN)}, "-2147483648"},
        {"%lu", {FmtArg(static_cast<LONG>(-5))}, "4294967291"},
        {"%lu", {FmtArg(UINT32_MAX)}, "4294967295"},
        {"%lx", {FmtArg(0xDEADBEEFu)}, "deadbeef"},
        {"%lX", {FmtArg(0xDEADBEEFu)}, "DEADBEEF"},
        {"%lx", {FmtArg(-1)}, "ffffffff"},
        {"%lD", {FmtArg(-42)}, "-42"},
        {"%lc%lc", {FmtArg('o'), FmtArg(static_cast<ULONG>('k'))}, "ok"},
        // A 64-bit host value for a 32-bit directive: its low 32 bits.
        {"%ld", {FmtArg(static_cast<QUAD>(0x1FFFFFFFFLL))}, "-1"},
        {"%lu", {FmtArg(static_cast<UQUAD>(0x100000005ULL))}, "5"},
    });
}

TEST(RawDoFmt, SixteenBitWithoutL)
{
    // The value is cut to its low 16 bits before the sign is applied: 70000 - 65536 = 4464, and
    // 40000, which is above 32767, becomes 40000 - 65536 = -25536. For %c, 0x141 keeps 0x41, the
    // letter A.
    RunCases({
        {"%d", {FmtArg(-5)}, "-5"},
        {"%d", {FmtArg(70000)}, "4464"},
        {"%d", {FmtArg(40000)}, "-25536"},
        {"%D", {FmtArg(0x18000)}, "-32768"},
        {"%u", {FmtArg(-1)}, "65535"},
        {"%u", {FmtArg(65536 + 7)}, "7"},
        {"%x", {FmtArg(0x12345678)}, "5678"},
        {"%X", {FmtArg(0xABCDEFu)}, "CDEF"},
        {"%c", {FmtArg(0x141)}, "A"},
    });
}

TEST(RawDoFmt, SixtyFourBitValues)
{
    RunCases({
        {"%lld", {FmtArg(INT64_MIN)}, "-9223372036854775808"},
        {"%lld", {FmtArg(INT64_MAX)}, "9223372036854775807"},
        {"%llu", {FmtArg(UINT64_MAX)}, "18446744073709551615"},
        {"%llx", {FmtArg(0x0123456789ABCDEFULL)}, "123456789abcdef"},
        {"%llX", {FmtArg(0xFEDCBA9876543210ULL)}, "FEDCBA9876543210"},
        // A 32-bit argument widens by its own sign.
        {"%lld", {FmtArg(-7)}, "-7"},
        {"%llu", {FmtArg(static_cast<ULONG>(0xFFFFFFFFu))}, "4294967295"},
        {"%llx", {FmtArg(-1)}, "ffffffffffffffff"},
    });
}

TEST(RawDoFmt, WidthsAndFlags)
{
    // Zeros go between the sign and the digits, a minus flag overrides the zero flag, and strings
    // are padded with spaces even when zeros are asked for. A width never cuts: INT64_MIN already
    // takes 20 characters with its sign, so %020lld adds nothing.
    RunCases({
        {"[%5ld]", {FmtArg(42)}, "[   42]"},
        {"[%-5ld]", {FmtArg(42)}, "[42   ]"},
        {"[%05ld]", {FmtArg(42)}, "[00042]"},
        {"[%05ld]", {FmtArg(-42)}, "[-0042]"},
        {"[%5ld]", {FmtArg(-42)}, "[  -42]"},
        {"[%-05ld]", {FmtArg(7)}, "[7    ]"},
        {"[%08lx]", {FmtArg(0xBEEFu)}, "[0000beef]"},
        {"[%2ld]", {FmtArg(12345)}, "[12345]"},
        {"[%6s]", {FmtArg("ab")}, "[    ab]"},
        {"[%-6s]", {FmtArg("ab")}, "[ab    ]"},
        {"[%06s]", {FmtArg("ab")}, "[    ab]"},
        {"[%3lc]", {FmtArg('z')}, "[  z]"},
        {"[%020lld]", {FmtArg(INT64_MIN)}, "[-9223372036854775808]"},
        {"[%-3lu|%3lu]", {FmtArg(1u), FmtArg(2u)}, "[1  |  2]"},
    });
}

TEST(RawDoFmt, StringsAndLiterals)
{
    // A null typed as a string pointer and a bare nullptr are different argument types; both must
    // print the same text.
    const char *none = nullptr;
    // Precision cuts first, then width pads: %5.2s takes ab from abcdef and puts three spaces
    // before it. Bytes above 0x7F pass through unchanged, in the format as well as in arguments.
    RunCases({
        {"%s", {FmtArg("text")}, "text"},
        {"%s", {FmtArg("")}, ""},
        {"%s", {FmtArg(none)}, "(null)"},
        {"%s", {FmtArg(nullptr)}, "(null)"},
        {"%.3s", {FmtArg("abcdef")}, "abc"},
        {"%.10s", {FmtArg("abc")}, "abc"},
        {"%.0s|", {FmtArg("abc")}, "|"},
        {"[%5.2s]", {FmtArg("abcdef")}, "[   ab]"},
        {"100%%", {}, "100%"},
        {"%s and %s", {FmtArg("this"), FmtArg("that")}, "this and that"},
        {"\xE9t\xE9 %s", {FmtArg("\xE0")}, "\xE9t\xE9 \xE0"},
        {"", {}, ""},
    });
}

TEST(RawDoFmt, ReadsNoMoreThanTheCharactersBound)
{
    // The precision bounds the read: no NUL is needed within it.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(Format("%.3s", {FmtArg(unterminated)}), "xyz");
}

TEST(RawDoFmt, PointersPrintAsHex)
{
    int object = 0;
    char want[32];
    // The address differs between runs, so the expected text is built here: 0x, then lower-case
    // digits without leading zeros.
    std::snprintf(want, sizeof want, "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&object)));
    EXPECT_EQ(Format("%p", {FmtArg(static_cast<const void *>(&object))}), want);
    EXPECT_EQ(Format("%p", {FmtArg(nullptr)}), "0x0");
}

TEST(RawDoFmt, MissingAndMistypedArgumentsPrintPlaceholder)
{
    int object = 0;
    const void *address = &object;
    // The placeholder obeys the width and the minus flag but not the zero flag, so a missing
    // argument under %05ld gives two spaces and <?>.
    RunCases({
        {"%ld", {}, "<?>"},
        {"%s|%ld|%s", {FmtArg("one")}, "one|<?>|<?>"},
        {"%ld", {FmtArg("text")}, "<?>"},
        {"%s", {FmtArg(5)}, "<?>"},
        {"%s", {FmtArg(address)}, "<?>"},
        {"%lx", {FmtArg(address)}, "<?>"},
        {"%lc", {FmtArg("c")}, "<?>"},
        {"%p", {FmtArg(5)}, "<?>"},
        // A mistyped argument is used up; the ones after it stay in step.
        {"%ld %s %ld", {FmtArg("bad"), FmtArg("good"), FmtArg(3)}, "<?> good 3"},
        {"[%05ld]", {}, "[  <?>]"},
        {"[%-5s]", {FmtArg(1)}, "[<?>  ]"},
    });
    // No argument array at all.
    Collected out;
    // The count claims two arguments, but with a null array both are treated as missing: 3 + 1 + 3
    // = 7 characters.
    EXPECT_EQ(RawDoFmt("%s:%ld", nullptr, 2, Collect, &out), 7u);
    EXPECT_EQ(out.text, "<?>:<?>");
}

TEST(RawDoFmt, UnknownAndCutDirectivesStandAsWritten)
{
    // An unknown directive uses up no argument, so the 1 is still there for %ld. One cut off by
    // the end of the format is copied whole, with its flags and width.
    RunCases({
        {"%q %ld", {FmtArg(1)}, "%q 1"},
        {"end %", {}, "end %"},
        {"end %-08l", {}, "end %-08l"},
    });
}

TEST(RawDoFmt, NullFormatGivesOnlyTheNul)
{
    Collected out;
    // The sink still gets its terminator, although the returned count is 0.
    EXPECT_EQ(RawDoFmt(nullptr, nullptr, 0, Collect, &out), 0u);
    EXPECT_EQ(out.nuls, 1);
    EXPECT_EQ(out.text, "");
}

}  // namespace
