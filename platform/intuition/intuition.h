// intuition: the BOOPSI object core. Classes with one dispatcher each and
// instance data; objects reached by methods whose messages are runs of
// pointer-sized words, method id first.
#pragma once

#include "utility/utility.h"

using Object = IPTR;  // objects are handled as Object *

struct MsgHeader {
    IPTR MethodID;
};
using Msg = MsgHeader *;

enum : IPTR {
    OM_NEW = 0x101,
    OM_DISPOSE = 0x102,
    OM_SET = 0x103,
    OM_GET = 0x104,
    OM_ADDTAIL = 0x105,
    OM_REMOVE = 0x106,
    OM_NOTIFY = 0x107,
    OM_UPDATE = 0x108,
    OM_ADDMEMBER = 0x109,
    OM_REMMEMBER = 0x10A,
};

struct GadgetInfo;
struct opSet {
    IPTR MethodID;  // OM_NEW, OM_SET
    TagItem *ops_AttrList;
    GadgetInfo *ops_GInfo;
};
struct opGet {
    IPTR MethodID;  // OM_GET
    IPTR opg_AttrID;
    IPTR *opg_Storage;
};
struct opUpdate {
    IPTR MethodID;  // OM_NOTIFY, OM_UPDATE
    TagItem *opu_AttrList;
    GadgetInfo *opu_GInfo;
    IPTR opu_Flags;
};
struct opMember {
    IPTR MethodID;  // OM_ADDMEMBER, OM_REMMEMBER
    Object *opam_Object;
};

struct IClass;
using DispatcherFunc = IPTR (*)(IClass *cl, Object *obj, Msg msg);

struct IClass {
    Hook cl_Dispatcher;  // h_Entry is called as (cl, obj, msg)
    IClass *cl_Super;
    CONST_STRPTR cl_ID;  // public name, or NULL for a private class
    ULONG cl_InstOffset;
    ULONG cl_InstSize;
    APTR cl_UserData;
    ULONG cl_SubclassCount;
    ULONG cl_ObjectCount;
    ULONG cl_Flags;
    struct ClassPrivate *cl_Private;
};

#define ROOTCLASS "rootclass"

// Makes a class under a public super class (by name) or a private one (by
// pointer). instSize is this class's own instance data.
IClass *MakeClass(CONST_STRPTR classID, CONST_STRPTR superClassID, IClass *superClass, ULONG instSize, ULONG flags);
void SetClassDispatcher(IClass *cl, DispatcherFunc dispatcher);
void AddClass(IClass *cl);     // makes a public class findable by name
void RemoveClass(IClass *cl);
// FALSE (and nothing freed) while objects or subclasses of the class exist.
BOOL FreeClass(IClass *cl);
IClass *FindClass(CONST_STRPTR classID);

// The object's instance data of class cl.
inline APTR INST_DATA(IClass *cl, Object *obj) { return reinterpret_cast<UBYTE *>(obj) + cl->cl_InstOffset; }
IClass *OCLASS(Object *obj);

Object *NewObjectA(IClass *cl, CONST_STRPTR classID, const TagItem *tags);
void DisposeObject(Object *obj);  // NULL is fine
IPTR DoMethodA(Object *obj, Msg msg);
IPTR DoSuperMethodA(IClass *cl, Object *obj, Msg msg);
IPTR CoerceMethodA(IClass *cl, Object *obj, Msg msg);
IPTR SetAttrsA(Object *obj, const TagItem *tags);
IPTR SetSuperAttrsA(IClass *cl, Object *obj, const TagItem *tags);
// Stores the value and returns nonzero when the object knows the attribute.
ULONG GetAttr(IPTR attrID, Object *obj, IPTR *storage);

// Type-safe variadic forms: every argument becomes one message or tag word.
template <typename... Args>
Object *NewObject(IClass *cl, CONST_STRPTR classID, Args... tags)
{
    auto list = MakeTags(tags...);
    return NewObjectA(cl, classID, AsTagList(list.data()));
}

template <typename... Args>
IPTR DoMethod(Object *obj, IPTR methodID, Args... args)
{
    IPTR words[] = {methodID, ToIPTR(args)...};
    return DoMethodA(obj, reinterpret_cast<Msg>(words));
}

template <typename... Args>
IPTR DoSuperMethod(IClass *cl, Object *obj, IPTR methodID, Args... args)
{
    IPTR words[] = {methodID, ToIPTR(args)...};
    return DoSuperMethodA(cl, obj, reinterpret_cast<Msg>(words));
}

template <typename... Args>
IPTR CoerceMethod(IClass *cl, Object *obj, IPTR methodID, Args... args)
{
    IPTR words[] = {methodID, ToIPTR(args)...};
    return CoerceMethodA(cl, obj, reinterpret_cast<Msg>(words));
}

template <typename... Args>
IPTR SetAttrs(Object *obj, Args... tags)
{
    auto list = MakeTags(tags...);
    return SetAttrsA(obj, AsTagList(list.data()));
}

template <typename... Args>
IPTR SetSuperAttrs(IClass *cl, Object *obj, Args... tags)
{
    auto list = MakeTags(tags...);
    return SetSuperAttrsA(cl, obj, AsTagList(list.data()));
}

// A message's words after the method id, as the dispatcher sees them.
inline IPTR MsgWord(Msg msg, size_t n) { return reinterpret_cast<const IPTR *>(msg)[n]; }

// ---------------------------------------------------------------- windows and input messages

#include "devices/inputevent.h"

struct Screen;
struct RastPort;
struct MsgPort;

enum : ULONG {
    IDCMP_SIZEVERIFY = 0x00000001,
    IDCMP_NEWSIZE = 0x00000002,
    IDCMP_REFRESHWINDOW = 0x00000004,
    IDCMP_MOUSEBUTTONS = 0x00000008,
    IDCMP_MOUSEMOVE = 0x00000010,
    IDCMP_GADGETDOWN = 0x00000020,
    IDCMP_GADGETUP = 0x00000040,
    IDCMP_MENUPICK = 0x00000100,
    IDCMP_CLOSEWINDOW = 0x00000200,
    IDCMP_RAWKEY = 0x00000400,
    IDCMP_ACTIVEWINDOW = 0x00040000,
    IDCMP_INACTIVEWINDOW = 0x00080000,
    IDCMP_VANILLAKEY = 0x00200000,
    IDCMP_INTUITICKS = 0x00400000,
    IDCMP_EXTENDEDMOUSE = 0x08000000,
};

// Mouse button codes of IDCMP_MOUSEBUTTONS.
enum : UWORD {
    SELECTDOWN = IECODE_LBUTTON,
    SELECTUP = IECODE_LBUTTON | IECODE_UP_PREFIX,
    MENUDOWN = IECODE_RBUTTON,
    MENUUP = IECODE_RBUTTON | IECODE_UP_PREFIX,
    MIDDLEDOWN = IECODE_MBUTTON,
    MIDDLEUP = IECODE_MBUTTON | IECODE_UP_PREFIX,
};

// IDCMP_EXTENDEDMOUSE: Code carries IMSGCODE_INTUIWHEELDATA and IAddress points
// to the wheel steps (positive: down or right).
constexpr UWORD IMSGCODE_INTUIWHEELDATA = 1u << 15;
struct IntuiWheelData {
    UWORD Version;
    UWORD Reserved;
    WORD WheelX;
    WORD WheelY;
};

enum : ULONG {
    WFLG_SIZEGADGET = 0x00000001,
    WFLG_DRAGBAR = 0x00000002,
    WFLG_DEPTHGADGET = 0x00000004,
    WFLG_CLOSEGADGET = 0x00000008,
    WFLG_BACKDROP = 0x00000100,
    WFLG_BORDERLESS = 0x00000800,
    WFLG_ACTIVATE = 0x00001000,
    WFLG_WINDOWACTIVE = 0x00002000,  // this window has the input focus
};

struct WindowPrivate;
struct Window {
    WORD LeftEdge, TopEdge;
    WORD Width, Height;
    WORD MouseY, MouseX;  // relative to the window
    ULONG Flags;
    ULONG IDCMPFlags;
    Screen *WScreen;
    RastPort *RPort;
    BYTE BorderLeft, BorderTop, BorderRight, BorderBottom;
    CONST_STRPTR Title;
    MsgPort *UserPort;
    APTR UserData;
    WindowPrivate *Private;
};

struct IntuiMessage {
    Message ExecMessage;
    ULONG Class;       // IDCMP_*
    UWORD Code;
    UWORD Qualifier;
    APTR IAddress;     // IDCMP_RAWKEY: the dead-key data (4 bytes as in ie_dead)
    WORD MouseX, MouseY;  // relative to the window
    ULONG Seconds, Micros;
    Window *IDCMPWindow;
};

// Flashes the screen (NULL: all). The stand-in counts the flashes so tests can
// see a beep.
void DisplayBeep(Screen *screen);

// A screen's drawing information. Its pens are the screen pens the toolkit
// draws with (the screen keeps the toolkit's colours from
// SCREEN_MUI_PEN_BASE on, one per MUI pen), so a class that draws with
// dri_Pens matches the toolkit's look.
enum : UWORD {
    DETAILPEN = 0,
    BLOCKPEN,
    TEXTPEN,
    SHINEPEN,
    SHADOWPEN,
    FILLPEN,
    FILLTEXTPEN,
    BACKGROUNDPEN,
    HIGHLIGHTTEXTPEN,
    BARDETAILPEN,
    BARBLOCKPEN,
    BARTRIMPEN,
    NUMDRIPENS,
};
constexpr ULONG SCREEN_MUI_PEN_BASE = 240;
struct TextFont;
struct DrawInfo {
    UWORD dri_Version;
    UWORD dri_NumPens;  // NUMDRIPENS
    UWORD *dri_Pens;
    TextFont *dri_Font;  // NULL: the system's default font
    UWORD dri_Depth;
    UWORD dri_Pad;
    UWORD dri_PenStorage[NUMDRIPENS];
};
// NULL for a NULL screen or when memory runs out; free it with
// FreeScreenDrawInfo.
DrawInfo *GetScreenDrawInfo(Screen *screen);
void FreeScreenDrawInfo(Screen *screen, DrawInfo *info);  // NULL is fine
ULONG DisplayBeepCount();

// ---------------------------------------------------------------- opening windows

// Windows of the stand-in lie on a screen of the graphics stand-in; their
// RastPort draws on the screen's bitmap at the window's place (rp_OriginX/Y)
// and is clipped to the window. The front window is the last one opened or
// brought to front; one window at a time is active (WFLG_WINDOWACTIVE).
enum : Tag {
    WA_Left = TAG_USER + 0x400,
    WA_Top,
    WA_Width,
    WA_Height,
    WA_Title,
    WA_Flags,
    WA_IDCMP,
    WA_CustomScreen,  // Screen *, required
    WA_UserData,
};
Window *OpenWindowTagList(const TagItem *tags);  // NULL without a screen or memory
template <typename... Args>
Window *OpenWindowTags(Args... args)
{
    auto tags = MakeTags(args...);
    return OpenWindowTagList(AsTagList(tags.data()));
}
void CloseWindow(Window *window);  // NULL is fine
void ActivateWindow(Window *window);
Window *ActiveWindowOfScreens();   // NULL when none is active
void WindowToFront(Window *window);
// Moves and resizes the window; its raster port then clips to the new box.
void ChangeWindowBox(Window *window, LONG left, LONG top, LONG width, LONG height);
// The front-most window of the screen containing the screen point, or NULL.
Window *WindowAtPoint(Screen *screen, LONG x, LONG y);
size_t LiveWindows();
