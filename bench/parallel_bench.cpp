// parallel_bench URLFILE TASKS [CAFILE]: TASKS tasks in one process, each
// fetching every URL of URLFILE (one per line, "URL LENGTH") in turn,
// starting at its own place in the list; each fetch a full library open,
// Proto_OpenURL, reads with a 64 KiB buffer, Proto_CloseURL and close, as
// the browser does; keep-alive is on. A body of another length than listed
// counts as a failure. Prints the wall time in seconds, the bytes read and
// the failures.
#include "fetch_host.h"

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
    CVHostBase *host = BenchFetchHost(argc > 3 ? argv[3] : nullptr);
    std::string library = BenchLibraryFor(items[0].Url);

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
                long long got = BenchFetch(library, it.Url, buffer);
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
    BenchEndFetchHost(host);
    return failures ? 1 : 0;
}
