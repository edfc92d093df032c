// graphics: a reader of our own for uncompressed PCF bitmap fonts, so that a
// build without FreeType (the PowerPC target) draws the same glyphs of the
// misc-fixed fonts as one with it. Only what drawing needs is read: the
// accelerators (ascent, descent), the metrics, the bitmaps and the encodings.
// Every offset and count of the file is checked against its size.
#include "graphics/fontdata.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

enum : ULONG {
    PCF_PROPERTIES = 1u << 0,
    PCF_ACCELERATORS = 1u << 1,
    PCF_METRICS = 1u << 2,
    PCF_BITMAPS = 1u << 3,
    PCF_BDF_ENCODINGS = 1u << 5,
    PCF_BDF_ACCELERATORS = 1u << 8,
};
constexpr ULONG kFormatMask = 0xFFFFFF00u;
constexpr ULONG kCompressedMetrics = 0x100;
constexpr ULONG kByteMsbFirst = 1u << 2;
constexpr ULONG kBitMsbFirst = 1u << 3;

struct Metric {
    int lsb = 0, rsb = 0, width = 0, ascent = 0, descent = 0;
};

// A cursor over one table; reads past its end fail instead of reading on.
class Reader {
public:
    Reader(const std::vector<UBYTE> &data, size_t at, size_t end) : d_(&data), at_(at), end_(end) {}
    bool ok() const { return ok_; }
    void setBigEndian(bool big) { big_ = big; }
    size_t pos() const { return at_; }
    void seek(size_t to) { at_ = to; if (to > end_) ok_ = false; }

    ULONG u32()
    {
        if (!need(4))
            return 0;
        const UBYTE *p = d_->data() + at_;
        at_ += 4;
        return big_ ? ULONG(p[0]) << 24 | ULONG(p[1]) << 16 | ULONG(p[2]) << 8 | p[3]
                    : ULONG(p[3]) << 24 | ULONG(p[2]) << 16 | ULONG(p[1]) << 8 | p[0];
    }
    UWORD u16()
    {
        if (!need(2))
            return 0;
        const UBYTE *p = d_->data() + at_;
        at_ += 2;
        return big_ ? UWORD(p[0] << 8 | p[1]) : UWORD(p[1] << 8 | p[0]);
    }
    WORD s16() { return static_cast<WORD>(u16()); }
    UBYTE u8()
    {
        if (!need(1))
            return 0;
        return (*d_)[at_++];
    }

private:
    bool need(size_t n)
    {
        if (!ok_ || end_ - at_ < n || at_ > end_) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const std::vector<UBYTE> *d_;
    size_t at_, end_;
    bool big_ = false;
    bool ok_ = true;
};

struct Table {
    ULONG type = 0, format = 0, size = 0, offset = 0;
};

bool ReadFile(const char *path, std::vector<UBYTE> &out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    UBYTE chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        out.insert(out.end(), chunk, chunk + n);
        if (out.size() > 64u * 1024 * 1024)  // no font is this large
            break;
    }
    bool ok = !std::ferror(f) && out.size() <= 64u * 1024 * 1024;
    std::fclose(f);
    return ok;
}

// Opens a table: checks it starts in the file and reads its own format word,
// which sets the byte order of the rest. Writers round the sizes in the table
// of contents up, so the last table may claim bytes past the file's end; the
// table ends at the file's end then, and reads past it still fail.
bool OpenTable(const std::vector<UBYTE> &data, const Table &t, Reader &r, ULONG &format)
{
    if (t.offset > data.size())
        return false;
    r = Reader(data, t.offset, std::min(size_t(t.offset) + t.size, data.size()));
    format = r.u32();
    r.setBigEndian((format & kByteMsbFirst) != 0);
    return r.ok();
}

Metric ReadMetric(Reader &r, bool compressed)
{
    Metric m;
    if (compressed) {
        m.lsb = int(r.u8()) - 0x80;
        m.rsb = int(r.u8()) - 0x80;
        m.width = int(r.u8()) - 0x80;
        m.ascent = int(r.u8()) - 0x80;
        m.descent = int(r.u8()) - 0x80;
    } else {
        m.lsb = r.s16();
        m.rsb = r.s16();
        m.width = r.s16();
        m.ascent = r.s16();
        m.descent = r.s16();
        r.u16();  // attributes
    }
    return m;
}

}  // namespace

bool LoadPcfFont(const char *path, GlyphSet &out)
{
    std::vector<UBYTE> data;
    if (!ReadFile(path, data) || data.size() < 8 || std::memcmp(data.data(), "\1fcp", 4) != 0)
        return false;
    Reader toc(data, 4, data.size());
    ULONG count = toc.u32();
    if (!toc.ok() || count > 64)
        return false;
    Table accel, metricsT, bitmapsT, encT;
    bool haveAccel = false, haveBdfAccel = false;
    for (ULONG i = 0; i < count; ++i) {
        Table t;
        t.type = toc.u32();
        t.format = toc.u32();
        t.size = toc.u32();
        t.offset = toc.u32();
        if (!toc.ok())
            return false;
        switch (t.type) {
        case PCF_BDF_ACCELERATORS:
            accel = t, haveBdfAccel = true;
            break;
        case PCF_ACCELERATORS:
            if (!haveBdfAccel)
                accel = t;
            haveAccel = true;
            break;
        case PCF_METRICS:
            metricsT = t;
            break;
        case PCF_BITMAPS:
            bitmapsT = t;
            break;
        case PCF_BDF_ENCODINGS:
            encT = t;
            break;
        default:
            break;
        }
    }
    if ((!haveAccel && !haveBdfAccel) || !metricsT.type || !bitmapsT.type || !encT.type)
        return false;

    // Accelerators: the font's ascent and descent make the cell.
    Reader r(data, 0, 0);
    ULONG format;
    if (!OpenTable(data, accel, r, format))
        return false;
    for (int i = 0; i < 8; ++i)
        r.u8();
    LONG fontAscent = static_cast<LONG>(r.u32());
    LONG fontDescent = static_cast<LONG>(r.u32());
    if (!r.ok() || fontAscent < 0 || fontDescent < 0 || fontAscent + fontDescent <= 0 ||
        fontAscent + fontDescent > 255)
        return false;

    // Metrics of every glyph.
    if (!OpenTable(data, metricsT, r, format))
        return false;
    bool compressed = (format & kFormatMask) == kCompressedMetrics;
    ULONG nMetrics = compressed ? r.u16() : r.u32();
    if (!r.ok() || nMetrics > 0x10000)
        return false;
    std::vector<Metric> metrics(nMetrics);
    for (Metric &m : metrics)
        m = ReadMetric(r, compressed);
    if (!r.ok())
        return false;

    // Bitmaps: offsets into the data block of the padding the format names.
    Reader b(data, 0, 0);
    ULONG bformat;
    if (!OpenTable(data, bitmapsT, b, bformat))
        return false;
    ULONG nBitmaps = b.u32();
    if (!b.ok() || nBitmaps != nMetrics)
        return false;
    std::vector<ULONG> offsets(nBitmaps);
    for (ULONG &o : offsets)
        o = b.u32();
    ULONG sizes[4];
    for (ULONG &s : sizes)
        s = b.u32();
    if (!b.ok())
        return false;
    size_t pad = size_t(1) << (bformat & 3);
    size_t blockStart = b.pos();
    size_t blockSize = sizes[bformat & 3];
    if (blockStart > data.size() || blockSize > data.size() - blockStart)
        return false;
    bool msbBits = (bformat & kBitMsbFirst) != 0;
    // Scan units wider than a byte with the byte order reversed would need
    // the bytes of each unit swapped; the fonts we ship use byte units, and a
    // font that needs the swap is refused rather than drawn wrong.
    size_t unit = size_t(1) << ((bformat >> 4) & 3);
    if (unit > 1 && ((bformat & kByteMsbFirst) != 0) != msbBits)
        return false;

    // Encodings: a two-byte table; Latin-1 lies in row 0.
    if (!OpenTable(data, encT, r, format))
        return false;
    int minCol = r.u16(), maxCol = r.u16(), minRow = r.u16(), maxRow = r.u16();
    int defaultChar = r.u16();
    if (!r.ok() || maxCol < minCol || maxRow < minRow || maxCol > 255 || maxRow > 255)
        return false;
    int cols = maxCol - minCol + 1;
    size_t encStart = r.pos();
    auto glyphIndex = [&](int code) -> long {
        int row = code >> 8, col = code & 0xFF;
        if (row < minRow || row > maxRow || col < minCol || col > maxCol)
            return -1;
        Reader e = r;
        e.seek(encStart + 2 * (size_t(row - minRow) * cols + size_t(col - minCol)));
        UWORD idx = e.u16();
        if (!e.ok() || idx == 0xFFFF || idx >= nMetrics)
            return -1;
        return idx;
    };

    out = GlyphSet();
    out.ySize = static_cast<UWORD>(fontAscent + fontDescent);
    out.ascent = static_cast<UWORD>(fontAscent);
    auto makeGlyph = [&](long idx, FontGlyph &g) -> bool {
        const Metric &m = metrics[size_t(idx)];
        int width = m.rsb - m.lsb, rows = m.ascent + m.descent;
        g.present = true;
        g.advance = static_cast<WORD>(m.width);
        if (width <= 0 || rows <= 0)
            return true;
        size_t pitch = ((size_t(width) + 7) / 8 + pad - 1) / pad * pad;
        ULONG off = offsets[size_t(idx)];
        if (off > blockSize || pitch * size_t(rows) > blockSize - off)
            return false;
        FontPlaceGlyph(out, g, m.lsb, fontAscent - m.ascent, width, rows, &data[blockStart + off], pitch, msbBits);
        return true;
    };
    for (int c = 0; c < 256; ++c) {
        long idx = glyphIndex(c);
        if (idx >= 0 && !makeGlyph(idx, out.glyphs[c]))
            return false;
    }
    FontGlyph def;
    long defIdx = glyphIndex(defaultChar);
    if (defIdx >= 0 && !makeGlyph(defIdx, def))
        return false;
    FontFinishSet(out, def);
    return true;
}
