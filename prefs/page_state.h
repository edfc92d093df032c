// The storage of a page that keeps its own (one window at a time, so it
// hangs off the library base): made or reused with the page, its hooks
// pointing at it; and freeing pooled blocks that may be absent.
#pragma once

#include "prefs/prefs_private.h"

#include "support/cvsupport.h"

#include <cstddef>
#include <cstring>

using PrefsHookEntry = IPTR (*)(Hook *, APTR, APTR);

// State has Base, Data and Hooks[N]; the entries fill the hooks in order.
template <typename State, size_t N>
State *PrefsPageState(CVPrefsWindowData *data, State *PrefsBase::*slot, const PrefsHookEntry (&entries)[N])
{
    PrefsBase *base = data->Base;
    if (!(base->*slot))
        base->*slot = static_cast<State *>(AllocVec(sizeof(State), MEMF_CLEAR));
    State *st = base->*slot;
    if (!st)
        return nullptr;
    std::memset(st, 0, sizeof *st);
    st->Base = base;
    st->Data = data;
    static_assert(N == sizeof st->Hooks / sizeof st->Hooks[0], "one entry per hook");
    for (size_t i = 0; i < N; ++i)
        st->Hooks[i] = Hook{{nullptr, nullptr}, entries[i], nullptr, st};
    return st;
}

template <typename State>
void PrefsFreePageState(PrefsBase *base, State *PrefsBase::*slot)
{
    FreeVec(base->*slot);
    base->*slot = nullptr;
}

inline void PrefsFreePooled(APTR pool, APTR block)
{
    if (block)
        CV_FreeVecPooled(pool, block);
}
