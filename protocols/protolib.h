// The library entry every protocol handler shares: the per-opener set-up and
// tear-down of the instance's pool and host interface.
#pragma once

#include "interfaces/proto.h"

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

// Vector 5 of every handler.
inline LONG ProtoReserved(ProtoIFace *) { return 0; }

// A handler's interface from its own vectors, in vector order.
constexpr ProtoIFace ProtoInterface(decltype(ProtoIFace::Proto_OpenURL) openURL, decltype(ProtoIFace::Proto_Read) read,
                                    decltype(ProtoIFace::Proto_CloseURL) closeURL,
                                    decltype(ProtoIFace::Proto_SetProxy) setProxy,
                                    decltype(ProtoIFace::Proto_SetResumeOffset) setResumeOffset,
                                    decltype(ProtoIFace::Proto_HasFeature) hasFeature)
{
    return {{}, nullptr, nullptr, nullptr, nullptr, openURL, ProtoReserved, read, closeURL, setProxy, setResumeOffset,
            hasFeature};
}

// The resident record of a handler: a fresh Instance for every opener.
template <typename Instance>
constexpr Resident ProtoResident(CONST_STRPTR name, const ProtoIFace *iface, BOOL (*open)(Library *),
                                 void (*close)(Library *))
{
    return {RTC_MATCHWORD, name, PROTO_LIBRARY_VERSION, RTF_INSTANCE, sizeof(Instance), "main",
            iface,         sizeof(ProtoIFace), open, close, nullptr};
}
