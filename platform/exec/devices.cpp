// exec devices: OpenDevice finds a built-in device by name and lets it take
// the request; DoIO runs one command synchronously.
#include "exec/exec.h"
#include "exec/ports_private.h"

#include <cstring>

namespace {

// The match is exact and case-sensitive; a null or unknown name gives nullptr, which OpenDevice
// turns into IOERR_OPENFAIL.
const ExecDeviceOps *FindDevice(CONST_STRPTR name)
{
    const ExecDeviceOps *const builtIn[] = {ClipboardDeviceOps()};
    if (!name)
        return nullptr;
    for (const ExecDeviceOps *ops : builtIn) {
        if (std::strcmp(ops->name, name) == 0)
            return ops;
    }
    return nullptr;
}

// io_Device is the device's table itself: there is nothing else to hold.
const ExecDeviceOps *OpsOf(const IORequest *request)
{
    return reinterpret_cast<const ExecDeviceOps *>(request->io_Device);
}

}  // namespace

BYTE OpenDevice(CONST_STRPTR name, ULONG unit, IORequest *request, ULONG flags)
{
    if (!request)
        return IOERR_OPENFAIL;
    // Cleared before the lookup, so after a failed open DoIO refuses the request and CloseDevice
    // ignores it.
    request->io_Device = nullptr;
    request->io_Unit = nullptr;
    const ExecDeviceOps *ops = FindDevice(name);
    if (!ops) {
        request->io_Error = IOERR_OPENFAIL;
        return IOERR_OPENFAIL;
    }
    BYTE error = ops->open(unit, request, flags);
    request->io_Error = error;
    if (error != 0) {
        request->io_Unit = nullptr;
        return error;
    }
    // Set only once open has succeeded, since a non-null io_Device is what marks the request as
    // open. The const_cast just fits the field's type; OpsOf puts the const back.
    request->io_Device = reinterpret_cast<Device *>(const_cast<ExecDeviceOps *>(ops));
    return 0;
}

void CloseDevice(IORequest *request)
{
    if (!request || !request->io_Device)
        return;
    // The device's close runs while io_Device and io_Unit are still set; clearing them afterwards
    // makes a second CloseDevice do nothing.
    OpsOf(request)->close(request);
    request->io_Device = nullptr;
    request->io_Unit = nullptr;
}

BYTE DoIO(IORequest *request)
{
    if (!request)
        return IOERR_OPENFAIL;
    if (!request->io_Device) {
        request->io_Error = IOERR_OPENFAIL;
        return IOERR_OPENFAIL;
    }
    // Reset first, or an error left by an earlier command would be returned as this one's, as the
    // result is read back from io_Error.
    request->io_Error = 0;
    request->io_Message.mn_Node.ln_Type = NT_MESSAGE;
    OpsOf(request)->perform(request);
    request->io_Message.mn_Node.ln_Type = NT_REPLYMSG;
    return request->io_Error;
}
