// What the components see of the host: the task context, the host library
// base and the IHost interface.
#pragma once

#include "dos/dos.h"
#include "exec/exec.h"
#include "intuition/intuition.h"

struct CVPrefs;
struct MUI_CustomClass;
struct BitMap;
struct RastPort;
struct Screen;
struct hostent;

// The record the host hangs on every task that calls a component
// (Task.tc_UserData).
struct CVTaskContext {
    IPTR tc_Reserved0;
    DOSIFace *IDOS;
    struct CVHostBase *HostBase;
    Library *GfxBase;
    Library *UtilityBase;
    IPTR tc_Reserved1[4];
    APTR HttpsInstance;  // https stores its instance data here at every open
    APTR Pool;           // an exec memory pool of the task
};
CV_ASSERT_OFFSET(CVTaskContext, IDOS, 0x04);
CV_ASSERT_OFFSET(CVTaskContext, HostBase, 0x08);
CV_ASSERT_OFFSET(CVTaskContext, GfxBase, 0x0C);
CV_ASSERT_OFFSET(CVTaskContext, UtilityBase, 0x10);
CV_ASSERT_OFFSET(CVTaskContext, HttpsInstance, 0x24);
CV_ASSERT_OFFSET(CVTaskContext, Pool, 0x28);

inline CVTaskContext *CurrentTaskContext()
{
    return static_cast<CVTaskContext *>(FindTask(nullptr)->tc_UserData);
}

struct HostPrivate;

// The host's library base; components read the fields below directly.
struct CVHostBase {
    Library Lib;
    APTR Pool;                    // +0x24 file-request results
    union {
        SignalSemaphore PrefsLock;  // +0x28 guards Prefs
        UBYTE hb_PrefsLockSpace[0x30];
    };
    CVPrefs *Prefs;               // +0x58 the current preferences
    STRPTR MailerCommand;         // +0x5C
    IPTR hb_Reserved1[4];         // +0x60
    ULONG FrameAllocFlag;         // +0x70
    IPTR SocketField;             // +0x74 its address goes to the socket layer
    IPTR hb_Reserved2;            // +0x78
    MUI_CustomClass *StringClass;     // +0x7C MUI custom classes of the host
    MUI_CustomClass *ButtonBarClass;  // +0x80
    MUI_CustomClass *BarButtonClass;  // +0x84
    const struct HostCommand *InternalCommands;  // +0x88 never NULL
    IPTR hb_Reserved3;            // +0x8C
    MinList Plugins;              // +0x90 CVPlugin records
    MUI_CustomClass *DialogClass;     // +0x9C
    ULONG NetLogFlags;            // +0xA0 bit 0 reply lines, bit 1 request text
    HostPrivate *Private;         // the reference host's own state
};
CV_ASSERT_OFFSET(CVHostBase, Pool, 0x24);
CV_ASSERT_OFFSET(CVHostBase, PrefsLock, 0x28);
CV_ASSERT_OFFSET(CVHostBase, Prefs, 0x58);
CV_ASSERT_OFFSET(CVHostBase, MailerCommand, 0x5C);
CV_ASSERT_OFFSET(CVHostBase, FrameAllocFlag, 0x70);
CV_ASSERT_OFFSET(CVHostBase, SocketField, 0x74);
CV_ASSERT_OFFSET(CVHostBase, StringClass, 0x7C);
CV_ASSERT_OFFSET(CVHostBase, ButtonBarClass, 0x80);
CV_ASSERT_OFFSET(CVHostBase, BarButtonClass, 0x84);
CV_ASSERT_OFFSET(CVHostBase, InternalCommands, 0x88);
CV_ASSERT_OFFSET(CVHostBase, Plugins, 0x90);
CV_ASSERT_OFFSET(CVHostBase, DialogClass, 0x9C);
CV_ASSERT_OFFSET(CVHostBase, NetLogFlags, 0xA0);

// One row of the host's internal commands; a row with a NULL name ends them.
struct HostCommand {
    CONST_STRPTR Name;
    CONST_STRPTR Help;  // NULL when the command has none
    IPTR Reserved;
};

// One MIME type a plugin handles; a NULL type ends a plugin's array.
struct CVPluginMimeType {
    STRPTR Type;
    STRPTR Extensions;  // NULL when none
    ULONG host_8[4];
};
CV_ASSERT_OFFSET(CVPluginMimeType, Type, 0);
CV_ASSERT_OFFSET(CVPluginMimeType, Extensions, 4);
CV_ASSERT_SIZE(CVPluginMimeType, 24);

// One plugin of the host (the list at CVHostBase +0x90).
struct CVPlugin {
    MinNode Node;
    CVPluginMimeType *MimeTypes;
    STRPTR Title;
    STRPTR Version;
    STRPTR Description;
    ULONG host_24;
    ULONG NotListed;  // 1: the plugin is not shown
    ULONG host_32[6];
    STRPTR Name;  // the key its MIME type states are kept under
};
CV_ASSERT_OFFSET(CVPlugin, Node, 0);
CV_ASSERT_OFFSET(CVPlugin, MimeTypes, 8);
CV_ASSERT_OFFSET(CVPlugin, Title, 12);
CV_ASSERT_OFFSET(CVPlugin, Version, 16);
CV_ASSERT_OFFSET(CVPlugin, Description, 20);
CV_ASSERT_OFFSET(CVPlugin, NotListed, 28);
CV_ASSERT_OFFSET(CVPlugin, Name, 56);
CV_ASSERT_SIZE(CVPlugin, 60);

// The host's application object (CVApplication, an Application.mui).
constexpr Tag MUIA_CVApplication_PrefsChanged = 0x816a1026;  // S: the change mask of an applied record
constexpr IPTR MUIM_CVApplication_PrefsButton = 0x816a1025;  // no arguments
constexpr IPTR MUIM_CVApplication_PushMethod = 0x816a1019;   // target, count, method words
constexpr IPTR MUIM_CVApplication_OpenWindow = 0x816a1045;   // window, 0 -> 0 when refused
// The host's string gadget (StringClass) answers it with its contents.
constexpr Tag MUIA_NameValueList_ActiveValue = 0x816a146d;
// The host's dialog window (DialogClass, a Window.mui).
constexpr IPTR MUIM_CVDialog_Run = 0x816af010;    // confirm button, cancel button, 0 -> the result
constexpr IPTR MUIM_CVDialog_Close = 0x816af011;  // result: 1 confirm, 2 cancel
// The host's button bar (ButtonBarClass) and its buttons (BarButtonClass).
constexpr Tag MUIA_CVButtonBar_EditMode = 0x816a3d0a;           // I: 1 lets buttons be selected and dropped in
constexpr IPTR MUIM_CVButtonBar_LoadItems = 0x816a3d03;         // items, count
constexpr Tag MUIA_CVButtonBar_SelectionCleared = 0x816a3d05;   // notifies: no button is selected
constexpr Tag MUIA_CVButtonBar_ActiveButton = 0x816a3d06;       // notifies: the selected button
constexpr IPTR MUIM_CVButtonBar_UpdateActive = 0x816a3d07;      // label, image, number 1, number 2, action
constexpr IPTR MUIM_CVButtonBar_ListImages = 0x816a3d08;        // a List.mui of strings
constexpr IPTR MUIM_CVButtonBar_StoreItems = 0x816a3d0c;        // new record, old record, centred -> change bits
constexpr Tag MUIA_CVBarButton_Kind = 0x816a3b01;               // I
constexpr Tag MUIA_CVBarButton_Item = 0x816a3b02;               // G: ButtonBarItem * or NULL
constexpr Tag MUIA_CVBarButton_Mode = 0x816a3b05;               // S: 2 for a palette button

// One entry of a directory scan (Host_NextDirEntry).
struct HostDirEntry {
    IPTR Reserved;
    STRPTR Name;  // the bare name, without its directory
};

// One palette colour as the host chose it.
struct HostColourEntry {
    ULONG Red, Green, Blue;
    ULONG Pen;  // the low byte is the pen
};

// The "main" interface of the host library, version 1, in vector order.
struct IHost {
    CV_INTERFACE_HEADER(IHost);
    ULONG (*Host_AddImageMemory)(IHost *self, LONG width, LONG height, LONG bitsPerPixel);
    void (*Host_SubImageMemory)(IHost *self, ULONG charge);
    void (*Host_ObtainColourTablePens)(IHost *self, const UBYTE *rgbTable, UWORD *penPairs, ULONG count, Screen *screen);
    ULONG (*Host_ObtainColourPen)(IHost *self, ULONG red, ULONG green, ULONG blue);
    HostColourEntry *(*Host_FindColourEntry)(IHost *self, ULONG red, ULONG green, ULONG blue);
    void (*Host_FlushImageMemory)(IHost *self);
    LONG (*Host_SPrintf)(IHost *self, STRPTR buffer, CONST_STRPTR format, IPTR value);
    IPTR (*Host_GetOption)(IHost *self, ULONG number);
    CVPrefs *(*Host_LockPrefs)(IHost *self);
    void (*Host_UnlockPrefs)(IHost *self);
    BOOL (*Host_BeginCodecUse)(IHost *self);
    void (*Host_EndCodecUse)(IHost *self);
    void (*Host_BltBitMap)(IHost *self, BitMap *src, LONG srcX, LONG srcY, BitMap *dst, LONG dstX, LONG dstY,
                           LONG width, LONG height);
    void (*Host_InitTempRastPort)(IHost *self, BitMap *bitmap, RastPort *tempRP);
    void (*Host_WritePenRow)(IHost *self, BitMap *bitmap, LONG x, LONG y, LONG width, const UBYTE *pens,
                             RastPort *tempRP);
    BitMap *(*Host_AllocBitMap)(IHost *self, ULONG width, ULONG height, ULONG depth);
    void (*Host_FreeBitMap)(IHost *self, BitMap *bitmap);
    ULONG (*Host_GetBitMapAttr)(IHost *self, BitMap *bitmap, ULONG attr);
    Library *(*Host_OpenLibrary)(IHost *self, CONST_STRPTR path, ULONG version);
    void (*Host_CloseLibrary)(IHost *self, Library *library);
    LONG (*Host_LookupHostCache)(IHost *self, CONST_STRPTR name, APTR addressRecord);
    void (*Host_AddHostCache)(IHost *self, CONST_STRPTR name, hostent *entry);
    void (*Host_FreePrefs)(IHost *self, CVPrefs *prefs);
    CVPrefs *(*Host_DupPrefs)(IHost *self, CVPrefs *prefs);
    LONG (*Host_ApplyPrefs)(IHost *self, CVPrefs *newPrefs, CVPrefs *oldPrefs);
    LONG (*Host_CommitPrefs)(IHost *self, CVPrefs *newPrefs, ULONG flags);
    APTR (*Host_CreateTLSContext)(IHost *self, APTR *tlsInterface, const TagItem *tags);
    APTR (*Host_OpenDirScan)(IHost *self, BPTR lock, ULONG bufferSize, ULONG a, ULONG b, ULONG c);
    void (*Host_CloseDirScan)(IHost *self, APTR scan);
    APTR (*Host_NextDirEntry)(IHost *self, APTR scan);
    APTR (*Host_ObtainTLS)(IHost *self);
    LONG (*Host_RunCommand)(IHost *self, CONST_STRPTR commandTemplate, APTR expander, APTR record, ULONG flags);
    STRPTR (*Host_FileRequest)(IHost *self, CONST_STRPTR initialName, ULONG flags, ULONG a, Object *window, ULONG b,
                               CONST_STRPTR pattern);
    CONST_STRPTR (*Host_DosErrorText)(IHost *self, LONG code);
    STRPTR (*Host_ResolveURL)(IHost *self, APTR pool, CONST_STRPTR value, CONST_STRPTR baseURL);
    CONST_STRPTR (*Host_GetUserAgent)(IHost *self, LONG identity, LONG kind);
    CONST_STRPTR (*Host_GetString)(IHost *self, LONG catalogNumber);
    LONG (*Host_PrepareTLS)(IHost *self, APTR session, CONST_STRPTR host, LONG port);
    LONG (*Host_KeepConnection)(IHost *self, APTR connection, APTR addressRecord, CONST_STRPTR host, APTR tlsSession,
                                APTR socketCtx);
    APTR (*Host_TakeKeptConnection)(IHost *self, APTR addressRecord, CONST_STRPTR host, APTR *tlsSession,
                                    APTR socketCtx);
};
static_assert(offsetof(IHost, Host_AddImageMemory) == InterfaceVectorOffset(4));
static_assert(offsetof(IHost, Host_TakeKeptConnection) == InterfaceVectorOffset(4 + 39));
