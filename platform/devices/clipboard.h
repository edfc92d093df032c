// clipboard.device: unit N is the file "N" in the clip directory (the CLIPS:
// assign). A write goes to a private file that CMD_UPDATE commits over the
// clip in one rename; a read ends by reading past the clip's end.
#pragma once

#include "exec/exec.h"

struct IOClipReq {
    Message io_Message;
    Device *io_Device;
    Unit *io_Unit;
    UWORD io_Command;
    UBYTE io_Flags;
    BYTE io_Error;
    ULONG io_Actual;
    ULONG io_Length;
    STRPTR io_Data;
    ULONG io_Offset;
    LONG io_ClipID;
};
// Our Node is not packed as the original's, so the request is larger than
// 52 bytes: allocate sizeof(IOClipReq). OpenDevice refuses a request whose
// mn_Length (set by AllocSysObject) is smaller.
#define CLIPBOARDNAME "clipboard.device"
constexpr ULONG PRIMARY_CLIP = 0;
// Clip reads started and not yet finished, for tests.
size_t ClipboardOpenReads();
