// Formatted printing into caller buffers through the system formatter.
#include "support/cvsupport.h"
#include "utility/utility.h"

namespace {

struct Sink {
    STRPTR buffer;
    ULONG size;  // bytes the buffer may take, the NUL included
    ULONG used;
};

void PutUnbounded(char c, APTR data)
{
    auto *sink = static_cast<Sink *>(data);
    sink->buffer[sink->used++] = c;
}

}  // namespace

ULONG CV_VSPrintf(STRPTR buffer, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    Sink sink{buffer, 0, 0};
    return static_cast<ULONG>(RawDoFmt(format, args, count, PutUnbounded, &sink));
}

ULONG CV_VSNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    return VSNPrintf(buffer, size, format, args, count);
}
