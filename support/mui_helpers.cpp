// Attribute helpers for BOOPSI and MUI objects.
#include "cvmui.h"

IPTR CV_GetAttr(Object *obj, IPTR attr)
{
    IPTR value = 0;
    // The result of GetAttr is what tells an unknown attribute from one whose value is 0; callers
    // of this helper see 0 for both.
    if (!GetAttr(attr, obj, &value))
        return 0;
    return value;
}

IPTR CV_SetAttr(Object *obj, IPTR attr, IPTR value) { return SetAttrs(obj, attr, value); }

IPTR CV_SetAttrNoNotify(Object *obj, IPTR attr, IPTR value) { return SetAttrs(obj, MUIA_NoNotify, TRUE, attr, value); }

void CV_SetDisabled(Object *obj, IPTR flag)
{
    if (!obj)
        return;
    if (flag) {
        // Without a window this is NULL and the step is skipped. Another object that is active in
        // the window stays active.
        auto *window = reinterpret_cast<Object *>(CV_GetAttr(obj, MUIA_WindowObject));
        if (window && CV_GetAttr(window, MUIA_Window_ActiveObject) == reinterpret_cast<IPTR>(obj))
            SetAttrs(window, MUIA_Window_ActiveObject, MUIV_Window_ActiveObject_None);
    }
    SetAttrs(obj, MUIA_Disabled, flag);
}

Object *CV_MakeString(ULONG maxLen, CONST_STRPTR help)
{
    Object *obj = MUI_NewObject(MUIC_Newstring, MUIA_CycleChain, 1, MUIA_Frame, MUIV_Frame_String, MUIA_String_MaxLen,
                                maxLen, MUIA_ShortHelp, help);
    // A class that does not answer MUIA_Version reads as 0 and so counts as old.
    if (obj && CV_GetAttr(obj, MUIA_Version) <= 19)
        SetAttrs(obj, MUIA_Newstring_Compat, TRUE);
    return obj;
}
