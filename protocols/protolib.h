// The library entry every protocol handler shares: the per-opener set-up and
// tear-down of the instance's pool and host interface.
#pragma once

#include "protocols/proto.h"

// The front of every handler's instance base.
struct ProtoInstance {
    Library Lib;
    APTR Pool;
    IHost *IHost_;
    CVHostBase *HostBase;
    DOSIFace *IDOS;
};

// Set-up of one opener: clears the task's error code, creates the named pool
// and obtains IHost from the host base in the task context. FALSE, with
// nothing left behind, when the pool or the interface cannot be had.
BOOL ProtoLib_Setup(ProtoInstance *inst, CONST_STRPTR poolName);
void ProtoLib_Teardown(ProtoInstance *inst);

// The instance behind an interface.
template <typename Instance>
Instance *InstanceOf(ProtoIFace *self)
{
    return reinterpret_cast<Instance *>(self->Data.LibBase);
}

inline void ProtoSetError(ProtoInstance *inst, LONG code) { inst->IDOS->SetIoErr(inst->IDOS, code); }

constexpr UWORD PROTO_LIBRARY_VERSION = 25;
