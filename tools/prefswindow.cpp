// cvhost show prefs, show sliders and prefs apply: the preferences window of
// CVPreferences.cvcc over the host's current record.
#include "host/hostclasses.h"
#include "host/prefsfields.h"
#include "mui/muitest.h"
#include "prefs/cacerts_private.h"
#include "prefs/fonts_private.h"
#include "prefs/drive.h"
#include "prefs/page_builder.h"
#include "prefs/page_mimetypes.h"
#include "prefs/prefs_private.h"
#include "prefs/page_buttonbar.h"
#include "prefs/menuedit.h"
#include "prefs/gestures.h"
#include "support/cvsupport.h"
#include "prefs/lists_private.h"
#include "prefs/page_builder.h"
#include "support/cvmui.h"
#include "tools/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The library opened with its window class, closed again when it goes.
struct PrefsLibrary {
    Library *lib = nullptr;
    CVPreferencesIFace *iface = nullptr;
    MUI_CustomClass *mcc = nullptr;
    PrefsLibrary()
    {
        MUIMasterLibraryInstall();
        lib = OpenLibrary("CVPreferences.cvcc", CVPREFERENCES_VERSION);
        iface = lib ? GetInterfaceAs<CVPreferencesIFace>(lib, "main", 1) : nullptr;
        // Each step needs the one before it, so a null mcc stands for a failure anywhere in the
        // chain, and callers need to test nothing else.
        mcc = iface ? iface->MCC_Query(iface, 0) : nullptr;
        if (!mcc)
            std::fprintf(stderr, "cvhost: CVPreferences.cvcc did not open (IoErr %ld)\n", long(IoErr()));
    }
    // The interface belongs to the library and must be dropped before the library is closed.
    ~PrefsLibrary()
    {
        DropInterface(reinterpret_cast<Interface *>(iface));
        CloseLibrary(lib);
    }
    // The library base is itself the PrefsBase, which gives the commands direct access to the
    // window data and page states. The pointer is good only while this object lives.
    PrefsBase *Base() const { return reinterpret_cast<PrefsBase *>(lib); }
};

// A loaded (and so open) preferences window in an application of the host.
struct LoadedWindow {
    Object *app = nullptr, *window = nullptr;
    // Needs a library whose mcc is set, as the class is read without a test. A failure here leaves
    // an object whose Open() is false, so callers must ask before they use the window.
    LoadedWindow(CVHostBase *host, const PrefsLibrary &prefs, LONG width = 620, LONG height = 440)
    {
        window = NewObject(prefs.mcc->mcc_Class, nullptr, MUIA_Window_Width, width, MUIA_Window_Height, height);
        app = window ? HostNewApplication(host, window) : nullptr;
        if (!app) {
            std::fprintf(stderr, "cvhost: the preferences window could not be made\n");
            // With no application there is nothing to show, and a null window makes Open() answer
            // false.
            window = nullptr;
            return;
        }
        // Loading the record is also what opens the window, so the check that follows can only
        // come after it. A window that stays shut is reported here but left to the caller to act
        // on.
        DoMethod(window, MUIM_CVPreferences_LoadPrefs, host->Prefs, app);
        if (!CV_GetAttr(window, MUIA_Window_Open))
            std::fprintf(stderr, "cvhost: the preferences window did not open\n");
    }
    // The window is a child of the application and is disposed with it.
    ~LoadedWindow() { MUI_DisposeObject(app); }
    bool Open() const { return window && CV_GetAttr(window, MUIA_Window_Open); }
};

// The library and its window loaded with the host's record, as every picture
// command starts: no window is made when the library did not open.
struct PrefsSession {
    PrefsLibrary prefs;
    // Declared after the library so that it is destroyed before it: the window's class lives in
    // the library, which must stay open until the window is gone.
    std::optional<LoadedWindow> window;
    explicit PrefsSession(CVHostBase *host, LONG width = 620, LONG height = 440)
    {
        if (prefs.mcc)
            window.emplace(host, prefs, width, height);
    }
    bool Open() const { return window && window->Open(); }
};

bool MakeOutputDir(const std::string &dir)
{
    // A directory left by an earlier run is used again. Only the last part of the path is made:
    // for "a/b", "a" must already exist.
    if (mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST)
        return true;
    std::fprintf(stderr, "cvhost: cannot make %s: %s\n", dir.c_str(), std::strerror(errno));
    return false;
}

// A label as a person reads it: without the text escapes.
std::string Printable(CONST_STRPTR text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        // An escape takes the one character after it along: the bytes 1B 62 before "Mail" leave
        // "Mail". An escape at the very end has nothing to take and is kept.
        if (*p == 0x1b && p[1]) {
            ++p;
            continue;
        }
        out += *p;
    }
    return out;
}

}  // namespace

// Makes one picture for each row the page tree returns. A picture that cannot be written turns the
// result to 1, but the remaining pages are still tried.
int ShowPrefs(CVHostBase *host, const std::string &dir)
{
    if (!MakeOutputDir(dir))
        return 1;
    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    SetAttrs(w.window, MUIA_CVPreferences_OpenGroups, ~ULONG(0));
    Object *tree = prefs.Base()->WindowData->PageTree;
    int status = 0;
    // The number of rows is not asked for; the loop ends when the tree has no entry at index i.
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
        if (!tn)
            break;
        // Making the row active is what switches the page. The pump then lets the application
        // handle the change before the window is captured.
        SetAttrs(tree, MUIA_Listtree_Active, tn);
        MuiTestPump(w.app);
        char name[16];
        // Numbered from one and padded to two digits, so that the files sort in page order: row 0
        // becomes 01.png and row 9 becomes 10.png.
        std::snprintf(name, sizeof name, "%02ld.png", long(i + 1));
        std::string path = dir + "/" + name;
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        std::printf("%s %s\n", path.c_str(), Printable(node ? node->Name : "").c_str());
        if (!WriteWindowPng(w.window, path))
            status = 1;
    }
    return status;
}

namespace {

// Five profiles (two of the host's, three own, one of them the default) and
// three rules, the second of three texts, into the host's record.
bool FillListRecord(CVPrefs *record)
{
    struct Profile {
        ULONG id;
        const char *name, *a, *b, *c, *d, *e;
        WORD flag, ownB;
    };
    static const Profile kProfiles[] = {
        {5, "Standard", nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0},
        {12, "Quiet", nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0},
        {128, "Work", "Ada Worker", "", "ada", "work.example", "en", 0, 0},
        {129, "Home", "Ada", "Ada at home", "ada", "home.example", "de", 1, 1},
        {130, "Travel", "A. W.", "", "aw", "", "fr", 0, 0},
    };
    struct Rule {
        ULONG options;
        UBYTE profile;
        std::vector<const char *> texts;
    };
    const Rule rules[] = {
        {RULE_FIRST_TEMPLATE | 1u << 15 | 1u << 29, 5, {"www.example.com"}},
        {RULE_FIRST_TEMPLATE | 1u << 7 | 1u << 9 | 1u << 12, 129, {"*.example.org", "#?.example.net", "news.example.*"}},
        {RULE_FIRST_TEMPLATE | 1u << 8 | 2u << 5, 128, {"images.example.com"}},
    };
    // The arrays and their strings are allocated against the record and are not freed here, not
    // even when a later step fails.
    auto *profiles = static_cast<ProfileItem *>(HostPrefsAlloc(record, sizeof kProfiles / sizeof kProfiles[0] * sizeof(ProfileItem)));
    // The 3 here, the bound of the loop below and RuleCount all stand for the rows of rules[]; a
    // rule added to the table needs all three changed.
    auto *items = static_cast<RuleItem *>(HostPrefsAlloc(record, 3 * sizeof(RuleItem)));
    if (!profiles || !items)
        return false;
    ULONG n = 0;
    for (const Profile &p : kProfiles) {
        ProfileItem &item = profiles[n++];
        // Cleared first, so that fields the table does not set are zero.
        std::memset(&item, 0, sizeof item);
        item.Id = p.id;
        item.Name = HostPrefsStrDup(record, p.name);
        item.TextA = HostPrefsStrDup(record, p.a);
        item.TextB = HostPrefsStrDup(record, p.b);
        item.TextC = HostPrefsStrDup(record, p.c);
        item.TextD = HostPrefsStrDup(record, p.d);
        item.TextE = HostPrefsStrDup(record, p.e);
        item.Flag = p.flag;
        item.OwnB = p.ownB;
    }
    // Attached only now that each entry is filled; the rules follow the same order further down.
    record->Profiles = profiles;
    record->ProfileCount = n;
    // This has to be the Id of one of the profiles above, here "Work".
    record->DefaultProfileId = 128;
    for (ULONG k = 0; k < 3; ++k) {
        RuleItem &item = items[k];
        std::memset(&item, 0, sizeof item);
        item.Options = rules[k].options;
        // The profile's Id goes into the upper byte of the 16-bit field: 129 is 0x81 and gives
        // 0x8100. An Id above 255 would not fit.
        item.ProfileOptions2 = UWORD(rules[k].profile << 8);
        item.PatternCount = ULONG(rules[k].texts.size());
        item.Patterns = static_cast<RulePattern *>(HostPrefsAlloc(record, item.PatternCount * sizeof(RulePattern)));
        if (!item.Patterns)
            return false;
        for (ULONG j = 0; j < item.PatternCount; ++j) {
            item.Patterns[j] = RulePattern{HostPrefsStrDup(record, rules[k].texts[j]), nullptr, 0, 1};
            if (!item.Patterns[j].Text)
                return false;
        }
    }
    record->Rules = items;
    record->RuleCount = 3;
    return true;
}

// Returns false when the page cannot be shown. After a true result the application has been
// pumped, so the caller may select a row or take the picture.
bool ShowPage(const LoadedWindow &w, PrefsBase *base, PrefsPageId page)
{
    if (!PrefsWindow_ShowPage(base->WindowData, page))
        return false;
    MuiTestPump(w.app);
    return true;
}

}  // namespace

int ShowPrefsRules(CVHostBase *host, const std::string &dir)
{
    if (!MakeOutputDir(dir))
        return 1;
    // The record must be filled before the session is made, because the window loads it while it
    // is being constructed.
    if (!host->Prefs || !FillListRecord(host->Prefs)) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        return 1;
    }
    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    PrefsBase *base = prefs.Base();
    int status = 0;
    std::string profiles = dir + "/profiles.png", rules = dir + "/rules.png";
    if (!ShowPage(w, base, PAGE_PROFILES))
        return 1;
    // List rows count from zero, so this is the fourth one. The pump after it lets the page follow
    // the selection before the picture is taken.
    SetAttrs(base->WindowData->ProfilePage.List, MUIA_List_Active, 3);
    MuiTestPump(w.app);
    std::printf("%s\n", profiles.c_str());
    if (!WriteWindowPng(w.window, profiles))
        status = 1;
    if (!ShowPage(w, base, PAGE_RULES))
        return 1;
    SetAttrs(base->WindowData->RulePage.List, MUIA_List_Active, 2);
    MuiTestPump(w.app);
    std::printf("%s\n", rules.c_str());
    if (!WriteWindowPng(w.window, rules))
        status = 1;
    return status;
}

// Loads the record into the window and applies it straight back without an edit, so the printed
// mask shows what a mere round trip through the gadgets counts as changed.
int PrefsApply(CVHostBase *host)
{
    PrefsSession session(host);
    if (!session.Open())
        return 1;
    LoadedWindow &w = *session.window;
    IPTR mask = DoMethod(w.window, MUIM_CVPreferences_ApplyPrefs);
    std::printf("mask 0x%lx\n", static_cast<unsigned long>(mask));
    // Only PREFS_CHANGE_FAILED is an error; any other mask, zero included, counts as success.
    return mask == PREFS_CHANGE_FAILED ? 1 : 0;
}

// Works in three stages: it turns the edits into a plan, carries the plan out on the gadgets of a
// real window, then applies and prints what changed in the host's record. A bad edit returns 2
// before a window is opened; later failures return 1.
int PrefsSet(CVHostBase *host, const std::vector<std::string> &edits)
{
    // Every edit named first, so that a mistyped field changes nothing.
    struct Edit {
        std::string text;
        // Null marks a button press, in which case value holds the button's name.
        const PrefsGadgetRow *row;
        std::string value;
    };
    std::vector<Edit> plan;
    const PrefsRecordTable &table = PrefsTable();
    for (size_t e = 0; e < edits.size(); ++e) {
        const std::string &edit = edits[e];
        if (edit == "--press") {
            // A button pressed at its place among the edits (row NULL).
            if (e + 1 >= edits.size() || !PrefsButtonKnown(edits[e + 1])) {
                std::fprintf(stderr, "cvhost: --press wants locale or 639\n");
                return 2;
            }
            plan.push_back({"--press " + edits[e + 1], nullptr, edits[e + 1]});
            // The button's name has been used up with --press and must not be read as an edit of
            // its own.
            ++e;
            continue;
        }
        // Split at the first equals sign, so a value may hold more of them: "A=b=c" sets A to
        // "b=c". "A=" gives an empty value, while "=b" has no field and is refused.
        size_t eq = edit.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "cvhost: %s: not FIELD=VALUE\n", edit.c_str());
            return 2;
        }
        std::string field = edit.substr(0, eq);
        // A field may also be given as a plus sign and its decimal offset, the form in which the
        // changes are printed at the end.
        if (field[0] == '+') {
            char *end = nullptr;
            unsigned long offset = std::strtoul(field.c_str() + 1, &end, 10);
            std::string name;
            // Nothing is looked up unless the whole text was a number: "+12x" leaves *end at 'x',
            // the name stays empty and the field goes on as it was typed. If several fields share
            // the offset, the last one in the table wins.
            for (size_t i = 0; *end == 0 && i < table.fieldCount; ++i)
                if (table.fields[i].target == offset)
                    name = table.fields[i].name;
            field = name.empty() ? field : name;
        }
        // Only fields that have a gadget on some page can be set, since the edit is made through
        // that gadget and not in the record.
        const PrefsGadgetRow *row = PrefsGadgetFor(field);
        if (!row) {
            std::fprintf(stderr, "cvhost: %s: no page of the preferences window edits this field\n", edit.c_str());
            return 2;
        }
        plan.push_back({edit, row, edit.substr(eq + 1)});
    }
    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    CVPrefsWindowData *data = prefs.Base()->WindowData;
    // Carried out in the order given, with a pump after each, so that a press or edit acts on a
    // window which has dealt with those before it.
    for (const Edit &edit : plan) {
        // An empty answer means success; any other text is the reason for the failure. Returning
        // on it skips the apply, so edits already made stay in the window and are lost with it.
        std::string why = edit.row ? PrefsOperate(data, *edit.row, edit.value) : PrefsPress(data, edit.value);
        MuiTestPump(w.app);
        if (!why.empty()) {
            std::fprintf(stderr, "cvhost: %s: %s\n", edit.text.c_str(), why.c_str());
            return 1;
        }
    }
    // Copied before the apply, which changes host->Prefs itself; without the copy there would be
    // nothing to compare with.
    CVPrefs *before = HostDupPrefs(host->Prefs);
    if (!before) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        return 1;
    }
    IPTR mask = DoMethod(w.window, MUIM_CVPreferences_ApplyPrefs);
    std::printf("mask 0x%lx\n", static_cast<unsigned long>(mask));
    // The old record is the first operand, so d.a is the value before and d.b the value after.
    for (const PrefsDifference &d : HostPrefsDiff(before, host->Prefs))
        std::printf("+%lu %s %s -> %s\n", static_cast<unsigned long>(d.target), d.path.c_str(), d.a.c_str(),
                    d.b.c_str());
    HostFreePrefs(before);
    return mask == PREFS_CHANGE_FAILED ? 1 : 0;
}

// Needs no host and no loaded window, just the classes of the opened library. The gadgets are
// shown together in a test window of their own.
int ShowSliders(const std::string &out)
{
    // Must outlive the test window, whose gadgets are built from the library's classes; this is
    // why the window is disposed explicitly before the return.
    PrefsLibrary prefs;
    if (!prefs.mcc)
        return 1;
    PrefsBase *base = prefs.Base();
    struct Case {
        const char *label;
        PrefsClassId id;
        LONG min, max;
        CONST_STRPTR format;
        LONG value;
    };
    // Many cases come in neighbouring pairs, so that a change of text between two values shows in
    // one picture: 16 beside the maximum 17, or 59 days beside 60.
    static const Case kCases[] = {
        {"Numeric 0", CLASS_NUMERIC_SLIDER, 0, 262144, "%lDK", 0},
        {"Numeric 262144", CLASS_NUMERIC_SLIDER, 0, 262144, "%lDK", 262144},
        {"Limit 1..17 at 16", CLASS_LIMIT_SLIDER, 1, 17, "%lD", 16},
        {"Limit 1..17 at 17", CLASS_LIMIT_SLIDER, 1, 17, "%lD", 17},
        {"Limit 0..32 at 0", CLASS_LIMIT_SLIDER, 0, 32, "%lD", 0},
        {"Limit 0..32 at 32", CLASS_LIMIT_SLIDER, 0, 32, "%lD", 32},
        {"Size cap 8192", CLASS_SIZE_CAP_SLIDER, 1, 8193, "%lDK", 8192},
        {"Size cap 8193", CLASS_SIZE_CAP_SLIDER, 1, 8193, "%lDK", 8193},
        {"Count cap 49999", CLASS_COUNT_CAP_SLIDER, 50, 50000, "%lD", 49999},
        {"Count cap 50000", CLASS_COUNT_CAP_SLIDER, 50, 50000, "%lD", 50000},
        {"TLS 0", CLASS_TLS_VERSION_SLIDER, 0, 4, "%lD", 0},
        {"TLS 1", CLASS_TLS_VERSION_SLIDER, 0, 4, "%lD", 1},
        {"TLS 4", CLASS_TLS_VERSION_SLIDER, 0, 4, "%lD", 4},
        {"Tenths 9", CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%lD", 9},
        {"Tenths 10", CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%lD", 10},
        {"Tenths 300", CLASS_TENTHS_NUMERIC_BUTTON, 0, 1000, "%lD", 300},
        {"Days 1", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 1},
        {"Days 2", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 2},
        {"Days 59", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 59},
        {"Days 60", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 60},
        {"Days 365", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 365},
        {"Days 400", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 400},
        {"Days 1825", CLASS_DURATION_SLIDER, 0, 1825, "%lD", 1825},
    };
    constexpr size_t n = sizeof kCases / sizeof kCases[0];
    // Two tags for each case, plus one for the columns and one for the end: 23 cases make 48. The
    // size follows the table, so a new case needs no change here.
    TagItem tags[2 * n + 2];
    size_t t = 0;
    tags[t++] = {MUIA_Group_Columns, 2};
    for (const Case &c : kCases) {
        // With two columns the children fill the group row by row, so each label must come
        // directly before its gadget.
        tags[t++] = {MUIA_Group_Child, reinterpret_cast<IPTR>(MUI_MakeObject(MUIO_Label, c.label, 0))};
        tags[t++] = {MUIA_Group_Child,
                     reinterpret_cast<IPTR>(NewObject(base->Classes[c.id]->mcc_Class, nullptr, MUIA_Numeric_Min, c.min,
                                                      MUIA_Numeric_Max, c.max, MUIA_Numeric_Format, c.format,
                                                      MUIA_Numeric_Value, c.value))};
    }
    tags[t] = {TAG_DONE, 0};
    Object *root = MUI_NewObjectA(MUIC_Group, tags);
    MuiTestWindow tw = {};
    int status = 0;
    // Each step runs only if the one before it succeeded, and a single message covers all three.
    if (!root || !MuiTestCreate(&tw, root, 420, 0, "Numeric classes") || !MuiTestOpen(&tw)) {
        std::fprintf(stderr, "cvhost: the slider window did not open\n");
        status = 1;
    } else if (!WriteWindowPng(tw.window, out)) {
        status = 1;
    }
    // tw starts zeroed, so app tells whether there is an application to dispose, also after a
    // failure halfway.
    if (tw.app)
        MuiTestDispose(&tw);
    return status;
}

int ShowPrefsFonts(CVHostBase *host, const std::string &out)
{
    // Three sets: the record's two and one of the person's own, with the
    // first set's size 3 in a bold italic face.
    CVPrefs *p = host->Prefs;
    // A record without an array counts as having no sets, whatever its count says.
    ULONG count = p->FontSets ? p->FontSetCount : 0;
    auto *sets = static_cast<FontSetRecord *>(HostPrefsAlloc(p, (count + 1) * sizeof(FontSetRecord)));
    if (!sets || count < 2) {
        std::fprintf(stderr, "cvhost: the record has no two font sets to show\n");
        return 1;
    }
    // This copies the records but not their strings: old and new array point to the same texts, so
    // a text is changed by giving an entry a new pointer.
    std::memcpy(sets, p->FontSets, count * sizeof(FontSetRecord));
    FontSetRecord &own = sets[count];
    // Taken before the first set is altered below, so the new set keeps the original faces and
    // differs in its name.
    own = sets[0];
    own.Name = HostPrefsStrDup(p, "Reading");
    // Index 2 is size 3, as the sizes count from one on the page.
    sets[0].FirstFont[2] = HostPrefsStrDup(p, "Times/14 bold italic");
    sets[0].SecondFont[2] = HostPrefsStrDup(p, "Helvetica/13");
    if (!own.Name || !sets[0].FirstFont[2] || !sets[0].SecondFont[2])
        return 1;
    // The larger array goes into the record only after its strings have been checked, and before
    // the session below loads it.
    p->FontSets = sets;
    p->FontSetCount = count + 1;

    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    PrefsBase *base = prefs.Base();
    CVPrefsWindowData *data = base->WindowData;
    SetAttrs(w.window, MUIA_CVPreferences_OpenGroups, ~ULONG(0));
    for (LONG i = 0;; ++i) {
        auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(data->PageTree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
        if (!tn)
            break;
        auto *node = static_cast<PageTreeNode *>(tn->tn_User);
        // The row is found by the page object it leads to, not by its position, so the order of
        // the page tree does not matter here.
        if (node && node->Page == data->Pages[PAGE_FONTS]) {
            SetAttrs(data->PageTree, MUIA_Listtree_Active, tn);
            break;
        }
    }
    FontsPageState *st = base->FontsPage;
    // SameLevel limits the count to one level: entry 0 under the root is the first set, and entry
    // 2 under that set is its third size.
    auto *set = reinterpret_cast<MUI_ListtreeTreeNode *>(DoMethod(
        st->Tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, 0, MUIV_Listtree_GetEntry_Flags_SameLevel));
    auto *size3 = set ? reinterpret_cast<MUI_ListtreeTreeNode *>(
                            DoMethod(st->Tree, MUIM_Listtree_GetEntry, set, 2, MUIV_Listtree_GetEntry_Flags_SameLevel))
                      : nullptr;
    if (!size3) {
        std::fprintf(stderr, "cvhost: the fonts page holds no sets\n");
        return 1;
    }
    // The set is opened first, because a line inside a closed node could not be seen when made
    // active.
    DoMethod(st->Tree, MUIM_Listtree_Open, MUIV_Listtree_GetEntry_ListNode_Root, set, 0);
    SetAttrs(st->Tree, MUIA_Listtree_Active, size3);
    MuiTestPump(w.app);
    return WriteWindowPng(w.window, out) ? 0 : 1;
}

// The MIME types page over the system's type list and two plugins, the
// line of a long type active so that its whole type shows in the editor.
int ShowPrefsMime(CVHostBase *host, const std::string &out)
{
    std::FILE *file = std::fopen("/etc/mime.types", "r");
    if (!file) {
        std::fprintf(stderr, "cvhost: cannot read /etc/mime.types: %s\n", std::strerror(errno));
        return 1;
    }
    CVPrefs *prefs = host->Prefs;
    std::vector<MimeTypeRecord> types;
    char line[4096];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '#')
            continue;
        std::string type, extensions;
        // The first word is the type and the others are joined by single spaces: "text/html html
        // htm" gives the type "text/html" and the extensions "html htm". strtok cuts up line in
        // place, which is fine as the next read overwrites it.
        for (char *word = std::strtok(line, " \t\r\n"); word; word = std::strtok(nullptr, " \t\r\n")) {
            if (type.empty())
                type = word;
            else {
                if (!extensions.empty())
                    extensions += ' ';
                extensions += word;
            }
        }
        // Blank lines give no type. A type without extensions is kept, with an empty list.
        if (type.empty())
            continue;
        // The texts are copied into the record's own pool, as the local strings end with each turn
        // of the loop while the record goes on using its pointers.
        types.push_back({CV_StrDupPooled(prefs->Pool, type.c_str()), CV_StrDupPooled(prefs->Pool, extensions.c_str()),
                         CV_StrDupPooled(prefs->Pool, ""), CV_StrDupPooled(prefs->Pool, "%f"),
                         CV_StrDupPooled(prefs->Pool, "\x01"), 1});
    }
    std::fclose(file);
    // The vector ends with this function, so the record gets a copy from its pool.
    auto *array = static_cast<MimeTypeRecord *>(CV_DupVecPooled(
        prefs->Pool, types.data(), ULONG(types.size() * sizeof(MimeTypeRecord))));
    // A null array is an error only if there was something to copy; a file without types leaves an
    // empty list.
    if (!array && !types.empty())
        return 1;
    prefs->MimeTypes = array;
    prefs->MimeTypeCount = ULONG(types.size());

    // The office plugin's types lie next to the active line, in pen 8.
    static char kOfficeTypes[][80] = {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
                                      "docx docm dotx dotm wordx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template",
                                      "dotx"};
    static char kImageTypes[][24] = {"image/webp", "webp", "image/avif", "avif"};
    static char kNames[][48] = {"Corvane office plugin", "1.2", "Office documents in the browser's window",
                                "office.plugin", "Corvane image plugin", "0.9", "Pictures the browser cannot show itself",
                                "image.plugin"};
    CVPluginMimeType office[3] = {}, image[3] = {};
    for (int i = 0; i < 2; ++i) {
        // The tables alternate type and extensions: type i is at 2 * i and its extensions right
        // after it.
        office[i].Type = kOfficeTypes[2 * i];
        office[i].Extensions = kOfficeTypes[2 * i + 1];
        image[i].Type = kImageTypes[2 * i];
        image[i].Extensions = kImageTypes[2 * i + 1];
    }
    CVPlugin plugins[2] = {};
    CVPluginMimeType *arrays[2] = {office, image};
    for (int i = 0; i < 2; ++i) {
        // Each plugin takes four rows of kNames, so the second one starts at row 4.
        plugins[i].MimeTypes = arrays[i];
        plugins[i].Title = kNames[4 * i];
        plugins[i].Version = kNames[4 * i + 1];
        plugins[i].Description = kNames[4 * i + 2];
        plugins[i].Name = kNames[4 * i + 3];
        // The nodes live on this function's stack. They must leave the host's list before it
        // returns, so there must be no early return between here and the removal at the end.
        AddTailMinList(&host->Plugins, &plugins[i].Node);
    }
    int status = 1;
    {
        // The inner block closes the window and the library before the plugins are taken off the
        // list, so the window never outlives the entries it was shown with.
        PrefsLibrary library;
        if (library.mcc) {
            LoadedWindow w(host, library);
            PrefsBase *base = library.Base();
            MimePage *page = base->MimePage;
            if (w.Open() && page) {
                SetAttrs(w.window, MUIA_CVPreferences_OpenGroups, ~ULONG(0));
                Object *tree = base->WindowData->PageTree;
                for (LONG i = 0;; ++i) {
                    auto *tn = reinterpret_cast<MUI_ListtreeTreeNode *>(
                        DoMethod(tree, MUIM_Listtree_GetEntry, MUIV_Listtree_GetEntry_ListNode_Root, i, 0));
                    if (!tn)
                        break;
                    auto *node = static_cast<PageTreeNode *>(tn->tn_User);
                    // Matched by the page's root object, as on the fonts page.
                    if (node && node->Page == page->Root) {
                        SetAttrs(tree, MUIA_Listtree_Active, tn);
                        break;
                    }
                }
                const char *docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
                for (LONG i = 0, n = LONG(CV_GetAttr(page->List, MUIA_List_Entries)); i < n; ++i) {
                    APTR entry = nullptr;
                    DoMethod(page->List, MUIM_List_GetEntry, i, &entry);
                    // The row is looked up by its text because its index depends on what the
                    // system's file holds. Without a match the list keeps its selection and the
                    // picture is still taken.
                    if (entry && std::strcmp(static_cast<MimeTypeEntry *>(entry)->Type, docx) == 0) {
                        SetAttrs(page->List, MUIA_List_Active, i);
                        // The list starts one row above the active line so that its neighbour
                        // shows too; row 0 has none above it and stays at the top.
                        SetAttrs(page->List, MUIA_List_First, i > 0 ? i - 1 : 0);
                        break;
                    }
                }
                MuiTestPump(w.app);
                status = WriteWindowPng(w.window, out) ? 0 : 1;
            }
        }
    }
    for (CVPlugin &plugin : plugins)
        RemoveMinNode(&plugin.Node);
    return status;
}

int ShowPrefsCACerts(CVHostBase *host, const std::string &out)
{
    PrefsSession session(host, 1180, 720);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    PrefsBase *base = prefs.Base();
    PrefsWindow_ShowPage(base->WindowData, PAGE_CA_CERTS);
    CACertsPageState *st = base->CACertsPage;
    // A page without state or without a list is treated like an empty list and ends in the same
    // message.
    LONG rows = st && st->List ? LONG(CV_GetAttr(st->List, MUIA_List_Entries)) : 0;
    if (!rows) {
        std::fprintf(stderr, "cvhost: no certificates in AmiSSL:certs\n");
        return 1;
    }
    // The first row of a pair under one hash (<hash>.1 exists), else the first.
    LONG chosen = 0;
    for (LONG i = 0; i < rows; ++i) {
        CACertEntry *e = nullptr;
        DoMethod(st->List, MUIM_List_GetEntry, IPTR(i), &e);
        // The file names are taken to be eight characters of hash and a suffix: in "0123abcd.1",
        // position 8 is where ".1" begins. The first such row is used.
        if (e && std::strcmp(e->FileName + 8, ".1") == 0) {
            chosen = i;
            break;
        }
    }
    SetAttrs(st->List, MUIA_List_Active, IPTR(chosen));
    CACertEntry *e = nullptr;
    // Fetched again because the search may have ended without a match, leaving chosen at row 0.
    DoMethod(st->List, MUIM_List_GetEntry, IPTR(chosen), &e);
    std::printf("%ld rows; row %ld selected: %s %s\n", long(rows), long(chosen), e ? e->FileName : "",
                e ? e->Name : "");
    MuiTestPump(w.app);
    return WriteWindowPng(w.window, out) ? 0 : 1;
}

int ShowPrefsLists(CVHostBase *host, const std::string &dir)
{
    if (!MakeOutputDir(dir))
        return 1;
    // Rows of each kind of action, and templates with their short texts;
    // the first template option off, so the one that follows it is ghosted
    // (and shown ghosted with its tick, which it keeps).
    CVPrefs *p = host->Prefs;
    // Builds an action list against the record from pairs of name and action. The array and count
    // are stored only at the end, so a failed allocation leaves the former list in place.
    auto actions = [&](std::initializer_list<std::pair<const char *, const char *>> rows, NamedActionItem **array,
                       ULONG *count) {
        auto *items = static_cast<NamedActionItem *>(HostPrefsAlloc(p, ULONG(rows.size() * sizeof(NamedActionItem))));
        if (!items)
            return false;
        ULONG n = 0;
        for (const auto &row : rows) {
            items[n].Name = HostPrefsStrDup(p, row.first);
            items[n].Action = HostPrefsStrDup(p, row.second);
            ++n;
        }
        *array = items;
        *count = n;
        return true;
    };
    bool made = actions({{"Search", "x-rexx:///search.cvrx\xA0%s"},
                         {"Mail the page", "x-command:///c:mailer\xA0-s %t"},
                         {"Greeting", "Hello from Corvane"}},
                        &p->ActionList1, &p->ActionList1Count) &&
                actions({{"Save the page", "x-rexx:///save.cvrx\xA0%u"}, {"Print", "x-command:///c:print\xA0%f"}},
                        &p->ActionList2, &p->ActionList2Count);
    // As with the rules, the 3 is repeated in the table, the loop and TemplateCount, and they must
    // agree.
    auto *templates = static_cast<TemplateItem *>(HostPrefsAlloc(p, 3 * sizeof(TemplateItem)));
    if (!made || !templates)
        return 1;
    const char *rows[3][3] = {{"Reply", "On %d %n wrote:", "Re"},
                              {"Forward", "Forwarded from %u", "Fwd"},
                              {"Signature", "-- Corvane user", "Sig"}};
    for (ULONG i = 0; i < 3; ++i)
        templates[i] = {HostPrefsStrDup(p, rows[i][0]), HostPrefsStrDup(p, rows[i][1]), HostPrefsStrDup(p, rows[i][2])};
    p->Templates = templates;
    p->TemplateCount = 3;
    p->TemplateCheck_784 = FALSE;
    p->TemplateCheck_800 = TRUE;
    p->TemplateCheck_792 = TRUE;

    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    CVPrefsWindowData *data = prefs.Base()->WindowData;
    // One picture: the page to show, the index of its list among the window's gadgets, the row to
    // select counted from zero, and the file to write.
    struct Shot {
        PrefsPageId page;
        ULONG list;
        LONG row;
        const char *file;
    };
    const Shot shots[] = {{PAGE_ACTIONS_1, ACTIONS1_LIST, 1, "actions1.png"},
                          {PAGE_ACTIONS_2, ACTIONS2_LIST, 0, "actions2.png"},
                          {PAGE_TEMPLATES, TEMPLATES_LIST, 2, "templates.png"}};
    int status = 0;
    for (const Shot &shot : shots) {
        // A page that cannot be shown ends the command at once, while a picture that cannot be
        // written only sets the status and lets the others follow.
        if (!PrefsWindow_ShowPage(data, shot.page)) {
            std::fprintf(stderr, "cvhost: no row of the page tree shows %s\n", shot.file);
            return 1;
        }
        SetAttrs(data->Gadgets[shot.list], MUIA_List_Active, shot.row);
        MuiTestPump(w.app);
        std::string path = dir + "/" + shot.file;
        std::printf("%s\n", path.c_str());
        if (!WriteWindowPng(w.window, path))
            status = 1;
    }
    return status;
}

namespace {

// A menu item of the demonstration record and its children.
struct DemoItem {
    // The label is used only for submenus and user items; for the other kinds DemoPack leaves it
    // out.
    WORD kind;
    const char *label;
    std::vector<DemoItem> kids;
};

// Counts the item itself and everything below it, at any depth: the second title with its two
// children gives 3. DemoMenu sizes its array by this.
ULONG DemoCount(const DemoItem &item)
{
    ULONG n = 1;
    for (const DemoItem &k : item.kids)
        n += DemoCount(k);
    return n;
}

// Flattens the tree into one array, each item directly followed by its children and their
// descendants. next is shared by all levels of the recursion and points to the next free record.
// The second title becomes the kinds 1, 22, 23 with child counts 2, 0, 0.
bool DemoPack(CVPrefs *p, const DemoItem &item, MenuItemRecord *out, ULONG *next)
{
    MenuItemRecord &r = out[(*next)++];
    r = {};
    r.Kind = item.kind;
    if (item.kind == MENUITEM_SUBMENU || item.kind == MENUITEM_USER) {
        r.Label = HostPrefsStrDup(p, item.label);
        if (!r.Label)
            return false;
    }
    if (item.kind == MENUITEM_USER && !(r.Action = HostPrefsStrDup(p, "x-rexx:///tool.rexx")))
        return false;
    // Only direct children are counted; with the order of the records this is enough to recover
    // the nesting.
    r.ChildCount = LONG(item.kids.size());
    for (const DemoItem &k : item.kids)
        if (!DemoPack(p, k, out, next))
            return false;
    return true;
}

// DemoPack writes exactly as many records as DemoCount counted, so the two must visit the same
// items. The menu is put into slot i only when it is complete.
bool DemoMenu(CVPrefs *p, int i, const DemoItem &title)
{
    auto *menu = static_cast<MenuItemRecord *>(HostPrefsAlloc(p, DemoCount(title) * sizeof(MenuItemRecord)));
    ULONG next = 0;
    if (!menu || !DemoPack(p, title, menu, &next))
        return false;
    p->Menus[i] = menu;
    return true;
}

// Opens every list node below parent, with null standing for the root. A node is opened before its
// children are visited, and entries without TNF_LIST are passed over.
void OpenTree(Object *tree, MUI_ListtreeTreeNode *parent)
{
    for (LONG i = 0;; ++i) {
        auto *n = reinterpret_cast<MUI_ListtreeTreeNode *>(
            DoMethod(tree, MUIM_Listtree_GetEntry, parent ? reinterpret_cast<IPTR>(parent) : 0, i,
                     MUIV_Listtree_GetEntry_Flags_SameLevel));
        if (!n)
            return;
        if (n->tn_Flags & TNF_LIST) {
            DoMethod(tree, MUIM_Listtree_Open, parent ? reinterpret_cast<IPTR>(parent) : 0, n, 0);
            OpenTree(tree, n);
        }
    }
}

// Prints the path whether or not the picture succeeded and hands ok back, so that the caller can
// set its status.
bool Report(bool ok, const std::string &path)
{
    std::printf("%s\n", path.c_str());
    return ok;
}

}  // namespace

// Fills the record with menus and a button bar, then makes three pictures. The first two come from
// the preferences window, the third from a gesture page in a test window of its own.
int ShowPrefsMenus(CVHostBase *host, const std::string &dir)
{
    if (!MakeOutputDir(dir))
        return 1;
    CVPrefs *p = host->Prefs;
    const DemoItem first = {0, "", {{MENUITEM_USER, "Open in new tab", {}},
                                    {MENUITEM_SUBMENU, "Tools", {{MENUITEM_USER, "Translate", {}},
                                                                 {MENUITEM_SUBMENU, "Developer", {{MENUITEM_USER, "View source", {}}, {7, "", {}}}},
                                                                 {MENUITEM_BAR, "", {}}}},
                                    {MENUITEM_BAR, "", {}},
                                    {3, "", {}},
                                    {6, "", {{4, "", {}}, {5, "", {}}}}}};
    const DemoItem second = {1, "", {{22, "", {}}, {23, "", {}}}};
    if (!DemoMenu(p, 0, first) || !DemoMenu(p, 1, second))
        return 1;
    // The remaining slots get a title without items, so that each of the PREFS_MENUS menus is
    // replaced and none of the host's own shows.
    for (int i = 2; i < PREFS_MENUS; ++i)
        if (!DemoMenu(p, i, {WORD(MenuTitleRows[i]), "", {}}))
            return 1;

    // A centred bar of four buttons.
    const WORD kinds[] = {-2, 0, 1, 2, 3, -2};
    const char *labels[] = {"", "Back", "Forward", "Reload", "Home", ""};
    auto *items = static_cast<ButtonBarItem *>(HostPrefsAlloc(p, sizeof kinds / sizeof kinds[0] * sizeof(ButtonBarItem)));
    if (!items)
        return 1;
    for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
        ButtonBarItem &item = items[i];
        item = {};
        item.Kind = kinds[i];
        item.Label = HostPrefsStrDup(p, labels[i]);
        item.Image = HostPrefsStrDup(p, "");
        item.Action = HostPrefsStrDup(p, "");
        item.Number1 = 1;
        // An item needs all three texts, the empty ones included; the bar is attached to the
        // record only after every item has passed.
        if (!item.Label || !item.Image || !item.Action)
            return 1;
    }
    p->ButtonBarItems = items;
    p->ButtonBarCount = sizeof kinds / sizeof kinds[0];

    PrefsSession session(host);
    if (!session.Open())
        return 1;
    PrefsLibrary &prefs = session.prefs;
    LoadedWindow &w = *session.window;
    PrefsBase *base = prefs.Base();
    CVPrefsWindowData *data = base->WindowData;
    int status = 0;

    // The menu editor with its nested menu open and the first title's menu popped up.
    MenuEditState *menus = base->MenuPage;
    if (!menus || !PrefsWindow_ShowPage(data, PAGE_MENUS))
        return 1;
    // Opened at all levels, so that the nested submenu is visible in the picture.
    OpenTree(menus->Tree, nullptr);
    MuiTestPump(w.app);
    MuiPoint at = {};
    // The press is made only when the first row has a point in the window; at then holds that
    // point for the release as well.
    if (MuiTestRowPoint(menus->Tree, 0, &at)) {
        MuiTestMouseMove(w.window, at.x, at.y);
        // The menu button stays down while the picture is taken and is released only afterwards,
        // because the release would end the popped-up menu.
        MuiTestMouseButton(w.window, at.x, at.y, MENUDOWN);
        MuiTestPump(w.app);
    }
    std::string path = dir + "/menus.png";
    // The picture comes first, then the test that a context menu is really up: a written picture
    // without the menu still counts as a failure.
    if (!Report(WriteWindowPng(w.window, path) && MuiTestContextMenu(w.window), path))
        status = 1;
    MuiTestMouseButton(w.window, at.x, at.y, MENUUP);
    MuiTestPump(w.app);

    // The button bar page with a button selected.
    ButtonBarPageState *bar = base->ButtonBarPage;
    if (!bar || !PrefsWindow_ShowPage(data, PAGE_BUTTON_BAR))
        return 1;
    auto *buttons = reinterpret_cast<Object **>(CV_GetAttr(bar->Bar, MUIA_CVButtonBar_Buttons));
    // The entries are tested in order, so the third is read only if the two before it exist; a
    // shorter bar is shown with nothing selected.
    if (buttons && buttons[0] && buttons[1] && buttons[2])
        SetAttrs(buttons[2], MUIA_Pressed, FALSE);
    MuiTestPump(w.app);
    path = dir + "/buttonbar.png";
    if (!Report(WriteWindowPng(w.window, path), path))
        status = 1;

    // The gesture page, on its own, after a drag right, down and left.
    Object *page = GesturesPage_CreatePage(data);
    MuiTestWindow tw = {};
    if (!page || !MuiTestCreate(&tw, page, 520, 420, "Gestures") || !MuiTestOpen(&tw))
        return 1;
    GesturesPageState *gestures = base->GesturesPage;
    GesturesPage_FromPrefs(data, p);
    // Setting MUIA_Pressed to FALSE acts as the release of the button, which is what a click
    // amounts to for a MUI button.
    SetAttrs(gestures->Add, MUIA_Pressed, FALSE);
    CV_SetAttr(gestures->Name, MUIA_String_Contents, reinterpret_cast<IPTR>("Close the page"));
    MuiTestPump(tw.app);
    Object *rec = gestures->Recorder;
    // The drag starts a third of the way in from the recorder's top left corner: 40 pixels in for
    // a width of 120.
    WORD x = WORD(_mleft(rec) + _mwidth(rec) / 3), y = WORD(_mtop(rec) + _mheight(rec) / 3);
    MuiTestMouseMove(tw.window, x, y);
    MuiTestMouseButton(tw.window, x, y, SELECTDOWN);
    // Directions as x and y. Each is followed for 12 moves of 2 pixels, so the pointer goes 24
    // right, 24 down and 24 left, and ends 24 pixels below its start.
    const int steps[3][2] = {{1, 0}, {0, 1}, {-1, 0}};
    for (const auto &s : steps)
        for (int i = 0; i < 12; ++i) {
            x = WORD(x + s[0] * 2), y = WORD(y + s[1] * 2);
            // Each move carries the qualifier of the held button and is pumped by itself, so that
            // the recorder gets the path in small steps and not just its end.
            MuiTestMouseMove(tw.window, x, y, IEQUALIFIER_LEFTBUTTON);
            MuiTestPump(tw.app);
        }
    MuiTestMouseButton(tw.window, x, y, SELECTUP);
    MuiTestPump(tw.app);
    path = dir + "/gestures.png";
    if (!Report(WriteWindowPng(tw.window, path), path))
        status = 1;
    // Disposed here, before the session closes the library that the page belongs to.
    MuiTestDispose(&tw);
    return status;
}
