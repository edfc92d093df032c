// What the HTTP benchmarks share: a host set up as the browser's for
// fetching (keep-alive on, documents cacheable, an extra CA file), and one
// fetch as the browser makes it: a library open, Proto_OpenURL, reads with
// the caller's buffer until the end, Proto_CloseURL and close.
#pragma once

#include "host/host.h"
#include "host/net.h"
#include "host/protoobjects.h"

#include <string>
#include <vector>

inline CVHostBase *BenchFetchHost(const char *caFile)
{
    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    HostSetOption(host, 92, 1);
    HostSetOption(host, 62, 1);
    HostSetOption(host, 63, 1);
    if (caFile)
        HostSetExtraCAFile(host, caFile);
    return host;
}

inline void BenchEndFetchHost(CVHostBase *host)
{
    HostFlushNetState(host);
    HostDetachTask();
    HostDestroy(host);
}

inline std::string BenchLibraryFor(const std::string &url)
{
    return url.rfind("https:", 0) == 0 ? "https.protocol" : "http.protocol";
}

// The body's length, or -1 when the library, the open or a read failed.
inline long long BenchFetch(const std::string &library, const std::string &url, std::vector<char> &buffer)
{
    Library *base = OpenLibrary(library.c_str(), 25);
    if (!base)
        return -1;
    auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
    Object *owner = NewProtoOwner();
    Object *request = NewProtoRequest();
    long long got = -1;
    ProtoResponse *r = proto->Proto_OpenURL(proto, url.c_str(), nullptr, nullptr, nullptr, owner, request);
    if (r) {
        long long bytes = 0;
        LONG n;
        while ((n = proto->Proto_Read(proto, buffer.data(), static_cast<LONG>(buffer.size()))) > 0)
            bytes += n;
        if (n == 0)
            got = bytes;
        proto->Proto_CloseURL(proto);
    }
    DisposeObject(request);
    DisposeObject(owner);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    return got;
}
