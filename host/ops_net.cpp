// The host's network operations of IHost.
#include "host/hostops.h"

namespace hostops {

LONG LookupHostCache(IHost *, CONST_STRPTR, APTR)
{
    NotBuilt("Host_LookupHostCache");
    return 0;
}
void AddHostCache(IHost *, CONST_STRPTR, hostent *) { NotBuilt("Host_AddHostCache"); }

APTR CreateTLSContext(IHost *, APTR *, const TagItem *)
{
    NotBuilt("Host_CreateTLSContext");
    return nullptr;
}
LONG PrepareTLS(IHost *, APTR, CONST_STRPTR, LONG)
{
    NotBuilt("Host_PrepareTLS");
    return 0;
}
LONG KeepConnection(IHost *, APTR, APTR, CONST_STRPTR, APTR, APTR)
{
    NotBuilt("Host_KeepConnection");
    return 0;
}
APTR TakeKeptConnection(IHost *, APTR, CONST_STRPTR, APTR *, APTR)
{
    NotBuilt("Host_TakeKeptConnection");
    return nullptr;
}


}  // namespace hostops
