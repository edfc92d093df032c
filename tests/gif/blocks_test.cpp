// The block parser on its own: header versions and extensions, and where the
// block structure resumes after each.
#include "codecs/gif/gif_blocks.h"
#include "common/gif_writer.h"
#include "common/image_testkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace cvtest;
using namespace cvtest::gif;

namespace {

struct Parser {
    explicit Parser(const GifBytes &data, ReadPattern pattern = ReadPattern::ByteByByte)
        : stream(std::vector<UBYTE>(data.begin(), data.end()), pattern), lzw(new GifLzw)
    {
        std::memset(lzw.get(), 0, sizeof *lzw);
        lzw->Stream = stream.Stream();
    }
    LONG NextByte()
    {
        UBYTE b;
        return GIF_ReadField(lzw.get(), &b, 1) ? b : -1;
    }
    TestStream stream;
    std::unique_ptr<GifLzw> lzw;
    GifControl control{4, -1, 0};
    ULONG loop = 1;
    UBYTE buffer[256];
};

}  // namespace

TEST(GifBlocks, HeaderVersions)
{
    struct Case {
        const char *text;
        LONG version;
    } cases[] = {{"GIF87a", GIF_VERSION_87A}, {"GIF89a", GIF_VERSION_89A}, {"GIF90a", GIF_NOT_GIF},
                 {"GIF8", GIF_NOT_GIF},       {"gif89a", GIF_NOT_GIF},     {"", GIF_NOT_GIF}};
    for (const Case &c : cases) {
        Parser p(GifBytes(c.text, c.text + std::strlen(c.text)));
        EXPECT_EQ(GIF_ReadHeader(p.lzw.get()), c.version) << c.text;
    }
}

// Each extension leaves the stream at the next block's first byte (0x2C).
TEST(GifBlocks, ExtensionsAndWhereTheyEnd)
{
    struct Case {
        const char *name;
        GifBytes body;  // after 0x21
        GifControl control;
        ULONG loop;
    } cases[] = {
        {"control", {0xF9, 4, 0x09, 12, 0, 7, 0}, {12, 7, 2}, 1},
        {"control without transparency", {0xF9, 4, 0x0C, 0x34, 0x12, 7, 0}, {0x1234, -1, 3}, 1},
        // An empty first sub-block is the terminator: the image behind it is
        // a block of its own, not part of the extension.
        {"control with an empty first sub-block", {0xF9, 0}, {4, -1, 0}, 1},
        // Too short to hold the values: passed over as it is.
        {"control with a short first sub-block", {0xF9, 2, 0x09, 12, 3, 1, 2, 3, 0}, {4, -1, 0}, 1},
        {"control with more sub-blocks", {0xF9, 5, 0x05, 3, 0, 9, 0xAA, 2, 0x2C, 0x2C, 0}, {3, 9, 1}, 1},
        {"loop 10", {0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 10, 0, 0}, {4, -1, 0}, 10},
        {"loop 0", {0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0}, {4, -1, 0}, 0},
        {"loop with another sub-block id",
         {0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 2, 10, 0, 0},
         {4, -1, 0},
         1},
        {"loop after the last sub-block", {0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0}, {4, -1, 0}, 1},
        {"other application",
         {0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 3, 1, 10, 0, 0},
         {4, -1, 0},
         1},
        {"comment", {0xFE, 3, 0x2C, 0x21, 0x3B, 0}, {4, -1, 0}, 1},
        {"plain text", {0x01, 12, 0, 0, 0, 0, 4, 0, 4, 0, 8, 8, 1, 0, 2, 'h', 'i', 0}, {4, -1, 0}, 1},
    };
    for (const Case &c : cases) {
        GifBytes data = c.body;
        data.push_back(0x2C);
        Parser p(data);
        GIF_ReadExtension(p.lzw.get(), UBYTE(p.NextByte()), &p.control, &p.loop, p.buffer);
        EXPECT_EQ(p.control.Delay, c.control.Delay) << c.name;
        EXPECT_EQ(p.control.Transparent, c.control.Transparent) << c.name;
        EXPECT_EQ(p.control.Disposal, c.control.Disposal) << c.name;
        EXPECT_EQ(p.loop, c.loop) << c.name;
        EXPECT_EQ(p.NextByte(), 0x2C) << c.name;
    }
}
