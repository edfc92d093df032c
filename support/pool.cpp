// Pooled blocks that remember their own size, and the pooled string copies
// built on them.
#include "support/cvsupport.h"

#include <cstring>

namespace {

// Shared by every failed CV_StrDupPooledOrEmpty: constant data, so a caller
// that writes to it faults at once instead of corrupting others' text.
const char kEmpty[] = "";

ULONG StoredSize(APTR block)
{
    ULONG total;
    std::memcpy(&total, static_cast<UBYTE *>(block) - sizeof(ULONG), sizeof total);
    return total;
}

}  // namespace

APTR CV_AllocVecPooled(APTR pool, ULONG size)
{
    if (size > 0xFFFFFFFFu - CV_POOLED_HEADER)
        return nullptr;
    ULONG total = size + CV_POOLED_HEADER;
    auto *raw = static_cast<UBYTE *>(AllocPooled(pool, total));
    if (!raw)
        return nullptr;
    UBYTE *block = raw + CV_POOLED_HEADER;
    std::memcpy(block - sizeof(ULONG), &total, sizeof total);
    return block;
}

void CV_FreeVecPooled(APTR pool, APTR block)
{
    // The shared empty string has no size word; a field holding it may be
    // freed like any other.
    if (block == kEmpty)
        return;
    ULONG total = StoredSize(block);
    FreePooled(pool, static_cast<UBYTE *>(block) - CV_POOLED_HEADER, total);
}

APTR CV_DupVecPooled(APTR pool, CONST_APTR source, ULONG size)
{
    APTR copy = CV_AllocVecPooled(pool, size);
    if (copy && size)
        std::memcpy(copy, source, size);
    return copy;
}

STRPTR CV_StrDupPooled(APTR pool, CONST_STRPTR text)
{
    if (!text)
        return nullptr;
    size_t length = std::strlen(text);
    if (length >= 0xFFFFFFFFu - CV_POOLED_HEADER)
        return nullptr;
    return static_cast<STRPTR>(CV_DupVecPooled(pool, text, static_cast<ULONG>(length + 1)));
}

STRPTR CV_StrDupPooledOrEmpty(APTR pool, CONST_STRPTR text)
{
    STRPTR copy = CV_StrDupPooled(pool, text);
    return copy ? copy : const_cast<STRPTR>(kEmpty);
}

bool CV_IsSharedEmpty(CONST_STRPTR text) { return text == kEmpty; }

STRPTR CV_StrDupSpanPooled(APTR pool, CONST_STRPTR text, CONST_STRPTR set)
{
    if (!text)
        return nullptr;
    ULONG length = CV_StrCSpn(text, set);
    auto *copy = static_cast<STRPTR>(CV_AllocVecPooled(pool, length + 1));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

LONG CV_StrUpdatePooled(APTR pool, STRPTR *field, CONST_STRPTR text)
{
    // A field left NULL by an earlier failure holds no text to compare.
    if (*field && text && std::strcmp(*field, text) == 0)
        return 1;
    *field = CV_StrDupPooled(pool, text);
    return *field ? 1 : 0;
}

STRPTR CV_StrReplacePooled(APTR pool, STRPTR *field, CONST_STRPTR text)
{
    // Copied before the old text goes: text may be the old text itself.
    STRPTR copy = CV_StrDupPooled(pool, text);
    if (!copy)
        return nullptr;
    if (*field)
        CV_FreeVecPooled(pool, *field);
    *field = copy;
    return copy;
}

void CV_FreeArrayPooled(APTR pool, APTR *array, CV_FreeElementFunc freeElement)
{
    if (!array)
        return;
    if (freeElement)
        for (APTR *element = array; *element; ++element)
            freeElement(pool, *element);
    CV_FreeVecPooled(pool, array);
}
