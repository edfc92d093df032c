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
};

#define UTILITYNAME "utility.library"
