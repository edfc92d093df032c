// muitest: driving the toolkit from tests and demonstrations. An application
// with one window on its own screen, input fed through the commodities
// network as the input device would, an explicit event pump, and the
// window's pixels for PNG writing. Everything runs in the calling thread, and
// only when pumped.
#pragma once

#include "mui/mui.h"

#include <string>
#include <vector>

// A Right-Amiga key press nobody took: what the host's menus would get.
struct MuiMenuShortcutRecord {
    UWORD code;
    UWORD qualifier;
    char character;  // the key's character without qualifiers, 0 when none
};
std::vector<MuiMenuShortcutRecord> MuiMenuShortcuts();
void MuiClearMenuShortcuts();

struct MuiTestWindow {
    Object *app;
    Object *window;
};
// An application (muimaster.library installed first) with one window around
// root, of that inner size (0: the root's default size). The root is disposed
// with the application even when the window fails to open. Returns false on
// failure, having disposed everything.
bool MuiTestCreate(MuiTestWindow *tw, Object *root, LONG width = 0, LONG height = 0, CONST_STRPTR title = "Window");
bool MuiTestOpen(MuiTestWindow *tw);  // MUIA_Window_Open TRUE and checks it opened
void MuiTestDispose(MuiTestWindow *tw);

// Input, through the commodities network. Coordinates are the window's own.
void MuiTestRawKey(UWORD code, UWORD qualifier, bool up = false);
void MuiTestKey(UWORD code, UWORD qualifier = 0);  // press and release
// Types a Latin-1 text with the raw keys (and Shift or Alt) the keymap maps
// to each character; false when a character has no key.
bool MuiTestType(const std::string &latin1);
void MuiTestMouseMove(Object *window, WORD x, WORD y, UWORD qualifier = 0);
void MuiTestMouseButton(Object *window, WORD x, WORD y, UWORD code, UWORD qualifier = 0);
void MuiTestClick(Object *window, WORD x, WORD y, UWORD qualifier = 0);  // left press and release
void MuiTestDrag(Object *window, WORD x0, WORD y0, WORD x1, WORD y1);
void MuiTestWheel(Object *window, WORD x, WORD y, WORD dx, WORD dy);

// Drag and drop: every call the window makes, in order, while a record is
// set (NULL stops recording).
struct MuiDragCall {
    std::string method;  // "DragBegin", "DragQuery", "DragReport", "DragDrop", "DragFinish"
    Object *object;      // the object the call went to
    WORD x, y;           // DragReport and DragDrop
    IPTR update;         // DragReport
    IPTR result;
};
void MuiTestRecordDrags(std::vector<MuiDragCall> *record);
struct MuiPoint {
    WORD x, y;
};
// Presses at the first point, moves through the others with the button down
// and releases at the last, recording what the drag did.
std::vector<MuiDragCall> MuiTestDragPath(Object *window, const std::vector<MuiPoint> &path);

// Lists and trees, as a user would use them: a click where the row is drawn
// (row -1 is the title). Each refuses, returning false, when the list is
// disabled, not shown or the row is not drawn.
bool MuiTestRowPoint(Object *list, LONG row, MuiPoint *at);  // the middle of the row's first column
bool MuiTestSelectRow(Object *window, Object *list, LONG row);
bool MuiTestDoubleClickRow(Object *window, Object *list, LONG row);
bool MuiTestSelectNode(Object *window, Object *tree, MUI_ListtreeTreeNode *node);
// A row's column texts as the display hook gives them (escape codes included).
std::vector<std::string> MuiTestRowTexts(Object *list, LONG row);
// Pop-ups: a click on the pop-up's button, and choosing a row of the list in
// an open Popobject (a double click, then a successful close when the
// click did not close it).
bool MuiTestOpenPopup(Object *window, Object *popup);
bool MuiTestPopupChoose(Object *popup, LONG row);

// Runs what is pending: poll sources, input handlers whose signals are set,
// broker port messages. Returns the application's return id (0 when none).
IPTR MuiTestPump(Object *app);

// The context menu the last right press opened (NULL: none), and choosing
// one of its items as the user would.
Object *MuiTestContextMenu(Object *window);
IPTR MuiTestChooseContextItem(Object *window, Object *item);
ULONG MuiTestScreenToFrontCount(Object *window);
// Changes a configuration item's pen specification and tells every object of
// the application's open windows (MUIM_ConfigItemChanged).
bool MuiTestSetConfigPen(Object *app, ULONG item, CONST_STRPTR spec);

// The window's pixels (frame included) as 0xAARRGGBB, row by row.
bool MuiTestWindowPixels(Object *window, std::vector<ULONG> &argb, ULONG &width, ULONG &height);
// The pen of one pixel at window coordinates, -1 outside.
LONG MuiTestWindowPen(Object *window, WORD x, WORD y);
// The screen colour (0xRRGGBB) of a pen of the window's screen.
ULONG MuiTestPenColour(Object *window, ULONG pen);

// Acting on one gadget as a person would: through input events at the
// gadget's place in its window. Each returns false, having sent nothing,
// when the gadget is disabled, not shown, outside its window's inner box or
// not of the class the function is for.
//   toggle: a click on a check mark or another toggle or immediate gadget
//     (a radio button of a Radio);
//   choose: entry n of a Cycle (clicks until it shows entry n) or a Radio
//     (a click on its n-th button); false when there is no entry n;
//   slide: drags a Slider's knob to where MUIM_Numeric_ValueToScale puts the
//     value, then (Shift-)cursor keys for the last steps a drag cannot reach;
//   press: a click on a button (any RelVerify or Immediate gadget);
//   type: clicks into a String and types the text key by key (Return ends
//     with "\n" in the text);
//   close: a click on the window's close gadget;
//   bubble: rests the pointer at (x, y) and returns the bubble help shown
//     there in *text (empty: none); false outside the window.
bool MuiTestToggle(Object *gadget);
bool MuiTestChoose(Object *gadget, ULONG entry);
bool MuiTestSlide(Object *slider, LONG value);
bool MuiTestPress(Object *gadget);
bool MuiTestTypeInto(Object *string, const std::string &latin1);
bool MuiTestClose(Object *window);
bool MuiTestBubble(Object *window, WORD x, WORD y, std::string *text);

// The object tree below obj, one object a line, indented by depth: class,
// box, and where they apply disabled, selected, value and text (a secret
// string's as stars). For the messages of failing tests.
std::string MuiTestTree(Object *obj);
