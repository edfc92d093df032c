// parallel_bench URLFILE TASKS [CAFILE]: TASKS tasks in one process, each
// fetching every URL of URLFILE (one per line, "URL LENGTH") in turn,
// starting at its own place in the list; each fetch a full library open,
// Proto_OpenURL, reads with a 64 KiB buffer, Proto_CloseURL and close, as
// the browser does; keep-alive is on. A body of another length than listed
// counts as a failure. Prints the wall time in seconds, the bytes read and
// the failures.
#include "host/host.h"
#include "host/net.h"
#include "host/protoobjects.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Item {
    std::string Url;
    long long Length;
};

// One fetch; the body's length, or -1.
long long Fetch(const std::string &library, const std::string &url, std::vector<char> &buffer)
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

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: parallel_bench URLFILE TASKS [CAFILE]\n");
        return 2;
    }
    std::vector<Item> items;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        Item it;
        if (f >> it.Url >> it.Length)
            items.push_back(it);
    }
    int tasks = std::atoi(argv[2]);
    if (items.empty() || tasks < 1) {
        std::fprintf(stderr, "parallel_bench: nothing to fetch\n");
        return 2;
    }
    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    HostSetOption(host, 92, 1);
    HostSetOption(host, 62, 1);
    HostSetOption(host, 63, 1);
    if (argc > 3)
        HostSetExtraCAFile(host, argv[3]);
    std::string library = items[0].Url.rfind("https:", 0) == 0 ? "https.protocol" : "http.protocol";

    std::atomic<long long> bytes{0};
    std::atomic<int> failures{0};
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < tasks; ++t)
        threads.emplace_back([&, t] {
            HostAttachTask(host);
            std::vector<char> buffer(65536);
            long long mine = 0;
            for (size_t i = 0; i < items.size(); ++i) {
                const Item &it = items[(i + static_cast<size_t>(t) * 7) % items.size()];
                long long got = Fetch(library, it.Url, buffer);
                if (got != it.Length)
                    ++failures;
                else
                    mine += got;
            }
            bytes += mine;
            HostDetachTask();
        });
    for (auto &t : threads)
        t.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %lld %d\n", seconds, bytes.load(), failures.load());
    HostFlushNetState(host);
    HostDetachTask();
    HostDestroy(host);
    return failures ? 1 : 0;
}
