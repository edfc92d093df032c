// mui: attribute and method numbers of the stand-in MUI classes.
//
// Numbers are our own, in the 0x8042xxxx range: 0x804200xx for attributes
// every object knows, 0x804201xx window, 0x804202xx string, and the values of
// enumerated attributes next to their attribute.
#pragma once

#include "intuition/intuition.h"

// Attributes every MUI object understands.
constexpr Tag MUIA_NoNotify = 0x80420001;  // in an OM_SET list: change without notifying
constexpr Tag MUIA_Disabled = 0x80420002;
constexpr Tag MUIA_WindowObject = 0x80420003;  // the window the object lies in, or NULL
constexpr Tag MUIA_Version = 0x80420004;       // version of the object's class
constexpr Tag MUIA_CycleChain = 0x80420005;
constexpr Tag MUIA_Frame = 0x80420006;
constexpr Tag MUIA_ShortHelp = 0x80420007;

// Frames
constexpr IPTR MUIV_Frame_None = 0;
constexpr IPTR MUIV_Frame_String = 4;

// Window
constexpr Tag MUIA_Window_ActiveObject = 0x80420101;
constexpr IPTR MUIV_Window_ActiveObject_None = 0;

// String
constexpr Tag MUIA_String_MaxLen = 0x80420201;
