// http_bench URL COUNT [CAFILE]: fetches URL COUNT times in one process, each
// a full library open, Proto_OpenURL, reads with a 64 KiB buffer,
// Proto_CloseURL and close, as the browser does; keep-alive is on. Prints
// the wall time in seconds and the bytes read.
#include "host/host.h"
#include "host/net.h"
#include "host/protoobjects.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: http_bench URL COUNT [CAFILE]\n");
        return 2;
    }
    std::string url = argv[1];
    int count = std::atoi(argv[2]);
    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    HostSetOption(host, 92, 1);
    HostSetOption(host, 62, 1);
    HostSetOption(host, 63, 1);
    if (argc > 3)
        HostSetExtraCAFile(host, argv[3]);
    std::string library = url.rfind("https:", 0) == 0 ? "https.protocol" : "http.protocol";
    std::vector<char> buffer(65536);
    long long bytes = 0;
    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        Library *base = OpenLibrary(library.c_str(), 25);
        if (!base) {
            std::fprintf(stderr, "http_bench: cannot open %s\n", library.c_str());
            return 1;
        }
        auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
        Object *owner = NewProtoOwner();
        Object *request = NewProtoRequest();
        ProtoResponse *r = proto->Proto_OpenURL(proto, url.c_str(), nullptr, nullptr, nullptr, owner, request);
        if (r) {
            LONG n;
            while ((n = proto->Proto_Read(proto, buffer.data(), static_cast<LONG>(buffer.size()))) > 0)
                bytes += n;
            if (n < 0)
                ++failures;
            proto->Proto_CloseURL(proto);
        } else {
            ++failures;
        }
        DisposeObject(request);
        DisposeObject(owner);
        DropInterface(reinterpret_cast<Interface *>(proto));
        CloseLibrary(base);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %lld %d\n", seconds, bytes, failures);
    HostFlushNetState(host);
    HostDetachTask();
    HostDestroy(host);
    return failures ? 1 : 0;
}
