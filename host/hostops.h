// IHost operations implemented outside host.cpp, one file per area.
#pragma once

#include "host/host.h"

namespace hostops {

// Operations no built component calls yet fail loudly and by name: a
// component that starts calling one must not get a silent fake success.
void NotBuilt(const char *name);

ULONG AddImageMemory(IHost *, LONG, LONG, LONG);
void SubImageMemory(IHost *, ULONG);
void ObtainColourTablePens(IHost *, const UBYTE *, UWORD *, ULONG, Screen *);
ULONG ObtainColourPen(IHost *, ULONG, ULONG, ULONG);
HostColourEntry *FindColourEntry(IHost *, ULONG, ULONG, ULONG);
void FlushImageMemory(IHost *);
BOOL BeginCodecUse(IHost *);
void EndCodecUse(IHost *);
void BltBitMapHost(IHost *, BitMap *, LONG, LONG, BitMap *, LONG, LONG, LONG, LONG);
void InitTempRastPort(IHost *, BitMap *, RastPort *);
void WritePenRow(IHost *, BitMap *, LONG, LONG, LONG, const UBYTE *, RastPort *);
BitMap *AllocBitMapHost(IHost *, ULONG, ULONG, ULONG);
void FreeBitMapHost(IHost *, BitMap *);
ULONG GetBitMapAttrHost(IHost *, BitMap *, ULONG);
LONG LookupHostCache(IHost *, CONST_STRPTR, APTR);
void AddHostCache(IHost *, CONST_STRPTR, hostent *);
APTR CreateTLSContext(IHost *, APTR *, const TagItem *);
STRPTR ResolveURL(IHost *, APTR, CONST_STRPTR, CONST_STRPTR);
std::string ResolveReference(const std::string &baseURL, const std::string &value);
CONST_STRPTR GetUserAgent(IHost *, LONG, LONG);
LONG PrepareTLS(IHost *, APTR, CONST_STRPTR, LONG);
LONG KeepConnection(IHost *, APTR, APTR, CONST_STRPTR, APTR, APTR);
APTR TakeKeptConnection(IHost *, APTR, CONST_STRPTR, APTR *, APTR);
CONST_STRPTR DosErrorText(IHost *, LONG);
APTR OpenDirScan(IHost *, BPTR, ULONG, ULONG, ULONG, ULONG);
APTR NextDirEntry(IHost *, APTR);
void CloseDirScan(IHost *, APTR);
STRPTR FileRequest(IHost *, CONST_STRPTR, ULONG, ULONG, Object *, ULONG, CONST_STRPTR);
// Runs a command and returns its exit status, or -1 when it could not run.
// An action string "x-command:///" (any case) + path + 0xA0 + arguments runs
// the path as one word with the arguments expanded by the expander (a
// handler's TextBuf expander); "x-rexx:///" scripts and an empty path cannot
// run (-1). Any other text is a template, expanded whole. The result goes
// to /bin/sh -c.
LONG RunCommand(IHost *, CONST_STRPTR, APTR, APTR, ULONG);

}  // namespace hostops
