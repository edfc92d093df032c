// Attribute helpers for BOOPSI and MUI objects.
#pragma once

#include "intuition/intuition.h"
#include "mui/mui.h"

// The attribute's value, or 0 when the object does not know it.
IPTR CV_GetAttr(Object *obj, IPTR attr);
IPTR CV_SetAttr(Object *obj, IPTR attr, IPTR value);
// Sets the attribute without triggering the object's notifications.
IPTR CV_SetAttrNoNotify(Object *obj, IPTR attr, IPTR value);
// Disables (flag nonzero) or enables the object; NULL is fine. A window must
// not keep a disabled object active, so that is cleared first.
void CV_SetDisabled(Object *obj, IPTR flag);

// A one-line string gadget in the cycle chain with a string frame; on string
// classes of version 19 and below it also switches on MUIA_Newstring_Compat,
// which those need. NULL when it cannot be made.
Object *CV_MakeString(ULONG maxLen, CONST_STRPTR help);

// OM_NEW to the super class with the tags given in line; returns the new
// object or NULL.
template <typename... Args>
Object *CV_DoSuperNew(IClass *cl, Object *obj, Args... tags)
{
    auto list = MakeTags(tags...);
    return reinterpret_cast<Object *>(DoSuperMethod(cl, obj, OM_NEW, AsTagList(list.data()), nullptr));
}
