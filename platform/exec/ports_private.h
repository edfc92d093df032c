// Pieces of the port and device machinery that other parts of the platform
// (clipboard.device, file notification) build on. Not for deliverables.
#pragma once

#include "exec/exec.h"

// Takes the message off the port when it is still queued there; true when it
// was. Lets the owner of a message withdraw it before freeing it.
bool ExecWithdrawMessage(MsgPort *port, Message *message);

// A built-in device. open fills in io_Unit and returns 0 or an IOERR_ code;
// perform carries out one command and sets io_Error (and whatever else the
// command returns).
struct ExecDeviceOps {
    const char *name;
    BYTE (*open)(ULONG unit, IORequest *request, ULONG flags);
    void (*close)(IORequest *request);
    void (*perform)(IORequest *request);
};

const ExecDeviceOps *ClipboardDeviceOps();

// ASOT_PORT and ASOT_IOREQUEST for AllocSysObject/FreeSysObject.
APTR ExecAllocPort(const TagItem *tags);
void ExecFreePort(MsgPort *port);
APTR ExecAllocIORequest(const TagItem *tags);
void ExecFreeIORequest(IORequest *request);
