// The reference host's preferences records: the default record, the deep copy
// the preferences window edits, and freeing a record with its pool.
#include "host/prefs.h"
#include "support/cvsupport.h"
#include "utility/utility.h"

#include <cstring>

namespace {

// Bytes usable in a pooled block, read from its size word.
ULONG BlockBytes(const void *block)
{
    ULONG total;
    std::memcpy(&total, static_cast<const UBYTE *>(block) - sizeof(ULONG), sizeof total);
    return total >= CV_POOLED_HEADER ? total - CV_POOLED_HEADER : 0;
}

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

// Copies into one destination record and remembers whether anything failed,
// so that a copy reads as one straight pass over the fields.
class Copier {
public:
    explicit Copier(CVPrefs *to) : to_(to) {}
    bool Failed() const { return failed_; }

    void Str(STRPTR &field)
    {
        if (!field)
            return;
        field = HostPrefsStrDup(to_, field);
        if (!field)
            failed_ = true;
    }

    // Replaces an array pointer by a copy of count items; the strings in the
    // items still point at the source and are copied by the caller.
    template <typename T>
    bool Array(T *&array, ULONG count)
    {
        if (!array || count == 0) {
            array = nullptr;
            return false;
        }
        if (count > EXEC_MAX_ALLOCATION / sizeof(T)) {
            array = nullptr;
            failed_ = true;
            return false;
        }
        auto *copy = static_cast<T *>(HostPrefsAlloc(to_, static_cast<ULONG>(count * sizeof(T))));
        if (copy)
            std::memcpy(static_cast<void *>(copy), array, count * sizeof(T));
        else
            failed_ = true;
        array = copy;
        return copy != nullptr;
    }

    void Bytes(UBYTE *&block, size_t size)
    {
        if (!block)
            return;
        auto *copy = static_cast<UBYTE *>(HostPrefsAlloc(to_, static_cast<ULONG>(size)));
        if (copy)
            std::memcpy(copy, block, size);
        else
            failed_ = true;
        block = copy;
    }

    void Fail() { failed_ = true; }

private:
    CVPrefs *to_;
    bool failed_ = false;
};

// Number of items of a menu array: item 0 and all its descendants, depth
// first. 0 when the child counts run past the block that holds the menu or
// go negative, which no menu the editor writes can do.
ULONG MenuLength(const MenuItemRecord *menu)
{
    const ULONG limit = BlockBytes(menu) / sizeof(MenuItemRecord);
    ULONG next = 0;              // the next item to visit
    unsigned long long owed = 1;  // items still to come: item 0 to begin with
    while (owed > 0) {
        if (next >= limit)
            return 0;
        LONG children = menu[next].ChildCount;
        if (children < 0)
            return 0;
        owed += static_cast<ULONG>(children);
        --owed;
        ++next;
        if (next + owed > limit)
            return 0;
    }
    return next;
}

void CopyLists(Copier &c, CVPrefs *p)
{
    if (c.Array(p->MimeTypes, p->MimeTypeCount))
        for (ULONG i = 0; i < p->MimeTypeCount; ++i) {
            MimeTypeRecord &m = p->MimeTypes[i];
            c.Str(m.Type);
            c.Str(m.Extensions);
            c.Str(m.Viewer);
            c.Str(m.ViewerArgs);
            c.Str(m.Directory);  // the mode byte is never 0, so it copies as a string
        }
    if (!p->MimeTypes)
        p->MimeTypeCount = 0;

    NamedActionItem **lists[] = {&p->ActionList1, &p->ActionList2};
    ULONG *counts[] = {&p->ActionList1Count, &p->ActionList2Count};
    for (int l = 0; l < 2; ++l) {
        if (c.Array(*lists[l], *counts[l]))
            for (ULONG i = 0; i < *counts[l]; ++i) {
                c.Str((*lists[l])[i].Name);
                c.Str((*lists[l])[i].Action);
            }
        if (!*lists[l])
            *counts[l] = 0;
    }

    for (MenuItemRecord *&menu : p->Menus) {
        if (!menu)
            continue;
        ULONG n = MenuLength(menu);
        if (n == 0) {
            menu = nullptr;
            c.Fail();
            continue;
        }
        if (c.Array(menu, n))
            for (ULONG i = 0; i < n; ++i) {
                // Packed fields: copy through locals rather than by reference.
                STRPTR label = menu[i].Label, action = menu[i].Action;
                c.Str(label);
                c.Str(action);
                menu[i].Label = label;
                menu[i].Action = action;
            }
    }

    if (c.Array(p->ButtonBarItems, p->ButtonBarCount))
        for (ULONG i = 0; i < p->ButtonBarCount; ++i) {
            ButtonBarItem &b = p->ButtonBarItems[i];
            c.Str(b.Label);
            c.Str(b.Image);
            c.Str(b.Action);
        }
    if (!p->ButtonBarItems)
        p->ButtonBarCount = 0;

    if (c.Array(p->Rules, p->RuleCount))
        for (ULONG i = 0; i < p->RuleCount; ++i) {
            RuleItem &r = p->Rules[i];
            if (c.Array(r.Patterns, r.PatternCount))
                for (ULONG j = 0; j < r.PatternCount; ++j) {
                    RulePattern &pat = r.Patterns[j];
                    // The parsed pattern's size follows from its text; without
                    // the text there is nothing trustworthy to copy.
                    if (pat.IsCompiled == 1 && pat.Compiled && pat.Text)
                        c.Bytes(pat.Compiled, 2 * std::strlen(pat.Text) + 3);
                    else
                        pat.Compiled = nullptr;
                    c.Str(pat.Text);
                }
            if (!r.Patterns)
                r.PatternCount = 0;
        }
    if (!p->Rules)
        p->RuleCount = 0;

    if (c.Array(p->FontSets, p->FontSetCount))
        for (ULONG i = 0; i < p->FontSetCount; ++i) {
            FontSetRecord &f = p->FontSets[i];
            c.Str(f.Name);
            for (int s = 0; s < FONTSET_SIZES; ++s) {
                c.Str(f.FirstFont[s]);
                c.Str(f.SecondFont[s]);
            }
        }
    if (!p->FontSets)
        p->FontSetCount = 0;

    if (c.Array(p->MimePluginStates, p->MimePluginStateCount))
        for (ULONG i = 0; i < p->MimePluginStateCount; ++i) {
            c.Str(p->MimePluginStates[i].MimeType);
            c.Str(p->MimePluginStates[i].PluginName);
        }
    if (!p->MimePluginStates)
        p->MimePluginStateCount = 0;

    if (c.Array(p->Templates, p->TemplateCount))
        for (ULONG i = 0; i < p->TemplateCount; ++i) {
            c.Str(p->Templates[i].Name);
            c.Str(p->Templates[i].Template);
            c.Str(p->Templates[i].ShortText);
        }
    if (!p->Templates)
        p->TemplateCount = 0;

    if (c.Array(p->Gestures, p->GestureCount))
        for (ULONG i = 0; i < p->GestureCount; ++i) {
            STRPTR name = p->Gestures[i].Name, action = p->Gestures[i].Action;
            c.Str(name);
            c.Str(action);
            p->Gestures[i].Name = name;
            p->Gestures[i].Action = action;
        }
    if (!p->Gestures)
        p->GestureCount = 0;

    if (c.Array(p->Profiles, p->ProfileCount))
        for (ULONG i = 0; i < p->ProfileCount; ++i) {
            ProfileItem &pr = p->Profiles[i];
            for (STRPTR *s : {&pr.Name, &pr.TextA, &pr.TextB, &pr.TextC, &pr.TextD, &pr.TextE})
                c.Str(*s);
        }
    if (!p->Profiles)
        p->ProfileCount = 0;
}

// Every string field of the record, for the default record and the copy.
template <typename F>
void ForEachString(CVPrefs *p, F &&f)
{
    STRPTR *fields[] = {
        &p->GeneralText_944, &p->PathsDir_948, &p->Proxies[0], &p->Proxies[1], &p->Proxies[2], &p->Proxies[3],
        &p->PathsDir_968, &p->CacheDir, &p->TempDir, &p->EMailAddress, &p->ReplyTo, &p->SMTPServer,
        &p->MailAction_1020, &p->MailAction_1024, &p->GeneralText_1028, &p->MailerCommand, &p->UserFile_1036,
        &p->AcceptLanguage, &p->PathsText_1044, &p->RealName, &p->AlternativeProxy, &p->FontsDir, &p->ImageTempDir,
        &p->HtmlExtrasFile_1064, &p->FontsText_1068, &p->SecurityText_1072, &p->CustomCiphers,
    };
    for (STRPTR *field : fields)
        f(*field);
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
    ForEachString(p, [&](STRPTR &s) {
        s = HostPrefsStrDup(p, "");
        ok = ok && s;
    });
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

    Copier c(copy);
    ForEachString(copy, [&](STRPTR &s) { c.Str(s); });
    CopyLists(c, copy);
    if (c.Failed()) {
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
