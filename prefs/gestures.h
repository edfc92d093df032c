// Mouse gestures: the recorder class that turns a drag with the left button
// into a code of up to eight strokes and draws it, the texts a list shows
// for a code, and the routine that matches a recorded gesture.
#pragma once

#include "prefs/prefs_private.h"

constexpr Tag MUIA_GestureRecorder_Gesture = 0x816a4401;  // I S G, notifies

enum : ULONG { GESTURE_RIGHT = 1, GESTURE_UP = 2, GESTURE_LEFT = 4, GESTURE_DOWN = 8 };
constexpr LONG GESTURE_STROKES = 8;
constexpr LONG GESTURE_MIN_TRAVEL = 3;  // a stroke needs more than this

struct GestureState {
    ULONG Code;
    LONG Strokes;
    UBYTE LastStroke;
    UBYTE CurrentDirection;
    LONG LastX, LastY;
    LONG Travel;
    LONG Outside;
};

struct GestureRecorderData {
    GestureState Rec;
    ULONG Shown;     // the code the path shows
    ULONG LaidOut;   // the path of Shown has been laid out
    LONG StartX, StartY, Grid;  // the start cell's pixel and the cell size
    LONG Columns, Rows;
    BYTE StepX[GESTURE_STROKES], StepY[GESTURE_STROKES];  // pixels a stroke is shifted by earlier passes
    MUI_EventHandlerNode Handler;
    ULONG HandlerAdded;
};

// Resets the state for a press at (x, y).
void Gesture_Start(GestureState *st, LONG x, LONG y);
// One pointer position while the button is held: 1 when it completed a new stroke.
LONG Gesture_AddPoint(GestureState *st, LONG x, LONG y);
// "right, up" style texts of a code ("none" for no stroke); a stroke value
// that is not one of the four ends the text. The first letter is upper case.
void Gesture_Describe(ULONG code, STRPTR buffer, ULONG size);
// "link, image" or "Page" for the option bits, first letter upper case.
void Gesture_DescribeOptions(ULONG options, STRPTR buffer, ULONG size);
// The first enabled row of the record whose code is the recorded one, or NULL.
const GestureRow *Gesture_Find(const GestureState *st, const CVPrefs *record);
// (hook, recording state, record) -> the matching row or NULL.
IPTR Gesture_FindHook(Hook *hook, APTR state, APTR record);

IPTR GestureRecorder_Dispatcher(IClass *cl, Object *obj, Msg msg);

// ---------------------------------------------------------------- page

constexpr ULONG GESTURE_NAME_BYTES = 130;  // 129 characters

// One list row.
struct GestureEntry {
    WORD Kind;
    char Name[GESTURE_NAME_BYTES];
    STRPTR Action;  // in the list's pool, or NULL
    ULONG Code;
    ULONG Options;
    ULONG Enabled;
    APTR Pool;
};

enum : ULONG { GESTURES_HOOK_CONSTRUCT, GESTURES_HOOK_DESTRUCT, GESTURES_HOOK_DISPLAY, GESTURES_HOOK_ACTIVE,
               GESTURES_HOOK_EDIT, GESTURES_HOOK_ADD, GESTURES_HOOKS };

// The gesture page's own storage (the page is built alone, outside the
// window's pages).
struct GesturesPageState {
    PrefsBase *Base;
    CVPrefsWindowData *Data;
    Hook Hooks[GESTURES_HOOKS];
    Object *Enabled, *Threshold, *List, *Add, *Remove, *OnLink, *OnImage, *Recorder, *Name, *Action;
    char Columns[2][128];  // the display hook's texts
    char Number[16];
};

Object *GesturesPage_CreatePage(CVPrefsWindowData *data);
void GesturesPage_FromPrefs(CVPrefsWindowData *data, const CVPrefs *record);
ULONG GesturesPage_ToPrefs(CVPrefsWindowData *data, CVPrefs *newPrefs, const CVPrefs *oldPrefs);
void GesturesPage_FreeState(PrefsBase *base);
