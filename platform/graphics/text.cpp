// graphics: raster port drawing (pens, draw modes, lines, rectangles, text)
// on every kind of bitmap, with clipping, and the registry of open fonts.
//
// Every write goes through one clipped plot: the raster port's coordinates
// plus its origin must fall inside the clip in force and inside the bitmap,
// or the pixel is dropped. Drawing past the edge of a window or bitmap is
// ordinary, so it is not a fault; drawing on no bitmap or a host-made one is.
#include "graphics/text.h"

#include "diskfont/diskfont.h"
#include "graphics/fontdata.h"
#include "graphics/graphics_private.h"

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <strings.h>

struct RastPortClip {
    Rectangle rect;  // in the raster port's coordinates; empty when MinX > MaxX
    RastPortClip *prev;
};

struct TextFontPrivate {
    std::shared_ptr<const GlyphSet> set;
    std::string key;
    std::string name;
};

namespace {

// ---------------------------------------------------------------- plotting

// What one drawing call needs, worked out once: the bitmap, the visible
// rectangle in raster port coordinates and the raw values of the pens.
struct Target {
    BitMap *bm = nullptr;
    PixelLayout layout = PIXLAYOUT_CLUT8;
    LONG ox = 0, oy = 0;
    LONG minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive; empty when min > max
    ULONG complementMask = 0;
};

ULONG PenColour(const RastPort *rp, const BitMapPrivate *p, ULONG pen)
{
    pen &= 0xFF;
    if (rp->rp_Palette && pen < rp->rp_PaletteCount)
        return rp->rp_Palette[pen] & 0xFFFFFF;
    if (p->OwnerScreen && pen < p->OwnerScreen->PaletteCount)
        return p->OwnerScreen->Palette[pen] & 0xFFFFFF;
    return GfxDefaultPalette()[pen] & 0xFFFFFF;
}

// The raw pixel a pen stands for on this bitmap.
ULONG PenRaw(const RastPort *rp, const Target &t, ULONG pen)
{
    if (GfxIsPenLayout(t.layout))
        return pen & 0xFF;
    return GfxARGBToRaw(t.layout, 0xFF000000u | PenColour(rp, t.bm->Private, pen));
}

bool MakeTarget(RastPort *rp, const char *call, Target &t)
{
    if (!rp) {
        GfxFault(call, "no raster port");
        return false;
    }
    BitMap *bm = rp->BitMap;
    if (!bm || !bm->Private) {
        GfxFault(call, "no bitmap");
        return false;
    }
    BitMapPrivate *p = bm->Private;
    if (p->Layout == PIXLAYOUT_FOREIGN) {
        GfxFault(call, "a bitmap made by the host");
        return false;
    }
    t.bm = bm;
    t.layout = p->Layout;
    t.ox = rp->rp_OriginX;
    t.oy = rp->rp_OriginY;
    // The bitmap in raster port coordinates, in 64 bits so that no origin
    // overflows it.
    QUAD minX = -QUAD(t.ox), minY = -QUAD(t.oy);
    QUAD maxX = minX + QUAD(p->Width) - 1, maxY = minY + QUAD(p->Height) - 1;
    if (RastPortClip *c = rp->Clip) {
        minX = std::max<QUAD>(minX, c->rect.MinX);
        minY = std::max<QUAD>(minY, c->rect.MinY);
        maxX = std::min<QUAD>(maxX, c->rect.MaxX);
        maxY = std::min<QUAD>(maxY, c->rect.MaxY);
    }
    if (minX > maxX || minY > maxY)
        return false;
    t.minX = static_cast<LONG>(minX);
    t.minY = static_cast<LONG>(minY);
    t.maxX = static_cast<LONG>(maxX);
    t.maxY = static_cast<LONG>(maxY);
    if (GfxIsPenLayout(t.layout))
        t.complementMask = p->Depth >= 8 ? 0xFF : (1u << p->Depth) - 1;
    else
        t.complementMask = GfxARGBToRaw(t.layout, 0xFFFFFFFFu) & (t.layout == PIXLAYOUT_ARGB32 ? 0xFFFFFFu : ~0u);
    return true;
}

inline bool Visible(const Target &t, LONG x, LONG y) { return x >= t.minX && x <= t.maxX && y >= t.minY && y <= t.maxY; }

inline void Plot(const Target &t, LONG x, LONG y, ULONG raw)
{
    if (Visible(t, x, y))
        GfxWriteRaw(t.bm, ULONG(x + t.ox), ULONG(y + t.oy), raw);
}

inline void Flip(const Target &t, LONG x, LONG y)
{
    if (Visible(t, x, y)) {
        ULONG ux = ULONG(x + t.ox), uy = ULONG(y + t.oy);
        GfxWriteRaw(t.bm, ux, uy, GfxReadRaw(t.bm, ux, uy) ^ t.complementMask);
    }
}

// Fills a rectangle (inclusive, raster port coordinates) with raw, or flips it.
void Fill(const Target &t, QUAD x0, QUAD y0, QUAD x1, QUAD y1, ULONG raw, bool complement)
{
    x0 = std::max<QUAD>(x0, t.minX);
    y0 = std::max<QUAD>(y0, t.minY);
    x1 = std::min<QUAD>(x1, t.maxX);
    y1 = std::min<QUAD>(y1, t.maxY);
    for (QUAD y = y0; y <= y1; ++y)
        for (QUAD x = x0; x <= x1; ++x) {
            if (complement)
                Flip(t, LONG(x), LONG(y));
            else
                GfxWriteRaw(t.bm, ULONG(x + t.ox), ULONG(y + t.oy), raw);
        }
}

// A line between two points, both drawn. Pixel i along the major axis has
// its minor coordinate rounded from the exact slope, so that only the steps
// inside the visible rectangle are visited: a line with ends far outside
// costs no more than one across the bitmap.
void Line(const Target &t, QUAD x0, QUAD y0, QUAD x1, QUAD y1, ULONG raw, bool complement)
{
    auto put = [&](QUAD x, QUAD y) {
        if (x < t.minX || x > t.maxX || y < t.minY || y > t.maxY)
            return;
        if (complement)
            Flip(t, LONG(x), LONG(y));
        else
            GfxWriteRaw(t.bm, ULONG(x + t.ox), ULONG(y + t.oy), raw);
    };
    // Very long lines are first cut to a little more than the visible
    // rectangle, which keeps the products below in 64 bits.
    constexpr QUAD kExact = QUAD(1) << 30;
    if (std::abs(x1 - x0) >= kExact || std::abs(y1 - y0) >= kExact) {
        double ax = double(x0), ay = double(y0), dx = double(x1 - x0), dy = double(y1 - y0);
        double lo = 0, hi = 1;
        auto cut = [&](double p, double q) {  // keeps p * u <= q
            if (p == 0)
                return q >= 0;
            double u = q / p;
            if (p < 0)
                lo = std::max(lo, u);
            else
                hi = std::min(hi, u);
            return lo <= hi;
        };
        double l = double(t.minX) - 2, r = double(t.maxX) + 2, tp = double(t.minY) - 2, b = double(t.maxY) + 2;
        if (!cut(-dx, ax - l) || !cut(dx, r - ax) || !cut(-dy, ay - tp) || !cut(dy, b - ay))
            return;
        x1 = QUAD(std::llround(ax + hi * dx));
        y1 = QUAD(std::llround(ay + hi * dy));
        x0 = QUAD(std::llround(ax + lo * dx));
        y0 = QUAD(std::llround(ay + lo * dy));
    }
    QUAD adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    bool xMajor = adx >= ady;
    QUAD n = xMajor ? adx : ady, m = xMajor ? ady : adx;
    if (n == 0) {
        put(x0, y0);
        return;
    }
    // The steps whose major coordinate is visible.
    QUAD start = xMajor ? x0 : y0, s = xMajor ? sx : sy;
    QUAD vmin = xMajor ? t.minX : t.minY, vmax = xMajor ? t.maxX : t.maxY;
    QUAD first = s > 0 ? vmin - start : start - vmax, last = s > 0 ? vmax - start : start - vmin;
    first = std::max<QUAD>(first, 0);
    last = std::min<QUAD>(last, n);
    for (QUAD i = first; i <= last; ++i) {
        QUAD minor = (2 * i * m + n) / (2 * n);
        if (xMajor)
            put(x0 + sx * i, y0 + sy * minor);
        else
            put(x0 + sx * minor, y0 + sy * i);
    }
}

// ---------------------------------------------------------------- fonts

struct FontRegistry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const GlyphSet>> sets;  // loaded once, kept for the process
    std::vector<std::unique_ptr<TextFont>> open;
    size_t references = 0;
};

FontRegistry &Registry()
{
    static FontRegistry r;
    return r;
}

const GlyphSet *SetOf(const TextFont *font)
{
    return font && font->tf_Private && font->tf_Private->set ? font->tf_Private->set.get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- glyph sets

void FontPlaceGlyph(GlyphSet &set, FontGlyph &g, int left, int topInCell, int width, int rows, const UBYTE *bits,
                    size_t pitch, bool msbFirst)
{
    int first = std::max(0, -topInCell);
    int last = std::min(rows, int(set.ySize) - topInCell);  // exclusive
    g.left = static_cast<WORD>(left);
    g.width = static_cast<UWORD>(width);
    g.bits.clear();
    if (last <= first || width <= 0) {
        g.rows = 0;
        g.top = 0;
        return;
    }
    g.top = static_cast<UWORD>(topInCell + first);
    g.rows = static_cast<UWORD>(last - first);
    g.bits.assign(size_t(g.rows) * width, 0);
    for (int r = first; r < last; ++r) {
        const UBYTE *row = bits + size_t(r) * pitch;
        for (int x = 0; x < width; ++x) {
            UBYTE byte = row[x / 8];
            bool on = msbFirst ? (byte & (0x80 >> (x & 7))) : (byte & (1 << (x & 7)));
            g.bits[size_t(r - first) * width + x] = on ? 1 : 0;
        }
    }
}

void FontFinishSet(GlyphSet &set, const FontGlyph &defaultGlyph)
{
    WORD firstAdvance = -1;
    bool proportional = false;
    LONG sum = 0, n = 0;
    for (int c = 32; c < 256; ++c) {
        const FontGlyph &g = set.glyphs[c];
        if (!g.present || (c >= 127 && c < 160))
            continue;
        if (firstAdvance < 0)
            firstAdvance = g.advance;
        else if (g.advance != firstAdvance)
            proportional = true;
        sum += g.advance;
        ++n;
    }
    set.proportional = proportional;
    set.xSize = static_cast<UWORD>(n ? (proportional ? (sum + n / 2) / n : firstAdvance) : defaultGlyph.advance);
    for (FontGlyph &g : set.glyphs)
        if (!g.present) {
            g = defaultGlyph;
            g.present = false;
            if (g.advance == 0 && g.bits.empty())
                g.advance = static_cast<WORD>(set.xSize);
        }
}

// Opens (or shares) the font of a key; load makes its glyph set the first time.
TextFont *GfxOpenFont(const std::string &key, const std::string &name, bool (*load)(const void *ctx, GlyphSet &out),
                      const void *ctx)
{
    FontRegistry &reg = Registry();
    std::lock_guard<std::mutex> g(reg.lock);
    for (auto &f : reg.open)
        if (f->tf_Private->key == key && f->tf_Private->name == name) {
            ++f->tf_Accessors;
            ++reg.references;
            return f.get();
        }
    std::shared_ptr<const GlyphSet> set;
    auto it = reg.sets.find(key);
    if (it != reg.sets.end()) {
        set = it->second;
    } else {
        if (!load)
            return nullptr;
        auto made = std::make_shared<GlyphSet>();
        if (!load(ctx, *made))
            return nullptr;
        set = made;
        reg.sets.emplace(key, set);
    }
    auto font = std::make_unique<TextFont>();
    auto priv = new TextFontPrivate{set, key, name};
    font->tf_Private = priv;
    font->tf_Name = priv->name.c_str();
    font->tf_YSize = set->ySize;
    font->tf_XSize = set->xSize;
    font->tf_Baseline = static_cast<UWORD>(set->ascent > 0 ? set->ascent - 1 : 0);
    font->tf_Style = FS_NORMAL;
    font->tf_Flags = static_cast<UBYTE>(FPF_DISKFONT | FPF_DESIGNED | (set->proportional ? FPF_PROPORTIONAL : 0));
    font->tf_Accessors = 1;
    ++reg.references;
    reg.open.push_back(std::move(font));
    return reg.open.back().get();
}

const std::string *GfxFontKey(const TextFont *font)
{
    return font && font->tf_Private ? &font->tf_Private->key : nullptr;
}

// A font already open under this name and size (0: any size).
TextFont *GfxFindOpenFont(const char *name, UWORD ySize)
{
    FontRegistry &reg = Registry();
    std::lock_guard<std::mutex> g(reg.lock);
    for (auto &f : reg.open)
        if (strcasecmp(f->tf_Private->name.c_str(), name) == 0 && (ySize == 0 || f->tf_YSize == ySize)) {
            ++f->tf_Accessors;
            ++reg.references;
            return f.get();
        }
    return nullptr;
}

void CloseFont(TextFont *font)
{
    if (!font)
        return;
    FontRegistry &reg = Registry();
    std::lock_guard<std::mutex> g(reg.lock);
    for (auto it = reg.open.begin(); it != reg.open.end(); ++it) {
        if (it->get() != font)
            continue;
        --reg.references;
        if (--font->tf_Accessors == 0) {
            delete font->tf_Private;
            reg.open.erase(it);
        }
        return;
    }
    GfxFault("CloseFont", "a font that is not open");
}

size_t LiveFonts()
{
    FontRegistry &reg = Registry();
    std::lock_guard<std::mutex> g(reg.lock);
    return reg.references;
}

BOOL TextFontHasGlyph(TextFont *font, UBYTE c)
{
    const GlyphSet *set = SetOf(font);
    return set && set->glyphs[c].present ? TRUE : FALSE;
}

TextFont *OpenFont(const TextAttr *attr)
{
    if (!attr || !attr->ta_Name)
        return nullptr;
    // The fixed fonts count as built in; others only while someone holds them.
    if (strcasecmp(attr->ta_Name, "fixed.font") == 0 || strcasecmp(attr->ta_Name, "fixedsmall.font") == 0)
        return OpenDiskFont(attr);
    return GfxFindOpenFont(attr->ta_Name, attr->ta_YSize);
}

void SetFont(RastPort *rp, TextFont *font)
{
    if (rp)
        rp->Font = font;
}

// ---------------------------------------------------------------- pens and modes

void SetBPen(RastPort *rp, ULONG pen) { rp->BgPen = static_cast<UBYTE>(pen); }
void SetDrMd(RastPort *rp, ULONG mode) { rp->DrMd = static_cast<UBYTE>(mode); }
void SetABPenDrMd(RastPort *rp, ULONG apen, ULONG bpen, ULONG mode)
{
    rp->FgPen = static_cast<UBYTE>(apen);
    rp->BgPen = static_cast<UBYTE>(bpen);
    rp->DrMd = static_cast<UBYTE>(mode);
}
ULONG GetAPen(RastPort *rp) { return rp->FgPen; }
ULONG GetBPen(RastPort *rp) { return rp->BgPen; }
ULONG GetDrMd(RastPort *rp) { return rp->DrMd; }

void RastPortSetPalette(RastPort *rp, const ULONG *rgb, ULONG count)
{
    rp->rp_Palette = count ? rgb : nullptr;
    rp->rp_PaletteCount = rgb ? count : 0;
}

void Move(RastPort *rp, LONG x, LONG y)
{
    rp->cp_x = x;
    rp->cp_y = y;
}

void Draw(RastPort *rp, LONG x, LONG y)
{
    Target t;
    if (MakeTarget(rp, "Draw", t))
        Line(t, rp->cp_x, rp->cp_y, x, y, PenRaw(rp, t, rp->FgPen), (rp->DrMd & COMPLEMENT) != 0);
    if (rp) {
        rp->cp_x = x;
        rp->cp_y = y;
    }
}

void RectFill(RastPort *rp, LONG xMin, LONG yMin, LONG xMax, LONG yMax)
{
    Target t;
    if (xMax < xMin || yMax < yMin || !MakeTarget(rp, "RectFill", t))
        return;
    Fill(t, xMin, yMin, xMax, yMax, PenRaw(rp, t, rp->FgPen), (rp->DrMd & COMPLEMENT) != 0);
}

LONG ReadPixel(RastPort *rp, LONG x, LONG y)
{
    if (!rp || !rp->BitMap || !rp->BitMap->Private)
        return -1;
    QUAD bx = QUAD(x) + rp->rp_OriginX, by = QUAD(y) + rp->rp_OriginY;
    if (bx < 0 || by < 0 || bx > LONG_MAX || by > LONG_MAX)
        return -1;
    ULONG v;
    if (!ReadBitMapPixel(rp->BitMap, LONG(bx), LONG(by), &v))
        return -1;
    BitMapPrivate *p = rp->BitMap->Private;
    if (GfxIsPenLayout(p->Layout))
        return LONG(v);
    // True colour: the first pen that draws this colour here.
    Target t;
    t.bm = rp->BitMap;
    t.layout = p->Layout;
    ULONG raw = GfxReadRaw(rp->BitMap, ULONG(bx), ULONG(by));
    for (ULONG pen = 0; pen < 256; ++pen)
        if (PenRaw(rp, t, pen) == raw)
            return LONG(pen);
    return -1;
}

// ---------------------------------------------------------------- text

LONG Text(RastPort *rp, CONST_STRPTR string, ULONG count)
{
    if (!rp || !string || count == 0)
        return 0;
    const GlyphSet *set = SetOf(rp->Font);
    if (!set)
        return 0;
    Target t;
    bool drawable = MakeTarget(rp, "Text", t);
    UBYTE mode = rp->DrMd;
    bool jam2 = (mode & JAM2) != 0, complement = (mode & COMPLEMENT) != 0, inverse = (mode & INVERSVID) != 0;
    ULONG fg = drawable ? PenRaw(rp, t, rp->FgPen) : 0, bg = drawable ? PenRaw(rp, t, rp->BgPen) : 0;
    QUAD x = rp->cp_x;
    QUAD top = QUAD(rp->cp_y) - rp->Font->tf_Baseline;
    for (ULONG i = 0; i < count; ++i) {
        const FontGlyph &g = set->glyphs[UBYTE(string[i])];
        if (drawable) {
            // Inverse video turns the glyph's template over within its cell:
            // JAM1 then sets the pixels around the glyph in the APen, JAM2
            // fills the cell in the APen and draws the glyph in the BPen.
            QUAD cellRight = x + g.advance - 1;
            auto bit = [&](QUAD px, QUAD py) -> bool {
                QUAD gx = px - x - g.left, gy = py - top - g.top;
                return gx >= 0 && gy >= 0 && gx < g.width && gy < g.rows && g.bits[size_t(gy) * g.width + size_t(gx)];
            };
            if (jam2 && !complement)
                Fill(t, x, top, cellRight, top + set->ySize - 1, inverse ? fg : bg, false);
            // Which pixels are set, and in what: the template (or its inverse
            // for JAM1 and COMPLEMENT), over the glyph's box or the whole cell.
            bool wholeCell = inverse && (!jam2 || complement);
            bool want = !wholeCell;  // the template value that is drawn
            ULONG pen = inverse && jam2 && !complement ? bg : fg;
            QUAD gx0 = wholeCell ? x : x + g.left, gx1 = wholeCell ? cellRight : x + g.left + g.width - 1;
            QUAD gy0 = wholeCell ? top : top + g.top, gy1 = wholeCell ? top + set->ySize - 1 : top + g.top + g.rows - 1;
            gx0 = std::max<QUAD>(gx0, t.minX);
            gx1 = std::min<QUAD>(gx1, t.maxX);
            gy0 = std::max<QUAD>(gy0, t.minY);
            gy1 = std::min<QUAD>(gy1, t.maxY);
            for (QUAD py = gy0; py <= gy1; ++py)
                for (QUAD px = gx0; px <= gx1; ++px) {
                    if (bit(px, py) != want)
                        continue;
                    if (complement)
                        Flip(t, LONG(px), LONG(py));
                    else
                        GfxWriteRaw(t.bm, ULONG(px + t.ox), ULONG(py + t.oy), pen);
                }
        }
        x += g.advance;
    }
    rp->cp_x = static_cast<LONG>(std::clamp<QUAD>(x, LONG_MIN, LONG_MAX));
    return LONG(count);
}

WORD TextLength(RastPort *rp, CONST_STRPTR string, ULONG count)
{
    const GlyphSet *set = rp ? SetOf(rp->Font) : nullptr;
    if (!set || !string)
        return 0;
    LONG w = 0;
    for (ULONG i = 0; i < count && w < 0x7FFF; ++i)
        w += set->glyphs[UBYTE(string[i])].advance;
    return static_cast<WORD>(std::min<LONG>(w, 0x7FFF));
}

// ---------------------------------------------------------------- clipping

APTR RastPortPushClip(RastPort *rp, const Rectangle *rect)
{
    if (!rp || !rect)
        return nullptr;
    auto *c = static_cast<RastPortClip *>(AllocVec(sizeof(RastPortClip), MEMF_CLEAR));
    if (!c)
        return nullptr;
    Rectangle r = *rect;
    if (RastPortClip *outer = rp->Clip) {
        r.MinX = std::max(r.MinX, outer->rect.MinX);
        r.MinY = std::max(r.MinY, outer->rect.MinY);
        r.MaxX = std::min(r.MaxX, outer->rect.MaxX);
        r.MaxY = std::min(r.MaxY, outer->rect.MaxY);
    }
    c->rect = r;
    c->prev = rp->Clip;
    rp->Clip = c;
    return c;
}

void RastPortPopClip(RastPort *rp, APTR handle)
{
    if (!rp || !handle)
        return;
    // The handle must be one in force; popping an outer one pops the inner
    // ones with it, so that a forgotten inner pop cannot leave a clip behind.
    bool found = false;
    for (RastPortClip *c = rp->Clip; c; c = c->prev)
        if (c == handle) {
            found = true;
            break;
        }
    if (!found) {
        GfxFault("RastPortPopClip", "a clip that is not installed");
        return;
    }
    for (;;) {
        RastPortClip *c = rp->Clip;
        rp->Clip = c->prev;
        FreeVec(c);
        if (c == handle)
            break;
    }
}
