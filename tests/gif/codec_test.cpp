// gif.codec through pixelgate.module and the reference host: frames, their
// records and the image object's reports, on true-colour and palette screens.
#include "common/gif_writer.h"
#include "common/image_testkit.h"

#include <gtest/gtest.h>

#include <random>

using namespace cvtest;
using namespace cvtest::gif;

namespace {

std::vector<UBYTE> U(const GifBytes &b) { return std::vector<UBYTE>(b.begin(), b.end()); }

std::vector<uint8_t> Pattern(int w, int h, int colours, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(w) * h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            v[size_t(y) * w + x] = uint8_t((rng() % 4 == 0) ? rng() % colours : (x / 3 + y) % colours);
    return v;
}

ImageSpec Img(int left, int top, int w, int h, std::vector<uint8_t> idx)
{
    ImageSpec s;
    s.left = left;
    s.top = top;
    s.width = w;
    s.height = h;
    s.indices = std::move(idx);
    return s;
}

std::vector<uint32_t> Shown(const Pixmap &pm) { return Visible(std::vector<uint32_t>(pm.Pixels.begin(), pm.Pixels.end())); }

ULONG Disposal(const CVFrame &f) { return (f.Flags & CVFRAMEF_DISPOSAL_MASK) >> CVFRAMEF_DISPOSAL_SHIFT; }

std::vector<IPTR> DecodeStates(const DecodeResult &r)
{
    std::vector<IPTR> v;
    for (const ImageCall &c : r.Calls)
        if (c.Method == CVM_DecodeState)
            v.push_back(c.Words.at(0));
    return v;
}

class GifCodec : public ImageTest {
protected:
    DecodeResult Run(const GifBytes &gif, DecodeOptions opt = {}) { return DecodeAllPatterns(U(gif), CODEC_GIF, opt); }

    // A still of one image on a screen of its own, shown at width x height.
    DecodeResult RunScaled(int screenWidth, int screenHeight, const std::vector<Rgb> &pal, ImageSpec image,
                           bool interlaced, UWORD width, UWORD height)
    {
        GifBuilder b(screenWidth, screenHeight, pal);
        image.interlaced = interlaced;
        b.Image(image).Trailer();
        DecodeOptions opt;
        opt.Width = width;
        opt.Height = height;
        opt.RowsInOrder = !interlaced;
        return Run(b.bytes(), opt);
    }
};

// A small animation: full first frame, an offset frame with transparency,
// a third frame; loop count 3.
GifBytes SmallAnimation(std::vector<Rgb> *paletteOut = nullptr, bool interlaced = false)
{
    auto pal = Palette(16, 5);
    GifBuilder b(20, 12, pal);
    b.Loop(3);
    b.Control(1, 10);
    ImageSpec a = Img(0, 0, 20, 12, Pattern(20, 12, 16, 1));
    a.interlaced = interlaced;
    b.Image(a);
    b.Control(2, 0, 3);
    ImageSpec c = Img(5, 3, 9, 7, Pattern(9, 7, 16, 2));
    c.interlaced = interlaced;
    c.subBlockSizes = {1};
    b.Image(c);
    // No control extension: the transparent index and disposal stay in force.
    b.Image(Img(2, 1, 4, 4, Pattern(4, 4, 16, 3)));
    b.Trailer();
    if (paletteOut)
        *paletteOut = pal;
    return b.bytes();
}

}  // namespace

TEST_F(GifCodec, StillImagesOnTrueColourScreens)
{
    for (bool interlaced : {false, true})
        for (ULONG kind : {SCREENKIND_ARGB32, SCREENKIND_RGB24}) {
            auto pal = Palette(200, 9);
            auto idx = Pattern(37, 23, 200, 4);
            ImageSpec s = Img(0, 0, 37, 23, idx);
            s.interlaced = interlaced;
            s.subBlockSizes = {7, 255, 1};
            GifBuilder b(37, 23, pal);
            b.Image(s).Trailer();
            DecodeOptions opt;
            opt.ScreenKind = kind;
            opt.RowsInOrder = !interlaced;
            DecodeResult r = Run(b.bytes(), opt);
            ASSERT_EQ(r.Status, 0);
            ASSERT_EQ(r.Frames.size(), 1u);
            EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, pal)) << ScreenName(kind) << " interlaced " << interlaced;
            EXPECT_EQ(r.Record.First.RowsDone, 23);
            EXPECT_EQ(r.Record.First.NaturalWidth, 37);
            EXPECT_EQ(r.Record.Animated, 0u);
            EXPECT_EQ(r.Record.LoopCount, 1u);
            EXPECT_EQ(DecodeStates(r), (std::vector<IPTR>{CVV_DecodeState_Ready}));
            EXPECT_TRUE(r.Drained);
        }
}

// The transparent index: alpha 0 in the bitmap of a 32-bit screen (no
// plane), a mask plane elsewhere.
TEST_F(GifCodec, TransparencyByScreenKind)
{
    auto pal = Palette(8, 2);
    auto idx = Pattern(16, 9, 8, 5);
    GifBuilder b(16, 9, pal);
    b.Control(0, 0, 3).Image(Img(0, 0, 16, 9, idx)).Trailer();
    struct Case {
        ULONG kind;
        ULONG transparency;
        bool plane;
    } cases[] = {{SCREENKIND_ARGB32, TRANSP_ALPHA, false}, {SCREENKIND_RGB24, TRANSP_MASK, true},
                 {SCREENKIND_RGB16, TRANSP_MASK, true},    {SCREENKIND_PAL8, TRANSP_MASK, true}};
    for (const Case &c : cases) {
        DecodeOptions opt;
        opt.ScreenKind = c.kind;
        DecodeResult r = Run(b.bytes(), opt);
        ASSERT_EQ(r.Frames.size(), 1u);
        const CVFrame &f = r.FrameRecords[0];
        EXPECT_EQ((f.Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT, c.transparency);
        EXPECT_EQ(f.Plane != nullptr, c.plane);
        for (size_t i = 0; i < idx.size(); i++)
            ASSERT_EQ(r.Frames[0].Pixels[i] >> 24, idx[i] == 3 ? 0u : 255u) << ScreenName(c.kind) << " pixel " << i;
        if (c.kind == SCREENKIND_ARGB32 || c.kind == SCREENKIND_RGB24) {
            EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, pal, 3));
        }
    }
}

TEST_F(GifCodec, AnimationFramesAndRecords)
{
    std::vector<Rgb> pal;
    DecodeResult r = Run(SmallAnimation(&pal));
    ASSERT_EQ(r.Status, 0);
    ASSERT_EQ(r.Frames.size(), 3u);
    EXPECT_EQ(r.Record.Animated, 1u);
    EXPECT_EQ(r.Record.LoopCount, 3u);
    EXPECT_EQ(DecodeStates(r), (std::vector<IPTR>{6, 9, 10}));
    const auto &f = r.FrameRecords;
    // Size, offset, display time (at least 100 ms), disposal, flags.
    struct Want {
        UWORD w, h, left, top;
        ULONG delay, disposal;
        bool later, covers;
    } want[] = {{20, 12, 0, 0, 100, 1, false, true}, {9, 7, 5, 3, 100, 2, true, false}, {4, 4, 2, 1, 100, 2, true, false}};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].Width, want[i].w);
        EXPECT_EQ(f[i].Height, want[i].h);
        if (i > 0) {
            EXPECT_EQ(f[i].Left, want[i].left);
            EXPECT_EQ(f[i].Top, want[i].top);
        }
        EXPECT_EQ(f[i].Delay, want[i].delay);
        EXPECT_EQ(Disposal(f[i]), want[i].disposal);
        EXPECT_EQ((f[i].Flags & CVFRAMEF_LATER) != 0, want[i].later);
        EXPECT_EQ((f[i].Flags & CVFRAMEF_FULLSCREEN) != 0, want[i].covers);
        EXPECT_EQ(f[i].Flags & CVFRAMEF_ALLOCATED, CVFRAMEF_ALLOCATED);
    }
    // The transparent index of the second frame stays in force for the third.
    EXPECT_EQ(Shown(r.Frames[1]), ExpectedArgb(Pattern(9, 7, 16, 2), pal, 3));
    EXPECT_EQ(Shown(r.Frames[2]), ExpectedArgb(Pattern(4, 4, 16, 3), pal, 3));
    EXPECT_EQ(f[2].Plane, nullptr);
    // Only rows of the first image are reported.
    for (const ImageCall &c : r.Calls)
        if (c.Method == CVM_RowsDone) {
            EXPECT_LE(c.Words[0] + c.Words[1], 12u);
        }
}

// Two frames and then a block that cannot be read to its end: the decode
// stops there, and what it set up is still an animation.
TEST_F(GifCodec, AnimationCutShortKeepsItsMark)
{
    struct Case {
        const char *name;
        GifBytes tail;
    } cases[] = {
        {"extension without its label", {0x21}},
        {"control extension cut in its sub-block", {0x21, 0xF9, 0x04, 0x00}},
        {"image descriptor cut short", {0x2C, 0x00, 0x00, 0x00}},
        {"local colour table cut short", {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0x81, 0x10, 0x20}},
    };
    for (const Case &c : cases) {
        GifBuilder b(4, 4, Palette(4));
        b.Image(Img(0, 0, 4, 4, Pattern(4, 4, 4, 1)));
        b.Image(Img(1, 1, 2, 2, {1, 2, 3, 0}));
        b.Raw(c.tail);
        DecodeResult r = Run(b.bytes());
        SCOPED_TRACE(c.name);
        EXPECT_EQ(r.Status, 0);
        ASSERT_EQ(r.Frames.size(), 2u);
        EXPECT_EQ(DecodeStates(r), (std::vector<IPTR>{6, 9}));
        EXPECT_EQ(r.Record.Animated, 1u);
    }
}

TEST_F(GifCodec, DisplayTimes)
{
    struct Case {
        int delay;
        ULONG ms;
    } cases[] = {{0, 100}, {5, 100}, {10, 100}, {12, 120}, {250, 2500}};
    for (const Case &c : cases) {
        GifBuilder b(2, 2, Palette(2));
        b.Control(0, c.delay).Image(Img(0, 0, 2, 2, {0, 1, 1, 0}));
        b.Image(Img(0, 0, 2, 2, {0, 1, 1, 0})).Trailer();
        DecodeResult r = Decode(U(b.bytes()), CODEC_GIF, ReadPattern::Whole);
        ASSERT_EQ(r.FrameRecords.size(), 2u);
        EXPECT_EQ(r.FrameRecords[0].Delay, c.ms) << c.delay;
        EXPECT_EQ(r.FrameRecords[1].Delay, 100u) << "the delay returns to its default after an image";
    }
}

// Screens and first images: 87a screens shrink to the image, an offset
// 89a first image is drawn into a screen-sized frame whose uncovered area is
// cleared (opaque) without a transparent index and transparent with one.
TEST_F(GifCodec, FirstImageAndTheLogicalScreen)
{
    auto pal = Palette(4, 3);
    auto idx = Pattern(6, 5, 4, 8);
    {
        GifBuilder b(40, 30, pal, "87a");
        b.Image(Img(7, 9, 6, 5, idx)).Trailer();
        DecodeResult r = Run(b.bytes());
        ASSERT_EQ(r.Frames.size(), 1u);
        EXPECT_EQ(r.Record.First.Width, 6);
        EXPECT_EQ(r.Record.First.NaturalHeight, 5);
        EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, pal));
    }
    for (int transparent : {-1, 2}) {
        GifBuilder b(15, 12, pal);
        if (transparent >= 0)
            b.Control(0, 0, transparent);
        b.Image(Img(7, 4, 6, 5, idx)).Trailer();
        DecodeOptions opt;
        opt.RowsInOrder = false;  // the rows start at the image's offset
        DecodeResult r = Run(b.bytes(), opt);
        ASSERT_EQ(r.Frames.size(), 1u);
        EXPECT_EQ(r.Frames[0].Width, 15u);
        EXPECT_EQ(r.Frames[0].Height, 12u);
        EXPECT_TRUE(r.FrameRecords[0].Flags & CVFRAMEF_FULLSCREEN);
        auto inner = ExpectedArgb(idx, pal, transparent);
        for (ULONG y = 0; y < 12; y++)
            for (ULONG x = 0; x < 15; x++) {
                ULONG got = Shown(r.Frames[0])[y * 15 + x];
                bool inside = x >= 7 && x < 13 && y >= 4 && y < 9;
                ULONG want = inside ? inner[(y - 4) * 6 + (x - 7)] : transparent >= 0 ? 0 : 0xFF000000u;
                ASSERT_EQ(got, want) << x << "," << y << " transparent " << transparent;
            }
    }
    // An image wider than the screen: the screen grows to it.
    GifBuilder b(3, 3, pal);
    b.Image(Img(1, 1, 6, 5, idx)).Trailer();
    DecodeResult r = Run(b.bytes());
    ASSERT_EQ(r.Frames.size(), 1u);
    EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, pal));
}

// Streams that show nothing are not decoded images.
TEST_F(GifCodec, NothingToShowIsBadData)
{
    GifBuilder noImage(10, 10, Palette(2));
    noImage.Comment("x").Trailer();
    GifBuilder stray(10, 10, Palette(2));
    stray.Raw({0x00}).Image(Img(0, 0, 2, 2, {0, 1, 1, 0})).Trailer();
    GifBuilder zero(0, 0, Palette(2));
    zero.Image(Img(0, 0, 0, 0, {})).Trailer();
    GifBuilder outside(10, 10, Palette(2));
    outside.Image(Img(12, 0, 2, 2, {0, 1, 1, 0})).Trailer();
    GifBuilder noWidth(10, 10, Palette(2));
    noWidth.Image(Img(0, 0, 0, 3, {})).Trailer();
    struct Case {
        const char *name;
        GifBytes data;
    } cases[] = {
        {"empty", {}},
        {"short header", {'G', 'I', 'F', '8'}},
        {"wrong version", {'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"not a GIF", {'P', 'N', 'G', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}},
        {"header only", {'G', 'I', 'F', '8', '9', 'a'}},
        {"no image", noImage.bytes()},
        {"stray byte before the first image", stray.bytes()},
        {"zero-sized first image", zero.bytes()},
        {"first image outside the screen", outside.bytes()},
        {"first image of no width at the left edge", noWidth.bytes()},
    };
    for (const Case &c : cases) {
        DecodeResult r = Run(c.data);
        EXPECT_EQ(r.Status, CODECSTATUS_BAD_DATA) << c.name;
        EXPECT_TRUE(r.Frames.empty()) << c.name;
    }
}

// Stray bytes between images after the first frame are passed over; data
// sub-blocks left after an image's pixels are consumed, not parsed as blocks;
// a control extension whose first sub-block is empty ends there.
TEST_F(GifCodec, BlockStructureSurprises)
{
    auto pal = Palette(4);
    GifBuilder b(4, 4, pal);
    b.Image(Img(0, 0, 4, 4, Pattern(4, 4, 4, 1)));
    b.Raw({0x00, 0x17, 0x00});
    // An image whose codes stop short of its end code, with sub-blocks after
    // them that look like an image and an extension.
    ImageSpec extra = Img(0, 0, 4, 4, Pattern(4, 4, 4, 2));
    extra.rawData = true;
    {
        LzwOptions o;
        o.endCode = false;
        GifBytes codes = PackCodes(LzwEncode(extra.indices, 2, o));
        GifBytes junk = {0x2C, 0, 0, 0, 0, 9, 0, 9, 0, 0, 2, 0x21, 0xF9};
        GifBytes blocks = SubBlocks(codes, {255}, false);
        GifBytes tail = SubBlocks(junk, {6});
        blocks.insert(blocks.end(), tail.begin(), tail.end());
        extra.data = blocks;
    }
    b.Image(extra);
    b.Raw({0x21, 0xF9, 0x00});  // an empty control extension
    b.Image(Img(0, 0, 4, 4, Pattern(4, 4, 4, 3)));
    b.Raw({0x21, 0xF9, 0x00});
    b.Image(Img(1, 1, 2, 2, {1, 2, 3, 0}));
    b.Trailer();
    DecodeResult r = Run(b.bytes());
    EXPECT_EQ(r.Status, 0);
    ASSERT_EQ(r.Frames.size(), 4u);
    EXPECT_EQ(Shown(r.Frames[1]), ExpectedArgb(Pattern(4, 4, 4, 2), pal));
    EXPECT_EQ(Shown(r.Frames[2]), ExpectedArgb(Pattern(4, 4, 4, 3), pal));
    EXPECT_EQ(r.FrameRecords[3].Left, 1);
}

// Images whose data cannot be decoded: the frame stays (blank where nothing
// was drawn) and the next image decodes.
TEST_F(GifCodec, UndecodableImageData)
{
    auto pal = Palette(4);
    for (int size : {12, 15, 255}) {
        GifBuilder b(4, 4, pal);
        ImageSpec bad = Img(0, 0, 4, 4, {});
        bad.rawData = true;
        bad.minCodeSize = size;
        bad.data = SubBlocks(GifBytes(40, 0xFF), {5});
        b.Image(bad);
        b.Image(Img(0, 0, 4, 4, Pattern(4, 4, 4, 3))).Trailer();
        DecodeResult r = Run(b.bytes());
        EXPECT_EQ(r.Status, 0) << size;
        ASSERT_EQ(r.Frames.size(), 2u) << size;
        EXPECT_EQ(r.Record.First.RowsDone, 0) << size;
        EXPECT_EQ(Shown(r.Frames[1]), ExpectedArgb(Pattern(4, 4, 4, 3), pal)) << size;
    }
    // Values beyond a two-colour table (code size 8 with a 2-entry table):
    // drawn as the table's first colour, the table is not read past its end.
    GifBuilder b(16, 16, Palette(2, 4), "89a", 0);
    std::vector<uint8_t> idx(256);
    for (int i = 0; i < 256; i++)
        idx[i] = uint8_t(i);
    ImageSpec s = Img(0, 0, 16, 16, idx);
    s.minCodeSize = 8;
    b.Image(s).Trailer();
    for (ULONG kind : {SCREENKIND_ARGB32, SCREENKIND_PAL8}) {
        DecodeOptions opt;
        opt.ScreenKind = kind;
        opt.Dither = kind == SCREENKIND_PAL8;
        DecodeResult r = Run(b.bytes(), opt);
        ASSERT_EQ(r.Frames.size(), 1u);
        if (kind == SCREENKIND_ARGB32) {
            std::vector<uint8_t> folded(idx.size());
            for (size_t i = 0; i < idx.size(); i++)
                folded[i] = idx[i] < 2 ? idx[i] : 0;
            EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(folded, Palette(2, 4)));
        }
    }
}

// Every prefix of small animations: no crash, bad data only while no frame
// exists, and a cut animation with two frames or more keeps its mark.
TEST_F(GifCodec, TruncationSweep)
{
    std::vector<GifBytes> files{SmallAnimation(nullptr, false), SmallAnimation(nullptr, true)};
    for (const GifBytes &full : files) {
        DecodeOptions any;
        any.RowsInOrder = false;
        DecodeResult whole = Decode(U(full), CODEC_GIF, ReadPattern::Whole, any);
        ASSERT_EQ(whole.Frames.size(), 3u);
        for (size_t n = 0; n < full.size(); n++) {
            GifBytes cut(full.begin(), full.begin() + n);
            DecodeOptions opt;
            opt.RowsInOrder = false;
            DecodeResult r = Decode(U(cut), CODEC_GIF, n % 2 ? ReadPattern::ByteByByte : ReadPattern::RandomSizes, opt);
            SCOPED_TRACE(n);
            if (r.Frames.empty())
                EXPECT_EQ(r.Status, CODECSTATUS_BAD_DATA);
            else
                EXPECT_EQ(r.Status, 0);
            EXPECT_EQ(r.Record.Animated, r.Frames.size() > 1 ? 1u : 0u);
            ASSERT_LE(r.Frames.size(), 3u);
            // What was drawn matches the whole decode, row by row.
            if (!r.Frames.empty() && r.Record.First.RowsDone == 12 && r.Frames.size() > 1) {
                EXPECT_TRUE(r.Frames[0] == whole.Frames[0]);
            }
        }
    }
}

// A stream failing at every offset of the small animation: a read error
// ends the decode like the end of the data.
TEST_F(GifCodec, StreamFailingAtEveryOffset)
{
    GifBytes full = SmallAnimation();
    for (size_t n = 0; n < full.size(); n += 3) {
        DecodeOptions opt;
        opt.FailAt = long(n);
        DecodeResult r = Decode(U(full), CODEC_GIF, ReadPattern::RandomSizes, opt);
        EXPECT_EQ(r.Status, r.Frames.empty() ? CODECSTATUS_BAD_DATA : 0) << n;
        EXPECT_EQ(r.Record.Animated, r.Frames.size() > 1 ? 1u : 0u) << n;
    }
}

// The nth allocation failing, for every n a decode makes: frames set up
// before stay linked and are freed with the image (the fixture checks the
// bitmaps and the charge), nothing else is left allocated.
TEST_F(GifCodec, AllocationFailureAtEachAllocation)
{
    GifBytes full = SmallAnimation();
    for (ULONG kind : {SCREENKIND_ARGB32, SCREENKIND_PAL8}) {
        DecodeOptions base;
        base.ScreenKind = kind;
        base.Dither = kind == SCREENKIND_PAL8;
        size_t before = ExecAllocationCount();
        DecodeResult clean = Decode(U(full), CODEC_GIF, ReadPattern::Whole, base);
        // An overestimate: the screen and image object are counted too.
        const ULONG allocations = ULONG(ExecAllocationCount() - before);
        ASSERT_EQ(clean.Frames.size(), 3u);
        bool reachedEnd = false, nothingToShow = false;
        for (ULONG nth = 1; nth <= allocations + 1; nth++) {
            size_t blocks = ExecLiveBlocks();
            DecodeOptions opt = base;
            opt.FailAllocation = nth;
            DecodeResult r = Decode(U(full), CODEC_GIF, ReadPattern::Whole, opt);
            EXPECT_EQ(ExecLiveBlocks(), blocks) << "nth " << nth;
            SCOPED_TRACE(nth);
            // Without a frame any failure will do (the codec library itself
            // may not open), except a memory status: one failing allocation
            // cannot fail a frame (it is retried), so inside the decode it is
            // the row buffer, which leaves nothing to show. With frames only
            // the codec's own statuses.
            if (r.Frames.empty()) {
                EXPECT_NE(r.Status, 0);
                EXPECT_NE(r.Status, CODECSTATUS_NO_MEMORY);
                nothingToShow |= r.Status == CODECSTATUS_BAD_DATA;
            } else
                EXPECT_TRUE(r.Status == 0 || r.Status == CODECSTATUS_NO_MEMORY || r.Status == CODECSTATUS_NO_BITMAP)
                    << r.Status;
            EXPECT_EQ(r.Record.Animated, r.Frames.size() > 1 ? 1u : 0u);
            // (On the palette screen a dither state that cannot be had
            // gives pen pairs instead: other pixels, rightly.)
            for (size_t i = 0; i < r.Frames.size() && kind == SCREENKIND_ARGB32; i++)
                if (i + 1 < r.Frames.size()) {
                    EXPECT_TRUE(r.Frames[i] == clean.Frames[i]) << "frame " << i;
                }
            if (r.Status == 0 && r.Frames.size() == 3 && r.Frames == clean.Frames)
                reachedEnd = true;
        }
        EXPECT_TRUE(reachedEnd);
        EXPECT_TRUE(nothingToShow) << "the first image's row buffer was never refused";
    }
}

// Enlarged and reduced output.
TEST_F(GifCodec, ScaledOutput)
{
    auto pal = Palette(6, 8);
    auto idx = Pattern(5, 4, 6, 2);
    GifBuilder b(5, 4, pal);
    b.Image(Img(0, 0, 5, 4, idx)).Trailer();
    for (bool interlaced : {false, true}) {
        DecodeResult r = RunScaled(5, 4, pal, Img(0, 0, 5, 4, idx), interlaced, 15, 8);
        ASSERT_EQ(r.Frames.size(), 1u);
        EXPECT_EQ(r.Record.Scaled, 1u);
        std::vector<uint8_t> big(15 * 8);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 15; x++)
                big[y * 15 + x] = idx[(y / 2) * 5 + x / 3];
        EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(big, pal)) << "interlaced " << interlaced;
    }
    DecodeOptions half;
    half.Width = 0;
    half.Height = 0;
    DecodeResult r = Run(b.bytes(), half);
    ASSERT_EQ(r.FrameRecords.size(), 1u);
    EXPECT_EQ(r.FrameRecords[0].Width, 1);
    EXPECT_EQ(r.FrameRecords[0].RowsDone, 1);

    // A one-column first image at 50,0 of a 100 x 10 screen, shown 10 x 10:
    // it shrinks to no columns inside its screen-sized frame, and its rows
    // are still taken and reported.
    for (bool interlaced : {false, true}) {
        DecodeResult z = RunScaled(100, 10, pal, Img(50, 0, 1, 10, Pattern(1, 10, 6, 5)), interlaced, 10, 10);
        SCOPED_TRACE(interlaced);
        EXPECT_EQ(z.Status, 0);
        ASSERT_EQ(z.Frames.size(), 1u);
        EXPECT_EQ(z.Frames[0].Width, 10u);
        EXPECT_EQ(z.Record.First.RowsDone, 10);
        std::vector<bool> reported(10);
        for (const ImageCall &c : z.Calls)
            if (c.Method == CVM_RowsDone)
                for (IPTR row = c.Words[0]; row < c.Words[0] + c.Words[1] && row < 10; row++)
                    reported[row] = true;
        EXPECT_EQ(reported, std::vector<bool>(10, true));
        EXPECT_EQ(Shown(z.Frames[0]), std::vector<uint32_t>(100, 0xFF000000u)) << "nothing drawn";
        EXPECT_TRUE(z.Drained);
    }
}

// The interlaced preview: after each pass the frame shows every decoded row
// spread over the rows below it.
TEST_F(GifCodec, InterlacePreviewAfterEachPass)
{
    auto pal = Palette(32, 6);
    auto idx = Pattern(8, 16, 32, 7);
    GifBuilder b(8, 16, pal);
    ImageSpec s = Img(0, 0, 8, 16, idx);
    s.interlaced = true;
    b.Image(s).Trailer();

    Screen *screen = CreateScreen(SCREENKIND_ARGB32, 64, 64);
    HostSetImageScreen(host, screen);
    Object *obj = NewHostImage(host, screen);
    std::vector<std::vector<ULONG>> snapshots;
    std::vector<std::pair<IPTR, IPTR>> bands;
    ImageState(obj)->OnCall = [&](const ImageCall &c) {
        if (c.Method != CVM_RowsDone)
            return;
        bands.push_back({c.Words[0], c.Words[1]});
        std::vector<ULONG> px;
        FrameToARGB(screen, &ImageRecord(obj)->First, px);
        snapshots.push_back(px);
    };
    TestStream stream(U(b.bytes()), ReadPattern::ByteByByte);
    EXPECT_EQ(Pixelgate()->PG_DecodeImage(pg, stream.Stream(), obj, CODEC_GIF), 0);
    std::vector<std::pair<IPTR, IPTR>> wantBands{{0, 8},  {8, 8},  {4, 4},  {12, 4}, {2, 2},  {6, 2},
                                                 {10, 2}, {14, 2}, {1, 1},  {3, 1},  {5, 1},  {7, 1},
                                                 {9, 1},  {11, 1}, {13, 1}, {15, 1}};
    EXPECT_EQ(bands, wantBands);
    // Source row shown at each output row after passes 1, 2, 3 and 4.
    auto rowAfter = [](int pass, int y) {
        const int grain[] = {8, 4, 2, 1};
        return y / grain[pass] * grain[pass];
    };
    const size_t lastCall[] = {1, 3, 7, 15};
    auto want = ExpectedArgb(idx, pal);
    for (int pass = 0; pass < 4 && snapshots.size() == 16; pass++) {
        auto shown = Visible(std::vector<uint32_t>(snapshots[lastCall[pass]].begin(), snapshots[lastCall[pass]].end()));
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 8; x++)
                ASSERT_EQ(shown[y * 8 + x], want[rowAfter(pass, y) * 8 + x]) << "pass " << pass + 1 << " row " << y;
    }
    DisposeObject(obj);
    DeleteScreen(screen);
}

// Palette screens: two pens per colour in a checkerboard laid in frame
// coordinates, enlarged rows written as pairs and copied; transparent
// pixels pen 0 and mask 0.
TEST_F(GifCodec, PenPairsOnPaletteScreens)
{
    IHost *ihost = GetInterfaceAs<IHost>(&host->Lib, "main", 1);
    ASSERT_NE(ihost, nullptr);
    auto pal = Palette(5, 12);
    auto idx = Pattern(7, 5, 5, 3);
    struct Case {
        int left, top;
        UWORD outW, outH;  // 0xFFFF: natural
        bool interlaced;
        int transparent;
    } cases[] = {{0, 0, 0xFFFF, 0xFFFF, false, -1}, {3, 1, 0xFFFF, 0xFFFF, false, -1}, {0, 0, 0xFFFF, 0xFFFF, true, 2},
                 {3, 1, 22, 27, false, 4},            {1, 2, 22, 27, true, -1},           {0, 0, 7, 15, false, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << " " << c.outW << "x" << c.outH);
        GifBuilder b(11, 9, pal);
        if (c.transparent >= 0)
            b.Control(0, 0, c.transparent);
        ImageSpec s = Img(c.left, c.top, 7, 5, idx);
        s.interlaced = c.interlaced;
        b.Image(s).Trailer();
        DecodeOptions opt;
        opt.ScreenKind = SCREENKIND_PAL8;
        opt.Width = c.outW == 0xFFFF ? 0xFFFF : c.outW;
        opt.Height = c.outH == 0xFFFF ? 0xFFFF : c.outH;
        opt.RowsInOrder = !c.interlaced && c.top == 0;
        DecodeResult r = Run(b.bytes(), opt);
        ASSERT_EQ(r.Frames.size(), 1u);
        Screen *screen = CreateScreen(SCREENKIND_PAL8, 16, 16);
        std::vector<UBYTE> rgb;
        for (auto &p : pal)
            rgb.insert(rgb.end(), {p.r, p.g, p.b});
        rgb.resize(8 * 3);
        std::vector<UWORD> pairs(16);
        ihost->Host_ObtainColourTablePens(ihost, rgb.data(), pairs.data(), 8, screen);
        DeleteScreen(screen);
        const ULONG W = r.FrameRecords[0].Width, H = r.FrameRecords[0].Height;
        const ULONG outW = c.outW == 0xFFFF ? 11 : c.outW, outH = c.outH == 0xFFFF ? 9 : c.outH;
        ASSERT_EQ(W, outW);
        ASSERT_EQ(H, outH);
        ULONG stepX = outW == 11 ? 0x10000 : (outW << 16) / 11, stepY = outH == 9 ? 0x10000 : (outH << 16) / 9;
        auto pos = [](ULONG p, ULONG step) { return ULONG((UQUAD(p) * step + 0x8000) >> 16); };
        ULONG x0 = pos(c.left, stepX), y0 = pos(c.top, stepY);
        ULONG x1 = std::min(W, x0 + pos(7, stepX)), y1 = std::min(H, y0 + pos(5, stepY));
        for (ULONG y = 0; y < H; y++)
            for (ULONG x = 0; x < W; x++) {
                ULONG raw = r.RawPixels[0][y * W + x];
                ULONG alpha = r.Frames[0].Pixels[y * W + x] >> 24;
                if (x < x0 || x >= x1 || y < y0 || y >= y1) {
                    ASSERT_EQ(raw, 0u) << x << "," << y;
                    continue;
                }
                // Source pixel of this output pixel.
                ULONG sx = 0, sy = 0;
                while (sx + 1 < 7 && x0 + pos(sx + 1, stepX) <= x)
                    sx++;
                while (sy + 1 < 5 && y0 + pos(sy + 1, stepY) <= y)
                    sy++;
                int v = idx[sy * 7 + sx];
                if (v == c.transparent) {
                    ASSERT_EQ(raw, 0u) << x << "," << y;
                    ASSERT_EQ(alpha, 0u) << x << "," << y;
                } else {
                    ASSERT_EQ(raw, ULONG(pairs[2 * v + ((x + y) & 1)] & 0xFF)) << x << "," << y;
                    ASSERT_EQ(alpha, 255u) << x << "," << y;
                }
            }
    }
    DropInterface(reinterpret_cast<Interface *>(ihost));
}

// Dithering: an interlaced image ends with the same pens and mask as the
// same image stored without interlace.
TEST_F(GifCodec, DitheredInterlacedEqualsDitheredStraight)
{
    auto pal = Palette(64, 13);
    for (int h : {1, 2, 3, 9, 16, 21}) {
        for (int transparent : {-1, 5}) {
            auto idx = Pattern(13, h, 64, uint32_t(h));
            DecodeResult results[2];
            for (int interlaced = 0; interlaced < 2; interlaced++) {
                GifBuilder b(13, h, pal);
                if (transparent >= 0)
                    b.Control(0, 0, transparent);
                ImageSpec s = Img(0, 0, 13, h, idx);
                s.interlaced = interlaced;
                b.Image(s).Trailer();
                DecodeOptions opt;
                opt.ScreenKind = SCREENKIND_PAL8;
                opt.Dither = true;
                opt.Width = 20;
                opt.Height = UWORD(h * 2);
                opt.RowsInOrder = !interlaced;
                results[interlaced] = Run(b.bytes(), opt);
                ASSERT_EQ(results[interlaced].Frames.size(), 1u);
            }
            EXPECT_EQ(results[0].RawPixels, results[1].RawPixels) << "height " << h;
            EXPECT_TRUE(results[0].Frames == results[1].Frames) << "height " << h;
        }
    }
}

// Frames that cannot be shown: a later image outside the screen is dropped
// (the ring stays whole), one of output size 0 becomes a blank frame, and
// an enlarged offset first image whose rounding reaches past the frame
// stops at its edge (the stand-in graphics report any write outside).
TEST_F(GifCodec, FramesAtTheEdges)
{
    auto pal = Palette(4, 2);
    GifBuilder b(6, 6, pal);
    b.Image(Img(0, 0, 6, 6, Pattern(6, 6, 4, 1)));
    b.Control(2, 7).Image(Img(9, 0, 3, 3, Pattern(3, 3, 4, 2)));
    b.Image(Img(4, 4, 5, 5, Pattern(5, 5, 4, 3)));
    b.Trailer();
    DecodeResult r = Run(b.bytes());
    ASSERT_EQ(r.Frames.size(), 2u);
    EXPECT_EQ(DecodeStates(r), (std::vector<IPTR>{6, 9}));
    // Cut to the screen: 2 x 2 of the 5 x 5 image at 4,4.
    EXPECT_EQ(r.FrameRecords[1].Width, 2);
    EXPECT_EQ(r.FrameRecords[1].Height, 2);
    auto five = Pattern(5, 5, 4, 3);
    EXPECT_EQ(Shown(r.Frames[1]), ExpectedArgb({five[0], five[1], five[5], five[6]}, pal));
    EXPECT_EQ(r.FrameRecords[1].Delay, 100u) << "the dropped image's delay went with it";

    // A reduced animation whose second frame shrinks to nothing.
    GifBuilder c(40, 40, pal);
    c.Image(Img(0, 0, 40, 40, Pattern(40, 40, 4, 4)));
    c.Image(Img(10, 10, 1, 1, {2}));
    c.Trailer();
    DecodeOptions small;
    small.Width = 10;
    small.Height = 10;
    DecodeResult s = Run(c.bytes(), small);
    ASSERT_EQ(s.Frames.size(), 2u);
    EXPECT_EQ(s.FrameRecords[1].Width, 1);
    EXPECT_EQ(s.FrameRecords[1].RowsDone, 1);
    EXPECT_EQ(s.Record.Animated, 1u);

    // Images of no width: one at a nonzero left reaches onto the screen and
    // gets a frame (blank when later, screen-sized when first); one at the
    // left edge does not.
    struct NoWidth {
        const char *name;
        bool first;
        int left;
        size_t frames;
        std::vector<IPTR> states;
    } noWidth[] = {
        {"later, left 2", false, 2, 2, {6, 9}},
        {"later, left 0", false, 0, 1, {6}},
        {"first, left 2", true, 2, 1, {6}},
    };
    for (const NoWidth &c : noWidth) {
        GifBuilder g(6, 6, pal);
        if (!c.first)
            g.Image(Img(0, 0, 6, 6, Pattern(6, 6, 4, 1)));
        g.Image(Img(c.left, 1, 0, 3, {})).Trailer();
        DecodeOptions opt;
        opt.RowsInOrder = false;  // a first image's rows start at its top
        DecodeResult z = Run(g.bytes(), opt);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(z.Status, 0);
        ASSERT_EQ(z.Frames.size(), c.frames);
        EXPECT_EQ(DecodeStates(z), c.states);
        EXPECT_EQ(z.Record.Animated, c.frames > 1 ? 1u : 0u);
        const CVFrame &last = z.FrameRecords.back();
        if (c.first) {
            EXPECT_EQ(last.Width, 6);
            EXPECT_EQ(last.RowsDone, 4) << "rows 1 to 3 reported";
        } else if (c.frames == 2) {
            EXPECT_EQ(last.Width, 1);
            EXPECT_EQ(last.Height, 3);
            EXPECT_EQ(last.RowsDone, 3);
            EXPECT_EQ(last.Left, 2);
            EXPECT_EQ(Shown(z.Frames[1]), std::vector<uint32_t>(3, 0u)) << "transparent";
        }
    }

    // 2 x 2 screen shown at 3 x 3, image of 1 x 1 at 1,1: offset and size
    // both round up to 2.
    for (ULONG kind : {SCREENKIND_ARGB32, SCREENKIND_PAL8}) {
        GifBuilder d(2, 2, pal);
        d.Image(Img(1, 1, 1, 1, {3})).Trailer();
        DecodeOptions big;
        big.ScreenKind = kind;
        big.Width = 3;
        big.Height = 3;
        big.RowsInOrder = false;
        DecodeResult e = Run(d.bytes(), big);
        ASSERT_EQ(e.Frames.size(), 1u);
        EXPECT_EQ(e.Frames[0].Width, 3u);
        EXPECT_EQ(e.Record.First.RowsDone, 3);
    }
}

// Pen pairs also on planar palette bitmaps and on the host's own bitmaps.
TEST_F(GifCodec, PenPairsOnEveryPaletteBitmap)
{
    auto pal = Palette(4, 21);
    auto idx = Pattern(9, 7, 4, 5);
    GifBuilder b(9, 7, pal);
    b.Control(0, 0, 1).Image(Img(0, 0, 9, 7, idx)).Trailer();
    DecodeResult results[3];
    for (int k = 0; k < 3; k++) {
        DecodeOptions opt;
        opt.ScreenKind = k == 1 ? SCREENKIND_PAL8_PLANAR : SCREENKIND_PAL8;
        opt.HostBitMaps = k == 2;
        opt.Width = 18;
        opt.Height = 21;
        results[k] = Run(b.bytes(), opt);
        ASSERT_EQ(results[k].Frames.size(), 1u);
    }
    EXPECT_EQ(results[0].RawPixels, results[1].RawPixels);
    EXPECT_EQ(results[0].RawPixels, results[2].RawPixels);
    EXPECT_TRUE(results[0].Frames == results[2].Frames);
}
