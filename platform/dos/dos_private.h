// What other parts of the platform need of dos's files. Not for deliverables.
#pragma once

#include "dos/dos.h"

// The host descriptor of a file from Open, or -1.
int DosFileDescriptor(BPTR file);
