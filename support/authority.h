// Checks of the parts of a URL's authority before any of them reaches a
// request line, a header, a command or a name lookup.
#pragma once

#include "exec/exec.h"

// The port written in a URL: 1 to 5 decimal digits giving 1..65535. The
// number, or -1 for anything else (letters, signs, blanks, 0, 99999, "").
LONG Authority_Port(CONST_STRPTR text);
// As Authority_Port on the first length bytes of text.
LONG Authority_PortN(CONST_STRPTR text, ULONG length);
// TRUE when a host name or user info holds no control byte, blank or DEL.
BOOL Authority_TextSafe(CONST_STRPTR text);
