// mui: the stand-in user-interface toolkit (muimaster.library): classes
// made under Notify.mui and Area.mui, notification, layout, windows and the
// application with its event loop.
//
// Where the components rely on a method or attribute number it is that
// number; the rest are our own, in the 0x8042xxxx range: 0x804200xx for what
// every object knows, then one block per class (0x804201xx window, 0x804202xx
// string, 0x804203xx area, 0x804204xx group, 0x804205xx application, 0x804206xx
// prop, 0x804207xx text, 0x804208xx menus, 0x804209xx notify methods,
// 0x80420Exx the value gadgets: image, cycle, radio, numeric and slider,
// register, virtual and scrolled groups), and the values of enumerated
// attributes next to their attribute. 0x8042032c is MUI's own (a numeric
// method) and stays out of the area block.
#pragma once

#include "intuition/intuition.h"
#include "graphics/text.h"

struct Screen;
struct CxObj;

// ---------------------------------------------------------------- library

#define MUIMASTER_NAME "muimaster.library"
constexpr UWORD MUIMASTER_VMIN = 19;
// Makes muimaster.library openable by name (idempotent). Tests may change the
// version and revision it reports before it is first opened.
void MUIMasterLibraryInstall();
void MUIMasterSetVersion(UWORD version, UWORD revision);
// The version Newstring.mcc reports as MUIA_Version (default 20), for tests of
// code that treats old string classes differently.
void MUIMasterSetNewstringVersion(UWORD version);

// The library's "main" interface, for components that reach the toolkit
// through an interface.
struct IMUIMaster {
    CV_INTERFACE_HEADER(IMUIMaster);
    Object *(*MUI_NewObjectA)(IMUIMaster *self, CONST_STRPTR classname, const TagItem *tags);
    void (*MUI_DisposeObject)(IMUIMaster *self, Object *obj);
    Object *(*MUI_MakeObjectA)(IMUIMaster *self, ULONG type, const IPTR *params);
    struct MUI_CustomClass *(*MUI_CreateCustomClass)(IMUIMaster *self, struct Library *base, CONST_STRPTR supername,
                                                    struct MUI_CustomClass *supermcc, ULONG datasize,
                                                    DispatcherFunc dispatcher);
    BOOL (*MUI_DeleteCustomClass)(IMUIMaster *self, struct MUI_CustomClass *mcc);
    LONG (*MUI_ObtainPen)(IMUIMaster *self, struct MUI_RenderInfo *mri, const struct MUI_PenSpec *spec, ULONG flags);
    void (*MUI_ReleasePen)(IMUIMaster *self, struct MUI_RenderInfo *mri, LONG pen);
    void (*MUI_Redraw)(IMUIMaster *self, Object *obj, ULONG flags);
    APTR (*MUI_AddClipping)(IMUIMaster *self, struct MUI_RenderInfo *mri, WORD left, WORD top, WORD width, WORD height);
    void (*MUI_RemoveClipping)(IMUIMaster *self, struct MUI_RenderInfo *mri, APTR handle);
};

struct MUI_CustomClass {
    APTR mcc_UserData;
    struct Library *mcc_UtilityBase;
    struct Library *mcc_DOSBase;
    struct Library *mcc_GfxBase;
    struct Library *mcc_IntuitionBase;
    IClass *mcc_Super;
    IClass *mcc_Class;
    struct Library *mcc_Module;  // the library that made the class, or NULL
};

// A class made under a public MUI class by name (supername) or under a
// custom class (supermcc). Deleting a class while objects of it exist is a
// programming fault and aborts with a message.
MUI_CustomClass *MUI_CreateCustomClass(struct Library *base, CONST_STRPTR supername, MUI_CustomClass *supermcc,
                                       ULONG datasize, DispatcherFunc dispatcher);
BOOL MUI_DeleteCustomClass(MUI_CustomClass *mcc);
Object *MUI_NewObjectA(CONST_STRPTR classname, const TagItem *tags);
void MUI_DisposeObject(Object *obj);
size_t MUI_LiveObjects();  // objects of MUI classes alive, for leak checks

template <typename... Args>
Object *MUI_NewObject(CONST_STRPTR classname, Args... tags)
{
    auto list = MakeTags(tags...);
    return MUI_NewObjectA(classname, AsTagList(list.data()));
}

#define MUIC_Notify "Notify.mui"
#define MUIC_Family "Family.mui"
#define MUIC_Menustrip "Menustrip.mui"
#define MUIC_Menu "Menu.mui"
#define MUIC_Menuitem "Menuitem.mui"
#define MUIC_Application "Application.mui"
#define MUIC_Window "Window.mui"
#define MUIC_Area "Area.mui"
#define MUIC_Rectangle "Rectangle.mui"
#define MUIC_Text "Text.mui"
#define MUIC_String "String.mui"
#define MUIC_Newstring "Newstring.mcc"
#define MUIC_Prop "Prop.mui"
#define MUIC_Scrollbar "Scrollbar.mui"
#define MUIC_Group "Group.mui"
#define MUIC_Image "Image.mui"
#define MUIC_Cycle "Cycle.mui"
#define MUIC_Radio "Radio.mui"
#define MUIC_Numeric "Numeric.mui"
#define MUIC_Slider "Slider.mui"
#define MUIC_Numericbutton "Numericbutton.mui"
#define MUIC_Register "Register.mui"
#define MUIC_Balance "Balance.mui"
#define MUIC_Virtgroup "Virtgroup.mui"
#define MUIC_Scrollgroup "Scrollgroup.mui"

// ---------------------------------------------------------------- every object

constexpr Tag MUIA_NoNotify = 0x80420001;  // in an OM_SET list: change without notifying
constexpr Tag MUIA_Disabled = 0x80420002;
constexpr Tag MUIA_WindowObject = 0x80420003;  // the window the object lies in, or NULL
constexpr Tag MUIA_Version = 0x80420004;       // version of the object's class
constexpr Tag MUIA_CycleChain = 0x80420005;
constexpr Tag MUIA_Frame = 0x80420006;
constexpr Tag MUIA_ShortHelp = 0x80420007;
constexpr Tag MUIA_ApplicationObject = 0x80420008;
constexpr Tag MUIA_Parent = 0x80420009;
constexpr Tag MUIA_UserData = 0x8042000A;
constexpr Tag MUIA_ObjectID = 0x8042000B;
constexpr Tag MUIA_Revision = 0x8042000C;
constexpr Tag MUIA_HelpNode = 0x8042000D;

// Frames
constexpr IPTR MUIV_Frame_None = 0;
constexpr IPTR MUIV_Frame_Button = 1;
constexpr IPTR MUIV_Frame_ImageButton = 2;
constexpr IPTR MUIV_Frame_Text = 3;
constexpr IPTR MUIV_Frame_String = 4;
constexpr IPTR MUIV_Frame_ReadList = 5;
constexpr IPTR MUIV_Frame_InputList = 6;
constexpr IPTR MUIV_Frame_Prop = 7;
constexpr IPTR MUIV_Frame_Gauge = 8;
constexpr IPTR MUIV_Frame_Group = 9;
constexpr IPTR MUIV_Frame_PopUp = 10;
constexpr IPTR MUIV_Frame_Virtual = 11;
constexpr IPTR MUIV_Frame_Slider = 12;

// ---------------------------------------------------------------- notification

// When notifications fire. State attributes, the ones an object keeps
// (MUIA_Disabled, MUIA_Selected, MUIA_Prop_First/_Entries/_Visible,
// MUIA_Window_Open, MUIA_Window_ActiveObject, MUIA_Group_ActivePage,
// MUIA_String_Contents, MUIA_Text_Contents, MUIA_Menuitem_Checked/_Enabled,
// MUIA_ShowMe, the Sleep attributes, MUIA_Window_Title, and the values of the
// gadgets: MUIA_Numeric_Value/_Min/_Max, MUIA_Cycle_Active, MUIA_Radio_Active;
// a register's page is its MUIA_Group_ActivePage), notify only when a set
// changes them, with the value taken (a clamped MUIA_Prop_First or
// MUIA_Numeric_Value notifies the clamped value, also when the clamp comes
// from a new minimum or maximum). Every other attribute is an event and notifies on every set
// that reaches Notify.mui, with the value given: MUIA_Pressed,
// MUIA_Menuitem_Trigger, MUIA_Window_CloseRequest, and the custom attributes a
// class passes up its superclass chain. A set with MUIA_NoNotify TRUE
// notifies nothing; a notification does not fire again while its own action
// runs. Targets (MUIV_Notify_Self, _Window, _Application, _Parent) are
// resolved when the notification fires. An object must not be disposed by
// the action of one of its own notifications.
constexpr IPTR MUIM_Notify = 0x80420901;       // attr, value, target, count, method words...
constexpr IPTR MUIM_KillNotify = 0x80420902;   // attr
constexpr IPTR MUIM_KillNotifyObj = 0x80420903;  // attr, target
constexpr IPTR MUIM_Set = 0x80420904;          // attr, value
constexpr IPTR MUIM_NoNotifySet = 0x80420905;  // attr, value
constexpr IPTR MUIM_MultiSet = 0x80420906;     // attr, value, objects..., NULL
constexpr IPTR MUIM_CallHook = 0x80420907;     // hook, parameters...
constexpr IPTR MUIM_SetAsString = 0x80420908;
constexpr IPTR MUIM_WriteLong = 0x80428d86;    // value, LONG *memory
constexpr IPTR MUIM_WriteString = 0x80420909;  // text, char *memory
// item, IPTR *storage -> TRUE when the application knows the item; the
// storage then holds a pointer to the item's data (a MUI_PenSpec for pens),
// valid until the configuration changes.
constexpr IPTR MUIM_GetConfigItem = 0x8042090A;
constexpr IPTR MUIM_FindUData = 0x8042090B;
constexpr IPTR MUIM_GetUData = 0x8042090C;
constexpr IPTR MUIM_SetUData = 0x8042090D;

// Special values of MUIM_Notify.
constexpr IPTR MUIV_EveryTime = 0x49893131;
constexpr IPTR MUIV_Notify_Self = 0x49893132;
constexpr IPTR MUIV_Notify_Window = 0x49893133;
constexpr IPTR MUIV_Notify_Application = 0x49893134;
constexpr IPTR MUIV_Notify_Parent = 0x49893135;
constexpr IPTR MUIV_TriggerValue = 0x49893136;
constexpr IPTR MUIV_NotTriggerValue = 0x49893137;

// ---------------------------------------------------------------- family (menus)

constexpr Tag MUIA_Family_Child = 0x80420801;  // I: a child object
constexpr Tag MUIA_Family_List = 0x80420802;   // G: MinList of the children
constexpr IPTR MUIM_Family_AddTail = 0x80420803;
constexpr IPTR MUIM_Family_Remove = 0x80420804;
constexpr Tag MUIA_Menustrip_Enabled = 0x80420805;
constexpr Tag MUIA_Menu_Title = 0x80420806;
constexpr Tag MUIA_Menu_Enabled = 0x80420807;
constexpr Tag MUIA_Menuitem_Title = 0x80420808;
constexpr Tag MUIA_Menuitem_Shortcut = 0x80420809;
constexpr Tag MUIA_Menuitem_Enabled = 0x8042080A;
constexpr Tag MUIA_Menuitem_Checkit = 0x8042080B;
constexpr Tag MUIA_Menuitem_Checked = 0x8042080C;
constexpr Tag MUIA_Menuitem_Trigger = 0x8042080D;  // notifies when the item is chosen
#define NM_BARLABEL (reinterpret_cast<CONST_STRPTR>(~IPTR(0)))

// ---------------------------------------------------------------- area

constexpr Tag MUIA_Background = 0x80420301;
constexpr Tag MUIA_FillArea = 0x80420302;
constexpr Tag MUIA_Font = 0x80420303;
constexpr Tag MUIA_ContextMenu = 0x80420304;
constexpr Tag MUIA_InputMode = 0x80420305;
constexpr Tag MUIA_InnerLeft = 0x80420306;
constexpr Tag MUIA_InnerRight = 0x80420307;
constexpr Tag MUIA_InnerTop = 0x80420308;
constexpr Tag MUIA_InnerBottom = 0x80420309;
constexpr Tag MUIA_Pressed = 0x8042030A;   // notifies on every set: an event, not a state
constexpr Tag MUIA_Selected = 0x8042030B;
constexpr Tag MUIA_Weight = 0x8042030C;
constexpr Tag MUIA_HorizWeight = 0x8042030D;
constexpr Tag MUIA_VertWeight = 0x8042030E;
constexpr Tag MUIA_FixWidth = 0x8042030F;
constexpr Tag MUIA_FixHeight = 0x80420310;
constexpr Tag MUIA_FixWidthTxt = 0x8042d044;
constexpr Tag MUIA_FixHeightTxt = 0x804276f2;
constexpr Tag MUIA_MaxWidth = 0x80420311;
constexpr Tag MUIA_MaxHeight = 0x80420312;
constexpr Tag MUIA_ShowMe = 0x80420313;
constexpr Tag MUIA_Window = 0x80420314;   // G: the Intuition window while open
constexpr Tag MUIA_Timer = 0x80420315;
constexpr Tag MUIA_ControlChar = 0x80420316;
constexpr Tag MUIA_Draggable = 0x80420317;
constexpr Tag MUIA_Dropable = 0x80420318;
constexpr Tag MUIA_HorizDisappear = 0x80420319;
constexpr Tag MUIA_VertDisappear = 0x8042031A;
constexpr Tag MUIA_FrameTitle = 0x8042031B;
constexpr Tag MUIA_LeftEdge = 0x8042031C;
constexpr Tag MUIA_TopEdge = 0x8042031D;
constexpr Tag MUIA_Width = 0x8042031E;
constexpr Tag MUIA_Height = 0x8042031F;
// FALSE: a selected object keeps its frame and background (check marks,
// radio buttons, which show their state in their image).
constexpr Tag MUIA_ShowSelState = 0x80420327;

constexpr IPTR MUIV_InputMode_None = 0;
constexpr IPTR MUIV_InputMode_RelVerify = 1;
constexpr IPTR MUIV_InputMode_Immediate = 2;
constexpr IPTR MUIV_InputMode_Toggle = 3;

// MUIA_Font values (negative: the configured fonts).
constexpr IPTR MUIV_Font_Inherit = 0;
constexpr IPTR MUIV_Font_Normal = IPTR(-1);
constexpr IPTR MUIV_Font_List = IPTR(-2);
constexpr IPTR MUIV_Font_Tiny = IPTR(-3);
constexpr IPTR MUIV_Font_Fixed = IPTR(-4);
constexpr IPTR MUIV_Font_Title = IPTR(-5);
constexpr IPTR MUIV_Font_Big = IPTR(-6);
constexpr IPTR MUIV_Font_Button = IPTR(-7);

// MUIA_Background values below 0x100 are the built-in images.
constexpr IPTR MUII_WindowBack = 0;
constexpr IPTR MUII_RequesterBack = 1;
constexpr IPTR MUII_ButtonBack = 2;
constexpr IPTR MUII_ListBack = 3;
constexpr IPTR MUII_TextBack = 4;
constexpr IPTR MUII_PropBack = 5;
constexpr IPTR MUII_SelectedBack = 7;
constexpr IPTR MUII_BACKGROUND = 128;
constexpr IPTR MUII_SHADOW = 129;
constexpr IPTR MUII_SHINE = 130;
constexpr IPTR MUII_FILL = 131;
constexpr IPTR MUII_GroupBack = 38;         // a framed group's background
constexpr IPTR MUII_StringBack = 49;        // an inactive string gadget's background
constexpr IPTR MUII_StringActiveBack = 50;  // an active one's

// Methods of Area.mui and its subclasses, with the numbers components use.
constexpr IPTR MUIM_Setup = 0x80428354;         // MUI_RenderInfo *
constexpr IPTR MUIM_Cleanup = 0x8042d985;
constexpr IPTR MUIM_AskMinMax = 0x80423874;     // MUI_MinMax *
constexpr IPTR MUIM_Show = 0x8042cc84;
constexpr IPTR MUIM_Hide = 0x80420320;
constexpr IPTR MUIM_Draw = 0x80426f3f;          // flags
constexpr IPTR MUIM_GoActive = 0x8042491a;
constexpr IPTR MUIM_GoInactive = 0x80422c0c;
constexpr IPTR MUIM_HandleEvent = 0x80426d66;   // IntuiMessage *, LONG muikey
constexpr IPTR MUIM_HandleInput = 0x80420321;
constexpr IPTR MUIM_ContextMenuBuild = 0x80429d2e;   // mx, my -> Menustrip object or NULL
constexpr IPTR MUIM_ContextMenuChoice = 0x80420f0e;  // the chosen Menuitem object
constexpr IPTR MUIM_ConfigItemChanged = 0x8042b0a9;  // item
constexpr IPTR MUIM_DrawBackground = 0x80420322;     // left, top, width, height, xoff, yoff, flags
constexpr IPTR MUIM_Layout = 0x80420323;
constexpr IPTR MUIM_DragQuery = 0x80420324;
constexpr IPTR MUIM_DragDrop = 0x80420325;
// mx, my (window coordinates) -> the bubble help text at that point, or NULL
// for none; by default the object's MUIA_ShortHelp. The text stays the
// object's.
constexpr IPTR MUIM_CreateShortHelp = 0x80420326;

struct MUI_MinMax {
    WORD MinWidth, MinHeight;
    WORD MaxWidth, MaxHeight;
    WORD DefWidth, DefHeight;
};
constexpr WORD MUI_MAXMAX = 10000;

struct MUIP_HandleEvent {
    IPTR MethodID;
    IntuiMessage *imsg;
    IPTR muikey;  // LONG, sign-extended
};
struct MUIP_Draw {
    IPTR MethodID;
    IPTR flags;
};
struct MUIP_AskMinMax {
    IPTR MethodID;
    MUI_MinMax *MinMaxInfo;
};

enum : ULONG {
    MADF_DRAWOBJECT = 1u << 0,  // the whole object
    MADF_DRAWUPDATE = 1u << 1,  // the object's own update
    MADF_SETUP = 1u << 14,      // between MUIM_Setup and MUIM_Cleanup (0x4000)
    MADF_SHOWN = 1u << 15,      // between MUIM_Show and MUIM_Hide
};

// MUI pens: indices of MUI_RenderInfo's mri_Pens.
enum : ULONG {
    MPEN_SHINE = 0,
    MPEN_HALFSHINE = 1,
    MPEN_BACKGROUND = 2,
    MPEN_HALFSHADOW = 3,
    MPEN_SHADOW = 4,
    MPEN_TEXT = 5,
    MPEN_FILL = 6,
    MPEN_MARK = 7,
    MPEN_COUNT = 8,
};

struct MUI_RenderInfo {
    Object *mri_WindowObject;
    Screen *mri_Screen;
    struct DrawInfo *mri_DrawInfo;
    UWORD *mri_PensStorage;
    Window *mri_Window;
    RastPort *mri_RastPort;
    ULONG mri_Flags;
    ULONG mri_Pens[MPEN_COUNT];  // the screen pens of the MPEN_ entries
};

// A pen specification: "m<n>" the MUI pen n, "p<n>" the palette pen n,
// "r<RRRRRRRR>,<GGGGGGGG>,<BBBBBBBB>" a colour (32-bit components in hex).
struct MUI_PenSpec {
    char buf[32];
};
// Reference counted per render info; every obtained pen must be released
// before MUIM_Cleanup ends (the window checks the balance at close).
LONG MUI_ObtainPen(MUI_RenderInfo *mri, const MUI_PenSpec *spec, ULONG flags);
void MUI_ReleasePen(MUI_RenderInfo *mri, LONG pen);
inline ULONG MUIPEN(LONG pen) { return ULONG(pen) & 0xFFFF; }
size_t MUI_PensInUse(MUI_RenderInfo *mri);

// Redraws the object now (flags MADF_DRAWOBJECT or MADF_DRAWUPDATE).
void MUI_Redraw(Object *obj, ULONG flags);
// Clipping for drawing inside an object; the handle goes back to
// MUI_RemoveClipping.
APTR MUI_AddClipping(MUI_RenderInfo *mri, WORD left, WORD top, WORD width, WORD height);
void MUI_RemoveClipping(MUI_RenderInfo *mri, APTR handle);

// Layout and render state every Area.mui object carries; the accessors below
// read it.
struct MUI_AreaData {
    MUI_RenderInfo *mad_RenderInfo;
    TextFont *mad_Font;
    MUI_MinMax mad_MinMax;
    WORD mad_Left, mad_Top, mad_Width, mad_Height;  // the object's box in its window
    BYTE mad_addleft, mad_addtop, mad_subwidth, mad_subheight;  // frame and inner spacing
    ULONG mad_Flags;  // MADF_*
    IPTR mad_Private[8];
};
MUI_AreaData *muiAreaData(Object *obj);

inline MUI_RenderInfo *muiRenderInfo(Object *obj) { return muiAreaData(obj)->mad_RenderInfo; }
inline WORD _left(Object *obj) { return muiAreaData(obj)->mad_Left; }
inline WORD _top(Object *obj) { return muiAreaData(obj)->mad_Top; }
inline WORD _width(Object *obj) { return muiAreaData(obj)->mad_Width; }
inline WORD _height(Object *obj) { return muiAreaData(obj)->mad_Height; }
inline WORD _right(Object *obj) { return WORD(_left(obj) + _width(obj) - 1); }
inline WORD _bottom(Object *obj) { return WORD(_top(obj) + _height(obj) - 1); }
inline WORD _mleft(Object *obj) { return WORD(_left(obj) + muiAreaData(obj)->mad_addleft); }
inline WORD _mtop(Object *obj) { return WORD(_top(obj) + muiAreaData(obj)->mad_addtop); }
inline WORD _mwidth(Object *obj) { return WORD(_width(obj) - muiAreaData(obj)->mad_subwidth); }
inline WORD _mheight(Object *obj) { return WORD(_height(obj) - muiAreaData(obj)->mad_subheight); }
inline WORD _mright(Object *obj) { return WORD(_mleft(obj) + _mwidth(obj) - 1); }
inline WORD _mbottom(Object *obj) { return WORD(_mtop(obj) + _mheight(obj) - 1); }
inline TextFont *_font(Object *obj) { return muiAreaData(obj)->mad_Font; }
inline ULONG _flags(Object *obj) { return muiAreaData(obj)->mad_Flags; }
inline RastPort *_rp(Object *obj) { return muiRenderInfo(obj)->mri_RastPort; }
inline Window *_window(Object *obj) { return muiRenderInfo(obj)->mri_Window; }
inline Screen *_screen(Object *obj) { return muiRenderInfo(obj)->mri_Screen; }
inline ULONG *_pens(Object *obj) { return muiRenderInfo(obj)->mri_Pens; }
inline Object *_win(Object *obj) { return muiRenderInfo(obj)->mri_WindowObject; }
Object *_app(Object *obj);  // the application the object's window belongs to, or NULL
Object *_parent(Object *obj);

// ---------------------------------------------------------------- events

// A window's event handler: the object's class (or, with ehn_Class NULL, its
// true class) gets MUIM_HandleEvent for the IDCMP classes in ehn_Events,
// highest priority first, until one returns MUI_EventHandlerRC_Eat.
struct MUI_EventHandlerNode {
    MinNode ehn_Node;
    BYTE ehn_Reserved;
    BYTE ehn_Priority;
    UWORD ehn_Flags;
    Object *ehn_Object;
    IClass *ehn_Class;
    ULONG ehn_Events;
};
enum : UWORD { MUI_EHF_ALWAYSKEYS = 1u << 0, MUI_EHF_GUIMODE = 1u << 1 };
constexpr IPTR MUI_EventHandlerRC_Eat = 1u << 0;

// An application's input handler: ihn_Method is sent to ihn_Object when one
// of ihn_Signals arrives.
struct MUI_InputHandlerNode {
    MinNode ihn_Node;
    Object *ihn_Object;
    ULONG ihn_Signals;
    ULONG ihn_Flags;
    IPTR ihn_Method;
};
// Set in ihn_Flags while the node is added to an application. A disposed
// application takes off every node still added and clears the flag, so a
// component that outlives the application removes its handler only while
// the flag says it is there, through MuiInputHandlerApplication.
constexpr ULONG MUIIHNF_ADDED = 1u << 15;
// The application the node is added to, or NULL.
Object *MuiInputHandlerApplication(const MUI_InputHandlerNode *ihn);

// MUI keys of MUIM_HandleEvent (muikey); MUIKEY_NONE when the key has none.
enum : LONG {
    MUIKEY_RELEASE = -2,
    MUIKEY_NONE = -1,
    MUIKEY_PRESS = 0,
    MUIKEY_TOGGLE = 1,
    MUIKEY_UP = 2,
    MUIKEY_DOWN = 3,
    MUIKEY_PAGEUP = 4,
    MUIKEY_PAGEDOWN = 5,
    MUIKEY_TOP = 6,
    MUIKEY_BOTTOM = 7,
    MUIKEY_LEFT = 8,
    MUIKEY_RIGHT = 9,
    MUIKEY_WORDLEFT = 10,
    MUIKEY_WORDRIGHT = 11,
    MUIKEY_LINESTART = 12,
    MUIKEY_LINEEND = 13,
    MUIKEY_GADGET_NEXT = 14,
    MUIKEY_GADGET_PREV = 15,
    MUIKEY_GADGET_OFF = 16,
    MUIKEY_WINDOW_CLOSE = 17,
    MUIKEY_WINDOW_NEXT = 18,
    MUIKEY_WINDOW_PREV = 19,
    MUIKEY_HELP = 20,
    MUIKEY_POPUP = 21,
    MUIKEY_CUT = 22,
    MUIKEY_COPY = 23,
    MUIKEY_PASTE = 24,
    MUIKEY_UNDO = 25,
    MUIKEY_REDO = 26,
    MUIKEY_DELETE = 27,
    MUIKEY_BACKSPACE = 28,
    MUIKEY_COUNT = 29,
};
// The toolkit's key table: the MUI key of a raw key press with qualifiers.
LONG MUI_RawKeyToMUIKey(UWORD code, UWORD qualifier);

// ---------------------------------------------------------------- window

constexpr Tag MUIA_Window_ActiveObject = 0x80420101;
constexpr IPTR MUIV_Window_ActiveObject_None = 0;
constexpr IPTR MUIV_Window_ActiveObject_Next = IPTR(-1);
constexpr IPTR MUIV_Window_ActiveObject_Prev = IPTR(-2);
constexpr Tag MUIA_Window_RootObject = 0x80420102;
constexpr Tag MUIA_Window_Open = 0x80420103;
constexpr Tag MUIA_Window_Title = 0x80420104;
constexpr Tag MUIA_Window_Window = 0x80420105;  // G: the Intuition window while open
constexpr Tag MUIA_Window_Width = 0x80420106;
constexpr Tag MUIA_Window_Height = 0x80420107;
constexpr Tag MUIA_Window_LeftEdge = 0x80420108;
constexpr Tag MUIA_Window_TopEdge = 0x80420109;
constexpr Tag MUIA_Window_CloseRequest = 0x8042010A;
constexpr Tag MUIA_Window_Activate = 0x8042010B;
constexpr Tag MUIA_Window_ID = 0x8042010C;
constexpr Tag MUIA_Window_Menustrip = 0x8042010D;
constexpr Tag MUIA_Window_DefaultObject = 0x8042010E;
constexpr Tag MUIA_Window_Screen = 0x8042010F;
constexpr Tag MUIA_Window_Sleep = 0x80420110;
constexpr IPTR MUIM_Window_AddEventHandler = 0x80420111;  // MUI_EventHandlerNode *
constexpr IPTR MUIM_Window_RemEventHandler = 0x80420112;  // MUI_EventHandlerNode *
constexpr IPTR MUIM_Window_ScreenToFront = 0x80420113;
constexpr IPTR MUIM_Window_ToFront = 0x80420114;
constexpr IPTR MUIM_Window_ScreenToBack = 0x80420115;

// ---------------------------------------------------------------- application

constexpr Tag MUIA_Application_Window = 0x80420501;  // I: a window object
constexpr Tag MUIA_Application_Title = 0x80420502;
constexpr Tag MUIA_Application_Base = 0x80420503;
// The commodities broker starts inactive; whoever attaches objects to it
// switches it on. Messages at its port go to the broker hook as
// (hook, application, CxMsg) when the application's input is pumped, and are
// disposed after.
constexpr Tag MUIA_Application_Broker = 0x80420504;      // G: CxObj *
constexpr Tag MUIA_Application_BrokerPort = 0x80420505;  // G: MsgPort *
constexpr Tag MUIA_Application_BrokerHook = 0x80420506;  // S G: Hook * called (hook, app, CxMsg)
constexpr Tag MUIA_Application_BrokerPri = 0x80420507;
constexpr Tag MUIA_Application_Sleep = 0x80420508;
constexpr Tag MUIA_Application_Iconified = 0x80420509;
constexpr Tag MUIA_Application_WindowList = 0x8042050A;
constexpr IPTR MUIM_Application_AddInputHandler = 0x8042050B;  // MUI_InputHandlerNode *
constexpr IPTR MUIM_Application_RemInputHandler = 0x8042050C;  // MUI_InputHandlerNode *
constexpr IPTR MUIM_Application_NewInput = 0x8042050D;         // ULONG *signals -> MUIV_Application_ReturnID_*
constexpr IPTR MUIM_Application_Input = 0x8042050E;
constexpr IPTR MUIM_Application_ReturnID = 0x8042050F;
constexpr IPTR MUIM_Application_PushMethod = 0x80420510;
constexpr IPTR MUIV_Application_ReturnID_Quit = IPTR(-1);

// ---------------------------------------------------------------- group

constexpr Tag MUIA_Group_Child = 0x80420401;  // I: a child; a NULL child fails the group
constexpr Tag MUIA_Group_Horiz = 0x80420402;
constexpr Tag MUIA_Group_Columns = 0x80420403;
constexpr Tag MUIA_Group_Rows = 0x80420404;
constexpr Tag MUIA_Group_Spacing = 0x80420405;
constexpr Tag MUIA_Group_HorizSpacing = 0x80420406;
constexpr Tag MUIA_Group_VertSpacing = 0x80420407;
constexpr Tag MUIA_Group_SameSize = 0x80420408;
constexpr Tag MUIA_Group_SameWidth = 0x80420409;
constexpr Tag MUIA_Group_SameHeight = 0x8042040A;
constexpr Tag MUIA_Group_PageMode = 0x8042040B;
constexpr Tag MUIA_Group_ActivePage = 0x8042040C;
constexpr Tag MUIA_Group_Forward = 0x8042040D;  // in OM_SET: FALSE keeps the set from the children
// G: a MinList of the members, walked with NextObject.
constexpr Tag MUIA_Group_ChildList = 0x8042040E;
// Between InitChange and ExitChange members may come and go without a
// layout; ExitChange asks the sizes, lays the window out (growing it when its
// new minimum does not fit) and redraws. A member added to or removed from a
// shown group outside such a pair gets the same at once.
constexpr IPTR MUIM_Group_InitChange = 0x8042040F;
constexpr IPTR MUIM_Group_ExitChange = 0x80420410;
// I: a Hook called (hook, group, MUI_LayoutMsg *) with MUILM_MINMAX (fill
// lm_MinMax) and MUILM_LAYOUT (place the children with MUI_Layout inside
// lm_Layout's width and height); it returns TRUE when it knew the message.
constexpr Tag MUIA_Group_LayoutHook = 0x80420411;
constexpr IPTR MUIV_Group_ActivePage_First = 0;
constexpr IPTR MUIV_Group_ActivePage_Next = IPTR(-3);
constexpr IPTR MUIV_Group_ActivePage_Prev = IPTR(-4);
constexpr IPTR MUIV_Group_ActivePage_Last = IPTR(-2);

// Walks a MUIA_Group_ChildList: the state starts as the list's mlh_Head. The
// state moves past an object before it is returned, so removing the object
// just returned is safe.
Object *NextObject(APTR *state);

enum : ULONG { MUILM_MINMAX = 1, MUILM_LAYOUT = 2 };
constexpr ULONG MUILM_UNKNOWN = ~ULONG(0);
struct MUI_LayoutMsg {
    ULONG lm_Type;
    MinList *lm_Children;
    MUI_MinMax lm_MinMax;  // MUILM_MINMAX: the hook fills it
    struct {
        LONG Width, Height;  // MUILM_LAYOUT: the group's inner size
        ULONG priv5, priv6;
    } lm_Layout;
};
// From a layout hook: places a child at left, top (relative to its group's
// inner box) with that size.
BOOL MUI_Layout(Object *obj, LONG left, LONG top, LONG width, LONG height, ULONG flags);

// ---------------------------------------------------------------- register, balance, virtual and scrolled groups

// Register.mui: a page group with a row of titled tabs above its pages; the
// shown page is MUIA_Group_ActivePage, changed by a click on a tab.
constexpr Tag MUIA_Register_Titles = 0x80420E50;  // I: NULL-ended array of titles, kept by the caller
// Balance.mui: a bar between two members of a group; dragging it moves
// weight from one neighbour to the other.
// Virtgroup.mui: a group whose contents keep their own size, seen through
// the group's box from (Left, Top).
constexpr Tag MUIA_Virtgroup_Left = 0x80420E60;
constexpr Tag MUIA_Virtgroup_Top = 0x80420E61;
constexpr Tag MUIA_Virtgroup_Width = 0x80420E62;   // G: the contents' width
constexpr Tag MUIA_Virtgroup_Height = 0x80420E63;  // G: the contents' height
// Scrollgroup.mui: a virtual group with scroll bars.
constexpr Tag MUIA_Scrollgroup_Contents = 0x80420E68;   // I: the Virtgroup
constexpr Tag MUIA_Scrollgroup_FreeHoriz = 0x80420E69;  // I: a horizontal bar (default TRUE)
constexpr Tag MUIA_Scrollgroup_FreeVert = 0x80420E6A;   // I: a vertical bar (default TRUE)

// ---------------------------------------------------------------- prop and scrollbar

constexpr Tag MUIA_Prop_First = 0x80420601;
constexpr Tag MUIA_Prop_Entries = 0x80420602;
constexpr Tag MUIA_Prop_Visible = 0x80420603;
constexpr Tag MUIA_Prop_Horiz = 0x80420604;
constexpr Tag MUIA_Prop_DeltaFactor = 0x80420605;
constexpr Tag MUIA_Prop_Slider = 0x80420606;
constexpr IPTR MUIM_Prop_Increase = 0x8042cac0;  // amount (in DeltaFactor units)
constexpr IPTR MUIM_Prop_Decrease = 0x80420dd1;
constexpr Tag MUIA_Scrollbar_Type = 0x80420607;

// ---------------------------------------------------------------- text and string

// Escapes: ESC c, l, r align the line; ESC b, i, u start bold, italic and
// underlined text, ESC n ends them; ESC and a digit 0-9 changes the pen (see
// MuiTextPen). Sizes are measured without the escapes.
constexpr Tag MUIA_Text_Contents = 0x80420701;
constexpr Tag MUIA_Text_PreParse = 0x80420702;  // escapes in front of the contents
constexpr Tag MUIA_Text_SetMin = 0x80420703;
constexpr Tag MUIA_Text_SetMax = 0x80420704;
constexpr Tag MUIA_Text_SetVMax = 0x80420d8b;
constexpr Tag MUIA_Text_HiChar = 0x80420705;

constexpr Tag MUIA_String_MaxLen = 0x80420201;
constexpr Tag MUIA_String_Contents = 0x80420202;
constexpr Tag MUIA_String_Accept = 0x80420203;
constexpr Tag MUIA_String_Reject = 0x8042179c;
constexpr Tag MUIA_String_Secret = 0x80420204;
constexpr Tag MUIA_String_Integer = 0x80420205;
constexpr Tag MUIA_String_Acknowledge = 0x80420206;
constexpr Tag MUIA_String_BufferPos = 0x80420207;
constexpr Tag MUIA_String_Format = 0x80420208;
// TRUE: Return acknowledges and moves on along the cycle chain.
constexpr Tag MUIA_String_AdvanceOnCR = 0x80420209;
// A switch old string classes (version 19 and below) need from their users;
// the stand-in only keeps the value.
constexpr Tag MUIA_Newstring_Compat = 0x8042deef;
// Accepted on areas and ignored.
constexpr Tag MUIA_AreaReserved = 0x8042b467;

// The MUI pen (MPEN_*) of the text escape ESC and a digit.
ULONG MuiTextPen(ULONG digit);

// ---------------------------------------------------------------- image

// Image.mui: a built-in image (MUII_*), drawn to fit its box.
constexpr Tag MUIA_Image_Spec = 0x80420E00;
constexpr Tag MUIA_Image_FreeVert = 0x80420E01;   // may grow taller than its image
constexpr Tag MUIA_Image_FreeHoriz = 0x80420E02;  // may grow wider
constexpr IPTR MUII_CheckMark = 15;    // a tick while selected
constexpr IPTR MUII_RadioButton = 16;  // a round button, filled while selected
constexpr IPTR MUII_Cycle = 17;
constexpr IPTR MUII_PopUp = 18;        // pop-up buttons: an arrow, a page, a drawer
constexpr IPTR MUII_PopFile = 19;
constexpr IPTR MUII_PopDrawer = 20;

// ---------------------------------------------------------------- cycle and radio

// Cycle.mui: a button showing one of its entries; a click moves on to the
// next (Shift: the previous). The entries are the caller's array, read where
// it lies; setting MUIA_Cycle_Entries again rereads it.
constexpr Tag MUIA_Cycle_Entries = 0x80420E10;  // NULL-ended array of texts (may be empty)
constexpr Tag MUIA_Cycle_Active = 0x80420E11;
constexpr IPTR MUIV_Cycle_Active_Next = IPTR(-1);
constexpr IPTR MUIV_Cycle_Active_Prev = IPTR(-2);
// Radio.mui: a group of round buttons, one per entry, exactly one set;
// MUIA_Group_Columns lays them out in a grid.
constexpr Tag MUIA_Radio_Entries = 0x80420E20;
constexpr Tag MUIA_Radio_Active = 0x80420E21;

// ---------------------------------------------------------------- numeric, slider, numeric button

// Numeric.mui keeps a value in [Min, Max] (clamped on every set and when
// Min or Max moves) and shows it through MUIM_Numeric_Stringify, which a
// subclass may override, as it may the scale mappings a slider's drag and
// knob use. Slider.mui and Numericbutton.mui are its subclasses.
constexpr Tag MUIA_Numeric_Min = 0x80420E30;
constexpr Tag MUIA_Numeric_Max = 0x80420E31;
constexpr Tag MUIA_Numeric_Value = 0x80420E32;
constexpr Tag MUIA_Numeric_Format = 0x80420E33;  // printf format of one long, default "%ld"
constexpr Tag MUIA_Numeric_Default = 0x80420E34;
// TRUE: the gadget's width fits the widest Stringify of every value in the
// range, not only of Min and Max.
constexpr Tag MUIA_Numeric_CheckAllSizes = 0x80421594;
constexpr IPTR MUIM_Numeric_Stringify = 0x80424891;     // value -> text (kept by the object)
constexpr IPTR MUIM_Numeric_ScaleToValue = 0x8042032c;  // scale min, scale max, scale -> value
constexpr IPTR MUIM_Numeric_ValueToScale = 0x80423e4f;  // scale min, scale max -> scale of the value
constexpr IPTR MUIM_Numeric_Increase = 0x80420E35;      // amount
constexpr IPTR MUIM_Numeric_Decrease = 0x80420E36;      // amount
constexpr Tag MUIA_Slider_Horiz = 0x80420E40;           // I: default TRUE
struct MUIP_Numeric_Stringify {
    IPTR MethodID;
    IPTR value;  // LONG, sign-extended
};
struct MUIP_Numeric_ScaleToValue {
    IPTR MethodID;
    IPTR scalemin, scalemax, scale;  // LONGs
};
struct MUIP_Numeric_ValueToScale {
    IPTR MethodID;
    IPTR scalemin, scalemax;  // LONGs
};

// ---------------------------------------------------------------- MUI_MakeObject

enum : ULONG {
    MUIO_Label = 1,        // label, flags (Single/DoubleFrame: a button's or a string's vertical spacing, no frame)
    MUIO_Button = 2,       // label
    MUIO_Checkmark = 3,    // label (its key, or NULL)
    MUIO_Cycle = 4,        // label (its key, or NULL), entries
    MUIO_Radio = 5,        // label (its key, or NULL), entries
    MUIO_Slider = 6,       // label (its key, or NULL), min, max
    MUIO_String = 7,       // label, maxlen
    MUIO_PopButton = 8,    // image: a button showing a MUII_ image
    MUIO_HSpace = 9,       // space
    MUIO_VSpace = 10,      // space
    MUIO_HBar = 11,        // space
    MUIO_VBar = 12,        // space
    MUIO_MenustripNM = 13, // NewMenu array, flags
    MUIO_Menuitem = 14,    // title (NM_BARLABEL: a separator), shortcut, flags, user data
    MUIO_BarTitle = 15,    // label
    MUIO_NumericButton = 16,  // label (or NULL), min, max, format (NULL: "%ld")
};
// Flags of MUIO_Label (labels are right-aligned unless told otherwise).
enum : ULONG {
    MUIO_Label_SingleFrame = 1u << 8,
    MUIO_Label_DoubleFrame = 1u << 9,
    MUIO_Label_LeftAligned = 1u << 10,
    MUIO_Label_Centered = 1u << 11,
};
// Flags of MUIO_Menuitem.
enum : ULONG { MUIO_Menuitem_CheckIt = 1u << 0, MUIO_Menuitem_Disabled = 1u << 4, MUIO_Menuitem_Checked = 1u << 8 };
Object *MUI_MakeObjectA(ULONG type, const IPTR *params);
template <typename... Args>
Object *MUI_MakeObject(ULONG type, Args... params)
{
    IPTR words[] = {ToIPTR(params)..., 0};
    return MUI_MakeObjectA(type, words);
}

#include "mui/mui_lists.h"
