// What other parts of the platform need of dos's files. Not for deliverables.
#pragma once

#include "dos/dos.h"

// The host descriptor of a file from Open, or -1.
int DosFileDescriptor(BPTR file);

// The DOS code of a host error: access 0 reading or locking, 1 writing,
// creating or renaming, 2 deleting (refusals differ by what was refused).
LONG DosErrorOf(int hostError, int access);
