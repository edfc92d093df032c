// A small GIF writer for tests: whole files from a few calls, and the pieces
// below them (explicit LZW codes, sub-block sizes, raw bytes) for files that
// no encoder makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cvtest::gif {

using GifBytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

struct Code {
    uint16_t value;
    uint8_t bits;
};

// Codes packed least significant bit first, the last byte padded with zeros.
GifBytes PackCodes(const std::vector<Code> &codes);

// Data cut into sub-blocks; sizes are used in turn and repeated (each 1..255).
// The zero-length terminator is appended when asked.
GifBytes SubBlocks(const GifBytes &data, const std::vector<int> &sizes = {255}, bool terminator = true);

struct LzwOptions {
    bool clearFirst = true;     // a clear code before the first pixel
    bool clearWhenFull = true;  // a clear code when the table fills; else the full table stays in use
    bool endCode = true;        // the end code after the last pixel
};

// The codes (with the widths a decoder reads them at) for a row-major run of
// indices, each below 1 << minCodeSize.
std::vector<Code> LzwEncode(const std::vector<uint8_t> &indices, int minCodeSize, LzwOptions options = {});

// Tracks the code width a decoder reads at, for hand-written code lists:
// Next(code) returns the width of that code and then advances the state.
class CodeWidths {
public:
    explicit CodeWidths(int minCodeSize);
    Code Next(uint16_t value);
    int width() const { return size_; }

private:
    int min_, size_, next_, limit_;
    bool first_ = true;
};

// File order of the rows of an interlaced image of the given height.
std::vector<int> InterlacedRowOrder(int height);

struct ImageSpec {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Rgb> localTable;  // empty: none
    int localSizeCode = -1;       // -1: from the table's size
    int minCodeSize = -1;         // -1: from the table in force (at least 2)
    std::vector<uint8_t> indices; // width x height, rows top to bottom
    std::vector<int> subBlockSizes{255};
    LzwOptions lzw;
    bool useCodes = false;        // codes below instead of an encoding of indices
    std::vector<Code> codes;
    bool rawData = false;         // data below (after the code size byte) as it stands
    GifBytes data;
};

class GifBuilder {
public:
    // version "87a" or "89a"; globalTable empty: no global table.
    GifBuilder(int width, int height, const std::vector<Rgb> &globalTable = {}, const std::string &version = "89a",
               int globalSizeCode = -1);
    GifBuilder &Control(int disposal, int delay, int transparent = -1);
    GifBuilder &Loop(int count);
    GifBuilder &Comment(const std::string &text);
    GifBuilder &Image(const ImageSpec &spec);
    GifBuilder &Raw(const GifBytes &bytes);
    GifBuilder &Trailer();
    const GifBytes &bytes() const { return out_; }

private:
    GifBytes out_;
    int globalCount_;
};

// n distinct colours (a spread over the RGB cube), n up to 256.
std::vector<Rgb> Palette(int n, uint32_t seed = 1);
// A table size code that holds n colours (2 << code >= n).
int SizeCodeFor(int n);

}  // namespace cvtest::gif

namespace cvtest::gif {

// What a frame of the given indices should look like on a true-colour
// screen, as 0xAARRGGBB with transparent pixels as 0.
std::vector<uint32_t> ExpectedArgb(const std::vector<uint8_t> &indices, const std::vector<Rgb> &table,
                                   int transparent = -1);
// Transparent pixels (alpha 0) become 0, so frames compare by what shows.
std::vector<uint32_t> Visible(const std::vector<uint32_t> &argb);

}  // namespace cvtest::gif
