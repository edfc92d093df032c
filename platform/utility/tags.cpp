// utility: tag list walking, unique numbers and hook calls.
#include "utility/utility.h"

#include <atomic>

TagItem *NextTagItem(const TagItem **state)
{
    if (!state)
        return nullptr;
    const TagItem *item = *state;
    while (item) {
        switch (item->ti_Tag) {
        case TAG_DONE:
            item = nullptr;
            break;
        case TAG_IGNORE:
            ++item;
            break;
        case TAG_MORE:
            // The rest of the list lives elsewhere; a NULL link ends it.
            item = reinterpret_cast<const TagItem *>(item->ti_Data);
            break;
        case TAG_SKIP:
            item += 1 + item->ti_Data;
            break;
        default:
            *state = item + 1;
            return const_cast<TagItem *>(item);
        }
    }
    *state = nullptr;
    return nullptr;
}

TagItem *FindTagItem(Tag tag, const TagItem *list)
{
    const TagItem *state = list;
    while (TagItem *item = NextTagItem(&state)) {
        if (item->ti_Tag == tag)
            return item;
    }
    return nullptr;
}

IPTR GetTagData(Tag tag, IPTR defaultValue, const TagItem *list)
{
    const TagItem *item = FindTagItem(tag, list);
    return item ? item->ti_Data : defaultValue;
}

ULONG UniqueID()
{
    static std::atomic<ULONG> counter{0};
    ULONG id;
    // 0 is never handed out: callers use it for "no number yet".
    do
        id = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    while (id == 0);
    return id;
}

IPTR CallHookPkt(Hook *hook, APTR object, APTR message)
{
    if (!hook || !hook->h_Entry)
        return 0;
    return hook->h_Entry(hook, object, message);
}
