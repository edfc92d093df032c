/*
 * Turns the bytes of a GIF stream into a version, descriptors and extension values. All calls read
 * on from the same GifLzw position, so they must follow the order of the file, and the caller
 * takes the introducer and label bytes first. A descriptor that cannot be read in full returns
 * FALSE and leaves its output untouched. Extensions report no error; values they lack keep their
 * earlier setting.
 */
#include "codecs/gif/gif_blocks.h"

#include <cstring>

namespace {

UWORD Le16(const UBYTE *p) { return static_cast<UWORD>(p[0] | (p[1] << 8)); }

}  // namespace

LONG GIF_ReadHeader(GifLzw *in)
{
    UBYTE header[6];
    if (!GIF_ReadField(in, header, 6) || std::memcmp(header, "GIF", 3) != 0)
        return GIF_NOT_GIF;
    if (std::memcmp(header + 3, "87a", 3) == 0)
        return GIF_VERSION_87A;
    if (std::memcmp(header + 3, "89a", 3) == 0)
        return GIF_VERSION_89A;
    return GIF_NOT_GIF;
}

BOOL GIF_ReadScreenDescriptor(GifLzw *in, GifScreenDescriptor *out)
{
    UBYTE d[7];
    if (!GIF_ReadField(in, d, 7))
        return FALSE;
    out->Width = Le16(d);
    out->Height = Le16(d + 2);
    out->Flags = d[4];
    out->Background = d[5];
    out->Aspect = d[6];
    return TRUE;
}

BOOL GIF_ReadImageDescriptor(GifLzw *in, GifImageDescriptor *out)
{
    UBYTE d[9];
    if (!GIF_ReadField(in, d, 9))
        return FALSE;
    out->Left = Le16(d);
    out->Top = Le16(d + 2);
    out->Width = Le16(d + 4);
    out->Height = Le16(d + 6);
    out->Flags = d[8];
    return TRUE;
}

void GIF_ReadExtension(GifLzw *in, UBYTE label, GifControl *control, ULONG *loopCount, UBYTE *buffer)
{
    if (label == GIF_LABEL_CONTROL) {
        LONG n = GIF_ReadSubBlock(in, buffer);
        // An empty first sub-block is the extension's terminator: what
        // follows is the next block, not part of this extension.
        if (n <= 0)
            return;
        // The values are only there in a sub-block of the full size.
        if (n >= 4) {
            // Flags of 0x09 give disposal 2 and, with bit 0 set, a transparent index from the
            // fourth byte.
            control->Disposal = (buffer[0] >> 2) & 7;
            control->Delay = Le16(buffer + 1);
            control->Transparent = (buffer[0] & 1) ? buffer[3] : -1;
        }
        GIF_SkipSubBlocks(in);
        return;
    }
    if (label == GIF_LABEL_APPLICATION) {
        LONG n;
        while ((n = GIF_ReadSubBlock(in, buffer)) > 0) {
            // Only the first 8 of the 11 bytes are compared, so the version after the name does
            // not matter. The next sub-block holds a 1 and the count: 1, 5, 0 means 5.
            if (n == 11 && std::memcmp(buffer, "NETSCAPE", 8) == 0) {
                n = GIF_ReadSubBlock(in, buffer);
                if (n <= 0)
                    return;
                if (n == 3 && buffer[0] == 1)
                    *loopCount = Le16(buffer + 1);
            }
        }
        return;
    }
    // Comments, plain text and anything unknown: passed over.
    GIF_SkipSubBlocks(in);
}
