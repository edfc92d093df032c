// diskfont: the system's fonts. "fixed.font" is the 8x13 misc-fixed bitmap
// font, "fixedsmall.font" the 6x13 one, "sans.font" DejaVu Sans at the size
// asked for; a font file's path opens that file.
#pragma once

#include "graphics/text.h"

TextFont *OpenDiskFont(const TextAttr *attr);  // NULL when no such font

struct AvailFonts {
    UWORD af_Type;  // AFF_DISK
    TextAttr af_Attr;
};
struct AvailFontsHeader {
    UWORD afh_NumEntries;
    // followed by afh_NumEntries AvailFonts
};
enum : ULONG { AFF_MEMORY = 1, AFF_DISK = 2, AFF_SCALED = 4 };
// Fills the buffer with a header and the entries; returns 0, or the bytes
// still missing when the buffer is too small.
LONG AvailFonts(STRPTR buffer, LONG bufBytes, ULONG flags);
