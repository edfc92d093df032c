// The public face of CVPreferences.cvcc: the library's interface and the
// method and attribute numbers of its preferences window class.
#pragma once

#include "exec/exec.h"
#include "mui/mui.h"

#include <cstddef>

struct CVPreferencesIFace {
    CV_INTERFACE_HEADER(CVPreferencesIFace);
    MUI_CustomClass *(*MCC_Query)(CVPreferencesIFace *self, LONG which);
};
static_assert(offsetof(CVPreferencesIFace, MCC_Query) == InterfaceVectorOffset(4));

constexpr ULONG CVPREFERENCES_VERSION = 25;
constexpr ULONG CVPREFERENCES_REVISION = 92;

// record, application -> 0: fills the pages and opens the window.
constexpr IPTR MUIM_CVPreferences_LoadPrefs = 0x816a1442;
// -> the change mask (0 nothing changed, 0xFFFF failure).
constexpr IPTR MUIM_CVPreferences_ApplyPrefs = 0x816a1443;
// 1: the confirm button, 0: the cancel button or the close gadget.
constexpr Tag MUIA_CVPreferences_Result = 0x816a1449;
// Bit i: the i-th group row of the page tree is open.
constexpr Tag MUIA_CVPreferences_OpenGroups = 0x816a2101;

// The change mask's failure value: nothing was installed.
constexpr ULONG PREFS_CHANGE_FAILED = 0xFFFF;
