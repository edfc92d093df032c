// Serialised first open and last close of a class library's shared base.
#include "support/cvlibrary.h"

BOOL CV_LibraryOpen(Library *base, CV_LibraryLock lock, CV_LibraryOpenFunc openShared, CV_LibraryCloseFunc closeShared)
{
    if (!*lock.ready) {
        InitSemaphore(lock.lock);
        *lock.ready = 1;
    }
    ObtainSemaphore(lock.lock);
    bool ok = true;
    if (base->lib_OpenCnt == 1) {
        ok = openShared(base);
        if (!ok)
            closeShared(base);
    }
    ReleaseSemaphore(lock.lock);
    // A first open that fails takes the base with it, without an expunge.
    if (!ok && base->lib_OpenCnt == 1) {
        DeleteSemaphore(lock.lock);
        *lock.ready = 0;
    }
    return ok ? TRUE : FALSE;
}

void CV_LibraryClose(Library *base, CV_LibraryLock lock, CV_LibraryCloseFunc closeShared)
{
    ObtainSemaphore(lock.lock);
    if (base->lib_OpenCnt == 0)
        closeShared(base);
    ReleaseSemaphore(lock.lock);
}

void CV_LibraryExpunge(CV_LibraryLock lock)
{
    if (*lock.ready)
        DeleteSemaphore(lock.lock);
    *lock.ready = 0;
}
