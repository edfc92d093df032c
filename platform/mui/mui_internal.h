// mui: what the toolkit's classes share among themselves. Not for components.
#pragma once

#include "commodities/commodities.h"
#include "graphics/graphics.h"
#include "graphics/text.h"
#include "mui/mui.h"
#include "mui/muitest.h"

#include <vector>

// A growable array of child objects, its memory from AllocVec so leak checks
// see it.
struct ChildList {
    Object **items;
    ULONG count;
    ULONG capacity;
};
bool ChildListAdd(ChildList *list, Object *child);
bool ChildListRemove(ChildList *list, Object *child);
void ChildListFree(ChildList *list);
LONG ChildListIndex(const ChildList *list, Object *child);

// Children given at OM_NEW under childTag: a NULL among them fails the
// container, which then disposes the ones it was given.
bool MuiNullChildIn(const TagItem *list, Tag childTag);
void MuiDisposeChildrenIn(const TagItem *list, Tag childTag);
// Takes each child into the list with owner as its parent; when the list
// cannot grow, the rest are disposed and the result is false.
bool MuiAdoptChildren(ChildList *children, Object *owner, const TagItem *list, Tag childTag);

// The classes of the toolkit, made once per process.
struct MuiClasses {
    IClass *notify, *family, *menustrip, *menu, *menuitem;
    IClass *area, *rectangle, *text, *string, *newstring, *prop, *scrollbar, *group;
    IClass *window, *application;
    IClass *list, *listview, *nlist, *nlistview, *listtree;
    IClass *popstring, *popobject, *popasl, *pendisplay, *poppen;
    // The value gadgets and the groups made on Group.mui.
    IClass *image, *cycle, *radio, *numeric, *slider, *numericbutton;
    IClass *reg, *balance, *virtgroup, *scrollgroup;
};
MuiClasses &MuiClassSet();  // makes the classes on first use
bool MuiIsA(Object *obj, IClass *cl);

// Process state of the toolkit.
struct MuiGlobals {
    size_t liveObjects;
    UWORD version, revision;
    UWORD newstringVersion;
    Object *activeWindow;  // the window object with the input focus
    Object *openWindows[32];
    ULONG openWindowCount;
    std::vector<MuiMenuShortcutRecord> shortcuts;
    std::vector<Object *> applications;  // alive, for the input handler lookup
};

// ---------------------------------------------------------------- notify

struct NotifyNode;
struct NotifyData {
    NotifyNode *notifies;
    Object *parent;
    IPTR userData;
    IPTR objectID;
    IPTR helpNode;
    CONST_STRPTR shortHelp;
    ULONG firing;  // depth of notification dispatch on this object
    bool purge;    // notifications were killed while firing
};
NotifyData *MuiNotifyData(Object *obj);
void MuiSetParent(Object *child, Object *parent);
Object *MuiParentOf(Object *obj);
Object *MuiWindowOf(Object *obj);
Object *MuiApplicationOf(Object *obj);
// Fires the notifications of a state attribute that changed, unless the set
// carried MUIA_NoNotify.
void MuiNotifyChanged(Object *obj, Tag attr, IPTR value, const TagItem *setList);
bool MuiIsStateAttribute(Tag attr);
// The children of a group or family, or NULL.
ChildList *MuiChildrenOf(Object *obj);

// ---------------------------------------------------------------- area

struct AreaData {
    MUI_AreaData mad;  // first: muiAreaData() hands it out
    IPTR frame;
    IPTR background;
    bool backgroundGiven;
    IPTR fontSpec;
    Object *contextMenu;
    IPTR inputMode;
    WORD inner[4];  // left, right, top, bottom; -1 = the frame's default
    bool disabled;
    bool selected;
    bool fillArea;
    bool cycleChain;
    bool showMe;
    bool active;
    bool armed;  // a press of the input mode is in progress
    WORD fixWidth, fixHeight, maxWidth, maxHeight;
    LONG horizWeight, vertWeight;
    MUI_EventHandlerNode inputHandler;  // for the input modes
    bool inputHandlerAdded;
    bool ownFont;
    bool draggable, dropable;  // drag and drop
    bool showSelState;
    CONST_STRPTR frameTitle;
    CONST_STRPTR fixWidthTxt, fixHeightTxt;
};
AreaData *MuiAreaOf(Object *obj);  // NULL when the object is no Area
bool MuiEffectiveDisabled(Object *obj);
void MuiAskMinMax(Object *obj);  // into mad_MinMax, with the fixed and maximal sizes applied
void MuiPlace(Object *obj, LONG left, LONG top, LONG width, LONG height);  // box, then children
ULONG MuiBackgroundPen(Object *obj);
// Frame and inner spacing from the frame, the inner settings and, for a
// frame title, the font.
void MuiComputeSpacing(AreaData *ad);
// Whether the object is drawn pressed in (selected, with an input mode and
// MUIA_ShowSelState left on).
bool MuiShowsSelected(const AreaData *ad);
// The object and all its ancestors are shown and it lies in its window's
// inner box.
bool MuiReachable(Object *obj);
ULONG MuiPen(Object *obj, ULONG mpen);
void MuiDrawFrame(Object *obj);
void MuiFillRect(RastPort *rp, ULONG pen, LONG left, LONG top, LONG width, LONG height);
// A one-pixel outline: light on top and left, dark below and right.
void MuiBevel(RastPort *rp, LONG left, LONG top, LONG width, LONG height, ULONG light, ULONG dark);
TextFont *MuiOpenFont(IPTR spec);
// The deepest shown object at window coordinates that satisfies the test.
using MuiObjectTest = bool (*)(Object *obj);
Object *MuiObjectAt(Object *root, WORD x, WORD y, MuiObjectTest test);
void MuiCollectCycleChain(Object *root, ChildList *out);

MUI_RenderInfo *MuiCreateRenderInfo();
void MuiFreeRenderInfo(MUI_RenderInfo *mri);
void MuiForgetRedraws(Object *obj);
ChildList *MuiFamilyChildren(Object *obj);

// ---------------------------------------------------------------- window and application

// A window must not keep an object that leaves its tree active.
void MuiWindowForget(Object *window, Object *subtree);
void MuiWindowDispatchMessage(Object *window, IntuiMessage *imsg);
Object *MuiWindowContextObject(Object *window);
Object *MuiWindowContextStrip(Object *window);
ULONG MuiWindowScreenToFrontCount(Object *window);
Screen *MuiApplicationScreen(Object *app);
bool MuiApplicationSetConfigPen(Object *app, ULONG item, CONST_STRPTR spec);
void MuiInstallInputSink();
void MuiRecordShortcut(const InputEvent *event);
void MuiWindowOpened(Object *window);
// The window's tree changed sizes: asks them again, grows the window when
// its minimum does not fit, places and redraws everything.
void MuiWindowRelayout(Object *window);
void MuiWindowRedraw(Object *window);  // the frame and the whole tree
// The close gadget's box in window coordinates.
void MuiWindowCloseGadget(Object *window, WORD *left, WORD *top, WORD *width, WORD *height);
// The bubble help at a resting pointer, drawn into the window; "" for none.
bool MuiWindowBubble(Object *window, WORD x, WORD y, char *text, ULONG size);
void MuiWindowClosed(Object *window);

MuiGlobals &Muig();
IPTR MuiNotifyDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiFamilyDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiMenuitemDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiMenuDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiAreaDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiRectangleDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiTextDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiStringDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiNewstringDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPropDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiScrollbarDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiGroupDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiWindowDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiApplicationDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiImageDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiCycleDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiRadioDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiNumericDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiSliderDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiNumericbuttonDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiRegisterDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiBalanceDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiVirtgroupDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiScrollgroupDispatcher(IClass *cl, Object *obj, Msg msg);
ULONG MuiSizeofImage();
ULONG MuiSizeofCycle();
ULONG MuiSizeofRadio();
ULONG MuiSizeofNumeric();
ULONG MuiSizeofSlider();
ULONG MuiSizeofRegister();
ULONG MuiSizeofBalance();
ULONG MuiSizeofVirtgroup();
ULONG MuiSizeofScrollgroup();
// Draws an image (MUII_*) into a box: what Image.mui shows, for classes that
// draw one of their own (the cycle glyph).
void MuiDrawImage(Object *obj, IPTR spec, bool selected, LONG left, LONG top, LONG width, LONG height);
// Draws a text with its escapes at (left, top) in the object's font and pen
// (disabled objects in a lighter pen); returns its width.
LONG MuiTextWidth(TextFont *font, CONST_STRPTR text);
// textPen: the MUI pen of text no escape gives a pen (a list's chosen row).
void MuiDrawTextLine(Object *obj, CONST_STRPTR text, LONG left, LONG top, LONG width, char align,
                     ULONG textPen = MPEN_TEXT);
// A class's own event handler in the object's window, added at MUIM_Setup
// (priority 1, ahead of the window's own handling) and removed at
// MUIM_Cleanup; *added says whether it is in.
void MuiAddClassHandler(Object *obj, IClass *cl, MUI_EventHandlerNode *node, bool *added, ULONG events);
void MuiRemClassHandler(Object *obj, MUI_EventHandlerNode *node, bool *added);
// Whether the object is its window's active object (keys go to it).
bool MuiIsActiveObject(Object *obj);
// Whether a point lies in the object's box.
bool MuiInside(Object *obj, WORD x, WORD y);
// The directions a virtual group scrolls in (a scroll group's bars).
void MuiVirtgroupSetFree(Object *virtgroup, bool horiz, bool vert);
// A slider's (or numeric button's) knob: its left edge and width, and the
// left end and length of its travel, in window coordinates; false for other
// objects.
bool MuiNumericKnob(Object *obj, LONG *knobLeft, LONG *knobWidth, LONG *travelLeft, LONG *travel);
// The box of a register's n-th tab; false when there is none.
bool MuiRegisterTab(Object *obj, ULONG n, LONG *left, LONG *top, LONG *width, LONG *height);
ULONG MuiSizeofNotify();
ULONG MuiSizeofFamily();
ULONG MuiSizeofMenuitem();
ULONG MuiSizeofMenu();
ULONG MuiSizeofArea();
ULONG MuiSizeofText();
ULONG MuiSizeofString();
ULONG MuiSizeofNewstring();
ULONG MuiSizeofProp();
ULONG MuiSizeofGroup();
ULONG MuiSizeofWindow();
ULONG MuiSizeofApplication();

// Tag list helpers.
inline const TagItem *SetList(Msg msg) { return reinterpret_cast<opSet *>(msg)->ops_AttrList; }

// ---------------------------------------------------------------- lists, trees, drag and drop, pop-ups

// Private methods between List.mui and Listtree.mcc.
constexpr IPTR MUIM_List_PrivateDisplay = 0x804210F0;  // entry, char **columns, LONG *indent, LONG *sign
constexpr IPTR MUIM_List_PrivateSetEntries = 0x804210F1;  // APTR *entries, count (raw, no hooks)
constexpr IPTR MUIM_List_PrivateSetMark = 0x804210F2;  // row, kind (1 above, 2 below, 3 onto, 0 none)
constexpr IPTR MUIM_List_PrivateSign = 0x804210F3;     // row: the tree sign of the row was clicked
constexpr Tag MUIA_List_PrivateListview = 0x804210F4;  // S: the Listview around the list
constexpr Tag MUIA_List_PrivateScrollbar = 0x804210F5;
constexpr Tag MUIA_List_PrivateInput = 0x804210F6;
constexpr Tag MUIA_List_PrivateDragType = 0x804210F7;
constexpr LONG MUI_TREE_INDENT = 14;  // pixels per tree level, the sign in the last

IPTR MuiListDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiListviewDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiNListDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiNListviewDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiListtreeDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPopstringDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPopobjectDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPopaslDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPendisplayDispatcher(IClass *cl, Object *obj, Msg msg);
IPTR MuiPoppenDispatcher(IClass *cl, Object *obj, Msg msg);
ULONG MuiSizeofList();
ULONG MuiSizeofListview();
ULONG MuiSizeofNList();
ULONG MuiSizeofListtree();
ULONG MuiSizeofPopstring();
ULONG MuiSizeofPopobject();
ULONG MuiSizeofPopasl();
ULONG MuiSizeofPendisplay();

// Drag and drop, driven by the window: true when the message belonged to a
// drag and must go no further.
bool MuiDragFilter(Object *window, Object *root, IntuiMessage *imsg);
void MuiDragForget(Object *window, Object *subtree);  // a drag through objects that leave ends
