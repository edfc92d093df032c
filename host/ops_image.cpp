// The host's image operations of IHost.
#include "host/hostops.h"

namespace hostops {

ULONG AddImageMemory(IHost *, LONG, LONG, LONG)
{
    NotBuilt("Host_AddImageMemory");
    return 0;
}
void SubImageMemory(IHost *, ULONG) { NotBuilt("Host_SubImageMemory"); }
void ObtainColourTablePens(IHost *, const UBYTE *, UWORD *, ULONG, Screen *) { NotBuilt("Host_ObtainColourTablePens"); }
ULONG ObtainColourPen(IHost *, ULONG, ULONG, ULONG)
{
    NotBuilt("Host_ObtainColourPen");
    return 0;
}
HostColourEntry *FindColourEntry(IHost *, ULONG, ULONG, ULONG)
{
    NotBuilt("Host_FindColourEntry");
    return nullptr;
}
void FlushImageMemory(IHost *) { NotBuilt("Host_FlushImageMemory"); }

BOOL BeginCodecUse(IHost *)
{
    NotBuilt("Host_BeginCodecUse");
    return FALSE;
}
void EndCodecUse(IHost *) { NotBuilt("Host_EndCodecUse"); }
void BltBitMapHost(IHost *, BitMap *, LONG, LONG, BitMap *, LONG, LONG, LONG, LONG) { NotBuilt("Host_BltBitMap"); }
void InitTempRastPort(IHost *, BitMap *, RastPort *) { NotBuilt("Host_InitTempRastPort"); }
void WritePenRow(IHost *, BitMap *, LONG, LONG, LONG, const UBYTE *, RastPort *) { NotBuilt("Host_WritePenRow"); }
BitMap *AllocBitMapHost(IHost *, ULONG, ULONG, ULONG)
{
    NotBuilt("Host_AllocBitMap");
    return nullptr;
}
void FreeBitMapHost(IHost *, BitMap *) { NotBuilt("Host_FreeBitMap"); }
ULONG GetBitMapAttrHost(IHost *, BitMap *, ULONG)
{
    NotBuilt("Host_GetBitMapAttr");
    return 0;
}


}  // namespace hostops
