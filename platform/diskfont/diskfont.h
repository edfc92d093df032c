// diskfont: the system's fonts. "fixed.font" is the 8x13 misc-fixed bitmap
// font, "fixedsmall.font" the 6x13 one, "sans.font" DejaVu Sans at the size
// asked for; a font file's path opens that file.
//
// Where the build has FreeType the fonts are read through it (the fixed ones
// from their compressed files); elsewhere a reader of our own takes the fixed
// fonts from the uncompressed copies the build makes, so both draw the same
// glyphs, and "sans.font" falls back to the fixed font's glyphs.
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
// still missing when the buffer is too small. The buffer must be aligned for
// a pointer; the entries start where AvailFontsEntries says (they are
// aligned, so not always right after the header's word). AFF_DISK lists the
// system fonts there are files for, AFF_MEMORY the system fonts open now.
LONG AvailFonts(STRPTR buffer, LONG bufBytes, ULONG flags);

inline struct AvailFonts *AvailFontsEntries(AvailFontsHeader *header)
{
    constexpr size_t at = (sizeof(AvailFontsHeader) + alignof(struct AvailFonts) - 1) / alignof(struct AvailFonts) * alignof(struct AvailFonts);
    return reinterpret_cast<struct AvailFonts *>(reinterpret_cast<UBYTE *>(header) + at);
}

// The font readers, for a caller that needs a particular one (tests compare
// them). FONTLOADER_ANY takes FreeType where there is one, else our own PCF
// reader.
enum : ULONG { FONTLOADER_ANY = 0, FONTLOADER_PCF = 1, FONTLOADER_FREETYPE = 2 };
BOOL FontLoaderAvailable(ULONG loader);
// Opens a font file with one reader; ySize matters to scalable fonts only.
// NULL when that reader cannot read the file. The font's name is the path.
TextFont *OpenFontFile(CONST_STRPTR path, UWORD ySize, ULONG loader);
// The file a system font name is read from by a reader (NULL when it has
// none): the compressed original for FreeType, the build's copy for ours.
CONST_STRPTR DiskFontFile(CONST_STRPTR name, ULONG loader);

// diskfont.library 36, resident: the two calls behind its "main" interface.
struct IDiskfont {
    CV_INTERFACE_HEADER(IDiskfont);
    TextFont *(*OpenDiskFont)(IDiskfont *self, const TextAttr *attr);
    LONG (*AvailFonts)(IDiskfont *self, STRPTR buffer, LONG bufBytes, ULONG flags);
};
#define DISKFONTNAME "diskfont.library"
