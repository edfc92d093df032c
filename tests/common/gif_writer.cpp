/*
 * Builds GIF files byte by byte for tests. Pixel indices pass through LzwEncode, which asks
 * CodeWidths for the width of each code; PackCodes joins the codes into bytes and SubBlocks cuts
 * those into length-prefixed pieces. GifBuilder appends every block to one vector in call order,
 * so Control has to come before the Image it applies to and Trailer last. ExpectedArgb and Visible
 * give the pixels to compare a decoder's output with.
 */
#include "common/gif_writer.h"

#include <stdexcept>
#include <unordered_map>

namespace cvtest::gif {

// At most 7 bits wait in acc between codes. The 3-bit codes 4, 1, 5 make 4 | 1 << 3 | 5 << 6 =
// 0x14C, so the bytes are 4C 01.
GifBytes PackCodes(const std::vector<Code> &codes)
{
    GifBytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (const Code &c : codes) {
        // Without the mask, a value wider than its stated width would spill into the bits of the
        // next code.
        acc |= uint32_t(c.value & ((1u << c.bits) - 1)) << bits;
        bits += c.bits;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out.push_back(uint8_t(acc));
    return out;
}

// Ten bytes with sizes {4, 3} become blocks of 4, 3 and 3, the last cut to what is left. Empty
// data gives the terminator alone.
GifBytes SubBlocks(const GifBytes &data, const std::vector<int> &sizes, bool terminator)
{
    GifBytes out;
    size_t pos = 0, turn = 0;
    while (pos < data.size()) {
        int size = sizes.empty() ? 255 : sizes[turn++ % sizes.size()];
        // A size of 0 would write a terminator and never advance pos; one above 255 does not fit
        // the length byte. Only sizes whose turn comes are checked.
        if (size < 1 || size > 255)
            throw std::invalid_argument("sub-block size");
        size_t n = std::min<size_t>(size, data.size() - pos);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + pos, data.begin() + pos + n);
        pos += n;
    }
    if (terminator)
        out.push_back(0);
    return out;
}

// The clear code is 1 << minCodeSize and the end code is one more, so the first free entry is two
// past clear. For size 2 that is clear 4, end 5, next_ 6, limit_ 8, width 3.
CodeWidths::CodeWidths(int minCodeSize)
    : min_(minCodeSize), size_(minCodeSize + 1), next_((1 << minCodeSize) + 2), limit_(2 << minCodeSize)
{
}

Code CodeWidths::Next(uint16_t value)
{
    Code c{value, uint8_t(size_)};
    int clear = 1 << min_;
    auto grow = [&] {
        // The width rises when the next free entry no longer fits it. It stops at 12 bits, where
        // limit_ is 4096.
        if (next_ >= limit_ && limit_ <= 4095) {
            limit_ *= 2;
            size_++;
        }
    };
    if (value == clear) {
        size_ = min_ + 1;
        next_ = clear + 2;
        limit_ = 2 * clear;
        first_ = true;
    } else if (value == clear + 1) {
    } else if (first_) {
        // The first code after a clear adds no entry, as the decoder has no earlier string to
        // extend. With size 2 the second and third codes bring next_ to 8, so the fourth is 4 bits
        // wide.
        first_ = false;
        grow();
    } else if (next_ <= 4095) {
        next_++;
        grow();
    }
    return c;
}

// cur is the code of the longest string matched so far, and a single index is its own code.
// Indices 1, 1, 1 at size 2 give 4 (clear), 1, 6, 5 (end), where 6 stands for the pair 1, 1.
std::vector<Code> LzwEncode(const std::vector<uint8_t> &indices, int minCodeSize, LzwOptions options)
{
    const int clear = 1 << minCodeSize;
    std::vector<Code> codes;
    CodeWidths widths(minCodeSize);
    std::unordered_map<uint32_t, uint16_t> table;
    int next = clear + 2;
    auto emit = [&](int value) { codes.push_back(widths.Next(uint16_t(value))); };
    if (options.clearFirst)
        emit(clear);
    int cur = -1;
    for (uint8_t b : indices) {
        if (b >= clear)
            throw std::invalid_argument("index beyond the code size");
        if (cur < 0) {
            cur = b;
            continue;
        }
        uint32_t key = (uint32_t(cur) << 8) | b;
        auto it = table.find(key);
        if (it != table.end()) {
            cur = it->second;
            continue;
        }
        emit(cur);
        if (next < 4096) {
            table.emplace(key, uint16_t(next++));
            // The clear goes through emit so that widths resets together with the table. Without
            // clearWhenFull, no entries are added past 4095 and the old ones stay in use.
            if (next == 4096 && options.clearWhenFull) {
                emit(clear);
                table.clear();
                next = clear + 2;
            }
        }
        cur = b;
    }
    if (cur >= 0)
        emit(cur);
    if (options.endCode)
        emit(clear + 1);
    return codes;
}

// Four passes over the rows; a height of 5 gives 0, 4, 2, 1, 3.
std::vector<int> InterlacedRowOrder(int height)
{
    std::vector<int> order;
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int p = 0; p < 4; p++)
        for (int r = start[p]; r < height; r += step[p])
            order.push_back(r);
    return order;
}

namespace {

void Put16(GifBytes &out, int v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// Writes exactly 2 << sizeCode entries, because a reader finds the end of the table from the size
// code. Short tables are padded with black and longer ones cut.
void PutTable(GifBytes &out, const std::vector<Rgb> &table, int sizeCode)
{
    size_t entries = size_t(2) << sizeCode;
    for (size_t i = 0; i < entries; i++) {
        Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
}

}  // namespace

// Five colours give code 2, a table of 8. The code stops at 7, which is 256 entries.
int SizeCodeFor(int n)
{
    int code = 0;
    while ((2 << code) < n && code < 7)
        code++;
    return code;
}

GifBuilder::GifBuilder(int width, int height, const std::vector<Rgb> &globalTable, const std::string &version,
                       int globalSizeCode)
{
    for (char c : "GIF" + version)
        out_.push_back(uint8_t(c));
    Put16(out_, width);
    Put16(out_, height);
    int code = globalSizeCode >= 0 ? globalSizeCode : SizeCodeFor(int(globalTable.size()));
    // Counts the entries written, padding included, since Image derives its minimum code size from
    // this.
    globalCount_ = globalTable.empty() ? 0 : 2 << code;
    out_.push_back(uint8_t((globalTable.empty() ? 0 : 0x80) | 0x70 | code));
    out_.push_back(0);
    out_.push_back(0);
    if (!globalTable.empty())
        PutTable(out_, globalTable, code);
}

GifBuilder &GifBuilder::Control(int disposal, int delay, int transparent)
{
    out_.insert(out_.end(), {0x21, 0xF9, 4});
    // Disposal 2 with a transparent index gives 2 << 2 | 1 = 9. A negative index leaves the flag
    // clear and writes 0 in its place.
    out_.push_back(uint8_t(((disposal & 7) << 2) | (transparent >= 0 ? 1 : 0)));
    Put16(out_, delay);
    out_.push_back(uint8_t(transparent >= 0 ? transparent : 0));
    out_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::Loop(int count)
{
    out_.insert(out_.end(), {0x21, 0xFF, 11});
    const char *app = "NETSCAPE2.0";
    out_.insert(out_.end(), app, app + 11);
    // The 3 is the length of the sub-block: the 1 and the two bytes of count.
    out_.insert(out_.end(), {3, 1});
    Put16(out_, count);
    out_.push_back(0);
    return *this;
}

GifBuilder &GifBuilder::Comment(const std::string &text)
{
    out_.insert(out_.end(), {0x21, 0xFE});
    GifBytes body(text.begin(), text.end());
    GifBytes blocks = SubBlocks(body);
    out_.insert(out_.end(), blocks.begin(), blocks.end());
    return *this;
}

GifBuilder &GifBuilder::Image(const ImageSpec &s)
{
    out_.push_back(0x2C);
    Put16(out_, s.left);
    Put16(out_, s.top);
    Put16(out_, s.width);
    Put16(out_, s.height);
    int count = globalCount_;
    uint8_t flags = s.interlaced ? 0x40 : 0;
    if (!s.localTable.empty()) {
        int code = s.localSizeCode >= 0 ? s.localSizeCode : SizeCodeFor(int(s.localTable.size()));
        flags |= 0x80 | code;
        count = 2 << code;
        out_.push_back(flags);
        PutTable(out_, s.localTable, code);
    } else {
        out_.push_back(flags);
    }
    int minCode = s.minCodeSize;
    // Takes the smallest size that covers the table in force: 8 entries give 3. With no table,
    // count is 0 and the size stays 2.
    if (minCode < 0) {
        minCode = 2;
        while ((1 << minCode) < count && minCode < 8)
            minCode++;
    }
    out_.push_back(uint8_t(minCode));
    GifBytes data;
    // Raw data has to bring its own sub-block lengths and terminator.
    if (s.rawData) {
        data = s.data;
        out_.insert(out_.end(), data.begin(), data.end());
        return *this;
    }
    if (s.useCodes) {
        data = PackCodes(s.codes);
    } else {
        std::vector<uint8_t> fileOrder;
        // Rows are picked by offset, so indices must hold all width x height values here.
        if (s.interlaced) {
            for (int r : InterlacedRowOrder(s.height))
                fileOrder.insert(fileOrder.end(), s.indices.begin() + size_t(r) * s.width,
                                 s.indices.begin() + size_t(r + 1) * s.width);
        } else {
            fileOrder = s.indices;
        }
        data = PackCodes(LzwEncode(fileOrder, minCode, s.lzw));
    }
    GifBytes blocks = SubBlocks(data, s.subBlockSizes);
    out_.insert(out_.end(), blocks.begin(), blocks.end());
    return *this;
}

GifBuilder &GifBuilder::Raw(const GifBytes &bytes)
{
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    return *this;
}

GifBuilder &GifBuilder::Trailer()
{
    out_.push_back(0x3B);
    return *this;
}

// The same seed gives the same colours, and a shorter palette is the start of a longer one.
std::vector<Rgb> Palette(int n, uint32_t seed)
{
    std::vector<Rgb> p;
    uint32_t x = seed * 2654435761u + 12345;
    for (int i = 0; i < n; i++) {
        x = x * 1103515245u + 12345;
        // Distinct by construction: the index sits in the low bits of green.
        p.push_back({uint8_t(x >> 24), uint8_t(i), uint8_t(x >> 8)});
    }
    return p;
}

}  // namespace cvtest::gif

namespace cvtest::gif {

// The default transparent of -1 matches no index. Indices past the table come out opaque black,
// like the padding PutTable writes.
std::vector<uint32_t> ExpectedArgb(const std::vector<uint8_t> &indices, const std::vector<Rgb> &table, int transparent)
{
    std::vector<uint32_t> out;
    out.reserve(indices.size());
    for (uint8_t v : indices) {
        if (v == transparent) {
            out.push_back(0);
            continue;
        }
        Rgb c = v < table.size() ? table[v] : Rgb{0, 0, 0};
        out.push_back(0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    }
    return out;
}

std::vector<uint32_t> Visible(const std::vector<uint32_t> &argb)
{
    std::vector<uint32_t> out(argb);
    for (auto &p : out)
        if ((p >> 24) == 0)
            p = 0;
    return out;
}

}  // namespace cvtest::gif
