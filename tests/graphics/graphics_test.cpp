// The graphics stand-in: bitmap kinds, pixel round trips, checked writes and
// the library interface.
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Exercises bitmap allocation, blits, chunky writes and single-pixel reads, first by direct calls
// and last through an opened library's interface. A screen's bitmap often serves as the friend
// that steers the layout of a new one, and each test frees what it made before it returns. Refused
// operations raise a shared fault count, which the fixture clears before each test. The fixture
// also compares the number of live bitmaps before and after, so a leak fails the test that caused
// it.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GraphicsResetFaults();
        bitmaps = GraphicsLiveBitMaps();
    }
    // Runs even when an ASSERT has left the test body early and skipped its frees, so a mismatch
    // here may only follow from an earlier failure.
    void TearDown() override { EXPECT_EQ(GraphicsLiveBitMaps(), bitmaps); }
    size_t bitmaps = 0;
};

TEST_F(GraphicsTest, FriendAndMinPlanesDecideTheKind)
{
    // The first two rows differ only in BMF_MINPLANES: with it the bitmap takes the friend's
    // chunky layout, without it it stays planar. The third row shows that the flag gains nothing
    // when the friend itself is planar.
    struct Case {
        ULONG Screen;
        ULONG Flags;
        PixelLayout Layout;
        ULONG IsRtg;
    } cases[] = {
        {SCREENKIND_PAL8, BMF_CLEAR | BMF_MINPLANES, PIXLAYOUT_CLUT8, 1},
        {SCREENKIND_PAL8, BMF_CLEAR, PIXLAYOUT_PLANAR, 0},
        {SCREENKIND_PAL8_PLANAR, BMF_CLEAR | BMF_MINPLANES, PIXLAYOUT_PLANAR, 0},
        {SCREENKIND_RGB16, BMF_CLEAR | BMF_MINPLANES, PIXLAYOUT_RGB16, 1},
        {SCREENKIND_ARGB32, BMF_CLEAR | BMF_MINPLANES, PIXLAYOUT_ARGB32, 1},
    };
    for (const Case &c : cases) {
        Screen *s = CreateScreen(c.Screen, 32, 8);
        ASSERT_NE(s, nullptr);
        ULONG depth = GetBitMapAttr(s->RastPort.BitMap, BMA_DEPTH);
        // A friend deeper than 8 bits passes on its own depth; otherwise 8 is asked for. Width 21
        // lies between 16 and 32, so it is reported as 32 below, while height 3 is not rounded.
        BitMap *bm = AllocBitMap(21, 3, depth > 8 ? depth : 8, c.Flags, s->RastPort.BitMap);
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(BitMapLayout(bm), c.Layout);
        EXPECT_EQ(GetBitMapAttr(bm, BMA_ISRTG), c.IsRtg);
        EXPECT_EQ(GetBitMapAttr(bm, BMA_WIDTH), 32u);  // padded to 16 pixels
        EXPECT_EQ(GetBitMapAttr(bm, BMA_HEIGHT), 3u);
        FreeBitMap(bm);
        DeleteScreen(s);
    }
    // True-colour depths need an RTG friend.
    EXPECT_EQ(AllocBitMap(8, 8, 24, BMF_CLEAR, nullptr), nullptr);
    EXPECT_EQ(AllocBitMap(0, 8, 8, BMF_CLEAR, nullptr), nullptr);
    // One more than 16 bits can hold. The next request keeps both sides at 65535, so there it is
    // the total size that is refused.
    EXPECT_EQ(AllocBitMap(65536, 8, 8, BMF_CLEAR, nullptr), nullptr);
    // A planar bitmap whose planes together pass the cap fails whole.
    EXPECT_EQ(AllocBitMap(65535, 65535, 8, BMF_CLEAR, nullptr), nullptr);
}

TEST_F(GraphicsTest, HostMadeBitMapsAreRecognisedAndRefused)
{
    BitMap *bm = AllocForeignBitMap(10, 4, 8);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(GetBitMapAttr(bm, BMA_ISRTG), 0u);
    EXPECT_TRUE(bm->Flags & 0x08);
    EXPECT_LT(static_cast<WORD>(bm->Rows), 0);
    // The rectangle itself fits, 10 pixels of row 0 onto row 1 of 4, so the refusal comes from the
    // kind of bitmap and not from its bounds.
    EXPECT_EQ(BltBitMap(bm, 0, 0, bm, 0, 1, 10, 1, 0xC0, 0xFF, nullptr), 0);
    EXPECT_EQ(GraphicsFaultCount(), 1u);
    FreeBitMap(bm);  // a fault too: only the host frees it
    EXPECT_EQ(GraphicsFaultCount(), 2u);
    // The refused FreeBitMap left the bitmap alive, so it still has to go back through its own
    // call.
    FreeForeignBitMap(bm);
    GraphicsResetFaults();
}

TEST_F(GraphicsTest, OutOfBoundsWritesAreFaultsAndTouchNothing)
{
    Screen *s = CreateScreen(SCREENKIND_PAL8, 16, 16);
    // Bounds follow the requested width of 10, not the padded one: column 10 is already outside in
    // the checks below.
    BitMap *bm = AllocBitMap(10, 4, 8, BMF_CLEAR | BMF_MINPLANES, s->RastPort.BitMap);
    ASSERT_NE(bm, nullptr);
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    UBYTE pens[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(BltBitMap(bm, 0, 0, bm, 0, 3, 10, 2, 0xC0, 0xFF, nullptr), 0);  // one row past the end
    EXPECT_EQ(BltBitMap(bm, 5, 0, bm, 0, 1, 6, 1, 0xC0, 0xFF, nullptr), 0);   // source past the right edge
    // Columns 1 to 10 are one too many for a width of 10. The source row has 16 bytes, so only the
    // destination is out of range.
    EXPECT_FALSE(BltBitMapTags(BLITA_Source, pens, BLITA_SrcType, BLITT_CHUNKY, BLITA_Dest, &rp, BLITA_DestType,
                               BLITT_RASTPORT, BLITA_DestX, 1, BLITA_DestY, 0, BLITA_SrcBytesPerRow, 16, BLITA_Width,
                               10, BLITA_Height, 1));
    // The corners are inclusive, so this asks for rows 3 and 4. Row 3 exists, and a write that was
    // clipped instead of refused would leave 7s there.
    WriteChunkyPixels(&rp, 0, 4, 3, 4, pens, 16);
    EXPECT_EQ(GraphicsFaultCount(), 4u);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 10; ++x) {
            // Starts at 1 so that a read which reports success without storing a value cannot pass
            // for a cleared pixel.
            ULONG v = 1;
            ASSERT_TRUE(ReadBitMapPixel(bm, x, y, &v));
            EXPECT_EQ(v, 0u);
        }
    ULONG v;
    EXPECT_FALSE(ReadBitMapPixel(bm, 10, 0, &v));
    GraphicsResetFaults();
    FreeBitMap(bm);
    DeleteScreen(s);
}

TEST_F(GraphicsTest, PixelsRoundTripInEveryLayout)
{
    for (ULONG kind : {SCREENKIND_RGB15, SCREENKIND_RGB16, SCREENKIND_RGB24, SCREENKIND_ARGB32}) {
        Screen *s = CreateScreen(kind, 8, 8);
        ULONG depth = GetBitMapAttr(s->RastPort.BitMap, BMA_DEPTH);
        BitMap *bm = AllocBitMap(5, 2, depth, BMF_CLEAR | BMF_MINPLANES, s->RastPort.BitMap);
        ASSERT_NE(bm, nullptr);
        RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = bm;
        UBYTE rgba[5 * 4] = {0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF};
        EXPECT_EQ(WritePixelArray(rgba, 0, 0, 20, PIXF_R8G8B8A8, &rp, 0, 1, 5, 1), 5);
        // Each channel is either full or zero, values that survive the narrowing to 5 or 6 bits
        // and the widening back, so one table serves all four layouts.
        const ULONG want[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
        for (LONG x = 0; x < 5; ++x) {
            ULONG v = 0;
            ASSERT_TRUE(ReadBitMapPixel(bm, x, 1, &v));
            EXPECT_EQ(v & 0xFFFFFF, want[x]) << kind << " " << x;
            // Only ARGB32 keeps the source alpha: pixel 0 reads back as 0x80FF0000. The other
            // layouts report 0xFF whatever was written.
            if (kind == SCREENKIND_ARGB32)
                EXPECT_EQ(v >> 24, ULONG(rgba[4 * x + 3]));
            else
                EXPECT_EQ(v >> 24, 0xFFu);
        }
        // Overlapping copy within the bitmap.
        EXPECT_NE(BltBitMap(bm, 0, 1, bm, 1, 1, 4, 1, 0xC0, 0xFF, nullptr), 0);
        // Pixels 0 to 3 moved to 1 to 4, so pixel 4 now holds the old pixel 3, white. A plain
        // left-to-right copy would have smeared the red of pixel 0 over it.
        ULONG v = 0;
        ReadBitMapPixel(bm, 4, 1, &v);
        EXPECT_EQ(v & 0xFFFFFF, 0xFFFFFFu);
        FreeBitMap(bm);
        DeleteScreen(s);
    }
    // Planar pens.
    BitMap *bm = AllocBitMap(12, 2, 8, BMF_CLEAR, nullptr);
    RastPort rp;
    InitRastPort(&rp);
    rp.BitMap = bm;
    UBYTE pens[12] = {0, 1, 2, 3, 128, 255, 77, 6, 5, 4, 3, 2};
    // Inclusive corners again: 0 to 11 is twelve pixels, one per entry in pens. Values 128 and 255
    // need the highest of the eight planes.
    WriteChunkyPixels(&rp, 0, 1, 11, 1, pens, 12);
    for (LONG x = 0; x < 12; ++x) {
        ULONG v = 0;
        ReadBitMapPixel(bm, x, 1, &v);
        EXPECT_EQ(v, pens[x]);
    }
    FreeBitMap(bm);
}

TEST_F(GraphicsTest, LibraryOpensByNameWithItsInterface)
{
    Library *gfx = OpenLibrary(GRAPHICSNAME, 36);
    ASSERT_NE(gfx, nullptr);
    auto *ig = GetInterfaceAs<IGraphics>(gfx, "main", 1);
    ASSERT_NE(ig, nullptr);
    BitMap *bm = ig->AllocBitMap(ig, 4, 4, 3, BMF_CLEAR, nullptr);
    ASSERT_NE(bm, nullptr);
    // A planar depth is kept as asked, 3, and not rounded up to 8.
    EXPECT_EQ(ig->GetBitMapAttr(ig, bm, BMA_DEPTH), 3u);
    ig->FreeBitMap(ig, bm);
    // The interface belongs to the open library, so it is dropped before the library is closed.
    DropInterface(reinterpret_cast<Interface *>(ig));
    CloseLibrary(gfx);
}

}  // namespace
