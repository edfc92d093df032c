// Formatted printing into caller buffers through the system formatter.
#include "support/cvsupport.h"
#include "utility/utility.h"

ULONG CV_VSPrintf(STRPTR buffer, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    // The caller vouches for the room; no bound is one too large to reach.
    return VSNPrintf(buffer, ~ULONG(0), format, args, count);
}

ULONG CV_VSNPrintf(STRPTR buffer, ULONG size, CONST_STRPTR format, const FmtArg *args, size_t count)
{
    return VSNPrintf(buffer, size, format, args, count);
}
