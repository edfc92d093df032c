// The cache page (a directory and four sizes) and the user details page
// (name, addresses and a file).
#include "prefs/page_builder.h"
#include "prefs/pages_basic.h"

#include "support/cvmui.h"

using namespace prefspage;

namespace {

// Three consecutive slots begin at CACHE_SLIDERS, one per entry of kSliders. The page thus takes
// SLOT_CACHE + 0 to SLOT_CACHE + 5, and the assertion stops the build if SLOT_CACHE_COUNT is no
// longer 6.
enum : ULONG { CACHE_DIR = SLOT_CACHE, CACHE_DIR_BUTTON, CACHE_MB, CACHE_SLIDERS };
static_assert(CACHE_SLIDERS + 3 == SLOT_CACHE + SLOT_CACHE_COUNT);

// Ties a slider to the record field it edits, so building, loading and storing walk the same
// table. The maximum is in kilobytes: 262144 is 256 MB.
struct Slider {
    LONG label;
    LONG max;
    ULONG CVPrefs::*field;
};
constexpr Slider kSliders[3] = {{295, 262144, &CVPrefs::CacheSliderKB_308},
                                {296, 262144, &CVPrefs::CacheSliderKB_516},
                                {576, 1024, &CVPrefs::CacheSliderKB_520}};

Object *NumericSlider(CVPrefsWindowData *data, LONG value, LONG max, CONST_STRPTR format)
{
    // Without the slider class there is no object, and the null goes back to the caller to keep in
    // its slot.
    MUI_CustomClass *mcc = data->Base->Classes[CLASS_NUMERIC_SLIDER];
    if (!mcc)
        return nullptr;
    return NewObject(mcc->mcc_Class, nullptr, MUIA_CycleChain, TRUE, MUIA_Numeric_Value, value, MUIA_Numeric_Min, 0,
                     MUIA_Numeric_Max, max, MUIA_Numeric_Format, format);
}

// The index is also the offset from SLOT_USER_DETAILS, so this order has to match the order in
// which UserDetailsPage_CreatePage builds its gadgets.
constexpr STRPTR CVPrefs::*kUserFields[SLOT_USER_DETAILS_COUNT] = {&CVPrefs::RealName, &CVPrefs::EMailAddress,
                                                                   &CVPrefs::ReplyTo, &CVPrefs::UserFile_1036};

}  // namespace

// ---------------------------------------------------------------- cache

Object *CachePage_CreatePage(CVPrefsWindowData *data)
{
    auto slider = [&](ULONG i) { return Keep(data, CACHE_SLIDERS + i, NumericSlider(data, 0, kSliders[i].max, "%lDK")); };
    return Page({
        Framed(data, 247, {MUIA_Group_Columns, 2},
               {Label(data, 248),
                PopAsl(data, Keep(data, CACHE_DIR, NewString(256)),
                       Keep(data, CACHE_DIR_BUTTON, MUI_MakeObject(MUIO_PopButton, MUII_PopDrawer)), 188, TRUE),
                Label(data, 249), Keep(data, CACHE_MB, NumericSlider(data, 1, 512, "%lDM"))}),
        Framed(data, 250, {},
               {Columns(2, {Label(data, kSliders[0].label), slider(0), Label(data, kSliders[1].label), slider(1),
                            Label(data, kSliders[2].label), slider(2)})}),
    });
}

// The message holds the parameters after the hook address in MUIM_CallHook, so element 0 is the
// new string contents. An empty directory becomes PROGDIR:. Should that set notify again, the
// contents are no longer empty and the hook stops there.
IPTR CachePage_DirectoryHook(Hook *, APTR string, APTR message)
{
    auto contents = reinterpret_cast<CONST_STRPTR>(static_cast<IPTR *>(message)[0]);
    if (!contents || !*contents)
        CV_SetAttr(static_cast<Object *>(string), MUIA_String_Contents, IPTR("PROGDIR:"));
    return 0;
}

void CachePage_Notify(CVPrefsWindowData *data)
{
    // MUI keeps the address of the hook for later calls, so it lives in the window data and not on
    // the stack.
    data->CacheDirectoryHook = Hook{{nullptr, nullptr}, CachePage_DirectoryHook, nullptr, data};
    if (!data->Gadgets[CACHE_DIR] || !data->Gadgets[CACHE_MB])
        return;  // the row was replaced
    DoMethod(data->Gadgets[CACHE_DIR], MUIM_Notify, MUIA_String_Contents, MUIV_EveryTime, MUIV_Notify_Self, 3,
             MUIM_CallHook, &data->CacheDirectoryHook, MUIV_TriggerValue);
    // The 6 counts the values that follow it, including the null that ends the object list. The
    // inverted trigger value makes 0 MB disable the string and its button, and 5 MB enable them.
    DoMethod(data->Gadgets[CACHE_MB], MUIM_Notify, MUIA_Numeric_Value, MUIV_EveryTime, MUIV_Notify_Self, 6,
             MUIM_MultiSet, MUIA_Disabled, MUIV_NotTriggerValue, data->Gadgets[CACHE_DIR],
             data->Gadgets[CACHE_DIR_BUTTON], nullptr);
}

void CachePage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    LoadText(data->Gadgets[CACHE_DIR], record->CacheDir);
    // Whole megabytes: 20480 gives 20, 1536 gives 1, and anything below 1024 gives 0 and disables
    // the directory.
    ULONG mb = record->CacheSizeKB / 1024;
    CV_SetAttr(data->Gadgets[CACHE_MB], MUIA_Numeric_Value, mb);
    // Directly as well: a load that leaves the slider as it was notifies nothing.
    CV_SetDisabled(data->Gadgets[CACHE_DIR], mb == 0);
    CV_SetDisabled(data->Gadgets[CACHE_DIR_BUTTON], mb == 0);
    for (ULONG i = 0; i < 3; ++i)
        CV_SetAttr(data->Gadgets[CACHE_SLIDERS + i], MUIA_Numeric_Value, record->*kSliders[i].field);
}

ULONG CachePage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    ULONG bits = FieldText(data->Gadgets[CACHE_DIR], newPrefs, oldPrefs, &CVPrefs::CacheDir, 0x2);
    // Failure is a value of its own and has to be caught before other bits are merged into it.
    if (bits == PREFS_CHANGE_FAILED)
        return bits;
    // Back to kilobytes, 20 giving 20480. The comparison is with the stored figure, so a record of
    // 1536 shown as 1 MB comes back as 1024 and counts as changed.
    ULONG kb = ULONG(CV_GetAttr(data->Gadgets[CACHE_MB], MUIA_Numeric_Value)) << 10;
    if (kb != oldPrefs->CacheSizeKB) {
        newPrefs->CacheSizeKB = kb;
        bits |= 0x2;
    }
    for (ULONG i = 0; i < 3; ++i)
        bits |= PrefsField_Integer(data->Gadgets[CACHE_SLIDERS + i], MUIA_Numeric_Value, newPrefs, oldPrefs,
                                   kSliders[i].field, 0x2);
    return bits;
}

// ---------------------------------------------------------------- user details

Object *UserDetailsPage_CreatePage(CVPrefsWindowData *data)
{
    auto field = [&](ULONG i) { return Keep(data, SLOT_USER_DETAILS + i, CV_MakeString(80, nullptr)); };
    // The last string takes slot 3 of the page. Its file button is not kept, as nothing later
    // addresses it.
    return Page({Framed(data, 297, {MUIA_Group_Columns, 2},
                        {Label(data, 468), field(0), Label(data, 262), field(1), Label(data, 263), field(2),
                         Label(data, 409),
                         PopAsl(data, Keep(data, SLOT_USER_DETAILS + 3, CV_MakeString(256, nullptr)),
                                MUI_MakeObject(MUIO_PopButton, MUII_PopFile), 410, FALSE)})});
}

void UserDetailsPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    LoadTexts(data, SLOT_USER_DETAILS, kUserFields, SLOT_USER_DETAILS_COUNT, record);
}

ULONG UserDetailsPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    // A change in any of the four texts is reported under 0x2, the bit the cache page uses too.
    return FieldTexts(data, SLOT_USER_DETAILS, kUserFields, SLOT_USER_DETAILS_COUNT, newPrefs, oldPrefs, 0x2);
}
