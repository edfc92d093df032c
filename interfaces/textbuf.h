// The handlers' growable text. The host makes one by hand for the command
// expander of Host_RunCommand, so its layout is shared.
#pragma once

#include "exec/types.h"

struct TextBuf {
    STRPTR Data;  // NUL-terminated; NULL once a growth failed
    LONG Length;
    LONG Capacity;
    LONG Step;
    APTR Pool;
};
