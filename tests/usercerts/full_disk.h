// The task's DOS interface with a Write that fails (disk full) while one of
// these lives.
#pragma once

#include "dos/dos.h"
#include "interfaces/ihost.h"

namespace usercertstest {

inline LONG FullDiskWrite(DOSIFace *, BPTR, CONST_APTR, LONG)
{
    SetIoErr(ERROR_DISK_FULL);
    return -1;
}

struct FullDisk {
    CVTaskContext *context = CurrentTaskContext();
    DOSIFace *real = context->IDOS;
    DOSIFace failing = *real;
    FullDisk()
    {
        failing.Write = FullDiskWrite;
        context->IDOS = &failing;
    }
    ~FullDisk() { context->IDOS = real; }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;
};

}  // namespace usercertstest
