// The GIF bit reader and LZW decoder on their own: image data as a codec
// stream delivers it (whole, byte by byte, in random pieces).
#include "codecs/gif/gif_lzw.h"
#include "common/gif_writer.h"
#include "common/image_testkit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

using namespace cvtest;
using namespace cvtest::gif;

namespace {

struct LzwRun {
    std::vector<LONG> Pixels;  // values before the end
    LONG End = 0;              // the negative result that ended them (0: pixel limit reached)
    size_t Consumed = 0;       // stream bytes taken by the end of the image's data
    UBYTE NextByte = 0;        // the byte the block structure resumes with
    bool HaveNext = false;
};

// Decodes sub-block data (without the code size byte) that is followed by a
// marker byte, as the block loop would see it: pixels until the decoder ends
// or limit pixels are taken, then the rest of the data is finished.
LzwRun RunLzw(const GifBytes &subBlocks, int minCodeSize, ReadPattern pattern, size_t limit = 1u << 22,
              uint32_t seed = 1)
{
    GifBytes data = subBlocks;
    data.push_back(0x3B);
    TestStream stream(data, pattern, seed);
    auto lzw = std::make_unique<GifLzw>();
    std::memset(lzw.get(), 0, sizeof *lzw);
    lzw->Stream = stream.Stream();
    GIF_StartImage(lzw.get(), minCodeSize);
    LzwRun run;
    while (run.Pixels.size() < limit) {
        LONG p = GIF_Pixel(lzw.get());
        if (p < 0) {
            run.End = p;
            break;
        }
        EXPECT_LT(p, 4096);
        run.Pixels.push_back(p);
    }
    GIF_FinishImageData(lzw.get());
    run.Consumed = stream.Pos;
    UBYTE b;
    run.HaveNext = GIF_ReadField(lzw.get(), &b, 1);
    run.NextByte = b;
    return run;
}

std::vector<LONG> AsValues(const std::vector<uint8_t> &v) { return std::vector<LONG>(v.begin(), v.end()); }

std::vector<uint8_t> RandomIndices(std::mt19937 &rng, size_t n, int colours, int runBias)
{
    std::vector<uint8_t> v(n);
    std::uniform_int_distribution<int> colour(0, colours - 1), run(0, 99);
    uint8_t cur = 0;
    for (auto &x : v) {
        if (run(rng) >= runBias)
            cur = uint8_t(colour(rng));
        x = cur;
    }
    return v;
}

}  // namespace

// Encoded images come back whatever the code size and the sub-block sizes;
// 1-byte sub-blocks carry codes of up to 12 bits across two and three blocks.
TEST(GifLzw, RoundTripsOverCodeSizesAndSubBlockSizes)
{
    std::mt19937 rng(7);
    struct Case {
        int minCodeSize;
        std::vector<int> sizes;
        size_t pixels;
    } cases[] = {
        {1, {255}, 3000},  {2, {1}, 5000},    {2, {255}, 20000}, {3, {2}, 7000},  {4, {3, 1}, 9000},
        {8, {1}, 30000},   {8, {1, 2, 3}, 30000}, {8, {255}, 60000}, {8, {254, 1}, 40000},
        {5, {7}, 12000},   {11, {1}, 6000},   {11, {255}, 6000},
    };
    for (const Case &c : cases) {
        auto indices = RandomIndices(rng, c.pixels, 1 << c.minCodeSize, 60);
        GifBytes blocks = SubBlocks(PackCodes(LzwEncode(indices, c.minCodeSize)), c.sizes);
        for (ReadPattern pattern : kAllPatterns) {
            LzwRun run = RunLzw(blocks, c.minCodeSize, pattern);
            SCOPED_TRACE(testing::Message() << "min code size " << c.minCodeSize << " first sub-block size "
                                            << c.sizes[0] << " " << PatternName(pattern));
            EXPECT_EQ(run.End, GIF_DATA_END);
            EXPECT_EQ(run.Pixels, AsValues(indices));
            EXPECT_EQ(run.Consumed, blocks.size()) << "the image's data was not consumed to its terminator";
            EXPECT_TRUE(run.HaveNext);
            EXPECT_EQ(run.NextByte, 0x3B);
        }
    }
}

// With the table full and no clear code, codes stay 12 bits and no entry is
// added; a long stream of repeats over the full table still decodes.
TEST(GifLzw, FullTableWithoutClearKeepsDecoding)
{
    std::mt19937 rng(3);
    auto indices = RandomIndices(rng, 200000, 256, 30);
    LzwOptions opts;
    opts.clearWhenFull = false;
    auto codes = LzwEncode(indices, 8, opts);
    ASSERT_EQ(codes.back().bits, 12);
    LzwRun run = RunLzw(SubBlocks(PackCodes(codes), {255}), 8, ReadPattern::RandomSizes);
    EXPECT_EQ(run.End, GIF_DATA_END);
    EXPECT_EQ(run.Pixels, AsValues(indices));
}

// Hand-written code sequences; widths follow the decoder's table growth.
TEST(GifLzw, ExplicitCodeSequences)
{
    struct Case {
        const char *name;
        int minCodeSize;
        std::vector<uint16_t> codes;
        std::vector<LONG> pixels;
        LONG end;
    } cases[] = {
        // 6 is the next free code: the previous string and its first pixel.
        {"KwKwK", 2, {4, 1, 6, 6, 5}, {1, 1, 1, 1, 1}, GIF_DATA_END},
        {"KwKwK after a pair", 2, {4, 0, 1, 6, 8, 5}, {0, 1, 0, 1, 0, 1, 0}, GIF_DATA_END},
        {"two clears in a row", 2, {4, 4, 2, 3, 5}, {2, 3}, GIF_DATA_END},
        {"no leading clear", 2, {3, 0, 6, 5}, {3, 0, 3, 0}, GIF_DATA_END},
        {"clear in the middle", 2, {4, 1, 2, 6, 4, 3, 3, 6, 5}, {1, 2, 1, 2, 3, 3, 3, 3}, GIF_DATA_END},
        {"end right after a clear", 2, {4, 1, 2, 4, 5, 1, 1}, {1, 2}, GIF_DATA_END},
        {"end as the first code", 2, {4, 5, 0, 0}, {}, GIF_DATA_END},
        {"code size 1", 1, {2, 1, 1, 0, 4, 3}, {1, 1, 0, 1, 1}, GIF_DATA_END},
        {"no end code", 3, {8, 1, 2, 3}, {1, 2, 3}, GIF_DATA_FAILED},
    };
    for (const Case &c : cases) {
        CodeWidths widths(c.minCodeSize);
        std::vector<Code> codes;
        for (uint16_t v : c.codes)
            codes.push_back(widths.Next(v));
        for (ReadPattern pattern : kAllPatterns) {
            LzwRun run = RunLzw(SubBlocks(PackCodes(codes), {1}), c.minCodeSize, pattern);
            EXPECT_EQ(run.Pixels, c.pixels) << c.name;
            EXPECT_EQ(run.End, c.end) << c.name;
            EXPECT_EQ(run.NextByte, 0x3B) << c.name;
        }
    }
}

// The end code with sub-blocks still to come: they are consumed up to and
// including the terminator, whatever they hold.
TEST(GifLzw, EndCodeBeforeTheLastSubBlock)
{
    CodeWidths widths(2);
    std::vector<Code> codes{widths.Next(4), widths.Next(1), widths.Next(5)};
    GifBytes blocks = SubBlocks(PackCodes(codes), {255}, false);
    // Sub-blocks after the end code, holding bytes that look like blocks.
    GifBytes junk = {0x21, 0xF9, 0x2C, 0x3B, 0x00, 0x2C};
    GifBytes rest = SubBlocks(junk, {2, 3});
    blocks.insert(blocks.end(), rest.begin(), rest.end());
    LzwRun run = RunLzw(blocks, 2, ReadPattern::ByteByByte);
    EXPECT_EQ(run.Pixels, (std::vector<LONG>{1}));
    EXPECT_EQ(run.End, GIF_DATA_END);
    EXPECT_EQ(run.Consumed, blocks.size());
    EXPECT_EQ(run.NextByte, 0x3B);
}

// All pixels taken while data sub-blocks go on: finishing the image skips
// them, so the block structure resumes after the terminator.
TEST(GifLzw, PixelsTakenBeforeTheDataEnds)
{
    std::vector<uint8_t> indices(100, 1);
    GifBytes blocks = SubBlocks(PackCodes(LzwEncode(indices, 2)), {3}, false);
    GifBytes extra = SubBlocks(GifBytes{0x2C, 0x21, 0xFF, 0x2C, 0x2C}, {1});
    blocks.insert(blocks.end(), extra.begin(), extra.end());
    LzwRun run = RunLzw(blocks, 2, ReadPattern::RandomSizes, 100);
    EXPECT_EQ(run.Pixels.size(), 100u);
    EXPECT_EQ(run.Consumed, blocks.size());
    EXPECT_EQ(run.NextByte, 0x3B);
}

// Minimum code sizes above 11 cannot hold the clear code in 12 bits: the
// image's data ends at once and is consumed; nothing is indexed from the size.
TEST(GifLzw, OversizedMinimumCodeSizesEndTheData)
{
    GifBytes blocks = SubBlocks(GifBytes(600, 0xFF), {255});
    for (int size : {12, 13, 15, 16, 31, 200, 255}) {
        LzwRun run = RunLzw(blocks, size, ReadPattern::Whole);
        EXPECT_TRUE(run.Pixels.empty()) << size;
        EXPECT_EQ(run.End, GIF_DATA_END) << size;
        EXPECT_EQ(run.Consumed, blocks.size()) << size;
        EXPECT_EQ(run.NextByte, 0x3B) << size;
    }
}

// The data ending inside a code, at the terminator or with the stream itself.
TEST(GifLzw, DataEndingEarly)
{
    std::vector<uint8_t> indices(5000);
    for (size_t i = 0; i < indices.size(); i++)
        indices[i] = uint8_t((i * 7) % 13);
    GifBytes packed = PackCodes(LzwEncode(indices, 4));
    // Cut in the middle of the codes, with a proper terminator.
    GifBytes half(packed.begin(), packed.begin() + packed.size() / 2);
    LzwRun cut = RunLzw(SubBlocks(half, {5}), 4, ReadPattern::ByteByByte);
    EXPECT_EQ(cut.End, GIF_DATA_FAILED);
    ASSERT_GT(cut.Pixels.size(), 100u);
    EXPECT_TRUE(std::equal(cut.Pixels.begin(), cut.Pixels.end(), indices.begin()));
    EXPECT_EQ(cut.NextByte, 0x3B);

    // The stream failing inside a sub-block: -1, and the stream is not asked again.
    GifBytes blocks = SubBlocks(packed, {255});
    GifBytes data = blocks;
    TestStream stream(data, ReadPattern::RandomSizes, 5);
    stream.FailAt = long(blocks.size() / 2);
    auto lzw = std::make_unique<GifLzw>();
    std::memset(lzw.get(), 0, sizeof *lzw);
    lzw->Stream = stream.Stream();
    GIF_StartImage(lzw.get(), 4);
    std::vector<UWORD> out(indices.size());
    EXPECT_EQ(GIF_TakePixels(lzw.get(), out.data(), LONG(out.size())), GIF_DATA_FAILED);
    size_t reads = stream.Reads;
    GIF_FinishImageData(lzw.get());
    UBYTE b;
    EXPECT_FALSE(GIF_ReadField(lzw.get(), &b, 1));
    EXPECT_EQ(stream.Reads, reads);
}

// Damaged data: codes beyond the next free one, circular chains, a stack
// that would overflow. Whatever comes out stays within 12 bits and nothing
// outside the tables is touched (the sanitizer watches).
TEST(GifLzw, DamagedCodesStaySafe)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 300; round++) {
        int minCodeSize = 1 + int(rng() % 11);
        CodeWidths widths(minCodeSize);
        std::vector<Code> codes;
        size_t n = 50 + rng() % 3000;
        for (size_t i = 0; i < n; i++) {
            int w = widths.width();
            uint16_t v = uint16_t(rng() & ((1u << w) - 1));
            if (v == (1 << minCodeSize) + 1)
                v = 0;  // keep the end code out, so the whole stream is read
            codes.push_back(widths.Next(v));
        }
        std::vector<int> sizes{1 + int(rng() % 255)};
        LzwRun run = RunLzw(SubBlocks(PackCodes(codes), sizes), minCodeSize, ReadPattern::Whole);
        EXPECT_NE(run.End, 0);
        EXPECT_EQ(run.NextByte, 0x3B);
    }
    // A self-referencing chain: code 6 defined from itself (KwKwK of an
    // out-of-range old code) keeps the output bounded.
    CodeWidths widths(2);
    std::vector<Code> codes{widths.Next(4), widths.Next(7), widths.Next(7), widths.Next(6), widths.Next(6)};
    LzwRun run = RunLzw(SubBlocks(PackCodes(codes), {255}), 2, ReadPattern::Whole);
    EXPECT_LE(run.Pixels.size(), size_t(5 * 4096));
}
