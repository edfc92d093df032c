// DisplayBeep: the stand-in has no display to flash, so it counts the beeps
// for tests to see.
#include "intuition/intuition.h"

#include <atomic>

namespace {
std::atomic<ULONG> beeps{0};
}

void DisplayBeep(Screen *) { beeps.fetch_add(1, std::memory_order_relaxed); }
ULONG DisplayBeepCount() { return beeps.load(std::memory_order_relaxed); }
