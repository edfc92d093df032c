// RangeRand of the stand-in's link library (see rangerand.h).
#include "amiga/rangerand.h"

#include <time.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<ULONG> g_seedCounter{0};

// A 32-bit mix (the finaliser of a well-known hash) so that near seeds give
// unrelated sequences.
ULONG Mix(ULONG x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

void RangeRandSeed(RangeRandState *state, ULONG seed) { state->Seed = seed; }

ULONG RangeRandFreshSeed(const void *salt)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    ULONG s = static_cast<ULONG>(ts.tv_nsec) ^ Mix(static_cast<ULONG>(ts.tv_sec));
    s ^= Mix(static_cast<ULONG>(reinterpret_cast<uintptr_t>(salt)) + ++g_seedCounter * 0x9E3779B9u);
    return Mix(s);
}

ULONG RangeRand(RangeRandState *state, ULONG maxValue)
{
    // Weyl sequence through the mixer: every seed gives a full-period stream.
    state->Seed += 0x9E3779B9u;
    ULONG r = Mix(state->Seed);
    if (maxValue <= 1)
        return 0;
    return static_cast<ULONG>((static_cast<uint64_t>(r) * maxValue) >> 32);
}
