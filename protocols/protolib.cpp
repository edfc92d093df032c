/*
 * Gives a handler instance what it needs from the task that opens it, namely the DOS interface, a
 * memory pool and the host interface, and takes the last two back at teardown.
 */
#include "protocols/protolib.h"

#include "utility/utility.h"

BOOL ProtoLib_Setup(ProtoInstance *inst, CONST_STRPTR poolName)
{
    Task *task = FindTask(nullptr);
    auto *ctx = static_cast<CVTaskContext *>(task->tc_UserData);
    // A task without the host's context cannot report errors or reach the host.
    if (!ctx || !ctx->IDOS || !ctx->HostBase)
        return FALSE;
    // Stored before the steps that can fail, so ProtoSetError already works when the pool or the
    // interface cannot be had.
    inst->IDOS = ctx->IDOS;
    inst->IDOS->SetIoErr(inst->IDOS, 0);
    inst->Pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 1024,
                                    ASOPOOL_Threshold, 1024, ASOPOOL_Name, poolName);
    if (!inst->Pool)
        return FALSE;
    inst->HostBase = ctx->HostBase;
    inst->IHost_ = GetInterfaceAs<IHost>(&ctx->HostBase->Lib, "main", 1);
    if (!inst->IHost_) {
        FreeSysObject(ASOT_MEMPOOL, inst->Pool);
        inst->Pool = nullptr;
        return FALSE;
    }
    return TRUE;
}

// HostBase and IDOS were only copied from the task context, so they are left as they are.
void ProtoLib_Teardown(ProtoInstance *inst)
{
    DropInterface(reinterpret_cast<Interface *>(inst->IHost_));
    inst->IHost_ = nullptr;
    if (inst->Pool)
        FreeSysObject(ASOT_MEMPOOL, inst->Pool);
    inst->Pool = nullptr;
}
