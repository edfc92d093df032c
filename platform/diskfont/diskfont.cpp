// diskfont: names of the system fonts, the files behind them, and the choice
// of reader.
#include "diskfont/diskfont.h"

#include "graphics/fontdata.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>

#ifndef CV_MISC_FONT_DIR
#define CV_MISC_FONT_DIR "/usr/share/fonts/X11/misc"
#endif
#ifndef CV_SANS_FONT_FILE
#define CV_SANS_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef CV_FONT_COPY_DIR
#define CV_FONT_COPY_DIR ""
#endif

namespace {

struct SystemFont {
    const char *name;
    const char *original;  // what FreeType reads
    const char *copy;      // what our own reader reads (the build's uncompressed copy)
    bool scalable;
};

constexpr SystemFont kSystemFonts[] = {
    {"fixed.font", CV_MISC_FONT_DIR "/8x13.pcf.gz", CV_FONT_COPY_DIR "/8x13.pcf", false},
    {"fixedsmall.font", CV_MISC_FONT_DIR "/6x13.pcf.gz", CV_FONT_COPY_DIR "/6x13.pcf", false},
    {"sans.font", CV_SANS_FONT_FILE, nullptr, true},
};

const SystemFont *FindSystemFont(const char *name)
{
    for (const SystemFont &f : kSystemFonts)
        if (strcasecmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

bool Exists(const char *path) { return path && *path && access(path, R_OK) == 0; }

struct LoadRequest {
    const char *path;
    UWORD ySize;
    ULONG loader;  // FONTLOADER_PCF or FONTLOADER_FREETYPE
};

bool Load(const void *ctx, GlyphSet &out)
{
    auto *req = static_cast<const LoadRequest *>(ctx);
    if (req->loader == FONTLOADER_PCF)
        return LoadPcfFont(req->path, out);
    return LoadFreeTypeFont(req->path, req->ySize, out);
}

bool BitmapFileName(const char *path)
{
    size_t n = std::strlen(path);
    auto endsWith = [&](const char *s) {
        size_t m = std::strlen(s);
        return n >= m && strcasecmp(path + n - m, s) == 0;
    };
    return endsWith(".pcf") || endsWith(".pcf.gz");
}

// One reader on one file, opened under a name.
TextFont *OpenWith(const char *path, UWORD ySize, ULONG loader, const char *name)
{
    if (!Exists(path) || !FontLoaderAvailable(loader))
        return nullptr;
    // Bitmap fonts have one size whatever is asked; scalable ones are a glyph
    // set per size.
    if (loader == FONTLOADER_PCF || BitmapFileName(path))
        ySize = 0;
    std::string key = std::string(loader == FONTLOADER_PCF ? "pcf:" : "ft:") + path + "@" + std::to_string(ySize);
    LoadRequest req = {path, ySize, loader};
    return GfxOpenFont(key, name, Load, &req);
}

TextFont *OpenAny(const char *path, UWORD ySize, const char *name)
{
    if (FreeTypeAvailable())
        if (TextFont *f = OpenWith(path, ySize, FONTLOADER_FREETYPE, name))
            return f;
    return OpenWith(path, ySize, FONTLOADER_PCF, name);
}

TextFont *OpenSystemFont(const SystemFont &sf, UWORD ySize, const char *name)
{
    if (sf.scalable && ySize == 0)
        ySize = 13;
    if (FreeTypeAvailable())
        if (TextFont *f = OpenWith(sf.original, ySize, FONTLOADER_FREETYPE, name))
            return f;
    if (sf.copy)
        return OpenWith(sf.copy, ySize, FONTLOADER_PCF, name);
    // Without a reader for it, a scalable font is drawn with the fixed
    // font's glyphs under its own name.
    return OpenSystemFont(kSystemFonts[0], 0, name);
}

}  // namespace

BOOL FontLoaderAvailable(ULONG loader)
{
    switch (loader) {
    case FONTLOADER_ANY:
    case FONTLOADER_PCF:
        return TRUE;
    case FONTLOADER_FREETYPE:
        return FreeTypeAvailable() ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

TextFont *OpenFontFile(CONST_STRPTR path, UWORD ySize, ULONG loader)
{
    if (!path)
        return nullptr;
    if (loader == FONTLOADER_ANY)
        return OpenAny(path, ySize, path);
    return OpenWith(path, ySize, loader, path);
}

CONST_STRPTR DiskFontFile(CONST_STRPTR name, ULONG loader)
{
    const SystemFont *sf = name ? FindSystemFont(name) : nullptr;
    if (!sf)
        return nullptr;
    const char *path = nullptr;
    if (loader == FONTLOADER_FREETYPE)
        path = FreeTypeAvailable() ? sf->original : nullptr;
    else if (loader == FONTLOADER_PCF)
        path = sf->copy;
    else
        path = FreeTypeAvailable() ? sf->original : sf->copy;
    return Exists(path) ? path : nullptr;
}

TextFont *OpenDiskFont(const TextAttr *attr)
{
    if (!attr || !attr->ta_Name || !*attr->ta_Name)
        return nullptr;
    if (const SystemFont *sf = FindSystemFont(attr->ta_Name))
        return OpenSystemFont(*sf, attr->ta_YSize, sf->name);
    if (std::strchr(attr->ta_Name, '/'))
        return OpenAny(attr->ta_Name, attr->ta_YSize, attr->ta_Name);
    return nullptr;
}

LONG AvailFonts(STRPTR buffer, LONG bufBytes, ULONG flags)
{
    struct AvailFonts entries[2 * (sizeof kSystemFonts / sizeof kSystemFonts[0])];
    UWORD n = 0;
    for (const SystemFont &sf : kSystemFonts) {
        bool onDisk = Exists(sf.original) || Exists(sf.copy);
        UWORD size = 13;
        if ((flags & AFF_DISK) && onDisk)
            entries[n++] = {UWORD(AFF_DISK | (sf.scalable && FreeTypeAvailable() ? ULONG(AFF_SCALED) : 0u)),
                            {sf.name, size, FS_NORMAL, FPF_DISKFONT}};
        if (flags & AFF_MEMORY)
            if (TextFont *open = GfxFindOpenFont(sf.name, 0)) {
                entries[n++] = {UWORD(AFF_MEMORY), {sf.name, open->tf_YSize, FS_NORMAL, FPF_DISKFONT}};
                CloseFont(open);
            }
    }
    AvailFontsHeader probe;
    size_t offset = reinterpret_cast<UBYTE *>(AvailFontsEntries(&probe)) - reinterpret_cast<UBYTE *>(&probe);
    size_t need = offset + n * sizeof(struct AvailFonts);
    if (!buffer || bufBytes < 0 || size_t(bufBytes) < need)
        return LONG(need - (buffer && bufBytes > 0 ? std::min(size_t(bufBytes), need) : 0));
    auto *header = reinterpret_cast<AvailFontsHeader *>(buffer);
    header->afh_NumEntries = n;
    std::memcpy(AvailFontsEntries(header), entries, n * sizeof(struct AvailFonts));
    return 0;
}

namespace {

TextFont *LibOpenDiskFont(IDiskfont *, const TextAttr *attr) { return OpenDiskFont(attr); }
LONG LibAvailFonts(IDiskfont *, STRPTR buffer, LONG bufBytes, ULONG flags) { return AvailFonts(buffer, bufBytes, flags); }

constexpr IDiskfont kDiskfontInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, LibOpenDiskFont, LibAvailFonts,
};

constexpr Resident kDiskfontResident = {
    RTC_MATCHWORD, DISKFONTNAME, 36, RTF_SHARED_BASE, sizeof(Library), "main",
    &kDiskfontInterface, sizeof(kDiskfontInterface), nullptr, nullptr, nullptr,
};

[[maybe_unused]] const bool g_registered = (AddResidentLibrary(&kDiskfontResident), true);

}  // namespace
