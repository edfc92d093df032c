// The reference host: what the browser's main program gives the components,
// enough of it to drive them for real from cvhost and from the tests.
#pragma once

#include "host/ihost.h"

#include <map>
#include <memory>
#include <string>

struct HostPrivate {
    std::map<ULONG, IPTR> Options;
    Library *Self = nullptr;
    std::shared_ptr<void> ImageState;  // image memory, pens and codec use (host/image.h)
    std::shared_ptr<void> NetState;    // name cache, keep-alive pool, TLS settings (host/net.h)
};

// Makes the host library base with its IHost, the default preferences and
// the preferences semaphore. NULL when memory runs out.
CVHostBase *HostCreate();
void HostDestroy(CVHostBase *host);

// Hangs a task context on the calling task (and returns it); the task can
// then call components. Detach before the thread ends.
CVTaskContext *HostAttachTask(CVHostBase *host);
void HostDetachTask();

// Numbered host options (Host_GetOption); unset options read 0.
void HostSetOption(CVHostBase *host, ULONG number, IPTR value);

// The host's own interface for code of the host (the components get theirs
// through GetInterface).
IHost *HostInterface(CVHostBase *host);

// Catalog texts by number; an unknown number gives a text that names it.
CONST_STRPTR HostCatalogText(LONG number);
// What the host shows for a ProtoError code left by a handler.
std::string HostProtoErrorText(LONG code);
