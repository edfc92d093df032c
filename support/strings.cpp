// String routines over delimiter sets, and case-insensitive ones.
//
// Characters are compared and lowered as unsigned char, which is what char is
// on the target; the host's signed char must not change a result.
#include "support/cvsupport.h"

#include <cctype>
#include <cstring>

namespace {

// The cast through UBYTE makes byte 0xE9 come out as 233, where a signed char would give -23.
inline unsigned Code(char c) { return static_cast<UBYTE>(c); }
// tolower is defined only for EOF and unsigned char values, hence the use of Code.
inline unsigned Lower(char c) { return static_cast<unsigned>(std::tolower(static_cast<int>(Code(c)))); }

// A NULL set holds no delimiters.
inline bool InSet(unsigned c, CONST_STRPTR set)
{
    if (!set)
        return false;
    // The loop stops at the set's own NUL, so a NUL is never found here; IsEnd tests for it
    // separately.
    for (; *set; ++set)
        if (Code(*set) == c)
            return true;
    return false;
}

inline bool IsEnd(unsigned c, CONST_STRPTR set) { return c == 0 || InSet(c, set); }

// With set "/", "ab/x" and "ab" compare as 0, since both end at index 2. "abc" against "ab/" gives
// 'c' - '/' = 99 - 47 = 52. With Fold, an upper-case letter in set matches nothing, because the
// text is lowered and the set is not.
template <bool Fold>
LONG CompareUntil(CONST_STRPTR a, CONST_STRPTR b, CONST_STRPTR set)
{
    for (;; ++a, ++b) {
        unsigned ca = Fold ? Lower(*a) : Code(*a);
        unsigned cb = Fold ? Lower(*b) : Code(*b);
        bool endA = IsEnd(ca, set);
        bool endB = IsEnd(cb, set);
        if (endA && endB)
            return 0;
        // An end and a non-end are always different characters, so the difference returned here is
        // never 0.
        if (endA || endB || ca != cb)
            return static_cast<LONG>(ca) - static_cast<LONG>(cb);
    }
}

}  // namespace

ULONG CV_StrCSpn(CONST_STRPTR text, CONST_STRPTR set)
{
    ULONG n = 0;
    while (!IsEnd(Code(text[n]), set))
        ++n;
    return n;
}

STRPTR CV_StrCopyUntil(STRPTR destination, CONST_STRPTR source, CONST_STRPTR set)
{
    while (!IsEnd(Code(*source), set))
        *destination++ = *source++;
    *destination = '\0';
    return destination;
}

STRPTR CV_StrNCopyUntil(STRPTR destination, CONST_STRPTR source, CONST_STRPTR set, ULONG size)
{
    if (size < 1)
        return destination;
    // room is tested before source is read, so with size 1 source is not touched and only the NUL
    // is written.
    for (ULONG room = size - 1; room && !IsEnd(Code(*source), set); --room)
        *destination++ = *source++;
    *destination = '\0';
    return destination;
}

LONG CV_StrCmpUntil(CONST_STRPTR a, CONST_STRPTR b, CONST_STRPTR set) { return CompareUntil<false>(a, b, set); }

LONG CV_StrICmpUntil(CONST_STRPTR a, CONST_STRPTR b, CONST_STRPTR set) { return CompareUntil<true>(a, b, set); }

STRPTR CV_StrPBrk(CONST_STRPTR text, CONST_STRPTR set)
{
    for (; *text; ++text)
        if (InSet(Code(*text), set))
            return const_cast<STRPTR>(text);
    return nullptr;
}

STRPTR CV_StrIStr(CONST_STRPTR text, CONST_STRPTR pattern)
{
    size_t textLength = std::strlen(text);
    size_t patternLength = std::strlen(pattern);
    if (patternLength > textLength)
        return nullptr;
    // In "abcab" the pattern "CA" is tried from index 0 up to 3 at most and matches at 2.
    for (size_t at = 0; at + patternLength <= textLength; ++at) {
        size_t i = 0;
        while (i < patternLength && Lower(text[at + i]) == Lower(pattern[i]))
            ++i;
        if (i == patternLength)
            return const_cast<STRPTR>(text + at);
    }
    return nullptr;
}

void CV_StrLower(STRPTR text)
{
    for (; *text; ++text)
        *text = static_cast<char>(Lower(*text));
}

LONG CV_StrNCopy(STRPTR destination, CONST_STRPTR source, LONG size)
{
    if (size < 1)
        return 0;
    LONG n = 0;
    while (n < size - 1 && source[n]) {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
    // For "abcdef" and size 4, n stops at 3, "abc" and the NUL are written and the result is 4.
    return n + 1;
}

STRPTR CV_StrCopyEnd(STRPTR destination, CONST_STRPTR source)
{
    // The NUL is copied before it is tested, so destination stays on it and a further call can
    // append there.
    while ((*destination = *source++) != '\0')
        ++destination;
    return destination;
}
