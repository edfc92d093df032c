// dos patterns: a text with ? # * ( | ) ~ [ ] % ' compiled into tokens once,
// then matched against many texts, case folded with the Latin-1 tables.
//
// The token stream: bytes from kFirstCode to kLastCode are tokens, every
// other byte is a literal (already folded to lower case); a literal that
// falls into the token range is written as kEsc and the byte. Every source
// character makes at most two bytes and the stream ends in kEnd, so 2n + 1
// bytes always suffice for n characters.
#include "dos/dos.h"
#include "locale/locale.h"

#include <cstring>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

enum : UBYTE {
    kEnd = 0,
    kEsc = 1,       // the next byte as itself
    kAny = 2,       // ?
    kStar = 3,      // #? and *
    kRepeat = 4,    // #item; inside a class: a range, low byte and high byte follow
    kOpen = 5,      // (
    kBar = 6,       // |
    kClose = 7,     // )
    kNot = 8,       // ~item
    kClass = 9,     // [
    kNotClass = 10, // [~
    kClassEnd = 11, // ]
    kEmpty = 12,    // %
    kFirstCode = 1,
    kLastCode = 12,
};

UBYTE Fold(UBYTE c) { return static_cast<UBYTE>(ToLower(c)); }

struct Compiler {
    const UBYTE *src;
    UBYTE *out;
    size_t room;
    size_t used = 0;
    bool wild = false;
    bool ok = true;

    void Emit(UBYTE b)
    {
        if (used >= room)
            ok = false;
        else
            out[used++] = b;
    }
    void Literal(UBYTE c, bool fold = true)
    {
        if (fold)
            c = Fold(c);
        if (c >= kFirstCode && c <= kLastCode)
            Emit(kEsc);
        Emit(c);
    }

    // One character of a class, with ' quoting the next one.
    bool ClassChar(UBYTE &c)
    {
        if (*src == '\'') {
            ++src;
            if (!*src)
                return false;
        }
        if (!*src)
            return false;
        c = *src++;
        return true;
    }

    bool Class()
    {
        wild = true;
        if (*src == '~') {
            ++src;
            Emit(kNotClass);
        } else {
            Emit(kClass);
        }
        while (*src != ']') {
            UBYTE lo;
            if (!ClassChar(lo))
                return false;
            if (*src == '-' && src[1] != ']') {
                ++src;
                UBYTE hi;
                if (!ClassChar(hi))
                    return false;
                // Range bounds stay as written: folding one end alone
                // would change which characters lie between them.
                Emit(kRepeat);
                Literal(lo, false);
                Literal(hi, false);
            } else {
                Literal(lo);
            }
        }
        ++src;
        Emit(kClassEnd);
        return true;
    }

    // One item: what # and ~ apply to.
    bool Item(int depth)
    {
        UBYTE c = *src;
        switch (c) {
        case 0:
            return false;
        case '?':
            ++src;
            wild = true;
            Emit(kAny);
            return true;
        case '*':
            ++src;
            wild = true;
            Emit(kStar);
            return true;
        case '%':
            ++src;
            wild = true;
            Emit(kEmpty);
            return true;
        case '#':
            ++src;
            wild = true;
            if (*src == '?') {
                ++src;
                Emit(kStar);
                return true;
            }
            Emit(kRepeat);
            return Item(depth);
        case '~':
            ++src;
            wild = true;
            Emit(kNot);
            return Item(depth);
        case '[':
            ++src;
            return Class();
        case '(':
            ++src;
            wild = true;
            Emit(kOpen);
            if (!Sequence(depth + 1))
                return false;
            if (*src != ')')
                return false;
            ++src;
            Emit(kClose);
            return true;
        case '\'':
            ++src;
            if (!*src)
                return false;
            Literal(*src++);
            return true;
        default:
            ++src;
            Literal(c);
            return true;
        }
    }

    // Items up to the end, or inside a group up to its ')' with '|' between
    // the alternatives. Outside a group '|' and ')' are plain characters.
    bool Sequence(int depth)
    {
        while (*src) {
            if (depth > 0 && *src == ')')
                return true;
            if (depth > 0 && *src == '|') {
                ++src;
                Emit(kBar);
                continue;
            }
            if (depth == 0 && (*src == ')' || *src == '|')) {
                Literal(*src++);
                continue;
            }
            if (!Item(depth))
                return false;
        }
        return depth == 0;
    }
};

// Where the item starting at p ends.
const UBYTE *SkipItem(const UBYTE *p)
{
    switch (*p) {
    case kEsc:
        return p + 2;
    case kRepeat:
    case kNot:
        return SkipItem(p + 1);
    case kClass:
    case kNotClass:
        ++p;
        while (*p != kClassEnd) {
            if (*p == kRepeat) {
                p = SkipItem(p + 1);  // low
                p = SkipItem(p);      // high
            } else {
                p = SkipItem(p);
            }
        }
        return p + 1;
    case kOpen: {
        ++p;
        while (*p != kClose)
            p = *p == kBar ? p + 1 : SkipItem(p);
        return p + 1;
    }
    default:
        return p + 1;
    }
}

UBYTE LiteralAt(const UBYTE *&p)
{
    if (*p == kEsc) {
        p += 2;
        return p[-1];
    }
    return *p++;
}

bool InClass(const UBYTE *p, UBYTE c)
{
    bool negated = *p == kNotClass;
    ++p;
    UBYTE lower = Fold(c), upper = static_cast<UBYTE>(ToUpper(c));
    bool found = false;
    while (*p != kClassEnd) {
        if (*p == kRepeat) {
            ++p;
            UBYTE lo = LiteralAt(p);
            UBYTE hi = LiteralAt(p);
            // A text character matches a range in either of its cases.
            for (UBYTE x : {c, lower, upper})
                if (x >= lo && x <= hi)
                    found = true;
        } else if (LiteralAt(p) == lower) {
            found = true;
        }
    }
    return found != negated;
}

struct Matcher {
    const UBYTE *text = nullptr;
    size_t length = 0;
    using Next = const std::function<bool(size_t)> &;

    // The pattern's outermost sequence always ends in the same acceptance
    // (the end of the text), so whether its rest from a token matches from a
    // text position is one answer, worked out once: a pattern of many stars
    // then costs about pattern length x text length squared, instead of a
    // power of the text length per star.
    const UBYTE *pattern = nullptr;
    const std::function<bool(size_t)> *final = nullptr;
    std::vector<bool> failed;  // (token offset, text position) known to fail

    // Whether the items from p up to stop (a kEnd, kBar or kClose) can take
    // text from position at on, with next accepting where they end.
    bool Seq(const UBYTE *p, size_t at, Next next)
    {
        if (*p == kEnd || *p == kBar || *p == kClose)
            return next(at);
        // Runs of stars are one star: no more ways to try than for one.
        while (*p == kStar && p[1] == kStar)
            ++p;
        size_t memo = &next == final && !failed.empty() ? size_t(p - pattern) * (length + 1) + at : SIZE_MAX;
        if (memo != SIZE_MAX && failed[memo])
            return false;
        const UBYTE *rest = SkipItem(p);
        bool matched = One(p, at, [&](size_t end) { return Seq(rest, end, next); });
        if (memo != SIZE_MAX && !matched)
            failed[memo] = true;
        return matched;
    }

    bool One(const UBYTE *p, size_t at, Next next)
    {
        switch (*p) {
        case kAny:
            return at < length && next(at + 1);
        case kStar: {
            for (size_t end = length + 1; end-- > at;)
                if (next(end))
                    return true;
            return false;
        }
        case kEmpty:
            return next(at);
        case kClass:
        case kNotClass:
            return at < length && InClass(p, text[at]) && next(at + 1);
        case kRepeat: {
            const UBYTE *item = p + 1;
            std::function<bool(size_t)> again = [&](size_t pos) -> bool {
                if (next(pos))
                    return true;
                return One(item, pos, [&](size_t end) { return end > pos && again(end); });
            };
            return again(at);
        }
        case kNot: {
            const UBYTE *item = p + 1;
            for (size_t end = at; end <= length; ++end) {
                bool itemMatches = One(item, at, [&](size_t e) { return e == end; });
                if (!itemMatches && next(end))
                    return true;
            }
            return false;
        }
        case kOpen: {
            const UBYTE *alt = p + 1;
            for (;;) {
                if (Seq(alt, at, next))
                    return true;
                while (*alt != kBar && *alt != kClose)
                    alt = SkipItem(alt);
                if (*alt == kClose)
                    return false;
                ++alt;
            }
        }
        default: {
            const UBYTE *q = p;
            UBYTE c = LiteralAt(q);
            return at < length && Fold(text[at]) == c && next(at + 1);
        }
        }
    }
};

}  // namespace

LONG ParsePatternNoCase(CONST_STRPTR source, STRPTR buffer, LONG size)
{
    if (!source || !buffer || size <= 0) {
        SetIoErr(ERROR_REQUIRED_ARG_MISSING);
        return -1;
    }
    Compiler c{reinterpret_cast<const UBYTE *>(source), reinterpret_cast<UBYTE *>(buffer), size_t(size)};
    bool parsed = c.Sequence(0);
    c.Emit(kEnd);
    if (!parsed || !c.ok) {
        buffer[0] = 0;
        SetIoErr(parsed ? ERROR_LINE_TOO_LONG : ERROR_BAD_TEMPLATE);
        return -1;
    }
    return c.wild ? 1 : 0;
}

BOOL MatchPatternNoCase(CONST_STRPTR pattern, CONST_STRPTR text)
{
    if (!pattern || !text)
        return FALSE;
    Matcher m;
    m.text = reinterpret_cast<const UBYTE *>(text);
    m.length = std::strlen(text);
    size_t length = m.length;
    std::function<bool(size_t)> atEnd = [&](size_t end) { return end == length; };
    m.pattern = reinterpret_cast<const UBYTE *>(pattern);
    m.final = &atEnd;
    // No token is NUL, so the stream's length is its string length.
    size_t cells = (std::strlen(pattern) + 1) * (length + 1);
    if (cells <= (size_t(1) << 26))
        m.failed.assign(cells, false);
    return m.Seq(m.pattern, 0, atEnd) ? TRUE : FALSE;
}
