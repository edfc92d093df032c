// diskfont: the machine's fonts by name, size and style, the list of them,
// the files behind them and the choice of reader.
#include "diskfont/diskfont.h"

#include "graphics/fontdata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#if CV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#ifndef CV_MISC_FONT_DIR
// Opens fonts by system name or by file path and lists the system fonts. A request ends in
// OpenWith, which checks the file and the reader, builds a key from reader, path and size, and
// hands GfxOpenFont the Load callback that fills the glyph set. FreeType is tried first where the
// build has it, then the PCF reader. The table kSystemFonts ties each name to its files and is
// shared by opening, file lookup and listing. The three paths can be set by the build.
#define CV_MISC_FONT_DIR "/usr/share/fonts/X11/misc"
#endif
#ifndef CV_SANS_FONT_FILE
#define CV_SANS_FONT_FILE "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef CV_FONT_COPY_DIR
#define CV_FONT_COPY_DIR ""
#endif

namespace {

constexpr char kFixedName[] = "fixed.font";
constexpr UWORD kDefaultSize = 13;
// Scalable fonts are listed at every size from here to there, so a snap to
// a listed size keeps any size a user computes.
constexpr UWORD kScaledMin = 6, kScaledMax = 72;

// A null copy means that the PCF reader has no file for this font.
struct SystemFont {
    const char *name;
    const char *original;  // what FreeType reads
    const char *copy;      // what our own reader reads (the build's uncompressed copy)
    bool scalable;
};

constexpr SystemFont kSystemFonts[] = {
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

// Takes null and empty paths as missing, so table entries without a copy can be passed straight
// in.
bool Exists(const char *path) { return path && *path && access(path, R_OK) == 0; }

// One face of misc-fixed, from a fonts.dir line.
struct FixedFace {
    UWORD size;
    UBYTE style;  // FSF_BOLD, FSF_ITALIC (oblique)
    bool normalWidth;
    int averageWidth;
    std::string original, copy;  // the compressed file and the build's copy
};

// "8x13B-ISO8859-1.pcf.gz -misc-fixed-bold-r-normal--13-120-75-75-c-80-iso8859-1"
bool ParseFontsDirLine(const std::string &line, FixedFace &face)
{
    size_t space = line.find(' ');
    if (space == std::string::npos)
        return false;
    std::string file = line.substr(0, space);
    std::vector<std::string> f;
    std::stringstream xlfd(line.substr(space + 1));
    for (std::string part; std::getline(xlfd, part, '-');)
        f.push_back(part);
    // "", foundry, family, weight, slant, width, style, pixels, points, x, y,
    // spacing, average width, registry, encoding
    if (f.size() != 15 || f[1] != "misc" || f[2] != "fixed" || f[13] != "iso8859" || f[14] != "1")
        return false;
    int pixels = std::atoi(f[7].c_str());
    if (pixels <= 0 || pixels > 255)
        return false;
    face.size = UWORD(pixels);
    face.style = UBYTE((f[3] == "bold" ? FSF_BOLD : 0) | (f[4] == "o" || f[4] == "i" ? FSF_ITALIC : 0));
    face.normalWidth = f[5] == "normal";
    face.averageWidth = std::atoi(f[12].c_str());
    std::string bare = file.size() > 3 && file.compare(file.size() - 3, 3, ".gz") == 0 ? file.substr(0, file.size() - 3) : file;
    face.original = std::string(CV_MISC_FONT_DIR "/") + bare + ".gz";
    face.copy = std::string(CV_FONT_COPY_DIR "/") + bare;
    return true;
}

// The machine's misc-fixed faces (the build's list of its copies where
// there is no FreeType to read the originals), by size.
const std::vector<FixedFace> &FixedFaces()
{
    static const std::vector<FixedFace> faces = [] {
        std::vector<FixedFace> out;
        std::ifstream in(FreeTypeAvailable() ? CV_MISC_FONT_DIR "/fonts.dir" : CV_FONT_COPY_DIR "/fonts.dir");
        for (std::string line; std::getline(in, line);) {
            FixedFace face;
            if (ParseFontsDirLine(line, face))
                out.push_back(face);
        }
        std::stable_sort(out.begin(), out.end(), [](const FixedFace &a, const FixedFace &b) { return a.size < b.size; });
        return out;
    }();
    return faces;
}

std::vector<UWORD> FixedSizes()
{
    std::vector<UWORD> sizes;
    for (const FixedFace &f : FixedFaces())
        if (sizes.empty() || sizes.back() != f.size)
            sizes.push_back(f.size);
    return sizes;
}

// The face for a size and style: the nearest size (the smaller of two as
// near), then the style asked for, then the normal width and the widest.
const FixedFace *ChooseFixed(UWORD size, UBYTE style)
{
    if (size == 0)
        size = kDefaultSize;
    const FixedFace *best = nullptr;
    auto score = [&](const FixedFace &f) {
        int distance = std::abs(int(f.size) - int(size));
        int styleMiss = ((f.style ^ style) & FSF_BOLD ? 2 : 0) + ((f.style ^ style) & FSF_ITALIC ? 1 : 0);
        return std::make_tuple(distance, f.size, styleMiss, f.normalWidth ? 0 : 1, -f.averageWidth);
    };
    for (const FixedFace &f : FixedFaces())
        if (!best || score(f) < score(*best))
            best = &f;
    return best;
}

#if CV_HAVE_FONTCONFIG
// One configuration for the process, loaded on first use; its calls are
// serialised, as fontconfig's configurations are not safe to share.
std::mutex g_fcLock;

FcConfig *Fontconfig()
{
    // Freed at exit, so leak checks see only our own leaks.
    static const std::unique_ptr<FcConfig, void (*)(FcConfig *)> config(FcInitLoadConfigAndFonts(), [](FcConfig *c) {
        if (c)
            FcConfigDestroy(c);
    });
    return config.get();
}
#endif

// The families of the machine's scalable fonts, sorted by their bytes.
const std::vector<std::string> &Families()
{
    static const std::vector<std::string> families = [] {
        std::set<std::string> names;
#if CV_HAVE_FONTCONFIG
        std::lock_guard<std::mutex> g(g_fcLock);
        if (FcConfig *config = Fontconfig()) {
            FcPattern *all = FcPatternCreate();
            FcObjectSet *what = FcObjectSetBuild(FC_FAMILY, nullptr);
            if (FcFontSet *set = all && what ? FcFontList(config, all, what) : nullptr) {
                for (int i = 0; i < set->nfont; ++i) {
                    FcChar8 *family;
                    for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
                        names.insert(reinterpret_cast<const char *>(family));
                }
                FcFontSetDestroy(set);
            }
            if (what)
                FcObjectSetDestroy(what);
            if (all)
                FcPatternDestroy(all);
        }
#else
        std::ifstream in(CV_FONT_COPY_DIR "/families.txt");
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                names.insert(line);
#endif
        return std::vector<std::string>(names.begin(), names.end());
    }();
    return families;
}

// Carries the arguments through the untyped context pointer of GfxOpenFont to Load, which must
// cast it back to this same type.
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
        // The length test comes first, as a path shorter than the suffix would make path + n - m
        // point before its start.
        return n >= m && strcasecmp(path + n - m, s) == 0;
    };
    return endsWith(".pcf") || endsWith(".pcf.gz");
}

// One reader on one file, opened under a name; style is what the face is.
TextFont *OpenWith(const char *path, UWORD ySize, ULONG loader, const char *name, UBYTE style = FS_NORMAL)
{
    if (!Exists(path) || !FontLoaderAvailable(loader))
        return nullptr;
    // Bitmap fonts have one size whatever is asked; scalable ones are a glyph
    // set per size.
    if (loader == FONTLOADER_PCF || BitmapFileName(path))
        ySize = 0;
    std::string key = std::string(loader == FONTLOADER_PCF ? "pcf:" : "ft:") + path + "@" + std::to_string(ySize);
    LoadRequest req = {path, ySize, loader};
    TextFont *font = GfxOpenFont(key, name, Load, &req);
    if (font)
        font->tf_Style = style;
    return font;
}

TextFont *OpenAny(const char *path, UWORD ySize, const char *name, UBYTE style = FS_NORMAL)
{
    if (FreeTypeAvailable())
        if (TextFont *f = OpenWith(path, ySize, FONTLOADER_FREETYPE, name, style))
            return f;
    return OpenWith(path, ySize, FONTLOADER_PCF, name, style);
}

// misc-fixed under a name: its own, or that of a scalable font drawn with
// its glyphs where there is no reader for the scalable one.
TextFont *OpenFixed(UWORD ySize, UBYTE style, const char *name)
{
    const FixedFace *face = ChooseFixed(ySize, style);
    if (!face)
        return nullptr;
    if (FreeTypeAvailable())
        if (TextFont *f = OpenWith(face->original.c_str(), 0, FONTLOADER_FREETYPE, name, face->style))
            return f;
    return OpenWith(face->copy.c_str(), 0, FONTLOADER_PCF, name, face->style);
}

TextFont *OpenSystemFont(const SystemFont &sf, UWORD ySize, const char *name)
{
    if (sf.scalable && ySize == 0)
        ySize = kDefaultSize;
    if (FreeTypeAvailable())
        if (TextFont *f = OpenWith(sf.original, ySize, FONTLOADER_FREETYPE, name))
            return f;
    if (sf.copy)
        return OpenWith(sf.copy, ySize, FONTLOADER_PCF, name);
    return OpenFixed(kDefaultSize, FS_NORMAL, name);
}

bool IsGenericFamily(const char *family)
{
    for (const char *g : {"serif", "sans-serif", "sans", "monospace", "mono", "cursive", "fantasy", "system-ui",
                          "emoji", "math", "fangsong"})
        if (strcasecmp(g, family) == 0)
            return true;
    return false;
}

// A family name, as fontconfig resolves it (an alias such as Times gives
// the face standing in for it), in the style asked for. A name fontconfig
// knows nothing of, which it would answer with its general fallback, opens
// nothing.
TextFont *OpenFamily(const std::string &family, UWORD ySize, UBYTE style, const char *name)
{
    if (ySize == 0)
        ySize = kDefaultSize;
#if CV_HAVE_FONTCONFIG
    std::unique_lock<std::mutex> g(g_fcLock);
    FcConfig *config = Fontconfig();
    FcPattern *pattern = config ? FcPatternCreate() : nullptr;
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, style & FSF_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, style & FSF_ITALIC ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern *match = FcFontMatch(config, pattern, &result);
    TextFont *font = nullptr;
    std::string file;
    UBYTE found = FS_NORMAL;
    if (match) {
        // The families asked for: the name and what aliases put in its place
        // (bound as strongly as the name), not the weak fallbacks added for
        // any name. The match must be one of them.
        std::vector<std::string> wanted;
        FcPatternIter iter;
        if (FcPatternFindIter(pattern, &iter, FC_FAMILY))
            for (int n = 0; n < FcPatternIterValueCount(pattern, &iter); ++n) {
                FcValue v;
                FcValueBinding binding;
                if (FcPatternIterGetValue(pattern, &iter, n, &v, &binding) == FcResultMatch && v.type == FcTypeString &&
                    binding != FcValueBindingWeak && !IsGenericFamily(reinterpret_cast<const char *>(v.u.s)))
                    wanted.push_back(reinterpret_cast<const char *>(v.u.s));
            }
        FcChar8 *s;
        bool known = false;
        for (int n = 0; !known && FcPatternGetString(match, FC_FAMILY, n, &s) == FcResultMatch; ++n)
            for (const std::string &w : wanted)
                known = known || strcasecmp(w.c_str(), reinterpret_cast<const char *>(s)) == 0;
        FcChar8 *path;
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        // Demibold faces count as bold: they are what a family offers for it.
        found = UBYTE((weight >= FC_WEIGHT_DEMIBOLD ? FSF_BOLD : 0) | (slant != FC_SLANT_ROMAN ? FSF_ITALIC : 0));
        if (known && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char *>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    g.unlock();
    if (!file.empty())
        font = OpenWith(file.c_str(), ySize, FONTLOADER_FREETYPE, name, found);
    return font;
#else
    // No reader for scalable fonts: a listed family is drawn with the fixed
    // font's glyphs at the nearest size, in the style asked for.
    for (const std::string &f : Families())
        if (strcasecmp(f.c_str(), family.c_str()) == 0)
            return OpenFixed(ySize, style, name);
    return nullptr;
#endif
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
    if (!name)
        return nullptr;
    const char *original = nullptr, *copy = nullptr;
    if (strcasecmp(name, kFixedName) == 0) {
        const FixedFace *face = ChooseFixed(kDefaultSize, FS_NORMAL);
        if (!face)
            return nullptr;
        original = face->original.c_str();
        copy = face->copy.c_str();
    } else if (const SystemFont *sf = FindSystemFont(name)) {
        original = sf->original;
        copy = sf->copy;
    } else {
        return nullptr;
    }
    const char *path = nullptr;
    if (loader == FONTLOADER_FREETYPE)
        path = FreeTypeAvailable() ? original : nullptr;
    else if (loader == FONTLOADER_PCF)
        path = copy;
    else
        path = FreeTypeAvailable() ? original : copy;
    return Exists(path) ? path : nullptr;
}

CONST_STRPTR TextFontFile(TextFont *font)
{
    const std::string *key = font ? GfxFontKey(font) : nullptr;
    if (!key)
        return nullptr;
    // The key is "<reader>:<path>@<size>".
    size_t colon = key->find(':'), at = key->rfind('@');
    if (colon == std::string::npos || at == std::string::npos || at < colon)
        return nullptr;
    static thread_local std::string path;
    path = key->substr(colon + 1, at - colon - 1);
    return path.c_str();
}

TextFont *OpenDiskFont(const TextAttr *attr)
{
    if (!attr || !attr->ta_Name || !*attr->ta_Name)
        return nullptr;
    const char *name = attr->ta_Name;
    UBYTE style = attr->ta_Style & (FSF_BOLD | FSF_ITALIC);
    if (strcasecmp(name, kFixedName) == 0)
        return OpenFixed(attr->ta_YSize, style, kFixedName);
    if (const SystemFont *sf = FindSystemFont(name))
        return OpenSystemFont(*sf, attr->ta_YSize, sf->name);
    if (std::strchr(name, '/'))
        return OpenAny(name, attr->ta_YSize, name);
    size_t n = std::strlen(name);
    if (n > 5 && strcasecmp(name + n - 5, ".font") == 0)
        return OpenFamily(std::string(name, n - 5), attr->ta_YSize, style, name);
    return nullptr;
}

LONG AvailFonts(STRPTR buffer, LONG bufBytes, ULONG flags)
{
    struct Entry {
        UWORD type;
        size_t nameAt;  // offset of the name in the names block
        UWORD size;
    };
    std::vector<Entry> entries;
    std::string names;
    auto addName = [&](const std::string &name) {
        size_t at = names.size();
        names += name;
        names += '\0';
        return at;
    };
    if (flags & AFF_DISK) {
        std::vector<UWORD> sizes = FixedSizes();
        if (!sizes.empty()) {
            size_t at = addName(kFixedName);
            for (UWORD size : sizes)
                entries.push_back({UWORD(AFF_DISK), at, size});
        }
        for (const std::string &family : Families()) {
            if (entries.size() + (kScaledMax - kScaledMin + 1) > 0xFFFF)
                break;  // what the header's count can tell
            size_t at = addName(family + ".font");
            for (UWORD size = kScaledMin; size <= kScaledMax; ++size)
                entries.push_back({UWORD(AFF_DISK | AFF_SCALED), at, size});
        }
    } else if (flags & AFF_MEMORY) {
        // In memory alone: the system's fonts open now.
        for (const char *name : {kFixedName, kSystemFonts[0].name, kSystemFonts[1].name})
            if (TextFont *open = GfxFindOpenFont(name, 0)) {
                entries.push_back({UWORD(AFF_MEMORY), addName(name), open->tf_YSize});
                CloseFont(open);
            }
    }
    AvailFontsHeader probe;
    size_t offset = reinterpret_cast<UBYTE *>(AvailFontsEntries(&probe)) - reinterpret_cast<UBYTE *>(&probe);
    size_t namesAt = offset + entries.size() * sizeof(struct AvailFonts);
    size_t need = namesAt + names.size();
    if (!buffer || bufBytes < 0 || size_t(bufBytes) < need)
        return LONG(need - (buffer && bufBytes > 0 ? std::min(size_t(bufBytes), need) : 0));
    auto *header = reinterpret_cast<AvailFontsHeader *>(buffer);
    header->afh_NumEntries = UWORD(entries.size());
    std::memcpy(buffer + namesAt, names.data(), names.size());
    struct AvailFonts *out = AvailFontsEntries(header);
    for (size_t i = 0; i < entries.size(); ++i)
        out[i] = {entries[i].type, {buffer + namesAt + entries[i].nameAt, entries[i].size, FS_NORMAL, FPF_DISKFONT}};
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
