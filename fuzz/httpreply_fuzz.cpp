// Fuzz target for the http handler's reply reading: each input is the whole
// reply of a loopback peer in this process, fetched through the real
// http.protocol with the reference host, read to its end and closed. The
// corpus in fuzz/corpus/httpreply is replayed by test_hostile.
#include "fuzz/loopback_peer.h"
#include "host/host.h"
#include "host/net.h"
#include "host/protoobjects.h"
#include "interfaces/proto.h"

#include <cstdlib>
#include <string>
#include <vector>

#ifndef CV_FUZZ_LIB_DIR
#define CV_FUZZ_LIB_DIR "libs"
#endif
#ifndef CV_FUZZ_PEER_IP
#define CV_FUZZ_PEER_IP "127.88.0.1"
#endif

extern "C" int HttpReplyFuzzOne(const uint8_t *data, size_t size)
{
    int port = LoopbackPeer_Start(CV_FUZZ_PEER_IP);
    if (port <= 0)
        return 0;
    LoopbackPeer_SetReply(data, size);
    const char *libs = std::getenv("CV_LIBS");
    SetLibraryPath(libs && *libs ? libs : CV_FUZZ_LIB_DIR);
    CVHostBase *host = HostCreate();
    if (!host)
        return 0;
    HostAttachTask(host);
    HostSetOption(host, 96, 5);
    Library *base = OpenLibrary("http.protocol", 25);
    auto *proto = base ? GetInterfaceAs<ProtoIFace>(base, "main", 1) : nullptr;
    Object *owner = NewProtoOwner();
    Object *request = NewProtoRequest();
    if (proto && owner && request) {
        // Every status is accepted, so the body of any reply is read.
        if (size > 0 && (data[0] & 1))
            RequestView(request)->Flags |= PROTOREQ_ANYSTATUS;
        std::string url = "http://" CV_FUZZ_PEER_IP ":" + std::to_string(port) + "/p?q";
        ProtoResponse *r = proto->Proto_OpenURL(proto, url.c_str(), nullptr, nullptr, nullptr, owner, request);
        if (r) {
            std::vector<char> buffer(1 + (size % 4096));
            size_t total = 0;
            for (int i = 0; i < 100000; ++i) {
                LONG n = proto->Proto_Read(proto, buffer.data(), static_cast<LONG>(buffer.size()));
                if (n <= 0)
                    break;
                if (static_cast<size_t>(n) > buffer.size())
                    abort();
                total += static_cast<size_t>(n);
                // No more body than the peer sent.
                if (total > size)
                    abort();
            }
            proto->Proto_CloseURL(proto);
        }
    }
    DisposeObject(request);
    DisposeObject(owner);
    if (proto)
        DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
    HostFlushNetState(host);
    HostDetachTask();
    HostDestroy(host);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return HttpReplyFuzzOne(data, size); }
#endif
