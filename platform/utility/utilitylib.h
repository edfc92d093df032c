// The utility library as a library: components that find no utility base in
// their task context open "utility.library" and reach the tag calls through
// its "main" interface.
#pragma once

#include "utility/utility.h"

struct IUtility {
    CV_INTERFACE_HEADER(IUtility);
    TagItem *(*NextTagItem)(IUtility *self, const TagItem **state);
    TagItem *(*FindTagItem)(IUtility *self, Tag tag, const TagItem *list);
    IPTR (*GetTagData)(IUtility *self, Tag tag, IPTR defaultValue, const TagItem *list);
    ULONG (*UniqueID)(IUtility *self);
    IPTR (*CallHookPkt)(IUtility *self, Hook *hook, APTR object, APTR message);
    LONG (*Stricmp)(IUtility *self, CONST_STRPTR a, CONST_STRPTR b);
    LONG (*Strnicmp)(IUtility *self, CONST_STRPTR a, CONST_STRPTR b, LONG length);
    // The formatter's bounded form over an argument array; SNPrintf below is
    // the typed way to call it.
    ULONG (*VSNPrintf)(IUtility *self, STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args,
                       size_t count);

    template <typename... Args>
    ULONG SNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, Args... values)
    {
        const FmtArg args[sizeof...(Args) + 1] = {FmtArg(values)...};
        return VSNPrintf(this, buffer, size, format, args, sizeof...(Args));
    }
};

#define UTILITYNAME "utility.library"
