// Fuzz target for the host's resolving of a redirect target against the URL
// being fetched: the input is the base URL, a newline, and the reference.
// test_hostobjects replays the corpus in fuzz/corpus/resolveurl.
#include "host/hostops.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int ResolveUrlFuzzOne(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t newline = input.find('\n');
    std::string base = input.substr(0, newline);
    std::string value = newline == std::string::npos ? "" : input.substr(newline + 1);
    std::string resolved = hostops::ResolveReference(base, value);
    // Resolving adds no bytes of its own beyond the two inputs and the few
    // separators a composed reference can gain.
    if (resolved.size() > base.size() + value.size() + 8)
        abort();
    // Every byte of the result comes from one of the inputs.
    for (char c : resolved)
        if (base.find(c) == std::string::npos && value.find(c) == std::string::npos && c != '/' && c != ':' &&
            c != '?' && c != '#')
            abort();
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return ResolveUrlFuzzOne(data, size); }
#endif
