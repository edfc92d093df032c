// Patterns: each row is matched by our compiler and matcher and, where the
// other syntax states the same thing, by glibc's fnmatch as an oracle.
#include "dos/dos.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Our syntax in fnmatch's extended one. Items are what # and ~ apply to.
struct Translator {
    // The one reading position, shared by all the methods: each leaves it just past what it
    // consumed, so they can call one another without passing positions. Patterns are expected to
    // be well formed, since closing brackets are stepped over unchecked.
    const char *p;

    // Entered just after the [ and left just after the ]. A leading ~ becomes !, so [~a-c] turns
    // into [!a-c].
    std::string Class()
    {
        std::string out = "[";
        if (*p == '~') {
            out += '!';
            ++p;
        }
        while (*p && *p != ']') {
            // Drops the quote and copies the next character bare, so [x'-z] comes out as the range
            // [x-z]. That is a different set, which is why the rows using it leave the oracle out.
            if (*p == '\'')
                ++p;
            out += *p++;
        }
        ++p;
        return out + "]";
    }
    // Entered just after the opening bracket. The result has no brackets of its own, so the caller
    // can wrap it as *(...), !(...) or @(...).
    std::string Group()
    {
        std::string out;
        while (*p && *p != ')') {
            if (*p == '|') {
                out += '|';
                ++p;
            } else {
                out += Item();
            }
        }
        ++p;
        return out;
    }
    // The item's text, and inside() the part a wrapper such as *(x) takes.
    std::string Item(std::string *inside = nullptr)
    {
        std::string in;
        std::string whole;
        char c = *p++;
        switch (c) {
        case '#':
            // Any run of any characters is a plain * in fnmatch, so this pair needs no wrapper.
            if (*p == '?') {
                ++p;
                whole = in = "*";
                break;
            }
            in = Inner();
            // Zero or more of the item: #a becomes *(a) and #(ab) becomes *(ab).
            whole = "*(" + in + ")";
            break;
        case '~':
            in = Inner();
            // Negates just the next item, so a~bc becomes a!(b)c, which takes "ac" and "abbc" but
            // not "abc".
            whole = "!(" + in + ")";
            break;
        case '(':
            in = Group();
            whole = "@(" + in + ")";
            break;
        case '%':
            // Stands for the empty text, written as a group whose one alternative is empty.
            whole = "@()";
            break;
        case '[':
            whole = in = Class();
            break;
        case '\'':
            whole = in = std::string("\\") + *p++;
            break;
        default:
            // Here ? and * pass through because they mean the same in both syntaxes. A | outside
            // any group also lands here and stays an ordinary character.
            whole = in = std::string(1, c);
        }
        if (inside)
            *inside = in;
        return whole;
    }
    std::string Inner()
    {
        // Consumes the bracket itself, so that #(ab) does not become the doubly wrapped *(@(ab)).
        if (*p == '(') {
            ++p;
            return Group();
        }
        return Item();
    }
    std::string All()
    {
        std::string out;
        while (*p)
            out += Item();
        return out;
    }
};

std::string ToFnmatch(const char *pattern) { return Translator{pattern}.All(); }

bool Ours(const char *pattern, const char *text)
{
    // Twice the length plus three: "a?c" gets 9 bytes. A later test holds the parser to this
    // bound.
    std::vector<char> buf(2 * std::strlen(pattern) + 3);
    // Both 0 for plain text and 1 for wildcards are accepted, as the matcher takes the parsed
    // buffer in either case.
    EXPECT_GE(ParsePatternNoCase(pattern, buf.data(), LONG(buf.size())), 0) << pattern;
    return MatchPatternNoCase(buf.data(), text);
}

struct Row {
    const char *pattern;
    const char *text;
    bool match;
    // Turned off where the translation or fnmatch's case folding would state something different.
    bool oracle = true;  // fnmatch states the same
};

// A match must cover the whole text: x#(a|bc)y takes "xabcay" as a, bc, a, but in "xaby" no
// alternative accounts for the lone b.
const Row kRows[] = {
    {"#?.(gif|jpg)", "a.GIF", true},
    {"#?.(gif|jpg)", "b.png", false},
    {"#?.(gif|jpg)", "c.jpg", true},
    {"a?c", "abc", true},
    {"a?c", "ac", false},
    {"#a", "", true},
    {"#a", "aAa", true},
    {"#a", "aab", false},
    {"#(ab)", "abAB", true},
    {"#(ab)", "aba", false},
    {"x#(a|bc)y", "xabcay", true},
    {"x#(a|bc)y", "xaby", false},
    {"*.txt", "readme.TXT", true},
    {"*.txt", "txt", false},
    {"*", "", true},
    {"~(#?.info)", "disk.info", false},
    {"~(#?.info)", "disk", true},
    {"a~bc", "ac", true},
    {"a~bc", "abc", false},
    {"a~bc", "abbc", true},
    {"[a-c]x", "Bx", true},
    {"[a-c]x", "dx", false},
    {"[~a-c]x", "dx", true},
    {"[~a-c]x", "ax", false},
    {"[xyz]", "Y", true},
    {"[x'-z]", "-", true, false},
    {"[x'-z]", "y", false, false},
    {"a(b|%)c", "ac", true},
    {"a(b|%)c", "abc", true},
    {"a(b|%)c", "abbc", false},
    {"'#?", "#x", true},
    {"'#?", "#", false},
    {"'?", "?", true},
    {"'?", "a", false},
    {"http://#?.example.com/#?", "http://www.EXAMPLE.com/x", true},
    {"http://#?.example.com/#?", "http://example.com/x", false},
    {"(a|b)#?", "Bz", true},
    {"(a|b)#?", "cz", false},
    {"#?#?#?#?#?#?#?#?#?#?b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    // Many stars against a long text that almost matches: answered at once.
    {"#?a#?a#?a#?a#?a#?a#?a#?a#?a#?a#?b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
    {"*a*a*a*a*a*a*a*a*a*a*", "xaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxaxa", true},
    {"a|b", "a|B", true},
    {"plain", "PLAIN", true},
    {"plain", "plains", false},
    // Latin-1 case, which fnmatch in the C locale does not fold.
    {"#?\xe4" "bc", "\xc4" "BC", true, false},
    {"[\xe0-\xef]", "\xc9", true, false},
    {"\xdf", "\xdf", true, false},
};

TEST(Patterns, RowsMatchAsTheOracleSays)
{
    for (const Row &r : kRows) {
        EXPECT_EQ(Ours(r.pattern, r.text), r.match) << r.pattern << " / " << r.text;
        if (r.oracle) {
            std::string fn = ToFnmatch(r.pattern);
            // FNM_EXTMATCH enables the *(...), !(...) and @(...) forms the translator writes, and
            // fnmatch returns 0 for a match.
            bool theirs = fnmatch(fn.c_str(), r.text, FNM_EXTMATCH | FNM_CASEFOLD) == 0;
            EXPECT_EQ(theirs, r.match) << "oracle disagrees on " << fn << " / " << r.text;
        }
    }
}

TEST(Patterns, ParseTellsWildcardsPlainTextsAndErrors)
{
    struct Case {
        const char *text;
        // 0 is plain text, 1 has wildcards and -1 is malformed. A quoted ? and a | outside
        // brackets leave a text plain, while % counts as a wildcard.
        LONG result;
    } cases[] = {
        {"abc", 0},        {"a'?b", 0},  {"", 0},     {"a|b", 0},  {"%", 1},   {"?", 1},
        {"*", 1},          {"#?", 1},    {"[ab]", 1}, {"~a", 1},   {"(a)", 1}, {"(a|b", -1},
        {"[a-", -1},       {"abc'", -1}, {"#", -1},   {"~", -1},   {"[ab", -1}, {"((a)", -1},
    };
    for (const Case &c : cases) {
        std::vector<char> buf(2 * std::strlen(c.text) + 3);
        EXPECT_EQ(ParsePatternNoCase(c.text, buf.data(), LONG(buf.size())), c.result) << c.text;
    }
}

TEST(Patterns, TwiceTheLengthAndThreeBytesAlwaysSuffice)
{
    // Texts made only of tokens, with literals that need escaping.
    const char *texts[] = {
        "#\x01~\x02[\x03-\x04\x05]'\x06(\x07|%)",
        "((((((((a))))))))",
        "#?#?#?#?*?%%%",
        "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c",
        "[~\x01-\x0c'\x0b]#[\x02\x03]~(\x04|\x05)",
    };
    for (const char *t : texts) {
        size_t need = 2 * std::strlen(t) + 3;
        // Sized to the byte, so that a memory checker can notice even one byte too many. The
        // nested brackets, 17 characters, get 37.
        std::vector<char> exact(need);
        EXPECT_GE(ParsePatternNoCase(t, exact.data(), LONG(need)), 0) << t;
        // Too small: refused, and nothing written past the buffer (ASan).
        std::vector<char> tiny(3);
        EXPECT_EQ(ParsePatternNoCase(t, tiny.data(), LONG(tiny.size())), -1);
    }
    // An escaped control character still matches itself.
    std::vector<char> buf(64);
    ASSERT_EQ(ParsePatternNoCase("#\x01?", buf.data(), 64), 1);
    // The repeated item takes both \x01 bytes and ? takes the x. In the next check it takes none,
    // ? takes \x02, and the x left over spoils the match.
    EXPECT_TRUE(MatchPatternNoCase(buf.data(), "\x01\x01x"));
    EXPECT_FALSE(MatchPatternNoCase(buf.data(), "\x02x"));
}

TEST(Patterns, ReachedThroughTheDosInterface)
{
    DOSIFace *dos = GetDOSInterface();
    char buf[64];
    ASSERT_EQ(dos->ParsePatternNoCase(dos, "#?.png", buf, sizeof buf), 1);
    EXPECT_TRUE(dos->MatchPatternNoCase(dos, buf, "A.PNG"));
    // The text left after .png makes this fail, as the pattern must reach the end of the name.
    EXPECT_FALSE(dos->MatchPatternNoCase(dos, buf, "a.png.gz"));
}

}  // namespace
