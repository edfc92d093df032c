// The security page: TLS versions, certificate checks, the two cycles of
// what to do about doubtful peers, and the limits of the session cache. The
// three TLS pages hang under its row in the page tree.
#include "prefs/page_builder.h"

#include "support/cvmui.h"

namespace {

using prefspage::Checkmark;
using prefspage::Cycle;
using prefspage::MarkLabel;
using prefspage::Text;

Object *Label(CVPrefsWindowData *data, LONG number) { return prefspage::Label(data, number, MUIO_Label_SingleFrame); }

}  // namespace

Object *SecurityPage_CreatePage(CVPrefsWindowData *data)
{
    PrefsBase *base = data->Base;
    Object **g = data->Gadgets;
    for (LONG i = 0; i < 5; ++i) {
        base->SecurityCycle504[i] = Text(data, 628 + i);
        base->SecurityCycle500[i] = Text(data, 633 + i);
    }
    base->SecurityCycle504[5] = nullptr;
    base->SecurityCycle500[5] = nullptr;

    MUI_CustomClass *tls = base->Classes[CLASS_TLS_VERSION_SLIDER];
    g[SEC_TLS_MIN] = NewObject(tls->mcc_Class, nullptr, MUIA_Numeric_Min, 1, MUIA_Numeric_Max, 4, MUIA_CycleChain, TRUE);
    g[SEC_TLS_MAX] = NewObject(tls->mcc_Class, nullptr, MUIA_Numeric_Min, 0, MUIA_Numeric_Max, 4, MUIA_CycleChain, TRUE);
    g[SEC_CHECK_628] = Checkmark(false);
    g[SEC_CHECK_632] = Checkmark(false);
    Object *versions = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 4, MUIA_Group_Child, Label(data, 1250), MUIA_Group_Child,
                      g[SEC_TLS_MIN], MUIA_Group_Child, g[SEC_CHECK_628], MUIA_Group_Child, MarkLabel(data, 643),
                      MUIA_Group_Child, Label(data, 1251), MUIA_Group_Child, g[SEC_TLS_MAX], MUIA_Group_Child,
                      g[SEC_CHECK_632], MUIA_Group_Child, MarkLabel(data, 644)));

    g[SEC_CHECK_524] = Checkmark(false);
    g[SEC_CHECK_796] = Checkmark(true);
    g[SEC_CHECK_836] = Checkmark(false);
    g[SEC_CHECK_528] = Checkmark(false);
    g[SEC_CHECK_860] = Checkmark(false);
    Object *checks = MUI_NewObject(
        MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0), MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Columns, 4, MUIA_Group_Child, g[SEC_CHECK_524], MUIA_Group_Child,
                      MarkLabel(data, 647), MUIA_Group_Child, g[SEC_CHECK_796], MUIA_Group_Child,
                      MarkLabel(data, 1189), MUIA_Group_Child, g[SEC_CHECK_836], MUIA_Group_Child,
                      MarkLabel(data, 1249), MUIA_Group_Child, g[SEC_CHECK_528], MUIA_Group_Child,
                      MarkLabel(data, 1166), MUIA_Group_Child, g[SEC_CHECK_860], MUIA_Group_Child,
                      MarkLabel(data, 1291)),
        MUIA_Group_Child, MUI_MakeObject(MUIO_HSpace, 0));

    g[SEC_CYCLE_504] = Cycle(base->SecurityCycle504);
    g[SEC_CYCLE_500] = Cycle(base->SecurityCycle500);
    g[SEC_CHECK_508] = Checkmark(true);
    g[SEC_STRING_1072] = CV_MakeString(512, nullptr);
    g[SEC_SLIDER_828] = NewObject(base->Classes[CLASS_COUNT_CAP_SLIDER]->mcc_Class, nullptr, MUIA_Numeric_Min, 50,
                                  MUIA_Numeric_Max, 50000, MUIA_Numeric_Format, "%lD", MUIA_CycleChain, TRUE);
    g[SEC_SLIDER_832] = MUI_NewObject(MUIC_Slider, MUIA_Numeric_Min, 10, MUIA_Numeric_Max, 500, MUIA_Numeric_Format,
                                      "%lD", MUIA_CycleChain, TRUE);
    Object *cache = MUI_NewObject(
        MUIC_Group, MUIA_Frame, MUIV_Frame_Group, MUIA_Background, MUII_GroupBack, MUIA_FrameTitle, Text(data, 648),
        MUIA_Group_Columns, 2, MUIA_Group_Child, Label(data, 624), MUIA_Group_Child, g[SEC_CYCLE_504],
        MUIA_Group_Child, Label(data, 625), MUIA_Group_Child, g[SEC_CYCLE_500], MUIA_Group_Child, Label(data, 466),
        MUIA_Group_Child,
        MUI_NewObject(MUIC_Group, MUIA_Group_Horiz, TRUE, MUIA_Group_Child, g[SEC_CHECK_508], MUIA_Group_Child,
                      MUI_MakeObject(MUIO_HSpace, 0)),
        MUIA_Group_Child, Label(data, 1245), MUIA_Group_Child, g[SEC_STRING_1072], MUIA_Group_Child,
        Label(data, 1246), MUIA_Group_Child, g[SEC_SLIDER_828], MUIA_Group_Child, Label(data, 1247),
        MUIA_Group_Child, g[SEC_SLIDER_832]);

    Object *page = MUI_NewObject(MUIC_Group, MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle), MUIA_Group_Child,
                                 prefspage::Framed(data, 464, {}, {versions}), MUIA_Group_Child,
                                 prefspage::Framed(data, 1106, {}, {checks}), MUIA_Group_Child, cache,
                                 MUIA_Group_Child, MUI_NewObject(MUIC_Rectangle));
    if (!page)
        return nullptr;  // the window's builder forgets this page's gadgets
    // The oldest version allowed means nothing while the newest is the
    // library's own choice.
    DoMethod(g[SEC_TLS_MAX], MUIM_Notify, MUIA_Numeric_Value, MUIV_EveryTime, g[SEC_TLS_MIN], 3, MUIM_Set,
             MUIA_Disabled, MUIV_NotTriggerValue);
    // The TLS pages under this one load again at their first show in this window.
    for (ULONG i = 0; i < TLS_PAGES; ++i)
        PrefsTls_PageBuilt(base, TlsPageId(i));
    return page;
}

void SecurityPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record)
{
    Object **g = data->Gadgets;
    PrefsLoad_Bool(g[SEC_CHECK_628], record->SecurityCheck_628);
    PrefsLoad_Bool(g[SEC_CHECK_632], record->SecurityCheck_632);
    PrefsLoad_Bool(g[SEC_CHECK_524], record->SecurityCheck_524);
    PrefsLoad_Bool(g[SEC_CHECK_528], record->SecurityCheck_528);
    PrefsLoad_Bool(g[SEC_CHECK_836], record->SecurityCheck_836);
    PrefsLoad_Bool(g[SEC_CHECK_508], record->SecurityCheck_508);
    PrefsLoad_Bool(g[SEC_CHECK_796], record->SecurityCheck_796);
    PrefsLoad_Bool(g[SEC_CHECK_860], record->SecurityCheck_860);
    CV_SetAttr(g[SEC_CYCLE_504], MUIA_Cycle_Active, record->SecurityCycle_504);
    CV_SetAttr(g[SEC_CYCLE_500], MUIA_Cycle_Active, record->SecurityCycle_500);
    CV_SetAttr(g[SEC_TLS_MIN], MUIA_Numeric_Value, record->TLSVersion_840);
    CV_SetAttr(g[SEC_TLS_MAX], MUIA_Numeric_Value, record->TLSVersion_844);
    CV_SetAttr(g[SEC_SLIDER_828], MUIA_Numeric_Value, record->SecuritySlider_828);
    CV_SetAttr(g[SEC_SLIDER_832], MUIA_Numeric_Value, record->SecuritySlider_832);
    CV_SetAttr(g[SEC_STRING_1072], MUIA_String_Contents,
               reinterpret_cast<IPTR>(record->SecurityText_1072 ? record->SecurityText_1072 : ""));
    // Also when the value did not change (and so did not notify).
    CV_SetDisabled(g[SEC_TLS_MIN], CV_GetAttr(g[SEC_TLS_MAX], MUIA_Numeric_Value) == 0);
}

ULONG SecurityPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs)
{
    Object **g = data->Gadgets;
    ULONG bits = 0;
    bits |= PrefsField_Bool(g[SEC_CHECK_628], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_628, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_632], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_632, 0x2);
    bits |= PrefsField_Integer(g[SEC_TLS_MIN], MUIA_Numeric_Value, newPrefs, oldPrefs, &CVPrefs::TLSVersion_840,
                               0x2000);
    bits |= PrefsField_Integer(g[SEC_TLS_MAX], MUIA_Numeric_Value, newPrefs, oldPrefs, &CVPrefs::TLSVersion_844,
                               0x2000);
    bits |= PrefsField_Bool(g[SEC_CHECK_524], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_524, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_528], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_528, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_836], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_836, 0x2);
    bits |= PrefsField_Index(g[SEC_CYCLE_504], MUIA_Cycle_Active, newPrefs, oldPrefs, &CVPrefs::SecurityCycle_504, 0x2);
    bits |= PrefsField_Index(g[SEC_CYCLE_500], MUIA_Cycle_Active, newPrefs, oldPrefs, &CVPrefs::SecurityCycle_500, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_508], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_508, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_796], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_796, 0x2);
    ULONG text = PrefsField_String(g[SEC_STRING_1072], newPrefs, oldPrefs, &CVPrefs::SecurityText_1072, 0x2);
    if (text == PREFS_CHANGE_FAILED)
        return PREFS_CHANGE_FAILED;
    bits |= text;
    bits |= PrefsField_Integer(g[SEC_SLIDER_828], MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::SecuritySlider_828, 0x2);
    bits |= PrefsField_Integer(g[SEC_SLIDER_832], MUIA_Numeric_Value, newPrefs, oldPrefs,
                               &CVPrefs::SecuritySlider_832, 0x2);
    bits |= PrefsField_Bool(g[SEC_CHECK_860], newPrefs, oldPrefs, &CVPrefs::SecurityCheck_860, 0x2);
    return bits;
}
