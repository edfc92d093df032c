// PLACEHOLDER (lead): replaced by the full default record.
#include "host/prefs.h"
#include "utility/utility.h"
#include <cstring>
CVPrefs *HostNewDefaultPrefs()
{
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 1024);
    if (!pool)
        return nullptr;
    auto *p = static_cast<CVPrefs *>(AllocPooled(pool, sizeof(CVPrefs)));
    if (!p) {
        FreeSysObject(ASOT_MEMPOOL, pool);
        return nullptr;
    }
    std::memset(p, 0, sizeof *p);
    p->Pool = pool;
    return p;
}
CVPrefs *HostDupPrefs(const CVPrefs *) { return nullptr; }
void HostFreePrefs(CVPrefs *prefs)
{
    if (prefs)
        FreeSysObject(ASOT_MEMPOOL, prefs->Pool);
}
