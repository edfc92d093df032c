// The class library CVPreferences.cvcc: one base for every opener, the
// preferences window class behind MCC_Query, and the private classes, pool
// and libraries that all of the editor's pages share.
#include "prefs/cacerts_private.h"
#include "prefs/fonts_private.h"
#include "prefs/prefs_private.h"
#include "prefs/actionedit.h"
#include "prefs/page_network.h"
#include "prefs/lists_private.h"
#include "prefs/gestures.h"
#include "prefs/page_buttonbar.h"
#include "prefs/menuedit.h"
#include "prefs/page_usercerts.h"

#include "support/cvlibrary.h"

#include <cstring>

namespace {

// The interface's one method of its own. Index 0 gives the window class and any other index gives
// null. The base comes from the interface's LibBase, so no global is needed. The pointer still
// belongs to the base and is valid only until CloseShared deletes the class.
MUI_CustomClass *Query(CVPreferencesIFace *self, LONG which)
{
    auto *base = reinterpret_cast<PrefsBase *>(self->Data.LibBase);
    return which == 0 ? base->WindowClass : nullptr;
}

// One private class to create. dataSize is the instance size MUI reserves per object, so it must
// be the size of the struct that the same row's dispatcher works on, or 0 if it keeps none. The id
// picks the slot in Classes, so rows can be reordered without disturbing lookups.
struct ClassRow {
    PrefsClassId id;
    CONST_STRPTR super;
    ULONG dataSize;
    DispatcherFunc dispatcher;
};

// The order they are made in; later pages' classes start as their
// superclass.
constexpr ClassRow kClasses[CLASS_COUNT] = {
    {CLASS_MENU_EDIT_TREE, MUIC_Listtree, sizeof(MenuEditTreeData), MenuEditTree_Dispatcher},
    {CLASS_NAME_VALUE_LIST, MUIC_List, 0, NameValueList_Dispatcher},
    {CLASS_ACTION_EDIT, MUIC_Group, sizeof(ActionEditData), ActionEdit_Dispatcher},
    {CLASS_NUMERIC_SLIDER, MUIC_Slider, sizeof(NumericText12), NumericSlider_Dispatcher},
    {CLASS_TENTHS_NUMERIC_BUTTON, MUIC_Numericbutton, sizeof(NumericText12), TenthsNumericButton_Dispatcher},
    {CLASS_LIMIT_SLIDER, MUIC_Slider, sizeof(NumericText32), LimitSlider_Dispatcher},
    {CLASS_SIZE_CAP_SLIDER, MUIC_Slider, sizeof(NumericText32), SizeCapSlider_Dispatcher},
    {CLASS_FONT_SAMPLE, MUIC_Area, sizeof(FontSampleData), FontSample_Dispatcher},
    {CLASS_PAGE_TREE, MUIC_Listtree, 0, PageTree_Dispatcher},
    {CLASS_DURATION_SLIDER, MUIC_Slider, sizeof(NumericText32), DurationSlider_Dispatcher},
    {CLASS_GESTURE_RECORDER, MUIC_Area, sizeof(GestureRecorderData), GestureRecorder_Dispatcher},
    {CLASS_COUNT_CAP_SLIDER, MUIC_Slider, sizeof(NumericText32), CountCapSlider_Dispatcher},
    {CLASS_TLS_VERSION_SLIDER, MUIC_Slider, sizeof(NumericText32), TlsVersionSlider_Dispatcher},
};

// The order they go in.
constexpr PrefsClassId kDeleteOrder[CLASS_COUNT] = {
    CLASS_TLS_VERSION_SLIDER, CLASS_COUNT_CAP_SLIDER, CLASS_GESTURE_RECORDER,    CLASS_DURATION_SLIDER,
    CLASS_FONT_SAMPLE,        CLASS_NAME_VALUE_LIST,  CLASS_MENU_EDIT_TREE,      CLASS_ACTION_EDIT,
    CLASS_SIZE_CAP_SLIDER,    CLASS_LIMIT_SLIDER,     CLASS_TENTHS_NUMERIC_BUTTON, CLASS_NUMERIC_SLIDER,
    CLASS_PAGE_TREE,
};

// Undoes OpenShared from any point it reached: each field is set to null once released, and the
// release calls accept null. WindowClass gates CV_ClassExit because CV_ClassInit can only have run
// once that class existed. The private classes go first, while the MUI interface needed to delete
// them is still held.
void CloseShared(PrefsBase *base)
{
    if (base->WindowClass) {
        CV_ClassExit(base);
        MUI_DeleteCustomClass(base->WindowClass);
    }
    base->WindowClass = nullptr;
    DropInterface(reinterpret_cast<Interface *>(base->IUtility_));
    base->IUtility_ = nullptr;
    DropInterface(base->IMUIMaster_);
    base->IMUIMaster_ = nullptr;
    CloseLibrary(base->MUIMasterBase);
    base->MUIMasterBase = nullptr;
}

// Acquires in order of dependence: library, interface, window class, utility interface, then the
// rest through CV_ClassInit. A failure returns at once without releasing anything; what was
// obtained stays in the base, where CloseShared finds it.
bool OpenShared(PrefsBase *base)
{
    base->MUIMasterBase = OpenLibrary(MUIMASTER_NAME, MUIMASTER_VMIN);
    if (!base->MUIMasterBase)
        return false;
    base->IMUIMaster_ = GetInterface(base->MUIMasterBase, "main", 1, nullptr);
    if (!base->IMUIMaster_)
        return false;
    // Passing the library base makes this a public class; the private ones in CV_ClassInit pass
    // null instead.
    base->WindowClass = MUI_CreateCustomClass(&base->Lib, MUIC_Window, nullptr, sizeof(CVPrefsWindowData),
                                              PrefsWindow_Dispatcher);
    if (!base->WindowClass)
        return false;
    // Lets code that holds only the class reach the base. It has to be set before an object of the
    // class is created.
    base->WindowClass->mcc_Class->cl_UserData = base;
    // This library was opened by MUI for the class, so only the interface obtained from it is ours
    // to drop.
    Library *utility = base->WindowClass->mcc_UtilityBase;
    base->IUtility_ = utility ? GetInterfaceAs<IUtility>(utility, "main", 1) : nullptr;
    if (!base->IUtility_)
        return false;
    return CV_ClassInit(base);
}

// Gives open, close and expunge the same lock and ready flag. Both are addresses inside the base,
// not copies.
CV_LibraryLock LockOf(Library *library)
{
    auto *base = reinterpret_cast<PrefsBase *>(library);
    return {&base->Lock, &base->LockReady};
}

// These two adapt the typed functions to the Library pointer callbacks. The casts rely on the
// Library being the first member of PrefsBase.
bool OpenSharedOf(Library *library) { return OpenShared(reinterpret_cast<PrefsBase *>(library)); }
void CloseSharedOf(Library *library) { CloseShared(reinterpret_cast<PrefsBase *>(library)); }

BOOL Open(Library *library)
{
    // While the lock is not yet ready, the base also lacks its revision and id string, which the
    // resident entry does not supply.
    if (!reinterpret_cast<PrefsBase *>(library)->LockReady) {
        library->lib_Revision = CVPREFERENCES_REVISION;
        library->lib_IdString = "CVPreferences.cvcc 25.92 (10.6.2020)";
    }
    return CV_LibraryOpen(library, LockOf(library), OpenSharedOf, CloseSharedOf);
}

void Close(Library *library) { CV_LibraryClose(library, LockOf(library), CloseSharedOf); }
void Expunge(Library *library) { CV_LibraryExpunge(LockOf(library)); }

constexpr CVPreferencesIFace kInterface = {{}, nullptr, nullptr, nullptr, nullptr, Query};

}  // namespace

// Needs MUIMasterBase and its interface already set by OpenShared. Each failure runs CV_ClassExit
// before returning FALSE, so the caller never sees a half-built set.
BOOL CV_ClassInit(PrefsBase *base)
{
    // Packs both numbers so that one comparison orders them: version 20, revision 5 becomes
    // 0x00140005, which is above any 19.x.
    base->MUIVersion = ULONG(base->MUIMasterBase->lib_Version) << 16 | base->MUIMasterBase->lib_Revision;
    Task *task = FindTask(nullptr);
    // The opening task's tc_UserData must be null or point to a CVTaskContext. Null leaves IHost_
    // null, and the open fails below.
    auto *context = task ? static_cast<CVTaskContext *>(task->tc_UserData) : nullptr;
    base->HostBase = context ? context->HostBase : nullptr;
    base->IHost_ = base->HostBase ? GetInterfaceAs<IHost>(&base->HostBase->Lib, "main", 1) : nullptr;
    if (!base->IHost_)
        return CV_ClassExit(base), FALSE;
    for (const ClassRow &row : kClasses) {
        MUI_CustomClass *mcc = MUI_CreateCustomClass(nullptr, row.super, nullptr, row.dataSize, row.dispatcher);
        if (!mcc)
            return CV_ClassExit(base), FALSE;
        mcc->mcc_Class->cl_UserData = base;
        // Stored straight away, so that if a later row fails, CV_ClassExit can delete the classes
        // made so far.
        base->Classes[row.id] = mcc;
    }
    // Requests above the 2048 byte threshold get their own allocation instead of sharing a puddle.
    base->Pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_PRIVATE, ASOPOOL_Puddle, 2048,
                                    ASOPOOL_Threshold, 2048, ASOPOOL_Name, "Corvane Preferences");
    if (!base->Pool)
        return CV_ClassExit(base), FALSE;
    // Each step is tried only if the one before it worked, so the single test of ILocale_ covers
    // both libraries and both interfaces.
    base->DiskfontBase = OpenLibrary(DISKFONTNAME, 36);
    base->IDiskfont_ = base->DiskfontBase ? GetInterfaceAs<IDiskfont>(base->DiskfontBase, "main", 1) : nullptr;
    base->LocaleBase = base->IDiskfont_ ? OpenLibrary(LOCALENAME, 38) : nullptr;
    base->ILocale_ = base->LocaleBase ? GetInterfaceAs<ILocale>(base->LocaleBase, "main", 1) : nullptr;
    if (!base->ILocale_)
        return CV_ClassExit(base), FALSE;

    // The rest is plain state of the base.
    std::memcpy(base->Pages, kPrefsPages, sizeof base->Pages);
    // Assigned before each h_Entry so that no field keeps a value from an earlier initialisation.
    constexpr Hook kNoHook = {{nullptr, nullptr}, nullptr, nullptr, nullptr};
    base->ShowHooks[SHOW_CA_CERTS] = kNoHook;
    base->ShowHooks[SHOW_CA_CERTS].h_Entry = CACerts_Refresh;
    base->ShowHooks[SHOW_USER_CERTS] = kNoHook;
    base->ShowHooks[SHOW_USER_CERTS].h_Entry = UserCerts_Refresh;
    base->ShowHooks[SHOW_CIPHERS] = kNoHook;
    base->ShowHooks[SHOW_CIPHERS].h_Entry = Ciphers_Refresh;
    for (ULONG i : {SHOW_CA_CERTS, SHOW_USER_CERTS, SHOW_CIPHERS})
        base->ShowHooks[i].h_Data = base;
    std::memcpy(base->TlsPages, kTlsPages, sizeof base->TlsPages);
    base->IAmiSSL = nullptr;
    // Unlike the three hooks above, this one keeps a null h_Data, so its function cannot get the
    // base from there.
    base->ShowHooks[SHOW_RULES] = kNoHook;
    base->ShowHooks[SHOW_RULES].h_Entry = RuleListPage_RefreshProfileCycle;
    base->LocaleHook = Hook{{nullptr, nullptr}, AcceptLanguage_FromLocaleHook, nullptr, base};
    base->MasterSwitchHook = Hook{{nullptr, nullptr}, ProxyPage_MasterSwitchHook, nullptr, base};
    base->Application = nullptr;
    base->WindowData = nullptr;
    base->BlankPage = nullptr;
    return TRUE;
}

// Works on a partly filled base and may run twice: after a failed CV_ClassInit, WindowClass is
// still set, so CloseShared calls it again. That is why every pointer released here is cleared.
void CV_ClassExit(PrefsBase *base)
{
    // An interface must be dropped before the library it came from is closed; the diskfont pair
    // below follows the same order.
    DropInterface(reinterpret_cast<Interface *>(base->ILocale_));
    base->ILocale_ = nullptr;
    CloseLibrary(base->LocaleBase);
    base->LocaleBase = nullptr;
    Fonts_FreeState(base);
    ButtonBar_FreeState(base);
    MenuEdit_FreeState(base);
    GesturesPage_FreeState(base);
    UserCerts_FreeState(base);
    CACerts_FreeState(base);
    for (PrefsClassId id : kDeleteOrder) {
        // Slots are null for classes that were never created, for example when CV_ClassInit
        // stopped midway through kClasses.
        if (base->Classes[id])
            MUI_DeleteCustomClass(base->Classes[id]);
        base->Classes[id] = nullptr;
    }
    ListPages_FreeState(base);
    DropInterface(reinterpret_cast<Interface *>(base->IDiskfont_));
    base->IDiskfont_ = nullptr;
    CloseLibrary(base->DiskfontBase);
    base->DiskfontBase = nullptr;
    // The pool goes after the page states and classes, since freeing it releases everything still
    // allocated from it.
    if (base->Pool)
        FreeSysObject(ASOT_MEMPOOL, base->Pool);
    base->Pool = nullptr;
    DropInterface(reinterpret_cast<Interface *>(base->IHost_));
    base->IHost_ = nullptr;
    // Only cleared, not closed: the host base was borrowed from the task's context and never
    // opened here.
    base->HostBase = nullptr;
}

// The base is allocated with the size of PrefsBase, which is what makes the casts from Library
// valid throughout.
extern "C" __attribute__((visibility("default"))) const Resident cv_resident = {
    RTC_MATCHWORD, "CVPreferences.cvcc", CVPREFERENCES_VERSION, RTF_SHARED_BASE, sizeof(PrefsBase), "main",
    &kInterface,   sizeof(kInterface),   Open, Close, Expunge,
};
