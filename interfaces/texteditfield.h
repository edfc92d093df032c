// The public interface of the text edit field class library: the attribute
// and method identifiers that the host and the field's own classes use.
#pragma once

#include "exec/types.h"

constexpr IPTR MUIA_CVTextEditField_Contents = 0x80000001;        // I S G: the text
constexpr IPTR MUIA_CVTextEditField_Rows = 0x80000002;            // I S: lines for the default height
constexpr IPTR MUIA_CVTextEditField_Columns = 0x80000003;         // I S: characters for the default width
constexpr IPTR MUIA_CVTextEditField_HorizFirst = 0x80000007;      // S (notifies): horizontal scroll offset, pixels
constexpr IPTR MUIA_CVTextEditField_VertFirst = 0x80000008;       // S (notifies): vertical scroll offset, pixels
constexpr IPTR MUIA_CVTextEditField_Active = 0x8000000b;          // I S G (notifies on the field): focus shown
constexpr IPTR MUIM_CVTextEditField_HandleNotify = 0x8000000c;    // method on the area
constexpr IPTR MUIA_CVTextEditField_DrawEnabled = 0x80000013;     // I S: text drawn only while TRUE
constexpr IPTR MUIA_CVTextEditField_ExternalChange = 0x80000014;  // S (notifies on the field), G gives 0
constexpr IPTR MUIM_CVTextEditField_Reload = 0x80000014;          // method on the area (same number)
constexpr IPTR MUIA_CVTextEditField_EditObject = 0x80000015;      // G on the field: the inner area
constexpr IPTR MUIA_CVTextEditField_SelStart = 0x80000016;        // I S: selection start offset, -1 none
constexpr IPTR MUIA_CVTextEditField_SelEnd = 0x80000017;          // I S: selection end offset
constexpr IPTR MUIM_CVTextEditField_Edit = 0x80000018;            // method on the area: action 1-7
constexpr IPTR MUIA_CVTextEditField_FileExtension = 0x80000019;   // I S: temporary file extension

// The edit actions of MUIM_CVTextEditField_Edit and the context menu.
enum : LONG {
    TEXTEDIT_ACTION_NONE = 0,
    TEXTEDIT_ACTION_CUT = 1,
    TEXTEDIT_ACTION_COPY = 2,
    TEXTEDIT_ACTION_PASTE = 3,
    TEXTEDIT_ACTION_REDO = 4,
    TEXTEDIT_ACTION_UNDO = 5,
    TEXTEDIT_ACTION_REVERT = 6,
    TEXTEDIT_ACTION_CLEAR = 7,
};

#define CVTEXTEDITFIELD_CLASS "CVTextEditFieldClass"
