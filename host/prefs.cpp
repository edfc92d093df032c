// The reference host's preferences records: the default record, the deep copy
// the preferences window edits (driven by the field table), and freeing a
// record with its pool.
#include "interfaces/prefs.h"
#include "host/prefsfields.h"
#include "support/cvsupport.h"
#include "utility/utility.h"

#include <cstring>

namespace {

APTR NewPool()
{
    return AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_PRIVATE, ASOPOOL_Puddle, 8192, ASOPOOL_Threshold,
                              2048, ASOPOOL_Name, "CVPrefs");
}

// A fresh, zeroed record at the start of a new pool of its own.
CVPrefs *NewRecord()
{
    APTR pool = NewPool();
    if (!pool)
        return nullptr;
    auto *prefs = static_cast<CVPrefs *>(CV_AllocVecPooled(pool, sizeof(CVPrefs)));
    if (!prefs) {
        FreeSysObject(ASOT_MEMPOOL, pool);
        return nullptr;
    }
    std::memset(prefs, 0, sizeof *prefs);
    prefs->Pool = pool;
    return prefs;
}

// Pen roles are the host's; these are plain RGB specifications in the order
// the HTML page lists them.
const char *const kDefaultPens[PREFS_PENS] = {
    "r00000000,00000000,00000000",  // text
    "rFFFFFFFF,FFFFFFFF,FFFFFFFF",  // background
    "r00000000,00000000,CCCCCCCC",  // link
    "r66666666,00000000,99999999",  // visited link
    "rCCCCCCCC,00000000,00000000",  // active link
    "r00000000,00000000,00000000",
    "rAAAAAAAA,AAAAAAAA,AAAAAAAA",
    "r55555555,55555555,55555555",
};

}  // namespace

APTR HostPrefsAlloc(CVPrefs *prefs, ULONG size)
{
    return prefs ? CV_AllocVecPooled(prefs->Pool, size) : nullptr;
}

STRPTR HostPrefsStrDup(CVPrefs *prefs, CONST_STRPTR text)
{
    return prefs && text ? CV_StrDupPooled(prefs->Pool, text) : nullptr;
}

namespace {

// The browser's two standing font sets, a proportional and a fixed one: the
// first two sets of a record cannot be removed, so a record starts with them.
bool AddDefaultFontSets(CVPrefs *p)
{
    struct DefaultSet {
        ULONG family;
        const char *first[FONTSET_SIZES];
        const char *second[FONTSET_SIZES];
    };
    static constexpr DefaultSet kSets[] = {
        {0,
         {"Times/10", "Times/12", "Times/13", "Times/15", "Times/18", "Times/22", "Times/28"},
         {"Helvetica/10", "Helvetica/12", "Helvetica/13", "Helvetica/15", "Helvetica/18", "Helvetica/22",
          "Helvetica/28"}},
        {2,
         {"Courier/10", "Courier/12", "Courier/13", "Courier/15", "Courier/18", "Courier/22", "Courier/28"},
         {"fixed/10", "fixed/12", "fixed/13", "fixed/15", "fixed/18", "fixed/18", "fixed/20"}},
    };
    constexpr ULONG count = sizeof kSets / sizeof kSets[0];
    auto *sets = static_cast<FontSetRecord *>(HostPrefsAlloc(p, count * sizeof(FontSetRecord)));
    if (!sets)
        return false;
    std::memset(sets, 0, count * sizeof(FontSetRecord));
    p->FontSets = sets;
    p->FontSetCount = count;
    bool ok = true;
    for (ULONG i = 0; i < count; ++i) {
        sets[i].Family = kSets[i].family;
        sets[i].Name = HostPrefsStrDup(p, "");
        ok = ok && sets[i].Name;
        for (int j = 0; j < FONTSET_SIZES; ++j) {
            sets[i].FirstFont[j] = HostPrefsStrDup(p, kSets[i].first[j]);
            sets[i].SecondFont[j] = HostPrefsStrDup(p, kSets[i].second[j]);
            ok = ok && sets[i].FirstFont[j] && sets[i].SecondFont[j];
        }
    }
    return ok;
}

}  // namespace

CVPrefs *HostNewDefaultPrefs()
{
    CVPrefs *p = NewRecord();
    if (!p)
        return nullptr;

    p->CacheSizeKB = 16u << 10;
    p->NetworkSlider_40 = 8;
    p->NetworkSlider_44 = 4;
    for (int i = 0; i < PREFS_PENS; ++i)
        std::strncpy(p->Pens[i], kDefaultPens[i], PREFS_PEN_SPEC_SIZE - 1);
    p->CacheSliderKB_308 = 2048;
    p->ActionList1Slider = 1;
    p->CacheSliderKB_516 = 1024;
    p->CacheSliderKB_520 = 64;
    p->HtmlDurationDays = 30;
    p->NetworkSlider_672 = 17;
    p->HtmlOptionsSliderKB_704 = 8193;
    p->CipherFilterMask = 0xFFFFFFFFu;
    p->HtmlExtrasSeconds_752 = 5;
    p->OfferGzip = 1;
    p->OfferDeflate = 1;
    p->GestureThreshold = 3;
    p->SecuritySlider_828 = 1000;
    p->SecuritySlider_832 = 100;
    p->TLSVersion_840 = 3;  // TLS 1.2
    p->TLSVersion_844 = 0;
    p->MailSendMethod = 0;

    // Every text is present, if empty: readers need not tell NULL from "".
    bool ok = true;
    const PrefsRecordTable &table = PrefsTable();
    for (size_t r = 0; r < table.fieldCount; ++r) {
        const PrefsField &f = table.fields[r];
        if (f.kind != PrefsKind::String && f.kind != PrefsKind::Action)
            continue;
        STRPTR empty = HostPrefsStrDup(p, "");
        std::memcpy(reinterpret_cast<UBYTE *>(p) + f.offset, &empty, sizeof empty);
        ok = ok && empty;
    }
    struct {
        STRPTR *field;
        const char *text;
    } const texts[] = {
        {&p->CacheDir, "PROGDIR:"},
        {&p->TempDir, "T:"},
        {&p->ImageTempDir, "T:"},
        {&p->AcceptLanguage, "en"},
    };
    for (const auto &t : texts) {
        *t.field = HostPrefsStrDup(p, t.text);
        ok = ok && *t.field;
    }
    ok = ok && AddDefaultFontSets(p);
    if (!ok) {
        HostFreePrefs(p);
        return nullptr;
    }
    return p;
}

CVPrefs *HostDupPrefs(const CVPrefs *prefs)
{
    if (!prefs)
        return nullptr;
    CVPrefs *copy = NewRecord();
    if (!copy)
        return nullptr;
    APTR pool = copy->Pool;
    std::memcpy(static_cast<void *>(copy), prefs, sizeof *copy);
    copy->Pool = pool;
    // The copy is a new record: whoever installs it owns it, whatever was
    // decided for the record it came from.
    copy->Keep = 0;

    if (!HostPrefsCopyPointers(copy, PrefsTable(), pool)) {
        HostFreePrefs(copy);
        return nullptr;
    }
    return copy;
}

void HostFreePrefs(CVPrefs *prefs)
{
    // The record lives in its own pool: read the pool before it goes.
    if (prefs)
        FreeSysObject(ASOT_MEMPOOL, prefs->Pool);
}
