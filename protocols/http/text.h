// Text support of the HTTP handlers.
#pragma once

#include "exec/types.h"

// Standard Base64 with "=" padding: 4 characters per started group of 3
// bytes, then a NUL. Returns the characters written, the NUL not counted.
// The output needs Base64_EncodedSize(length) bytes.
LONG Base64_Encode(const UBYTE *input, LONG length, STRPTR output);
constexpr LONG Base64_EncodedSize(LONG length) { return (length + 2) / 3 * 4 + 1; }
