// RangeRand: the link library's small pseudo-random generator.
//
// The generator's state belongs to the caller (a deliverable keeps it in its
// instance data), and the caller seeds it: a handler seeds it once per fetch,
// e.g. with RangeRandSeed(&state, RangeRandFreshSeed(instance)), so that two
// fetches do not draw the same numbers (multipart boundaries must differ
// between uploads). A state that was never seeded (all zero) works and
// always yields the same sequence.
#pragma once

#include "exec/types.h"

struct RangeRandState {
    ULONG Seed;
};

// Starts the sequence at seed (any value, 0 included).
void RangeRandSeed(RangeRandState *state, ULONG seed);

// A seed that differs from call to call and from task to task: the clock
// (nanoseconds), a counter of the process and the given salt (an address of
// the caller's, e.g. its instance base).
ULONG RangeRandFreshSeed(const void *salt);

// The next number of the sequence, in 0 .. maxValue - 1; 0 when maxValue is
// 0 or 1. Any maxValue up to 0xFFFFFFFF works (a 32-bit draw scaled to
// the range).
ULONG RangeRand(RangeRandState *state, ULONG maxValue);
