// The records of the text edit field class library: the class-wide library
// base and the instance data of the editing area.
#pragma once

#include "commodities/commodities.h"
#include "dos/dos.h"
#include "exec/exec.h"
#include "graphics/graphics.h"
#include "interfaces/ihost.h"
#include "intuition/intuition.h"
#include "keymap/keymap.h"
#include "mui/mui.h"
#include "utility/utilitylib.h"

struct TextEditData;
struct TextEditFieldBase;

// ---------------------------------------------------------------- class-wide

// One Right-Amiga shortcut: the lower-case character taken from the host's
// menu text and the edit action it runs. Action 0 ends the table.
struct TextEditShortcut {
    UBYTE character;
    LONG action;
};
constexpr ULONG TEXTEDIT_SHORTCUTS = 6;  // Redo, Undo, Cut, Copy, Paste, end

// Replacing the whole text of an area goes through the area object (so that
// its scroll bars and display follow); the area class fills this in. Without
// it the model replaces the text itself (TextEditArea_SetContents).
using TextEditSetContentsFunc = void (*)(TextEditFieldBase *base, Object *obj, TextEditData *data, CONST_STRPTR text);
// Marks the area's whole inner rectangle for the next update redraw; without
// it the model marks the visible cells from 0,0.
using TextEditMarkDirtyFunc = void (*)(TextEditFieldBase *base, Object *obj, TextEditData *data);

// The library base: everything the fields of one class library share. There
// is no writable global state; whatever the classes need lives here.
struct TextEditFieldBase {
    Library Lib;
    MUI_CustomClass *FieldClass;  // CVTextEditFieldClass
    MUI_CustomClass *AreaClass;   // TextEditArea
    APTR Pool;                    // every block of the model and the classes
    Library *KeymapBase;
    IKeymap *IKeymap_;
    Library *CommoditiesBase;
    ICommodities *ICommodities_;
    CVHostBase *HostBase;
    IHost *IHost_;
    Library *MUIMasterBase;
    Interface *IMUIMaster_;
    IUtility *IUtility_;
    DOSIFace *IDOS_;
    IGraphics *IGraphics_;
    Interface *IIntuition_;
    ULONG MUIVersion;  // muimaster.library's version << 16 | revision
    TextEditShortcut Shortcuts[TEXTEDIT_SHORTCUTS];
    CONST_STRPTR LastShortcut;  // found by the last TextEditField_MenuLabel, or NULL
    ULONG InstanceCount;        // areas alive
    MsgPort *NotifyPort;        // shared by all areas' file notifications
    SignalSemaphore Lock;       // library open and close
    TextEditSetContentsFunc SetContents;
    TextEditMarkDirtyFunc MarkDirty;
    ULONG LockReady;            // Lock was initialised by the first open
    Hook BrokerHook;            // MUIA_Application_BrokerHook while a field is active
    Hook EditorHook;            // the "E" button's hook
    TextEditData *ActiveAreas;  // areas whose shortcut chain exists, linked by NextActive
};

// The instance data of CVTextEditFieldClass.
struct TextEditFieldData {
    Object *Area;
    Object *VertBar;
    Object *HorizBar;
    Object *Button;
    ULONG DrawEnabled;
    TextEditData *AreaData;
};

// ---------------------------------------------------------------- instance

enum : ULONG {
    TEXTEDIT_UNDO_EMPTY = 0,
    TEXTEDIT_UNDO_DELETED = 1,   // bytes were deleted; the record holds them
    TEXTEDIT_UNDO_INSERTED = 2,  // bytes were inserted; only their count is kept
    TEXTEDIT_UNDO_REPLACED = 3,  // the whole text was replaced; the record holds the old one
};
constexpr LONG TEXTEDIT_UNDO_RECORDS = 10;

struct TextEditUndo {
    ULONG kind;
    ULONG offset;  // the cursor's byte offset when the edit was made
    ULONG length;
    STRPTR text;   // pool string, or NULL
};

// Bits of TextEditData::Flags.
enum : UBYTE {
    TEXTEDIT_SELECTION_SHOWN = 0x80,
    TEXTEDIT_DRAGGING = 0x40,
    TEXTEDIT_CURSOR_HIDDEN = 0x20,
};

constexpr LONG TEXTEDIT_NO_DIRTY = LONG(0x80000000u);  // DirtyTop when nothing is to redraw

// The instance data of TextEditArea. The text model (Buffer ... AfterUndo,
// VisibleColumns, LayoutColumns, UndoRecording) belongs to textmodel.cpp.
struct TextEditData {
    TextEditFieldBase *Base;  // the library the object belongs to: its pool
    Object *OuterGroup;
    Object *VertBar;
    Object *HorizBar;

    STRPTR Buffer;       // the text, NUL-terminated; NULL before the first contents
    STRPTR *Lines;       // line starts, then End, then NULL; NULL after a failed layout
    LONG LineCount;
    ULONG Length;        // bytes before the NUL
    LONG LongestLine;    // cells, terminator counted
    STRPTR End;          // one past the NUL
    STRPTR Cursor;
    ULONG Capacity;      // bytes allocated for Buffer
    STRPTR Snapshot;     // the text Revert goes back to
    TextEditUndo Undo[TEXTEDIT_UNDO_RECORDS];
    LONG UndoPos;        // records before this index can be undone, from it on redone
    ULONG AfterUndo;     // an undo or redo has been applied

    ULONG Columns;       // MUIA_CVTextEditField_Columns, 0 none
    ULONG Rows;          // MUIA_CVTextEditField_Rows, 0 none
    LONG ScrollX, ScrollY;
    LONG DrawnLine, DrawnColumn;
    UWORD CellWidth, CellHeight;
    LONG VisibleRows, VisibleColumns;
    LONG LayoutColumns;  // the columns of the last layout
    LONG CursorX, CursorY;  // drawn cursor in pixels inside the inner rectangle

    MUI_InputHandlerNode InputHandler;
    NotifyRequest Notify;
    ULONG NotifyActive;
    STRPTR TempName;
    ULONG NameCounter;
    STRPTR Extension;

    ULONG Active;
    ULONG PendingActive;  // 0 none, else the new state + 1
    LONG DirtyLeft, DirtyTop, DirtyWidth, DirtyHeight;
    LONG PendingColumn, PendingLine;
    ULONG DrawEnabled;
    ULONG UndoRecording;  // whole-text replacements are recorded once shown
    ULONG Pens[5];        // items 133, 132, 135, 134, 240
    MUI_EventHandlerNode EventHandler;
    LONG AnchorColumn, AnchorLine;
    LONG HostSelStart, HostSelEnd;  // -1 none
    Object *MenuStrip;
    Object *MenuUndo, *MenuRedo, *MenuCut, *MenuCopy, *MenuPaste;
    Window *Window_;
    CxObj *CxObject;
    UBYTE Flags;  // TEXTEDIT_SELECTION_SHOWN, _DRAGGING, _CURSOR_HIDDEN

    // Beyond the record above: what this stand-in keeps besides.
    Object *Self;             // the area object
    Object *App;              // the application of the shortcut chain
    Hook *SavedBrokerHook;    // the application's hook before the fields' own
    TextEditData *NextActive;
    ULONG HandlerAdded;       // EventHandler is added to the window
    ULONG Shown;              // the field was shown at least once
    ULONG LookActive;         // the active state the background shows
    ULONG PensObtained;
    ULONG LineEntries;        // entries the Lines block holds
    APTR RowCache;            // what the text rows on screen show (textarea.cpp), or NULL
};
