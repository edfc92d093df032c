// Decoding through pixelgate into frames: the files libjpeg's tools make,
// against djpeg, in every read size and both redisplay modes; scaling;
#include "common/corpus.h"
// palette screens; the order of reports; damaged streams.
#include "jpeg/jpeg_testkit.h"

#include <numeric>

namespace jpegtest {
namespace {

// One input file of the table below. Args is compared as a whole with four words, cmyk, ycck,
// comment and transcoded, which pick a special builder; other text goes to cjpeg as it stands.
struct Fixture {
    const char *Name;
    std::string Args;  // cjpeg arguments; "cmyk" and "ycck" are made with the compress API
    ULONG Width, Height;
};

std::vector<UBYTE> MakeFixture(const Fixture &f)
{
    if (f.Args == "cmyk" || f.Args == "ycck")
        return MakeFourComponentJpeg(f.Args == "ycck", f.Width, f.Height);
    // 60000 bytes still fit one marker segment, whose 16-bit length field ends at 65535, but they
    // are spread over at least 15 reads of 4096 bytes, so skipping the comment has to carry on
    // from read to read.
    if (f.Args == "comment")
        return WithComment(MakeJpeg("", f.Width, f.Height), 60000);
    if (f.Args == "transcoded")
        return Jpegtran(MakeJpeg("-sample 2x1", f.Width, f.Height), "-progressive -arithmetic");
    return MakeJpeg(f.Args, f.Width, f.Height);
}

// 67 x 45 does not fill its coding units: at 2x2 sampling these are 16 x 16, so 5 x 3 of them
// cover 80 x 48, and 13 columns and 3 rows are padding that must not reach the frame. In
// restartBlocks, 50 x 21 at 2x1 gives 4 units a row with a restart after 3, so restarts fall
// inside rows.
const Fixture kFixtures[] = {
    {"baseline420", "", 67, 45},
    {"baseline422", "-sample 2x1", 67, 45},
    {"baseline444", "-sample 1x1", 67, 45},
    {"grey", "-grayscale", 53, 31},
    {"progressive", "-progressive", 67, 45},
    {"progressive444", "-progressive -sample 1x1", 40, 40},
    {"arithmetic", "-arithmetic", 67, 45},
    {"arithmeticProgressive", "-arithmetic -progressive", 67, 45},
    {"restarts", "-restart 1", 67, 45},
    {"restartBlocks", "-restart 3B -sample 2x1", 50, 21},
    {"optimized", "-optimize -sample 2x1", 67, 45},
    {"rgb", "-rgb", 33, 17},
    {"largeMarker", "comment", 67, 45},
    {"transcoded", "transcoded", 67, 45},
    {"tiny", "", 1, 1},
    {"oddSizes", "-sample 2x1", 17, 3},
    {"cmyk", "cmyk", 37, 23},
    {"ycck", "ycck", 37, 23},
};

class FixtureTest : public JpegTest, public ::testing::WithParamInterface<Fixture> {};

TEST_P(FixtureTest, NaturalSizeEqualsDjpegInEveryReadSizeAndMode)
{
    if (!ToolsPresent())
        GTEST_SKIP() << "libjpeg-turbo-progs missing";
    const Fixture &f = GetParam();
    std::vector<UBYTE> jpeg = MakeFixture(f);
    ASSERT_FALSE(jpeg.empty());
    Pixmap ref = Reference(jpeg);
    ASSERT_EQ(ref.Width, f.Width);
    // Reads of one byte make the data run out inside markers and in the middle of coded blocks, so
    // the decoder has to stop and resume at any byte; 2047 and 2048 lie on both sides of a power
    // of two.
    for (LONG chunk : {1, 100, 2047, 2048, 4096}) {
        for (bool progressive : {false, true}) {
            RunOptions opt;
            opt.Chunk = chunk;
            opt.Progressive = progressive;
            RunResult r = Run(jpeg, opt);
            SCOPED_TRACE(std::string("reads of ") + std::to_string(chunk) + (progressive ? ", redisplay" : ""));
            ASSERT_EQ(r.Status, 0);
            ASSERT_TRUE(r.HasFrame);
            EXPECT_TRUE(SameRGB(r.Frame, ref));
            EXPECT_EQ(r.Record.First.RowsDone, f.Height);
            EXPECT_EQ(r.Record.Scaled, 0u);
            EXPECT_TRUE(r.Drained);
            EXPECT_EQ(r.Output, "");
        }
    }
}

// gtest accepts only letters, digits and underscores in these names and wants them unique, so a
// new row in the table needs a Name of that kind.
INSTANTIATE_TEST_SUITE_P(Files, FixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(JpegTest, TrueColourScreensOfEveryDepth)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("", 67, 45);
    Pixmap ref = Reference(jpeg);
    RunOptions opt;
    opt.ScreenKind = SCREENKIND_RGB24;
    RunResult r = Run(jpeg, opt);
    ASSERT_EQ(r.Status, 0);
    EXPECT_TRUE(SameRGB(r.Frame, ref));
    // A 16-bit screen keeps the high bits of each component.
    opt.ScreenKind = SCREENKIND_RGB16;
    r = Run(jpeg, opt);
    ASSERT_EQ(r.Status, 0);
    // The mask keeps 5, 6 and 5 bits of red, green and blue and drops alpha. A red of 0x7B may
    // come back as 0x78 or, with its low bits filled, as 0x7F; both give 0x78 here.
    for (size_t i = 0; i < ref.Pixels.size(); ++i)
        ASSERT_EQ(r.Frame.Pixels[i] & 0xF8FCF8, ref.Pixels[i] & 0xF8FCF8) << i;
}

// ---------------------------------------------------------------- scaling

struct ScaleCase {
    UWORD Width, Height;
    ULONG OutW, OutH;
};

class ScaleTest : public JpegTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ScaleTest, FrameAndBandsFollowTheNegotiation)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    const ScaleCase &c = GetParam();
    // Both chroma upsamplers: 2x2 runs with context rows, and dropped rows
    // are left unconverted in either.
    for (int kind = 0; kind < 4; ++kind) {
        // Bit 0 of kind picks progressive, the upper half picks 2x2 sampling: 0 is 2x1 baseline, 1
        // is 2x1 progressive, 2 is 2x2 baseline and 3 is 2x2 progressive.
        const bool progressive = kind & 1;
        std::string args = kind < 2 ? "-sample 2x1" : "-sample 2x2";
        if (progressive)
            args += " -progressive";
        std::vector<UBYTE> jpeg = MakeJpeg(args, 100, 50);
        Pixmap ref = Reference(jpeg);
        std::vector<Band> bands;
        Pixmap expected = ScaleReference(ref, c.Width, c.Height, &bands);
        // The sizes written in the table check the reference first; otherwise a slip in its
        // rounding could make a wrong size look expected.
        ASSERT_EQ(expected.Width, c.OutW);
        ASSERT_EQ(expected.Height, c.OutH);
        RunOptions opt;
        opt.Width = c.Width;
        opt.Height = c.Height;
        opt.Progressive = progressive;
        opt.Chunk = 700;
        RunResult r = Run(jpeg, opt);
        SCOPED_TRACE(args);
        ASSERT_EQ(r.Status, 0);
        EXPECT_EQ(r.Record.First.Width, c.OutW);
        EXPECT_EQ(r.Record.First.Height, c.OutH);
        EXPECT_EQ(r.Record.First.NaturalWidth, 100);
        EXPECT_EQ(r.Record.First.NaturalHeight, 50);
        EXPECT_EQ(r.Record.Scaled, (c.OutW != 100 || c.OutH != 50) ? 1u : 0u);
        EXPECT_TRUE(SameRGB(r.Frame, expected));
        // Every pass reports the same bands.
        ASSERT_FALSE(bands.empty());
        // The remainder needs a non-empty list, hence the check before it. Two passes over 25
        // bands give 50 reports, and report 30 is compared with expected band 5.
        ASSERT_EQ(r.Bands.size() % bands.size(), 0u);
        for (size_t i = 0; i < r.Bands.size(); ++i)
            EXPECT_EQ(r.Bands[i], bands[i % bands.size()]) << i;
        if (!progressive) {
            EXPECT_EQ(r.Bands.size(), bands.size());
        }
    }
}

// Covers a derived side (50 wide gives 25 high), exact doubling, uneven factors, the natural size
// given outright, and both mixtures: 300 x 13 widens while it drops rows, 7 x 150 does the
// reverse.
INSTANTIATE_TEST_SUITE_P(Sizes, ScaleTest,
                         ::testing::Values(ScaleCase{50, 0xFFFF, 50, 25}, ScaleCase{200, 100, 200, 100},
                                           ScaleCase{0xFFFF, 30, 60, 30}, ScaleCase{133, 77, 133, 77},
                                           ScaleCase{300, 13, 300, 13}, ScaleCase{100, 50, 100, 50},
                                           ScaleCase{7, 150, 7, 150}));

// A width of zero still gives a frame one pixel wide, with all its rows marked done and no band
// reported. How the decode ends then depends on whether the rest of the file is read.
TEST_F(JpegTest, ZeroSideGivesABlankFrame)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    RunOptions opt;
    opt.Width = 0;
    // A single-scan file whose rows are never read ends as a libjpeg error.
    RunResult r = Run(MakeJpeg("", 40, 30), opt);
    EXPECT_EQ(r.Status, 44);
    EXPECT_EQ(r.States, std::vector<IPTR>{CVV_DecodeState_Ready});
    EXPECT_TRUE(r.Bands.empty());
    EXPECT_EQ(r.Record.First.Width, 1);
    EXPECT_EQ(r.Record.First.RowsDone, r.Record.First.Height);
    // Shown progressively, the rest of the data is read and the frame stands.
    opt.Progressive = true;
    r = Run(MakeJpeg("-progressive", 40, 30), opt);
    EXPECT_EQ(r.Status, 0);
    EXPECT_TRUE(r.Bands.empty());
}

// ---------------------------------------------------------------- palette screens

TEST_F(JpegTest, PenPairsFormACheckerboardOfTheHostsPens)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("", 41, 27);
    for (ULONG kind : {ULONG(SCREENKIND_PAL8), ULONG(SCREENKIND_PAL8_PLANAR)}) {
        // The open width draws the natural 41 columns, 90 makes the codec scale first. The
        // checkerboard must follow the output position in both cases, not the source position.
        for (UWORD w : {UWORD(0xFFFF), UWORD(90)}) {
            RunOptions opt;
            opt.ScreenKind = kind;
            opt.Width = w;
            RunResult r = Run(jpeg, opt);
            ASSERT_EQ(r.Status, 0);
            Screen *screen = CreateScreen(kind, 16, 16);
            HostSetImageScreen(host, screen);
            Pixmap expected = ScaleReference(Reference(jpeg), w, 0xFFFF, nullptr);
            ASSERT_EQ(r.Frame.Width, expected.Width);
            size_t bad = 0;
            for (ULONG y = 0; y < expected.Height; ++y)
                for (ULONG x = 0; x < expected.Width; ++x) {
                    ULONG pair = HostPenPair(host, expected.At(x, y) & 0xFFFFFF);
                    // A pair carries one pen in bits 0 to 7 and the other in bits 16 to 23. With a
                    // pair of 0x00050003, pixel (0,0) must hold pen 3, and (1,0) and (0,1) pen 5.
                    ULONG pen = ((x + y) & 1) == 0 ? (pair & 0xFF) : ((pair >> 16) & 0xFF);
                    bad += r.Raw[size_t(y) * expected.Width + x] != pen;
                }
            DeleteScreen(screen);
            EXPECT_EQ(bad, 0u) << cvtest::ScreenName(kind) << " width " << w;
        }
    }
}

TEST_F(JpegTest, DitheringDiffusesTheErrorAndShowsOnceInProgressiveMode)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 48, 32);
    Pixmap ref = Reference(jpeg);
    RunOptions opt;
    opt.ScreenKind = SCREENKIND_PAL8;
    RunResult pens = Run(jpeg, opt);
    opt.Dither = true;
    RunResult dithered = Run(jpeg, opt);
    ASSERT_EQ(dithered.Status, 0);
    EXPECT_NE(dithered.Raw, pens.Raw);
    // Error diffusion keeps the average colour.
    for (int shift : {16, 8, 0}) {
        // For one component at a time, the mean over all pixels may move by at most 6 of 255.
        // Single pixels can be much further off, since a palette has few colours; the neighbours
        // have to make up for them.
        double want = 0, got = 0;
        for (size_t i = 0; i < ref.Pixels.size(); ++i) {
            want += (ref.Pixels[i] >> shift) & 0xFF;
            got += (dithered.Frame.Pixels[i] >> shift) & 0xFF;
        }
        EXPECT_NEAR(got / ref.Pixels.size(), want / ref.Pixels.size(), 6.0) << shift;
    }
    // Redisplayed as the scans arrive, the last pass is the same dithering.
    opt.Progressive = true;
    opt.Chunk = 200;
    RunResult passes = Run(jpeg, opt);
    ASSERT_EQ(passes.Status, 0);
    // Exact equality of the pens requires that the last pass starts without error carried over
    // from the pass before it.
    EXPECT_EQ(passes.Raw, dithered.Raw);
    EXPECT_GT(passes.Bands.size(), dithered.Bands.size());
}

// ---------------------------------------------------------------- reports

TEST_F(JpegTest, SingleScanReportsEachRowOnceWithTheEighthRowFlag)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    RunResult r = Run(MakeJpeg("", 30, 40));
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.States, std::vector<IPTR>{CVV_DecodeState_Ready});
    ASSERT_EQ(r.Bands.size(), 40u);
    for (ULONG i = 0; i < 40; ++i) {
        EXPECT_EQ(r.Bands[i], (Band{i, 1}));
        // The flag is expected on rows 6, 14, 22, 30 and 38: for row 6, (6 + 1) % 8 is 7. It goes
        // by the row index plus one, not by the index.
        EXPECT_EQ(r.Flags[i], (i + 1) % 8 == 7 ? 1u : 0u) << i;
    }
    // The ready state comes before the first row; rows done covers each band.
    bool ready = false;
    // Bands and States are separate lists and lose their order against each other; Calls keeps it,
    // so the check walks that one.
    for (const ImageCall &c : r.Calls) {
        if (c.Method == CVM_DecodeState)
            ready = true;
        if (c.Method == CVM_RowsShown) {
            EXPECT_TRUE(ready);
            // Words holds the first row and the count, so the call for band {6, 1} must already
            // see at least 7 rows done.
            EXPECT_GE(c.RowsDoneSeen, c.Words[0] + c.Words[1]);
        }
    }
}

// The file has several scans but redisplay is off, so the codec first reports that it shows no
// progress, and reports ready with a single pass of 40 rows after that.
TEST_F(JpegTest, MultiScanFileWithoutRedisplayIsShownOnceWhenComplete)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    RunOptions opt;
    opt.Chunk = 100;
    RunResult r = Run(MakeJpeg("-progressive", 30, 40), opt);
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.States, (std::vector<IPTR>{CVV_DecodeState_NoProgressive, CVV_DecodeState_Ready}));
    EXPECT_EQ(r.Bands.size(), 40u);
}

TEST_F(JpegTest, RedisplayReportsEveryPassAndNeverLowersRowsDone)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    RunOptions opt;
    opt.Progressive = true;
    opt.Chunk = 100;
    RunResult r = Run(MakeJpeg("-progressive", 30, 40), opt);
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.States, std::vector<IPTR>{CVV_DecodeState_Ready});
    ASSERT_GT(r.Bands.size(), 40u * 3);
    EXPECT_EQ(r.Bands.size() % 40, 0u) << "whole passes";
    UWORD seen = 0;
    for (size_t i = 0; i < r.Bands.size(); ++i) {
        EXPECT_EQ(r.Bands[i], (Band{ULONG(i % 40), 1}));
    }
    // A later pass starts again at row 0, but the count of rows done stays at its peak: once a
    // pass has brought it to 40, row 0 of the next pass must still see 40.
    for (const ImageCall &c : r.Calls)
        if (c.Method == CVM_RowsShown) {
            EXPECT_GE(c.RowsDoneSeen, seen);
            seen = c.RowsDoneSeen;
        }
    // Whole reads leave no gap for a redisplay before the data is in.
    opt.Chunk = 4096;
    r = Run(MakeJpeg("-progressive", 30, 40), opt);
    EXPECT_LE(r.Bands.size(), 40u * 2);
}

// ---------------------------------------------------------------- damaged data

TEST_F(JpegTest, TruncatedStreamsFailAndKeepTheRowsShown)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    for (const char *args : {"", "-progressive"}) {
        std::vector<UBYTE> jpeg = MakeJpeg(args, 64, 64);
        Pixmap ref = Reference(jpeg);
        // 10 bytes end inside the first header segment, before any size is known. The last cut
        // takes off just the two-byte end marker, so all the picture data is there and the decode
        // must still report failure.
        for (size_t cut : {size_t(10), jpeg.size() / 3, jpeg.size() * 2 / 3, jpeg.size() - 2}) {
            std::vector<UBYTE> part(jpeg.begin(), jpeg.begin() + long(cut));
            for (bool progressive : {false, true}) {
                RunOptions opt;
                opt.Progressive = progressive;
                opt.Chunk = 512;
                RunResult r = Run(part, opt);
                SCOPED_TRACE(std::string(args) + " cut at " + std::to_string(cut));
                EXPECT_EQ(r.Status, 44);
                EXPECT_EQ(r.Output, "");
                if (!r.HasFrame)
                    continue;
                // Rows shown by a single pass are final; they stay.
                if (std::string(args).empty()) {
                    // RowsDone is a promise to the viewer: the rows before it must equal those of
                    // the whole file, and the rows from there on are not looked at.
                    for (ULONG y = 0; y < r.Record.First.RowsDone; ++y)
                        for (ULONG x = 0; x < 64; ++x)
                            ASSERT_EQ(r.Frame.At(x, y) & 0xFFFFFF, ref.At(x, y) & 0xFFFFFF) << x << "," << y;
                    if (cut > jpeg.size() / 2) {
                        EXPECT_GT(r.Record.First.RowsDone, 0);
                    }
                } else if (progressive && cut > jpeg.size() / 2) {
                    EXPECT_EQ(r.Record.First.RowsDone, 64) << "earlier passes were shown";
                }
            }
        }
    }
}

TEST_F(JpegTest, CorruptAndForeignDataFailQuietly)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("", 32, 32);
    std::vector<std::vector<UBYTE>> cases;
    cases.push_back(cvtest::Bytes("GIF89a not a jpeg at all, just text"));
    std::vector<UBYTE> badHeader = jpeg;
    // Starts at 2 to leave the start marker in place, so the file begins like a JPEG and goes
    // wrong in what follows.
    for (size_t i = 2; i < 40 && i < badHeader.size(); ++i)
        badHeader[i] = 0x5A;
    cases.push_back(badHeader);
    cases.push_back(std::vector<UBYTE>{0xFF, 0xD8});
    cases.push_back({});
    for (const auto &data : cases) {
        RunResult r = Run(data);
        EXPECT_EQ(r.Status, 44);
        EXPECT_EQ(r.Output, "");
        EXPECT_FALSE(r.HasFrame);
    }
    // Damage inside the entropy-coded data is libjpeg's warning only.
    std::vector<UBYTE> damaged = jpeg;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8; ++i)
        damaged[i] ^= 0x55;
    RunResult r = Run(damaged);
    // Both endings are right: the decoder may pick up again after bad codes, or the changed bytes
    // may form a marker that stops it.
    EXPECT_TRUE(r.Status == 0 || r.Status == 44);
    EXPECT_EQ(r.Output, "");
}

TEST_F(JpegTest, ReadErrorEndsTheDecode)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("", 64, 64);
    RunOptions opt;
    opt.Chunk = 300;
    // The error strikes half way through the file, so the codec must give up there and not go on
    // to the end of the stream.
    opt.ReadErrorAt = long(jpeg.size() / 2);
    RunResult r = Run(jpeg, opt);
    EXPECT_EQ(r.Status, 44);
    EXPECT_FALSE(r.Drained);
}

}  // namespace
}  // namespace jpegtest

extern "C" int JpegFuzzOne(const uint8_t *data, size_t size);

// The fuzz target's corpus, replayed through the module and the codec.
TEST(JpegFuzzCorpus, Replays) { cvtest::ReplayCorpus(CV_FUZZ_CORPUS_DIR, JpegFuzzOne, 3); }
