/*
 * Two separate, stateless checks by byte scan: the NUL-terminated port form measures its text and
 * hands it to the counted form.
 */
#include "support/authority.h"

LONG Authority_PortN(CONST_STRPTR text, ULONG length)
{
    if (!text || length == 0 || length > 5)
        return -1;
    LONG value = 0;
    for (ULONG i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value >= 1 && value <= 65535 ? value : -1;
}

LONG Authority_Port(CONST_STRPTR text)
{
    // Counting stops at 6, one past the longest port, so "0000080" is refused on length alone.
    ULONG length = 0;
    if (text)
        while (text[length] && length < 6)
            ++length;
    return Authority_PortN(text, length);
}

BOOL Authority_TextSafe(CONST_STRPTR text)
{
    if (!text)
        return TRUE;
    // Read as unsigned, so bytes from 0x80 up pass instead of counting as negative.
    for (const UBYTE *p = reinterpret_cast<const UBYTE *>(text); *p; ++p)
        if (*p <= 0x20 || *p == 0x7F)
            return FALSE;
    return TRUE;
}
