// utility: tag lists and hooks.
#pragma once

#include "exec/exec.h"

#include <array>

// Walks a tag list: skips TAG_IGNORE, follows TAG_MORE, honours TAG_SKIP
// (skips that many following items), stops at TAG_DONE. Returns the next real
// item and advances *state, or NULL at the end.
TagItem *NextTagItem(const TagItem **state);
TagItem *FindTagItem(Tag tag, const TagItem *list);
IPTR GetTagData(Tag tag, IPTR defaultValue, const TagItem *list);
ULONG UniqueID();
// Comparisons that fold case with the Latin-1 tables ("\xc4" equals "\xe4"),
// the same whatever the process locale; < 0, 0 or > 0 like strcmp.
LONG Stricmp(CONST_STRPTR a, CONST_STRPTR b);
LONG Strnicmp(CONST_STRPTR a, CONST_STRPTR b, LONG length);
// RawDoFmt into a buffer of size bytes, NUL-terminated whenever size >= 1;
// returns the length the whole text wanted (NUL not counted).
ULONG VSNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count);

struct Hook {
    MinNode h_MinNode;
    IPTR (*h_Entry)(Hook *hook, APTR object, APTR message);
    APTR h_SubEntry;
    APTR h_Data;
};
IPTR CallHookPkt(Hook *hook, APTR object, APTR message);

// Converts any argument of a variadic call to a message or tag word:
// integers sign- or zero-extend by their own type, pointers keep their value.
template <typename T>
constexpr IPTR ToIPTR(T v)
{
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<IPTR>(v);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<IPTR>(static_cast<std::underlying_type_t<T>>(v));
    else {
        static_assert(std::is_integral_v<T>, "message and tag words are integers or pointers");
        return static_cast<IPTR>(v);
    }
}

// A tag list built in line: MakeTags(TAG_A, a, TAG_B, b) with TAG_DONE added.
template <typename... Args>
constexpr auto MakeTags(Args... args)
{
    static_assert(sizeof...(Args) % 2 == 0, "tags come in (tag, data) pairs");
    std::array<IPTR, sizeof...(Args) + 2> words{ToIPTR(args)..., TAG_DONE, 0};
    return words;
}
inline const TagItem *AsTagList(const IPTR *words) { return reinterpret_cast<const TagItem *>(words); }

template <typename... Args>
APTR AllocVecTags(ULONG size, Args... args)
{
    auto tags = MakeTags(args...);
    return AllocVecTagList(size, AsTagList(tags.data()));
}

template <typename... Args>
APTR AllocSysObjectTags(ULONG type, Args... args)
{
    auto tags = MakeTags(args...);
    return AllocSysObject(type, AsTagList(tags.data()));
}
