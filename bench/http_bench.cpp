// http_bench URL COUNT [CAFILE]: fetches URL COUNT times in one process, each
// a full library open, Proto_OpenURL, reads with a 64 KiB buffer,
// Proto_CloseURL and close, as the browser does; keep-alive is on. Prints
// the wall time in seconds and the bytes read.
#include "fetch_host.h"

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
    CVHostBase *host = BenchFetchHost(argc > 3 ? argv[3] : nullptr);
    std::string library = BenchLibraryFor(url);
    std::vector<char> buffer(65536);
    long long bytes = 0;
    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        long long got = BenchFetch(library, url, buffer);
        if (got < 0)
            ++failures;
        else
            bytes += got;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %lld %d\n", seconds, bytes, failures);
    BenchEndFetchHost(host);
    return failures ? 1 : 0;
}
