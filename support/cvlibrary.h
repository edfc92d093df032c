// The opening and closing of a class library whose openers share one base:
// the first open sets up what all share, the last close takes it down, both
// serialised by a semaphore in the base.
#pragma once

#include "exec/exec.h"

struct CV_LibraryLock {
    SignalSemaphore *lock;  // in the base
    ULONG *ready;           // in the base: lock was initialised
};
using CV_LibraryOpenFunc = bool (*)(Library *base);
using CV_LibraryCloseFunc = void (*)(Library *base);

// The resident's open: openShared on the first opener; when it fails,
// closeShared takes down what it made and the open fails.
BOOL CV_LibraryOpen(Library *base, CV_LibraryLock lock, CV_LibraryOpenFunc openShared, CV_LibraryCloseFunc closeShared);
// The resident's close: closeShared when the last opener went.
void CV_LibraryClose(Library *base, CV_LibraryLock lock, CV_LibraryCloseFunc closeShared);
void CV_LibraryExpunge(CV_LibraryLock lock);
