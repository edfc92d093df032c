/*
 * Encodes bytes as padded Base64 and builds the user:password text that HTTP Basic authentication
 * carries. Base64_Credentials joins the two strings in a pool buffer, runs Base64_Encode over it
 * and returns a new pool string, or NULL if it is too long or memory runs out.
 */
#include "protocols/http/text.h"

#include "support/cvsupport.h"

#include <cstring>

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
        // The single byte 0x4D makes the group 0x4D0000, whose first two indices are 19 and 16, so
        // the output is "TQ==".
        output[out++] = alphabet[(group >> 18) & 63];
        output[out++] = alphabet[(group >> 12) & 63];
        output[out++] = i + 1 < length ? alphabet[(group >> 6) & 63] : '=';
        output[out++] = i + 2 < length ? alphabet[group & 63] : '=';
    }
    output[out] = 0;
    return out;
}

STRPTR Base64_Credentials(APTR pool, CONST_STRPTR user, CONST_STRPTR password)
{
    size_t userLength = std::strlen(user);
    size_t passwordLength = std::strlen(password);
    size_t length = userLength + 1 + passwordLength;
    if (length > 0x10000)
        return nullptr;
    auto *plain = static_cast<UBYTE *>(CV_AllocVecPooled(pool, static_cast<ULONG>(length)));
    if (!plain)
        return nullptr;
    std::memcpy(plain, user, userLength);
    plain[userLength] = ':';
    std::memcpy(plain + userLength + 1, password, passwordLength);
    auto *encoded = static_cast<STRPTR>(CV_AllocVecPooled(pool, static_cast<ULONG>(Base64_EncodedSize(static_cast<LONG>(length)))));
    if (encoded)
        Base64_Encode(plain, static_cast<LONG>(length), encoded);
    // Wiped before it goes back to the pool, also when the second allocation failed.
    std::memset(plain, 0, length);
    CV_FreeVecPooled(pool, plain);
    return encoded;
}
