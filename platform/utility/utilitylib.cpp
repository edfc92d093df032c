// utility.library: the tag calls behind a "main" interface, openable by name.
#include "utility/utilitylib.h"
#include "locale/locale.h"


namespace {

// Formats and compares text, and wraps the tag, hook and text calls in functions that take an
// interface pointer they do not use. Those wrappers fill one constant interface table, which a
// resident structure offers under the name "main". The resident is registered by a static
// initialiser, before any call through the table is needed. VSNPrintf hands a Sink to the
// formatter, which feeds it one character at a time.
struct Sink {
    STRPTR buffer;
    ULONG size;  // bytes the buffer may take, the NUL included
    ULONG used;
};

// Keeps the last byte for the NUL, which the formatter sends last; a text
// cut short is terminated when the formatter is done.
void PutBounded(char c, APTR data)
{
    auto *sink = static_cast<Sink *>(data);
    // With size 4 and the text "abcdef", a, b and c are stored, d to f are dropped, and the NUL
    // takes index 3.
    if (sink->used + 1 < sink->size || (c == '\0' && sink->used < sink->size))
        sink->buffer[sink->used++] = c;
}

}  // namespace

LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG length)
{
    for (LONG i = 0; i < length; ++i) {
        LONG ca = LONG(ToLower(UBYTE(a[i]))), cb = LONG(ToLower(UBYTE(b[i])));
        if (ca != cb)
            return ca - cb;
        if (!ca)
            return 0;
    }
    return 0;
}

// The limit is the largest LONG, so in practice the NUL or a difference ends the loop.
LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b) { return Strnicmp(a, b, LONG(~0u >> 1)); }

ULONG VSNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    Sink sink{buffer, size, 0};
    // A size of 0 passes no output function, so nothing is stored and just the length comes back.
    return static_cast<ULONG>(RawDoFmt(format, args, count, size ? PutBounded : nullptr, &sink));
}

namespace {

TagItem *LibNextTagItem(IUtility *, const TagItem **state) { return NextTagItem(state); }
TagItem *LibFindTagItem(IUtility *, Tag tag, const TagItem *list) { return FindTagItem(tag, list); }
IPTR LibGetTagData(IUtility *, Tag tag, IPTR def, const TagItem *list) { return GetTagData(tag, def, list); }
ULONG LibUniqueID(IUtility *) { return UniqueID(); }
IPTR LibCallHookPkt(IUtility *, Hook *hook, APTR object, APTR message) { return CallHookPkt(hook, object, message); }
LONG LibStricmp(IUtility *, CONST_STRPTR a, CONST_STRPTR b) { return Stricmp(a, b); }
LONG LibStrnicmp(IUtility *, CONST_STRPTR a, CONST_STRPTR b, LONG n) { return Strnicmp(a, b, n); }
ULONG LibVSNPrintf(IUtility *, STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    return VSNPrintf(buffer, size, format, args, count);
}

// The initialiser is positional: the entries must follow the member order of IUtility.
constexpr IUtility kUtilityInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    LibNextTagItem, LibFindTagItem, LibGetTagData, LibUniqueID, LibCallHookPkt, LibStricmp,
    LibStrnicmp, LibVSNPrintf,
};

constexpr Resident kUtilityResident = {
    RTC_MATCHWORD, UTILITYNAME, 53, RTF_SHARED_BASE, sizeof(Library), "main",
    &kUtilityInterface, sizeof(kUtilityInterface), nullptr, nullptr, nullptr,
};

[[maybe_unused]] const bool g_registered = (AddResidentLibrary(&kUtilityResident), true);

}  // namespace
