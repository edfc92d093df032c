// Frame allocation (screen kind x transparency x host flags, the flush and
// retry) and the row services and dithering of pixelgate.module.
#include "common/image_testkit.h"

#include <cstring>

using namespace cvtest;

namespace {

// Holds what a codec would hand to the frame services: the decode state, the image, the frame and
// a temporary RastPort. Use sets them up for one kind of screen and can be called again for the
// next; FreeFrame has to come in between.
class ServiceTest : public ImageTest {
protected:
    // Starts over on a new screen. The frame is overwritten without being freed, so a frame still
    // held from the last round would be lost; call FreeFrame first.
    void Use(ULONG kind, bool hostBitMaps = false, bool friendBitMaps = false)
    {
        DeleteScreen(screen);
        screen = CreateScreen(kind, 64, 64);
        ASSERT_NE(screen, nullptr);
        HostSetImageScreen(host, screen);
        // Both switches matter for palette screens. Option 29 alone puts the frame on one of the
        // host's own bitmaps; FrameAllocFlag takes precedence over it and gives a chunky bitmap on
        // PAL8 and a planar one on PAL8_PLANAR.
        HostSetOption(host, 29, hostBitMaps ? 1 : 0);
        host->FrameAllocFlag = friendBitMaps ? 1 : 0;
        state = DecodeState{};
        state.Screen = screen;
        state.Image = &image;
        frame = CVFrame{};
        InitRastPort(&tempRP);
        tempRP.rp_User = &tempRP;  // a mark: InitTempRastPort clears it
    }
    void TearDown() override
    {
        // The frame goes first, while its screen and the host still exist.
        FreeFrame();
        DeleteScreen(screen);
        ImageTest::TearDown();
    }
    // Frees the memory only. The charge that PG_AllocFrame made with the host stays until
    // Host_SubImageMemory is called, which tests that compare totals do themselves. Clearing both
    // pointers lets TearDown call this again after a test has already done so.
    void FreeFrame()
    {
        if (frame.BitMap) {
            IHost *ih = HostInterface(host);
            ih->Host_FreeBitMap(ih, frame.BitMap);
            DropInterface(reinterpret_cast<Interface *>(ih));
        }
        FreeVec(frame.Plane);
        frame.BitMap = nullptr;
        frame.Plane = nullptr;
    }
    // The transparency kind as stored in the frame flags, which can differ from the one asked for.
    ULONG Kind() const { return (frame.Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT; }

    Screen *screen = nullptr;
    CVImage image{};
    DecodeState state{};
    CVFrame frame{};
    RastPort tempRP{};
};

// ---------------------------------------------------------------- PG_AllocFrame

TEST_F(ServiceTest, FrameAllocationMatrix)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // The kind asked for is bent to what the screen can do. ARGB32 keeps alpha in its pixels, so 1
    // and 2 both become 2 and there is no plane. Palette screens know only the 1-bit mask, so 2
    // becomes 1. The charge is pixel bits plus plane bits: RGB16 costs 16 + 1 = 17 with a mask and
    // 16 + 8 = 24 with an alpha plane.
    struct Case {
        ULONG Screen;
        LONG Transparency;
        bool HostBitMaps, FriendBitMaps;
        PixelLayout Layout;
        ULONG Kind;            // in the frame flags
        ULONG ChargeBits;      // bits per pixel charged
        ULONG PlaneBitsPerPixel;  // 0: no plane
        // True for palette screens with FrameAllocFlag off, whether the bitmap is planar or the
        // host's own; the true-colour screens never need it.
        bool TempRastPortPrepared;
    } cases[] = {
        {SCREENKIND_ARGB32, 0, false, false, PIXLAYOUT_ARGB32, 0, 32, 0, false},
        {SCREENKIND_ARGB32, 1, false, false, PIXLAYOUT_ARGB32, 2, 32, 0, false},
        {SCREENKIND_ARGB32, 2, false, false, PIXLAYOUT_ARGB32, 2, 32, 0, false},
        {SCREENKIND_RGB24, 1, false, false, PIXLAYOUT_RGB24, 1, 25, 1, false},
        {SCREENKIND_RGB16, 0, false, false, PIXLAYOUT_RGB16, 0, 16, 0, false},
        {SCREENKIND_RGB16, 1, false, false, PIXLAYOUT_RGB16, 1, 17, 1, false},
        {SCREENKIND_RGB16, 2, false, false, PIXLAYOUT_RGB16, 2, 24, 8, false},
        {SCREENKIND_RGB15, 2, true, true, PIXLAYOUT_RGB15, 2, 24, 8, false},
        {SCREENKIND_PAL8, 0, false, false, PIXLAYOUT_PLANAR, 0, 8, 0, true},
        {SCREENKIND_PAL8, 1, false, false, PIXLAYOUT_PLANAR, 1, 9, 1, true},
        {SCREENKIND_PAL8, 2, false, false, PIXLAYOUT_PLANAR, 1, 9, 1, true},
        {SCREENKIND_PAL8, 1, true, false, PIXLAYOUT_FOREIGN, 1, 9, 1, true},
        {SCREENKIND_PAL8, 1, false, true, PIXLAYOUT_CLUT8, 1, 9, 1, false},
        {SCREENKIND_PAL8, 1, true, true, PIXLAYOUT_CLUT8, 1, 9, 1, false},
        {SCREENKIND_PAL8_PLANAR, 1, false, true, PIXLAYOUT_PLANAR, 1, 9, 1, false},
        {SCREENKIND_PAL8_PLANAR, 0, true, false, PIXLAYOUT_FOREIGN, 0, 8, 0, true},
    };
    for (const Case &c : cases) {
        Use(c.Screen, c.HostBitMaps, c.FriendBitMaps);
        std::string what = ScreenName(c.Screen) + " t" + std::to_string(c.Transparency) +
                           (c.HostBitMaps ? " opt29" : "") + (c.FriendBitMaps ? " +0x70" : "");
        HostResetImageCounters(host);
        // A marker value: it must still be there afterwards when the frame has no plane.
        ULONG bpr = 0xDEAD;
        BitMap *bm = nullptr;
        // 37 is not a multiple of eight, so padding of the row makes a difference. The charge is
        // still worked out from the 37, not from the padded width.
        const LONG w = 37, h = 5;
        LONG charge = p->PG_AllocFrame(p, w, h, &bpr, &tempRP, c.Transparency, &bm, &state, &frame);
        // A result below 0 is a negated status; from 0 up it is the charge.
        ASSERT_GE(charge, 0) << what;
        EXPECT_EQ(ULONG(charge), HostImageCharge(w, h, LONG(c.ChargeBits))) << what;
        ASSERT_NE(bm, nullptr) << what;
        EXPECT_EQ(frame.BitMap, bm) << what;
        EXPECT_EQ(BitMapLayout(bm), c.Layout) << what;
        EXPECT_EQ(frame.Width, w);
        EXPECT_EQ(frame.Height, h);
        EXPECT_EQ(frame.RowsDone, 0);
        EXPECT_EQ(frame.Flags & CVFRAMEF_ALLOCATED, CVFRAMEF_ALLOCATED) << what;
        EXPECT_EQ(Kind(), c.Kind) << what;
        if (c.PlaneBitsPerPixel) {
            ASSERT_NE(frame.Plane, nullptr) << what;
            // Rows of the plane follow the bitmap's own (padded) width.
            EXPECT_EQ(bpr, GetBitMapAttr(bm, BMA_WIDTH) * c.PlaneBitsPerPixel / 8) << what;
            // The plane must come zeroed, because rows that are not decoded yet have to read as
            // transparent.
            for (ULONG i = 0; i < bpr * h; ++i)
                ASSERT_EQ(frame.Plane[i], 0) << what;
        } else {
            EXPECT_EQ(frame.Plane, nullptr) << what;
            EXPECT_EQ(bpr, 0xDEADu) << what << ": bytes per row written without a plane";
        }
        EXPECT_EQ(HostImageCounters(host).InitTempRastPortCalls, c.TempRastPortPrepared ? 1u : 0u) << what;
        // Use left a pointer to itself in rp_User. Its loss shows that this very RastPort was
        // prepared, where the counter alone shows only that some RastPort was.
        EXPECT_EQ(tempRP.rp_User == &tempRP, !c.TempRastPortPrepared) << what;
        // Nothing was given back, so the first attempt succeeded without the retry.
        EXPECT_EQ(HostImageCounters(host).SubCalls, 0u);
        FreeFrame();
    }
}

TEST_F(ServiceTest, BlankFramesAreCompleteAndTransparent)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // A side of 0 is raised to 1 before anything is allocated or charged: 0x40 becomes 1x40 and
    // 0x0 becomes 1x1.
    struct Case {
        ULONG Screen;
        bool HostBitMaps;
        LONG W, H;
        ULONG ChargeBits;
    } cases[] = {
        {SCREENKIND_PAL8, false, 0, 0, 9},   {SCREENKIND_PAL8, true, 0, 40, 9},  {SCREENKIND_PAL8_PLANAR, false, 30, 0, 9},
        {SCREENKIND_ARGB32, false, 0, 0, 32}, {SCREENKIND_RGB16, false, 0, 9, 17},
    };
    for (const Case &c : cases) {
        Use(c.Screen, c.HostBitMaps);
        std::string what = ScreenName(c.Screen) + " " + std::to_string(c.W) + "x" + std::to_string(c.H);
        HostResetImageCounters(host);
        LONG charge = p->PG_AllocBlankFrame(p, c.W, c.H, &state, &frame);
        LONG w = c.W ? c.W : 1, h = c.H ? c.H : 1;
        ASSERT_GE(charge, 0) << what;
        EXPECT_EQ(ULONG(charge), HostImageCharge(w, h, LONG(c.ChargeBits))) << what;
        EXPECT_EQ(frame.Width, w) << what;
        EXPECT_EQ(frame.Height, h) << what;
        // Already complete, where PG_AllocFrame leaves RowsDone at 0 for the decoder to count up.
        EXPECT_EQ(frame.RowsDone, h) << what;
        // A blank frame has a 1-bit mask on every screen, ARGB32 included, where PG_AllocFrame
        // makes no plane. The ARGB32 charge stays at 32 bits per pixel, so the mask is not charged
        // there.
        EXPECT_EQ(Kind(), 1u) << what;
        ASSERT_NE(frame.Plane, nullptr) << what;
        for (LONG y = 0; y < h; ++y)
            for (LONG x = 0; x < w; ++x)
                EXPECT_EQ(FrameAlphaAt(screen, &frame, ULONG(x), ULONG(y)), 0) << what;
        EXPECT_EQ(HostImageCounters(host).InitTempRastPortCalls, 0u);
        FreeFrame();
    }
}

// A bitmap allocation that fails once: the first charge goes back, the host
// is asked to flush once, and the second attempt's charge is the result.
TEST_F(ServiceTest, FailedAllocationFlushesOnceAndRetries)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_RGB16}) {
        Use(kind);
        HostResetImageCounters(host);
        // The charge total is compared as a difference, so whatever was charged earlier does not
        // matter.
        QUAD before = HostImageCounters(host).Charged;
        ExecFailAllocation(nullptr, 1);  // the bitmap record itself
        BitMap *bm = nullptr;
        ULONG bpr = 0;
        LONG charge = p->PG_AllocFrame(p, 20, 10, &bpr, &tempRP, 1, &bm, &state, &frame);
        // Turns the failure off before the test allocates anything for itself.
        ExecFailAllocation(nullptr, 0);
        ASSERT_GT(charge, 0) << ScreenName(kind);
        HostImageAccount a = HostImageCounters(host);
        // Add, fail, Sub, flush, Add: two charges made and one given back leave exactly one, which
        // is what the caller is told.
        EXPECT_EQ(a.AddCalls, 2u);
        EXPECT_EQ(a.SubCalls, 1u);
        EXPECT_EQ(a.FlushCalls, 1u);
        ASSERT_EQ(a.SubCharges.size(), 1u);
        EXPECT_EQ(a.SubCharges[0].first, ULONG(charge));  // same size, same charge
        EXPECT_EQ(a.SubCharges[0].second, 1u);            // given back before the second Add
        EXPECT_EQ(a.Charged - before, QUAD(charge));
        FreeFrame();
        IHost *ih = HostInterface(host);
        // FreeFrame does not return the charge, so it is given back here by hand.
        ih->Host_SubImageMemory(ih, ULONG(charge));
        DropInterface(reinterpret_cast<Interface *>(ih));
    }
}

// Both attempts failing: nothing stays allocated or charged; a plane failure
// on the first attempt and a bitmap failure on the second gives -43.
TEST_F(ServiceTest, SecondFailureGivesTheStatusAndLeavesNothing)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_PAL8_PLANAR, SCREENKIND_RGB24}) {
        for (bool hostBm : {false, true}) {
            Use(kind, hostBm);
            std::string what = ScreenName(kind) + (hostBm ? " opt29" : "");
            // How many allocations one frame takes: the plane is the last.
            size_t start = ExecAllocationCount();
            BitMap *bm = nullptr;
            ULONG bpr = 0;
            LONG charge = p->PG_AllocFrame(p, 20, 10, &bpr, &tempRP, 1, &bm, &state, &frame);
            ASSERT_GT(charge, 0);
            // A trial run counts the allocations. As the plane comes last, failing allocation
            // number perFrame hits the plane, and failing number 1 hits the bitmap.
            ULONG perFrame = ULONG(ExecAllocationCount() - start);
            FreeFrame();
            IHost *ih = HostInterface(host);
            ih->Host_SubImageMemory(ih, ULONG(charge));
            DropInterface(reinterpret_cast<Interface *>(ih));

            // The baselines are taken once the trial frame and its charge are gone, so each round
            // has to come back to exactly these figures.
            size_t blocks = ExecLiveBlocks();
            size_t bitmaps = GraphicsLiveBitMaps();
            QUAD charged = HostImageCounters(host).Charged;
            // The status is that of the second attempt: in the last round the plane fails first
            // and the bitmap second, and the bitmap's status is returned.
            struct Round {
                ULONG First, Second;  // which allocation fails in each attempt
                LONG Status;
            } rounds[] = {{perFrame, perFrame, -CODECSTATUS_NO_MEMORY}, {1, 1, -CODECSTATUS_NO_BITMAP},
                          {perFrame, 1, -CODECSTATUS_NO_BITMAP}};
            for (const Round &r : rounds) {
                HostResetImageCounters(host);
                ULONG second = r.Second;
                // The flush happens between the two attempts, which makes the hook the place to
                // arm the second failure. It captures a copy of the number, not the loop variable.
                HostSetFlushHook(host, [second] { ExecFailAllocation(nullptr, second); });
                ExecFailAllocation(nullptr, r.First);
                // Emptied so that the null checks below speak of this round's call.
                frame = CVFrame{};
                LONG status = p->PG_AllocFrame(p, 20, 10, &bpr, &tempRP, 1, &bm, &state, &frame);
                // The failure and the hook are both taken away before the checks, which allocate
                // memory themselves.
                ExecFailAllocation(nullptr, 0);
                HostSetFlushHook(host, nullptr);
                EXPECT_EQ(status, r.Status) << what;
                EXPECT_EQ(frame.BitMap, nullptr) << what;
                EXPECT_EQ(frame.Plane, nullptr) << what;
                HostImageAccount a = HostImageCounters(host);
                EXPECT_EQ(a.FlushCalls, 1u) << what;
                // Each attempt returns its own charge, the second as well as the first.
                EXPECT_EQ(a.SubCalls, 2u) << what;
                EXPECT_EQ(a.Charged, charged) << what;
                EXPECT_EQ(ExecLiveBlocks(), blocks) << what;
                EXPECT_EQ(GraphicsLiveBitMaps(), bitmaps) << what;
            }
        }
    }
}

TEST_F(ServiceTest, HugeFramesFailCleanly)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_ARGB32, SCREENKIND_RGB16}) {
        Use(kind);
        size_t blocks = ExecLiveBlocks();
        QUAD charged = HostImageCounters(host).Charged;
        BitMap *bm = nullptr;
        ULONG bpr = 0;
        // 65535 * 65535 pixels just fit in 32 bits, but times 8 or more bits per pixel they do
        // not, so sizes worked out in 32 bits would wrap round to something small enough to
        // allocate.
        LONG status = p->PG_AllocFrame(p, 65535, 65535, &bpr, &tempRP, 2, &bm, &state, &frame);
        // Either status will do, since it depends on which of the allocations is the one to fail.
        EXPECT_TRUE(status == -CODECSTATUS_NO_BITMAP || status == -CODECSTATUS_NO_MEMORY) << status;
        EXPECT_EQ(ExecLiveBlocks(), blocks);
        EXPECT_EQ(HostImageCounters(host).Charged, charged);
    }
}

// ---------------------------------------------------------------- row copies

class RowTest : public ServiceTest {
protected:
    // A frame on one of the host's bitmaps: every copy shows as one
    // Host_BltBitMap call.
    void HostFrame(LONG w, LONG h)
    {
        Use(SCREENKIND_PAL8, true);
        IPixelgate *p = Pixelgate();
        BitMap *bm = nullptr;
        ULONG bpr = 0;
        ASSERT_GE(p->PG_AllocFrame(p, w, h, &bpr, &tempRP, 0, &bm, &state, &frame), 0);
        charge = 0;
    }
    // Reads pixel by pixel through the graphics library, so one helper serves chunky, planar and
    // host bitmaps alike.
    std::vector<ULONG> Row(LONG y)
    {
        std::vector<ULONG> r;
        for (ULONG x = 0; x < frame.Width; ++x) {
            ULONG v = 0;
            ReadBitMapPixel(frame.BitMap, LONG(x), y, &v);
            r.push_back(v);
        }
        return r;
    }
    // Pens go up by 7 and wrap at 256, so neighbouring pixels differ and rows with different seeds
    // do too: seed 3 gives 3, 10, 17 and so on.
    void DrawRow(LONG y, UBYTE seed)
    {
        IPixelgate *p = Pixelgate();
        std::vector<UBYTE> pens(frame.Width);
        for (size_t x = 0; x < pens.size(); ++x)
            pens[x] = UBYTE(seed + x * 7);
        RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = frame.BitMap;
        p->PG_WritePenRow(p, &rp, 0, y, frame.Width, pens.data(), &tempRP);
    }
    LONG charge = 0;
};

TEST_F(RowTest, DoublingCopiesFillTheBandWithFewBlits)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // One drawn row is copied to make 2, then 4, then 8, and the last copy is cut to what is left.
    // A count of 5 takes copies of 1, 2 and 1 rows, so 3 blits; 31 takes 1, 2, 4, 8 and 15, so 5.
    struct Case {
        LONG Count;
        ULONG Blits;
    } cases[] = {{2, 1}, {3, 2}, {5, 3}, {8, 3}, {9, 4}, {16, 4}, {31, 5}};
    for (const Case &c : cases) {
        HostFrame(13, 40);
        DrawRow(0, 3);
        DrawRow(2, 9);  // drawn rows of the band
        DrawRow(c.Count + 2, 100);  // the row after the band stays
        // Kept for comparison, so that a last copy which was not cut short shows up as a changed
        // row.
        std::vector<ULONG> after = Row(c.Count + 2);
        HostResetImageCounters(host);
        p->PG_CopyBitMapRows(p, frame.BitMap, 2, c.Count, 13);
        EXPECT_EQ(HostImageCounters(host).HostBltCalls, c.Blits) << c.Count;
        for (LONG y = 2; y < 2 + c.Count; ++y)
            EXPECT_EQ(Row(y), Row(2)) << "count " << c.Count << " row " << y;
        EXPECT_EQ(Row(c.Count + 2), after) << c.Count;
        // Row 0 was drawn with another seed; it tells a copy made from the band's first row from
        // one made from the top of the bitmap.
        EXPECT_NE(Row(0), Row(2));
        FreeFrame();
    }
}

TEST_F(RowTest, RowPairCopiesKeepTheAlternation)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // The band starts with two drawn rows, so a count of 2 needs no blit, and the copies make 4, 8
    // and then 16 rows. For 13 they copy 2, 4 and 5 rows, so 3 blits. Copying from the start of
    // the band to an even distance keeps odd and even rows apart.
    struct Case {
        LONG Count;
        ULONG Blits;
    } cases[] = {{2, 0}, {3, 1}, {4, 1}, {6, 2}, {7, 2}, {8, 2}, {13, 3}};
    for (const Case &c : cases) {
        HostFrame(11, 40);
        DrawRow(1, 5);
        DrawRow(2, 60);
        DrawRow(c.Count + 1, 200);
        std::vector<ULONG> after = Row(c.Count + 1);
        HostResetImageCounters(host);
        p->PG_CopyBitMapRowPairs(p, frame.BitMap, 1, c.Count, 11);
        EXPECT_EQ(HostImageCounters(host).HostBltCalls, c.Blits) << c.Count;
        // i & 1 picks the first or the second drawn row: rows 1, 3, 5 match row 1 and rows 2, 4, 6
        // match row 2.
        for (LONG i = 0; i < c.Count; ++i)
            EXPECT_EQ(Row(1 + i), Row(1 + (i & 1))) << "count " << c.Count << " row " << 1 + i;
        EXPECT_EQ(Row(c.Count + 1), after) << c.Count;
        FreeFrame();
    }
}

// The same copies through the graphics library on chunky and planar bitmaps.
TEST_F(RowTest, DoublingCopiesOnGraphicsBitMaps)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // On a PAL8 screen the flag decides the layout: planar when false, chunky when true.
    for (bool friendBm : {false, true}) {
        Use(SCREENKIND_PAL8, false, friendBm);
        BitMap *bm = nullptr;
        ULONG bpr = 0;
        ASSERT_GE(p->PG_AllocFrame(p, 21, 30, &bpr, &tempRP, 0, &bm, &state, &frame), 0);
        DrawRow(4, 17);
        p->PG_CopyBitMapRows(p, bm, 4, 7, 21);
        for (LONG y = 4; y < 11; ++y)
            EXPECT_EQ(Row(y), Row(4)) << y;
        // The band covers rows 4 to 10. The rows on either side were never drawn and must still
        // read as 0.
        EXPECT_EQ(Row(11), std::vector<ULONG>(21, 0));
        EXPECT_EQ(Row(3), std::vector<ULONG>(21, 0));
        FreeFrame();
    }
}

TEST_F(RowTest, PenRowsReachEveryKindOfBitMap)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    struct Case {
        ULONG Screen;
        bool HostBm, FriendBm;
        // Only the chunky bitmap is written directly; planar and host bitmaps both go through the
        // host, one call for the row.
        ULONG HostWrites;  // rows that went through Host_WritePenRow
    } cases[] = {{SCREENKIND_PAL8, false, true, 0},
                 {SCREENKIND_PAL8, false, false, 1},
                 {SCREENKIND_PAL8, true, false, 1},
                 {SCREENKIND_PAL8_PLANAR, false, true, 1}};
    for (const Case &c : cases) {
        Use(c.Screen, c.HostBm, c.FriendBm);
        BitMap *bm = nullptr;
        ULONG bpr = 0;
        ASSERT_GE(p->PG_AllocFrame(p, 19, 4, &bpr, &tempRP, 0, &bm, &state, &frame), 0);
        HostResetImageCounters(host);
        RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = bm;
        std::vector<UBYTE> pens(10);
        // Pens from 250 down to 241 need the upper bits, so a planar bitmap that lost one of its
        // high planes would fail.
        for (size_t i = 0; i < pens.size(); ++i)
            pens[i] = UBYTE(250 - i);
        // Ten pixels from x 9 end exactly at the width of 19, and the start is not on a byte
        // boundary.
        p->PG_WritePenRow(p, &rp, 9, 3, 10, pens.data(), &tempRP);
        EXPECT_EQ(HostImageCounters(host).HostWritePenRowCalls, c.HostWrites);
        std::vector<ULONG> row = Row(3);
        for (ULONG x = 0; x < 19; ++x)
            EXPECT_EQ(row[x], x < 9 ? 0u : ULONG(pens[x - 9])) << x;
        EXPECT_EQ(Row(2), std::vector<ULONG>(19, 0));
        FreeFrame();
    }
}

// ---------------------------------------------------------------- mask rows

TEST(MaskRows, PackingStoresWholeBytesMostSignificantBitFirst)
{
    // Services that touch no host or graphics state can be called through any
    // interface of the module; the function itself is what is tested.
    UBYTE plane[4 * 3];
    // Shows what storing whole bytes means. Ten set pixels from x 3 cover bits 3 to 12, giving
    // 0x1F and 0xF8: the bits beside the run in those two bytes become 0, while bytes that the run
    // does not reach keep 0xAA. A row written in pieces that share a byte would therefore lose the
    // earlier piece.
    struct Case {
        LONG X, Width;
        std::vector<UBYTE> Pixels;
        std::vector<UBYTE> Row;  // the 4 bytes of row 1 afterwards
    } cases[] = {
        {3, 10, std::vector<UBYTE>(10, 1), {0x1F, 0xF8, 0xAA, 0xAA}},
        {0, 8, {1, 0, 1, 0, 0, 0, 0, 1}, {0xA1, 0xAA, 0xAA, 0xAA}},
        {8, 3, {0, 1, 1}, {0xAA, 0x60, 0xAA, 0xAA}},
        {5, 1, {1}, {0x04, 0xAA, 0xAA, 0xAA}},
        {0, 32, std::vector<UBYTE>(32, 0), {0, 0, 0, 0}},
    };
    // There is no fixture here, so the test makes its own host. It must be attached to the task
    // before OpenLibrary, because the module does not open without one.
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    UseBuildLibraries();
    Library *lib = OpenLibrary(PIXELGATE_NAME, 25);
    ASSERT_NE(lib, nullptr);
    auto *p = GetInterfaceAs<IPixelgate>(lib, "main", 1);
    for (const Case &c : cases) {
        std::memset(plane, 0xAA, sizeof plane);
        p->PG_WriteMaskRow(p, plane, 4, c.Width, c.X, 1, c.Pixels.data());
        EXPECT_EQ(std::vector<UBYTE>(plane + 4, plane + 8), c.Row) << "x " << c.X << " width " << c.Width;
        // Row 1 is the target; the first bytes of rows 0 and 2 stand guard on either side.
        EXPECT_EQ(plane[0], 0xAA);
        EXPECT_EQ(plane[8], 0xAA);
    }
    // Doubling copies of mask rows: rows y..y+count-1 all equal row y.
    for (LONG count : {2, 3, 5, 8, 11}) {
        // Sixteen rows of 3 bytes: the largest count, 11, fills rows 2 to 12 and leaves row 13 as
        // the guard.
        std::vector<UBYTE> m(3 * 16, 0x55);
        // The three bytes differ, so a copy that is off by a byte shows and not just one that is
        // off by a row.
        for (int i = 0; i < 3; ++i)
            m[3 * 2 + i] = UBYTE(0x10 + i);
        p->PG_CopyMaskRows(p, m.data(), 3, 2, count);
        for (LONG y = 2; y < 2 + count; ++y)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(m[3 * y + i], 0x10 + i) << count;
        EXPECT_EQ(m[3 * (2 + count)], 0x55) << count;
        EXPECT_EQ(m[3 * 1], 0x55) << count;
    }
    // Taken down in reverse: the interface, its library, the task's context and the host last.
    DropInterface(reinterpret_cast<Interface *>(p));
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
}

// ---------------------------------------------------------------- dithering

class DitherTest : public ServiceTest {
protected:
    // Leaves two pens, 0 for black and 1 for white, so that a pen can be counted directly as a
    // white pixel.
    void BlackAndWhite()
    {
        Use(SCREENKIND_PAL8);
        ULONG bw[2] = {0x000000, 0xFFFFFF};
        SetScreenPalette(screen, bw, 2);
        // Use has already set this screen, but with the palette it had before the change.
        HostSetImageScreen(host, screen);
    }
    // Dithers one row of flat grey. The error buffer inside d carries on from call to call, so
    // rows have to be passed in order.
    std::vector<UBYTE> Dither(DitherState *d, LONG row, UBYTE grey)
    {
        IPixelgate *p = Pixelgate();
        std::memset(d->RGB, grey, size_t(d->Width) * 3);
        // 0xEE is neither black nor white, so a pen that was never written cannot pass for a
        // result.
        std::vector<UBYTE> pens(d->Width, 0xEE);
        p->PG_DitherRow(p, d, row, pens.data());
        return pens;
    }
};

TEST_F(DitherTest, PaletteColourGivesItsPenAndNoError)
{
    Use(SCREENKIND_PAL8);
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    DitherState *d = p->PG_CreateDither(p, 17);
    ASSERT_NE(d, nullptr);
    for (LONG row = 0; row < 4; ++row)
        for (ULONG pen : {0u, 1u, 50u, 200u}) {
            ULONG c = screen->Palette[pen];
            for (LONG x = 0; x < 17; ++x) {
                d->RGB[3 * x] = UBYTE(c >> 16);
                d->RGB[3 * x + 1] = UBYTE(c >> 8);
                d->RGB[3 * x + 2] = UBYTE(c);
            }
            std::vector<UBYTE> pens(17);
            p->PG_DitherRow(p, d, row, pens.data());
            // Compares colours and not pen numbers, because a palette may hold the same colour
            // under more than one pen.
            for (UBYTE got : pens)
                EXPECT_EQ(screen->Palette[got], c) << "pen " << pen;
        }
    // Exact colours leave no error behind in the cells that are read.
    for (LONG i = 0; i < 17; ++i)
        for (int c = 0; c < 3; ++c) {
            // Each error cell has 4 entries, and each of the two rows has a spare cell at both
            // ends. With a width of 17 a row is 19 cells, so pixel i is cell 1 + i in the first
            // row and 19 + 1 + i, written 17 + 3 + i, in the second.
            EXPECT_EQ(d->Errors[4 * (1 + i) + c], 0);
            EXPECT_EQ(d->Errors[4 * (17 + 3 + i) + c], 0);
        }
    p->PG_DeleteDither(p, d);
}

TEST_F(DitherTest, MidGreyOnBlackAndWhiteIsAboutHalfWhiteWithoutFlatBlocks)
{
    BlackAndWhite();
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    const LONG w = 48, h = 48;
    DitherState *d = p->PG_CreateDither(p, w);
    ASSERT_NE(d, nullptr);
    std::vector<std::vector<UBYTE>> rows;
    for (LONG y = 0; y < h; ++y)
        rows.push_back(Dither(d, y, 128));
    size_t white = 0;
    for (auto &r : rows)
        for (UBYTE pen : r) {
            ASSERT_LE(pen, 1);
            white += pen;
        }
    double share = double(white) / (w * h);
    // 128 of 255 is about 0.502; the margin of 0.03 is some 69 of the 2304 pixels.
    EXPECT_NEAR(share, 128.0 / 255.0, 0.03);
    for (LONG y = 0; y + 1 < h; ++y)
        for (LONG x = 0; x + 1 < w; ++x) {
            // With pens of 0 and 1 the sum counts the white pixels: 0 or 4 would be a flat block,
            // which an even spread of about half white must not contain.
            int sum = rows[y][x] + rows[y][x + 1] + rows[y + 1][x] + rows[y + 1][x + 1];
            EXPECT_TRUE(sum != 0 && sum != 4) << "uniform 2x2 block at " << x << "," << y;
        }
    p->PG_DeleteDither(p, d);
}

// Odd rows run right to left: on a fresh error buffer the odd row's pens are
// the even row's mirrored.
TEST_F(DitherTest, OddRowsRunTheOtherWay)
{
    BlackAndWhite();
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    for (UBYTE grey : {UBYTE(60), UBYTE(100), UBYTE(200)}) {
        // Two separate states, so that both rows start from an empty error buffer and only the
        // direction differs.
        DitherState *even = p->PG_CreateDither(p, 9);
        DitherState *odd = p->PG_CreateDither(p, 9);
        ASSERT_NE(even, nullptr);
        ASSERT_NE(odd, nullptr);
        // A ramp makes the two directions tell apart.
        for (LONG x = 0; x < 9; ++x)
            for (int c = 0; c < 3; ++c) {
                // The odd row gets the same ramp reversed, so both runs meet the same values in
                // the same order. The highest value, 200 + 5 * 8 = 240, still fits in a byte.
                even->RGB[3 * x + c] = UBYTE(grey + 5 * x);
                odd->RGB[3 * (8 - x) + c] = UBYTE(grey + 5 * x);
            }
        std::vector<UBYTE> a(9), b(9);
        p->PG_DitherRow(p, even, 0, a.data());
        p->PG_DitherRow(p, odd, 1, b.data());
        std::vector<UBYTE> mirrored(b.rbegin(), b.rend());
        EXPECT_EQ(a, mirrored) << int(grey);
        // And the error of each row is carried into the next only.
        p->PG_DeleteDither(p, even);
        p->PG_DeleteDither(p, odd);
    }
}

TEST_F(DitherTest, AccumulatedErrorIsClampedBeforeTheLookup)
{
    BlackAndWhite();
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    DitherState *d = p->PG_CreateDither(p, 3);
    ASSERT_NE(d, nullptr);
    // A pending error far below 0 on the first pixel of row 0.
    for (int c = 0; c < 3; ++c)
        d->Errors[4 * 1 + c] = -16 * 300;
    // Errors are kept in sixteenths, so -16 * 300 stands for -300. With the grey of 10 the first
    // pixel comes to -290 and must be held at 0; without that, a large negative error would pass
    // on to its neighbours.
    std::vector<UBYTE> pens = Dither(d, 0, 10);
    EXPECT_EQ(pens[0], 0);  // clamped to 0, black, no error
    // Cell 2 belongs to the second pixel, the next one to be handled in an even row.
    EXPECT_EQ(d->Errors[4 * 2], 7 * 0 + 0);
    // The error of the clamped pixel is 0, so the next pixel's cell only got
    // the 7/16 of nothing: its own grey of 10 gives black again.
    EXPECT_EQ(pens[1], 0);
    p->PG_DeleteDither(p, d);
}

TEST_F(DitherTest, CreationFailsCleanly)
{
    Use(SCREENKIND_PAL8);
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    size_t blocks = ExecLiveBlocks();
    // Fails the first, second and third allocation in turn. Whatever was allocated before the
    // failing one has to be freed again, or the block count would rise.
    for (ULONG n = 1; n <= 3; ++n) {
        ExecFailAllocation(nullptr, n);
        EXPECT_EQ(p->PG_CreateDither(p, 100), nullptr) << n;
        ExecFailAllocation(nullptr, 0);
        EXPECT_EQ(ExecLiveBlocks(), blocks) << n;
    }
    // No failure is armed any more; a width of 0 is refused for its own sake.
    EXPECT_EQ(p->PG_CreateDither(p, 0), nullptr);
}

}  // namespace
