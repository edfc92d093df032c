// commodities: the input stream's filter network. Brokers in priority order
// see every fed input event before the active window does; objects attached
// to a broker (custom functions, senders, translators) run in order, and a
// custom function may divert the message down another object's list.
#pragma once

#include "devices/inputevent.h"

struct CxObj;  // opaque
struct CxMsg;  // opaque

enum : ULONG {
    CX_INVALID = 0,
    CX_FILTER = 1,
    CX_TYPEFILTER = 2,
    CX_SEND = 3,
    CX_SIGNAL = 4,
    CX_TRANSLATE = 5,
    CX_BROKER = 6,
    CX_DEBUG = 7,
    CX_CUSTOM = 8,
    CX_ZERO = 9,
};
enum : ULONG { CXM_IEVENT = 1u << 5, CXM_COMMAND = 1u << 6 };

struct NewBroker {
    BYTE nb_Version;
    CONST_STRPTR nb_Name;
    CONST_STRPTR nb_Title;
    CONST_STRPTR nb_Descr;
    WORD nb_Unique;
    WORD nb_Flags;
    BYTE nb_Pri;
    MsgPort *nb_Port;
    WORD nb_ReservedChannel;
};
constexpr BYTE NB_VERSION = 5;

// CxBroker's *error. Broker names are not checked for uniqueness here.
enum : LONG { CBERR_OK = 0, CBERR_SYSERR = 1, CBERR_DUP = 2, CBERR_VERSION = 3 };

using CxCustomFunc = void (*)(CxMsg *msg, CxObj *object);

// A broker starts inactive, as every application's does until it is ready:
// ActivateCxObj(broker, TRUE) lets events through it. Other objects start
// active.
CxObj *CxBroker(const NewBroker *nb, LONG *error);
CxObj *CxCustom(CxCustomFunc func, IPTR id);
CxObj *CxSender(MsgPort *port, IPTR id);    // copies of messages to the port (CxMsg is a Message)
CxObj *CxTranslate(InputEvent *event);      // NULL: the event is removed from the stream
// Appends object to head's list (taking it from any list it was on). A NULL
// head deletes object with everything attached to it, so a chain whose head
// could not be made leaves nothing behind; a NULL object is ignored.
void AttachCxObj(CxObj *head, CxObj *object);
void DeleteCxObj(CxObj *object);  // what was attached to it stays, unattached
void DeleteCxObjAll(CxObj *object);        // with everything attached to it
LONG ActivateCxObj(CxObj *object, LONG active);  // returns the old state
ULONG CxObjType(CxObj *object);
ULONG CxMsgType(const CxMsg *msg);
APTR CxMsgData(const CxMsg *msg);  // CXM_IEVENT: the InputEvent
IPTR CxMsgID(const CxMsg *msg);
// Sends the message down head's own list; when that list is done it carries
// on after returnObj.
void DivertCxMsg(CxMsg *msg, CxObj *head, CxObj *returnObj);
// Frees a message that arrived at a port through a sender; ReplyMsg on it does
// the same (the copy is reclaimed at the next feed). Inside a custom function,
// disposing of the message being routed removes its event from the stream.
void DisposeCxMsg(CxMsg *msg);
// For leak checks: objects not deleted plus sent messages not yet disposed of
// or replied.
size_t CxLiveObjects();

// Runs one input event through the network. Returns true when the event is
// still in the stream afterwards (it is then delivered to the input sink, see
// below); the event may have been changed by translators.
bool CxFeedInputEvent(InputEvent *event);
// Where surviving events go: the windowing layer installs itself here.
using InputSinkFunc = void (*)(InputEvent *event, APTR data);
void CxSetInputSink(InputSinkFunc func, APTR data);

struct ICommodities {
    CV_INTERFACE_HEADER(ICommodities);
    CxObj *(*CxBroker)(ICommodities *self, const NewBroker *nb, LONG *error);
    CxObj *(*CxCustom)(ICommodities *self, CxCustomFunc func, IPTR id);
    CxObj *(*CxSender)(ICommodities *self, MsgPort *port, IPTR id);
    CxObj *(*CxTranslate)(ICommodities *self, InputEvent *event);
    void (*AttachCxObj)(ICommodities *self, CxObj *head, CxObj *object);
    void (*DeleteCxObj)(ICommodities *self, CxObj *object);
    void (*DeleteCxObjAll)(ICommodities *self, CxObj *object);
    LONG (*ActivateCxObj)(ICommodities *self, CxObj *object, LONG active);
    ULONG (*CxMsgType)(ICommodities *self, const CxMsg *msg);
    APTR (*CxMsgData)(ICommodities *self, const CxMsg *msg);
    IPTR (*CxMsgID)(ICommodities *self, const CxMsg *msg);
    void (*DivertCxMsg)(ICommodities *self, CxMsg *msg, CxObj *head, CxObj *returnObj);
};
#define COMMODITIESNAME "commodities.library"
void CommoditiesLibraryInstall();  // makes it openable by name (idempotent)
