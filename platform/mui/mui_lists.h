// mui: lists, list trees, drag and drop, pop-ups, pens and requesters of the
// stand-in toolkit. Included by mui.h; numbers the components rely on are
// theirs, the rest are our own: 0x804210xx List, 0x804211xx Listview,
// 0x804212xx drag and drop, 0x804213xx pop-ups, 0x804214xx pens, and
// 0x800201xx for the tree's own.
#pragma once

#define MUIC_List "List.mui"
#define MUIC_Listview "Listview.mui"
#define MUIC_NList "NList.mcc"
#define MUIC_NListview "NListview.mcc"
#define MUIC_Listtree "Listtree.mcc"
#define MUIC_Popstring "Popstring.mui"
#define MUIC_Popobject "Popobject.mui"
#define MUIC_Popasl "Popasl.mui"
#define MUIC_Poppen "Poppen.mui"
#define MUIC_Pendisplay "Pendisplay.mui"

// ---------------------------------------------------------------- List.mui

// Hooks are called as CallHookPkt(hook, object, message):
//   construct (hook, pool, entry) -> the list's copy, NULL: not inserted
//   destruct  (hook, pool, entry)
//   compare   (hook, a, b) -> <0, 0, >0
//   display   (hook, char **columns, entry), entry NULL for the title row
// MUIV_List_ConstructHook_String and _DestructHook_String copy and free text
// entries in the list's pool.
constexpr Tag MUIA_List_ConstructHook = 0x80421001;
constexpr Tag MUIA_List_DestructHook = 0x80421002;
constexpr Tag MUIA_List_CompareHook = 0x80421003;
constexpr Tag MUIA_List_DisplayHook = 0x80421004;
constexpr Tag MUIA_List_Format = 0x80421005;  // "BAR,PREPARSE=\33c W=50,..."
constexpr Tag MUIA_List_Title = 0x80421006;   // TRUE: a title row from the display hook
constexpr Tag MUIA_List_Active = 0x80421007;  // notifies on change
constexpr Tag MUIA_List_Entries = 0x80421008; // G, notifies when the count changes
constexpr Tag MUIA_List_InsertPosition = 0x80421009;  // G: where the last insert went
constexpr Tag MUIA_List_Quiet = 0x8042100A;  // TRUE: no drawing; FALSE: one redraw
constexpr Tag MUIA_List_AdjustWidth = 0x8042354a;
constexpr Tag MUIA_List_DragSortable = 0x8042100B;
constexpr Tag MUIA_List_DropMark = 0x8042100C;  // G: the index a drop lands at
constexpr Tag MUIA_List_Pool = 0x8042100D;      // G: the list's memory pool
constexpr Tag MUIA_List_SourceArray = 0x8042100E;  // I: NULL-terminated entries, inserted at the bottom
constexpr Tag MUIA_List_First = 0x8042100F;     // the first visible row
constexpr Tag MUIA_List_Visible = 0x80421010;   // G: rows that fit
constexpr Tag MUIA_List_Redraws = 0x80421011;   // G: full redraws so far (for tests)

constexpr IPTR MUIV_List_ConstructHook_String = IPTR(-1);
constexpr IPTR MUIV_List_DestructHook_String = IPTR(-1);
constexpr IPTR MUIV_List_Active_Off = IPTR(-1);
constexpr IPTR MUIV_List_Active_Top = IPTR(-2);
constexpr IPTR MUIV_List_Active_Bottom = IPTR(-3);
constexpr IPTR MUIV_List_Active_Up = IPTR(-4);
constexpr IPTR MUIV_List_Active_Down = IPTR(-5);
constexpr IPTR MUIV_List_Insert_Top = 0;
constexpr IPTR MUIV_List_Insert_Active = IPTR(-1);
constexpr IPTR MUIV_List_Insert_Sorted = IPTR(-2);
constexpr IPTR MUIV_List_Insert_Bottom = IPTR(-3);
constexpr IPTR MUIV_List_Remove_First = 0;
constexpr IPTR MUIV_List_Remove_Active = IPTR(-1);
constexpr IPTR MUIV_List_Remove_Last = IPTR(-2);
constexpr IPTR MUIV_List_GetEntry_Active = IPTR(-1);
constexpr IPTR MUIV_List_Redraw_Active = IPTR(-1);
constexpr IPTR MUIV_List_Redraw_All = IPTR(-2);

constexpr IPTR MUIM_List_InsertSingle = 0x80421020;  // entry, position
constexpr IPTR MUIM_List_Insert = 0x80421021;        // entries, count (-1: NULL-terminated), position
constexpr IPTR MUIM_List_Remove = 0x80421022;        // position
constexpr IPTR MUIM_List_GetEntry = 0x80421023;      // position, APTR *entry
constexpr IPTR MUIM_List_Clear = 0x80421024;
constexpr IPTR MUIM_List_Redraw = 0x80421025;        // position
constexpr IPTR MUIM_List_Exchange = 0x80421026;      // position 1, position 2
constexpr IPTR MUIM_List_Move = 0x80421027;          // from, to (the index it ends at)
// row, column, char *buffer, size -> TRUE: the column's text as the display
// hook gives it (escape codes included); row -1 is the title.
constexpr IPTR MUIM_List_ColumnText = 0x80421028;
// window x, y -> the row there (-1 none); for tests and subclasses
constexpr IPTR MUIM_List_RowAt = 0x80421029;
// row, WORD box[4] (left, top, width, height in the window) -> TRUE when shown
constexpr IPTR MUIM_List_RowBox = 0x8042102A;

// ---------------------------------------------------------------- Listview.mui

constexpr Tag MUIA_Listview_List = 0x80421101;         // I G
constexpr Tag MUIA_Listview_Input = 0x80421102;        // I: rows can be chosen (default TRUE)
constexpr Tag MUIA_Listview_DragType = 0x80421103;     // I
constexpr Tag MUIA_Listview_DoubleClick = 0x80421104;  // notifies on a double click
constexpr Tag MUIA_Listview_ScrollerPos = 0x80421105;
constexpr IPTR MUIV_Listview_DragType_None = 0;
constexpr IPTR MUIV_Listview_DragType_Immediate = 1;

// ---------------------------------------------------------------- NList.mcc, NListview.mcc

constexpr Tag MUIA_NList_ConstructHook = 0x9d510051;  // -1: the string hooks
constexpr Tag MUIA_NList_DestructHook = 0x9d510052;
constexpr Tag MUIA_NList_DisplayHook = 0x9d510053;
constexpr Tag MUIA_NList_Format = 0x9d510058;
constexpr Tag MUIA_NList_Quiet = 0x9d51005f;
constexpr Tag MUIA_NList_Title = 0x9d510062;
constexpr Tag MUIA_NList_Input = 0x9d510030;  // kept, no effect in the stand-in
constexpr Tag MUIA_NListview_NList = 0x9d510020;
constexpr IPTR MUIM_NList_Clear = 0x9d510070;
constexpr IPTR MUIM_NList_InsertSingle = 0x9d510076;  // entry, position (-3: bottom)
constexpr IPTR MUIV_NList_Insert_Bottom = IPTR(-3);

// ---------------------------------------------------------------- Listtree.mcc

// A node of a tree: the name (the caller's pointer when
// MUIA_Listtree_DuplicateNodeName is FALSE), TNF_* flags and what the
// construct hook returned.
struct MUI_ListtreeTreeNode {
    MinNode tn_Node;
    STRPTR tn_Name;
    UWORD tn_Flags;
    APTR tn_User;
};
enum : UWORD { TNF_OPEN = 1u << 0, TNF_LIST = 1u << 1 };

// Hooks: construct (hook, pool, user data) -> what the node keeps, NULL:
// not inserted; destruct (hook, pool, user data); display (hook, char
// **columns, node), node NULL for the title row; compare (hook, node a,
// node b) for sorted inserts (default: the names).
constexpr Tag MUIA_Listtree_ConstructHook = 0x80020101;
constexpr Tag MUIA_Listtree_DestructHook = 0x80020102;
constexpr Tag MUIA_Listtree_DisplayHook = 0x80020103;
constexpr Tag MUIA_Listtree_CompareHook = 0x80020104;
constexpr Tag MUIA_Listtree_Active = 0x80020020;  // the active node; notifies
constexpr Tag MUIA_Listtree_DuplicateNodeName = 0x8002003d;  // default TRUE

// name, user data, list node, previous node, flags -> the node or NULL.
// Flag MUIV_Listtree_Insert_Flag_NextNode: the given node is the one to
// insert before.
constexpr IPTR MUIM_Listtree_Insert = 0x80020011;
constexpr IPTR MUIV_Listtree_Insert_ListNode_Root = 0;
constexpr IPTR MUIV_Listtree_Insert_ListNode_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_Insert_PrevNode_Head = 0;
constexpr IPTR MUIV_Listtree_Insert_PrevNode_Tail = IPTR(-1);
constexpr IPTR MUIV_Listtree_Insert_PrevNode_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_Insert_PrevNode_Sorted = IPTR(-4);
constexpr IPTR MUIV_Listtree_Insert_Flag_NextNode = 0x1000;

// node, position, flags -> a node or NULL. Flags 0: the position-th node of
// the whole tree below node (preorder, closed groups included); SameLevel:
// the position-th child of node; position Parent: node's parent.
constexpr IPTR MUIM_Listtree_GetEntry = 0x8002002b;
constexpr IPTR MUIV_Listtree_GetEntry_ListNode_Root = 0;
constexpr IPTR MUIV_Listtree_GetEntry_ListNode_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_GetEntry_Position_Head = 0;
constexpr IPTR MUIV_Listtree_GetEntry_Position_Tail = IPTR(-1);
constexpr IPTR MUIV_Listtree_GetEntry_Position_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_GetEntry_Position_Next = IPTR(-3);
constexpr IPTR MUIV_Listtree_GetEntry_Position_Previous = IPTR(-4);
constexpr IPTR MUIV_Listtree_GetEntry_Position_Parent = IPTR(-5);
constexpr IPTR MUIV_Listtree_GetEntry_Flags_SameLevel = 1u << 15;

constexpr IPTR MUIM_Listtree_Open = 0x8002001e;   // list node, node, flags
constexpr IPTR MUIM_Listtree_Close = 0x80020110;  // list node, node, flags
constexpr IPTR MUIV_Listtree_Open_Node_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_Close_Node_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_Close_Node_All = IPTR(-3);
// list node, node, flags: removes the node with its subtree
constexpr IPTR MUIM_Listtree_Remove = 0x80020111;
constexpr IPTR MUIV_Listtree_Remove_Node_Active = IPTR(-2);
constexpr IPTR MUIV_Listtree_Remove_Node_All = IPTR(-3);
// old list node, old node, new list node, new previous node, flags
constexpr IPTR MUIM_Listtree_Move = 0x80020112;
constexpr IPTR MUIV_Listtree_Move_NewListNode_Root = 0;
constexpr IPTR MUIV_Listtree_Move_NewPrevNode_Head = 0;
constexpr IPTR MUIV_Listtree_Move_NewPrevNode_Tail = IPTR(-1);
// node -> its visible row, -1 when hidden in a closed group
constexpr IPTR MUIM_Listtree_GetNr = 0x80020113;
// x, y, MUIS_Listtree_TestPos_Result *
constexpr IPTR MUIM_Listtree_TestPos = 0x80020114;
struct MUIS_Listtree_TestPos_Result {
    MUI_ListtreeTreeNode *tpr_TreeNode;
    UWORD tpr_Flags;  // MUIV_Listtree_TestPos_Result_Flags_*
    LONG tpr_ListEntry;  // the row, -1 none
    UWORD tpr_ListFlags;
};
constexpr UWORD MUIV_Listtree_TestPos_Result_Flags_None = 0;
constexpr UWORD MUIV_Listtree_TestPos_Result_Flags_Above = 1;
constexpr UWORD MUIV_Listtree_TestPos_Result_Flags_Below = 2;
constexpr UWORD MUIV_Listtree_TestPos_Result_Flags_Onto = 3;
// row, values (the TestPos flags: above, below, onto; 0 clears)
constexpr IPTR MUIM_Listtree_SetDropMark = 0x80020115;
constexpr IPTR MUIV_Listtree_SetDropMark_Entry_None = IPTR(-1);
constexpr Tag MUIA_Listtree_DropMarkEntry = 0x80020116;  // G
constexpr Tag MUIA_Listtree_DropMarkFlags = 0x80020117;  // G

// ---------------------------------------------------------------- drag and drop

// The window asks the object under the pointer, and then its parents, with
// MUIM_DragQuery (source) until one accepts; that target gets MUIM_DragReport
// (source, x, y, update) at every step, and at release over it MUIM_DragDrop
// (source, x, y), then MUIM_DragFinish (source). A target the pointer leaves
// gets MUIM_DragFinish too.
constexpr IPTR MUIM_DragReport = 0x80421201;
constexpr IPTR MUIM_DragFinish = 0x80421202;
constexpr IPTR MUIM_DragBegin = 0x80421203;  // (source): sent to the source when its drag starts
constexpr IPTR MUIV_DragQuery_Refuse = 0;
constexpr IPTR MUIV_DragQuery_Accept = 1;
constexpr IPTR MUIV_DragReport_Abort = 0;
constexpr IPTR MUIV_DragReport_Continue = 1;
constexpr IPTR MUIV_DragReport_Lock = 2;
constexpr IPTR MUIV_DragReport_Refresh = 3;
constexpr WORD MUI_DRAG_DISTANCE = 4;  // pixels the pointer moves before a drag starts

// ---------------------------------------------------------------- pop-ups

constexpr Tag MUIA_Popstring_String = 0x80421301;
constexpr Tag MUIA_Popstring_Button = 0x80421302;
constexpr Tag MUIA_Popstring_Toggle = 0x80421303;
// (hook, pop-up, string) -> TRUE: open. Popobject passes its object as the
// pop-up, Popstring itself.
constexpr Tag MUIA_Popstring_OpenHook = 0x80421304;
constexpr Tag MUIA_Popstring_CloseHook = 0x80421305;  // (hook, pop-up, string)
constexpr Tag MUIA_Popobject_Object = 0x80421306;
constexpr Tag MUIA_Popobject_StrObjHook = 0x80421307;  // (hook, object, string) -> TRUE: open
constexpr Tag MUIA_Popobject_ObjStrHook = 0x80421308;  // (hook, object, string) on success
constexpr Tag MUIA_Popobject_WindowHook = 0x80421309;  // (hook, object, window) before it opens
constexpr Tag MUIA_Popobject_Follow = 0x8042130A;
constexpr Tag MUIA_Popobject_Light = 0x8042130B;
constexpr Tag MUIA_Popobject_Volatile = 0x8042130C;
constexpr Tag MUIA_Popasl_Type = 0x8042130D;  // ASL_FileRequest or ASL_FontRequest
constexpr Tag MUIA_Popasl_Active = 0x8042130E;  // G: a request is open
constexpr Tag MUIA_Popstring_IsOpen = 0x8042130F;  // G
constexpr IPTR MUIM_Popstring_Open = 0x80421320;
constexpr IPTR MUIM_Popstring_Close = 0x80421321;  // result: TRUE success
constexpr IPTR MUIM_Popasl_Open = 0x80421322;

constexpr ULONG ASL_FileRequest = 0;
constexpr ULONG ASL_FontRequest = 1;
constexpr Tag ASLFR_TitleText = 0x80080001;
constexpr Tag ASLFR_InitialDrawer = 0x80080009;
constexpr Tag ASLFR_InitialFile = 0x80080008;
constexpr Tag ASLFR_InitialPattern = 0x8008000A;
constexpr Tag ASLFR_DoPatterns = 0x8008002C;
constexpr Tag ASLFR_DrawersOnly = 0x8008002F;
constexpr Tag ASLFO_TitleText = ASLFR_TitleText;
constexpr Tag ASLFO_MaxHeight = 0x80080029;
constexpr Tag ASLFO_MinHeight = 0x80080028;

// ---------------------------------------------------------------- pens

// Setting copies 32 bytes from the pointer; getting gives the object's own
// 32 bytes, zero after the NUL. Notifies on change.
constexpr Tag MUIA_Pendisplay_Spec = 0x80421401;
constexpr Tag MUIA_Pendisplay_Pen = 0x80421402;  // G: the obtained pen while shown, else -1
constexpr Tag MUIA_Poppen_Choices = 0x80421403;  // G: the number of pens offered

// ---------------------------------------------------------------- requesters

// Shows a requester with the formatted body (RawDoFmt codes) and the gadget
// texts separated by '|'; returns 1, 2, ... from the left and 0 for the
// rightmost. In tests and in cvhost it is answered through the scripted
// answers (mui/answers.h).
LONG MUI_RequestA(Object *app, Object *window, ULONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
                  CONST_STRPTR format, const FmtArg *args, size_t count);
template <typename... Args>
LONG MUI_Request(Object *app, Object *window, ULONG flags, CONST_STRPTR title, CONST_STRPTR gadgets,
                 CONST_STRPTR format, Args... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return MUI_RequestA(app, window, flags, title, gadgets, format, nullptr, 0);
    } else {
        const FmtArg list[] = {FmtArg(args)...};
        return MUI_RequestA(app, window, flags, title, gadgets, format, list, sizeof...(Args));
    }
}
