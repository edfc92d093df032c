#include "protocols/http/text.h"

LONG Base64_Encode(const UBYTE *input, LONG length, STRPTR output)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    LONG out = 0;
    for (LONG i = 0; i < length; i += 3) {
        ULONG group = static_cast<ULONG>(input[i]) << 16;
        if (i + 1 < length)
            group |= static_cast<ULONG>(input[i + 1]) << 8;
        if (i + 2 < length)
            group |= input[i + 2];
        output[out++] = alphabet[(group >> 18) & 63];
        output[out++] = alphabet[(group >> 12) & 63];
        output[out++] = i + 1 < length ? alphabet[(group >> 6) & 63] : '=';
        output[out++] = i + 2 < length ? alphabet[group & 63] : '=';
    }
    output[out] = 0;
    return out;
}
