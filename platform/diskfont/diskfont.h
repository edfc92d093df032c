// diskfont: the machine's fonts. "fixed.font" is misc-fixed (ISO-8859-1) at
// each of its pixel sizes, in medium and bold and, where it has one, oblique;
// "Family.font" is a family of the machine's scalable fonts, resolved as
// fontconfig resolves it (aliases included), at the size and in the style
// asked for; "fixedsmall.font" is the 6x13 misc-fixed font, "sans.font"
// DejaVu Sans; a font file's path opens that file.
//
// Where the build has FreeType the fonts are read through it (the fixed ones
// from their compressed files); elsewhere (the target lane) a reader of our
// own takes the fixed fonts from the uncompressed copies the build makes, so
// both draw the same glyphs, the families come from the list the build took
// from fontconfig, and a scalable font is drawn with the fixed font's glyphs
// in its style.
#pragma once

#include "graphics/text.h"

// The nearest size of a bitmap font (the smaller of two as near); ta_Style's
// FSF_BOLD and FSF_ITALIC choose the face, and tf_Style tells the face found.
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
// aligned, so not always right after the header's word), and the names they
// point to follow them in the buffer. AFF_DISK lists "fixed.font" at each of
// its sizes, then each family in byte order as "Family.font" at every size
// from 6 to 72 (flagged AFF_SCALED); AFF_MEMORY alone lists the system fonts
// open now.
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
// The file an open font was read from (valid until the calling task's next
// call), or NULL.
CONST_STRPTR TextFontFile(TextFont *font);

// diskfont.library 36, resident: the two calls behind its "main" interface.
struct IDiskfont {
    CV_INTERFACE_HEADER(IDiskfont);
    TextFont *(*OpenDiskFont)(IDiskfont *self, const TextAttr *attr);
    LONG (*AvailFonts)(IDiskfont *self, STRPTR buffer, LONG bufBytes, ULONG flags);
};
#define DISKFONTNAME "diskfont.library"
