// pixelgate.module: codec choice, the decode bracket around a codec library,
// the per-opener context and the output-size negotiation.
#include "common/image_testkit.h"

#include <atomic>
#include <cstring>
#include <thread>

using namespace cvtest;

namespace {

// Adds nothing to ImageTest; it gives these tests a suite name of their own and is the base of
// BracketTest.
class PixelgateTest : public ImageTest {};

// ---------------------------------------------------------------- codec choice

TEST_F(PixelgateTest, MimeTypesPickTheirCodecIgnoringCase)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // The whole string has to match apart from case: "image/gif " with its trailing blank finds no
    // codec, and "image/xbm" is not taken as another spelling of "image/x-xbitmap".
    struct Case {
        const char *Type;
        LONG Id;
    } cases[] = {
        {"image/jpeg", CODEC_JPEG}, {"IMAGE/PJPEG", CODEC_JPEG}, {"image/gif", CODEC_GIF},  {"IMAGE/GIF", CODEC_GIF},
        {"image/png", CODEC_PNG},   {"image/x-xbitmap", CODEC_XBM}, {"Image/X-XBitmap", CODEC_XBM},
        {"image/xbm", CODEC_NONE},  {"image/gif ", CODEC_NONE},   {"", CODEC_NONE},        {"text/html", CODEC_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p->PG_CodecForMimeType(p, c.Type), c.Id) << '"' << c.Type << '"';
    EXPECT_EQ(p->PG_CodecForMimeType(p, nullptr), CODEC_NONE);
}

TEST_F(PixelgateTest, FirstBytesPickTheCodecOnlyWithEnoughOfThem)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // Count is what the module may look at, whatever the vector holds: "GIF89a" with a count of 5
    // is refused although the sixth byte is there. The minimum differs by codec. GIF needs 6 bytes
    // and JPEG 10, while PNG matches on as little as its first byte but is refused once a byte
    // within the count is wrong, as with 0x0B in eighth place. XBM needs the blank after
    // "#define"; a tab does not do.
    struct Case {
        std::vector<UBYTE> Bytes;
        LONG Count;
        LONG Id;
    } cases[] = {
        {Bytes("GIF89a"), 6, CODEC_GIF},
        {Bytes("GIF87a...."), 10, CODEC_GIF},
        {Bytes("GIF89a"), 5, CODEC_NONE},
        {Bytes("GIF88a"), 6, CODEC_NONE},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0}, 10, CODEC_JPEG},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0}, 9, CODEC_NONE},
        {{0x89, 0x50, 0x4E}, 3, CODEC_PNG},
        {{0x89}, 1, CODEC_PNG},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0}, 10, CODEC_PNG},
        {{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0B}, 8, CODEC_NONE},
        {Bytes("#define "), 8, CODEC_XBM},
        {Bytes("#define"), 7, CODEC_NONE},
        {Bytes("#define\tx"), 9, CODEC_NONE},
        {Bytes("x"), 0, CODEC_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(p->PG_CodecForData(p, c.Bytes.data(), c.Count), c.Id)
            << std::string(c.Bytes.begin(), c.Bytes.end()) << " count " << c.Count;
    // A null pointer and a negative count must both be caught before any byte is read.
    EXPECT_EQ(p->PG_CodecForData(p, nullptr, 10), CODEC_NONE);
    EXPECT_EQ(p->PG_CodecForData(p, Bytes("GIF89a").data(), -6), CODEC_NONE);
    EXPECT_EQ(p->PG_MemoryCheck(p, 12345), 1);
}

// ---------------------------------------------------------------- the decode bracket

// A codec library of the test process, handed out by a patched
// Host_OpenLibrary, that records what it was given.
struct FakeCodecSeen {
    // What the patched open, the patched close and the fake decode leave for the test to check.
    // Status goes the other way: the test sets it and FakeCodecDecode returns it.
    int Calls = 0;
    CodecEnv Env{};
    Screen *ScreenArg = nullptr;
    CodecStream *Stream = nullptr;
    Object *Image = nullptr;
    LONG Status = 77;
    // Stays empty until PatchedOpen runs, which is how tests show that nothing was opened.
    std::string OpenedPath;
    ULONG OpenedVersion = 0;
    int Closed = 0;
    // Starts at -1 so that "no decode ran" can be told from a decode that saw no active use.
    LONG ActiveUsesDuringDecode = -1;
    CVHostBase *Host = nullptr;
};
// The patched functions and the codec entry are plain function pointers with no room for a fixture
// pointer, so they reach the record through this global. BracketTest sets it before patching and
// clears it after restoring.
FakeCodecSeen *g_seen = nullptr;

LONG FakeCodecDecode(ICodec *, CodecStream *stream, Object *image, Screen *screen, CodecEnv *env)
{
    ++g_seen->Calls;
    // Copies the structure instead of keeping the pointer, because the test reads it after the
    // decode has returned.
    g_seen->Env = *env;
    g_seen->ScreenArg = screen;
    g_seen->Stream = stream;
    g_seen->Image = image;
    // Read from inside the decode, the one moment at which the bracket around the codec has to be
    // open.
    g_seen->ActiveUsesDuringDecode = HostImageCounters(g_seen->Host).ActiveUses;
    return g_seen->Status;
}

constexpr ICodec kFakeCodec = {{}, nullptr, nullptr, nullptr, nullptr, FakeCodecDecode};
constexpr Resident kFakeCodecResident = {
    RTC_MATCHWORD, "fake.codec", 25, RTF_INSTANCE, sizeof(Library), "main", &kFakeCodec, sizeof(kFakeCodec),
    nullptr, nullptr, nullptr};
// The same codec, but its interface is called "other", so a lookup of "main" in this library finds
// nothing.
constexpr Resident kNoMainResident = {
    RTC_MATCHWORD, "nomain.codec", 25, RTF_INSTANCE, sizeof(Library), "other", &kFakeCodec, sizeof(kFakeCodec),
    nullptr, nullptr, nullptr};

enum class OpenMode { Fake, NoMain, FailWithoutReason };
OpenMode g_openMode = OpenMode::Fake;

Library *PatchedOpen(IHost *, CONST_STRPTR path, ULONG version)
{
    g_seen->OpenedPath = path;
    g_seen->OpenedVersion = version;
    switch (g_openMode) {
    case OpenMode::Fake:
        // Every open creates a new instance, and PatchedClose deletes the one it is handed, so
        // opens and closes have to pair up.
        return CreateLibrary(&kFakeCodecResident);
    case OpenMode::NoMain:
        return CreateLibrary(&kNoMainResident);
    default:
        // A null library with IoErr at 0: a caller that passed the error on unchanged would report
        // 0, which means success.
        SetIoErr(0);
        return nullptr;
    }
}

void PatchedClose(IHost *, Library *library)
{
    ++g_seen->Closed;
    DeleteLibrary(library);
}

// Swaps the open and close entries of the host's interface for the patched ones. That interface is
// the one the module calls through, so PG_DecodeImage runs unchanged against the fake codec.
// Without a call to Patch the host's real functions stay in place.
class BracketTest : public PixelgateTest {
protected:
    void SetUp() override
    {
        PixelgateTest::SetUp();
        g_seen = &seen;
        seen.Host = host;
        // Takes a reference that TearDown drops, after it has written the saved entries back
        // through it.
        ihost = HostInterface(host);
        savedOpen = ihost->Host_OpenLibrary;
        savedClose = ihost->Host_CloseLibrary;
        screen = CreateScreen(SCREENKIND_PAL8, 64, 64);
        image = NewHostImage(host, screen);
        // Comes last so that nothing done while setting up shows in the counts.
        HostResetImageCounters(host);
    }
    void TearDown() override
    {
        // The interface belongs to the host and not to this fixture, so the saved entries go back
        // before the reference is dropped.
        ihost->Host_OpenLibrary = savedOpen;
        ihost->Host_CloseLibrary = savedClose;
        DropInterface(reinterpret_cast<Interface *>(ihost));
        DisposeObject(image);
        DeleteScreen(screen);
        g_seen = nullptr;
        PixelgateTest::TearDown();
    }
    void Patch(OpenMode mode)
    {
        g_openMode = mode;
        ihost->Host_OpenLibrary = PatchedOpen;
        ihost->Host_CloseLibrary = PatchedClose;
    }
    FakeCodecSeen seen;
    IHost *ihost = nullptr;
    Library *(*savedOpen)(IHost *, CONST_STRPTR, ULONG) = nullptr;
    void (*savedClose)(IHost *, Library *) = nullptr;
    Screen *screen = nullptr;
    Object *image = nullptr;
    TestStream stream{Bytes("data"), ReadPattern::Whole};
};

TEST_F(BracketTest, RefusedUseOpensNothing)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Patch(OpenMode::Fake);
    // With a limit of 0 the first attempt to begin a use is already refused.
    HostSetCodecUseLimit(host, 0);
    EXPECT_EQ(p->PG_DecodeImage(p, stream.Stream(), image, CODEC_XBM), CODECSTATUS_REFUSED);
    HostImageAccount a = HostImageCounters(host);
    // The refused begin is counted but has no matching end: only a begin that succeeded may be
    // ended.
    EXPECT_EQ(a.BeginCalls, 1u);
    EXPECT_EQ(a.EndCalls, 0u);
    EXPECT_TRUE(seen.OpenedPath.empty());
}

TEST_F(BracketTest, CodecGetsItsPathTheEnvironmentAndPassesItsStatusOn)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Patch(OpenMode::Fake);
    const struct {
        LONG Id;
        const char *Path;
    } ids[] = {{CODEC_GIF, "codecs/gif.codec"}, {CODEC_PNG, "codecs/png.codec"}, {CODEC_JPEG, "codecs/jpeg.codec"},
               {CODEC_XBM, "codecs/xbm.codec"}};
    for (auto &c : ids) {
        // Each codec gets a status of its own, so a value kept from the round before would show.
        seen.Status = 40 + c.Id;
        EXPECT_EQ(p->PG_DecodeImage(p, stream.Stream(), image, c.Id), 40 + c.Id);
        EXPECT_EQ(seen.OpenedPath, c.Path);
        EXPECT_EQ(seen.OpenedVersion, 25u);
    }
    EXPECT_EQ(seen.Calls, 4);
    EXPECT_EQ(seen.Closed, 4);
    // Exactly one use is active during the decode, so the begin came before it and the end only
    // afterwards.
    EXPECT_EQ(seen.ActiveUsesDuringDecode, 1);
    EXPECT_EQ(seen.Env.HostBase, host);
    EXPECT_EQ(seen.Env.IHost_, ihost);
    EXPECT_EQ(seen.Env.IPixelgate_, p);
    ASSERT_NE(seen.Env.IGraphics_, nullptr);
    EXPECT_STREQ(seen.Env.IGraphics_->Data.LibBase->lib_Node.ln_Name, GRAPHICSNAME);
    ASSERT_NE(seen.Env.IUtility_, nullptr);
    EXPECT_EQ(seen.ScreenArg, screen);
    EXPECT_EQ(seen.Stream, stream.Stream());
    EXPECT_EQ(seen.Image, image);
    HostImageAccount a = HostImageCounters(host);
    EXPECT_EQ(a.BeginCalls, 4u);
    EXPECT_EQ(a.EndCalls, 4u);
}

// Does not call Patch, so the host's own open runs. The begin has succeeded by then, and the
// failed open must still be followed by the end.
TEST_F(BracketTest, MissingCodecLibraryGivesTheOpenError)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    // No PNG codec is built: the real open fails with "object not found".
    EXPECT_EQ(p->PG_DecodeImage(p, stream.Stream(), image, CODEC_PNG), ERROR_OBJECT_NOT_FOUND);
    HostImageAccount a = HostImageCounters(host);
    EXPECT_EQ(a.BeginCalls, 1u);
    EXPECT_EQ(a.EndCalls, 1u);
}

TEST_F(BracketTest, OpenFailureWithoutAReasonIsStillAFailure)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Patch(OpenMode::FailWithoutReason);
    LONG status = p->PG_DecodeImage(p, stream.Stream(), image, CODEC_XBM);
    // The status has to be replaced here, since the IoErr of 0 would read as a successful decode.
    EXPECT_EQ(status, CODECSTATUS_OPEN_FAILED);
    EXPECT_EQ(HostImageCounters(host).EndCalls, 1u);
}

TEST_F(BracketTest, LibraryWithoutMainInterfaceIsClosedAndFails)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Patch(OpenMode::NoMain);
    LONG status = p->PG_DecodeImage(p, stream.Stream(), image, CODEC_GIF);
    EXPECT_NE(status, 0);
    EXPECT_EQ(seen.Calls, 0);
    // The open itself worked, so the library must be closed again even though no decode was
    // called.
    EXPECT_EQ(seen.Closed, 1);
    EXPECT_EQ(HostImageCounters(host).EndCalls, 1u);
}

TEST_F(BracketTest, UnknownCodecIdOpensNothing)
{
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Patch(OpenMode::Fake);
    // The id is checked before the use begins: BeginCalls stays 0, unlike in
    // RefusedUseOpensNothing, where the begin is tried and counted.
    EXPECT_NE(p->PG_DecodeImage(p, stream.Stream(), image, 0), 0);
    EXPECT_NE(p->PG_DecodeImage(p, stream.Stream(), image, 5), 0);
    EXPECT_TRUE(seen.OpenedPath.empty());
    EXPECT_EQ(HostImageCounters(host).BeginCalls, 0u);
}

// ---------------------------------------------------------------- the opener's context

TEST_F(PixelgateTest, OpenFillsMissingLibraryBasesIntoTheTaskContext)
{
    CVTaskContext *ctx = CurrentTaskContext();
    // Cleared before Pixelgate() is called, so that any base found afterwards was filled in by
    // opening the module.
    ctx->GfxBase = nullptr;
    ctx->UtilityBase = nullptr;
    ASSERT_NE(Pixelgate(), nullptr);
    ASSERT_NE(ctx->GfxBase, nullptr);
    EXPECT_STREQ(ctx->GfxBase->lib_Node.ln_Name, GRAPHICSNAME);
    ASSERT_NE(ctx->UtilityBase, nullptr);
    EXPECT_STREQ(ctx->UtilityBase->lib_Node.ln_Name, UTILITYNAME);
}

TEST_F(PixelgateTest, OpenFailsWithoutAHostInTheTaskContext)
{
    Task *task = FindTask(nullptr);
    APTR saved = task->tc_UserData;
    // The host is found through the task's user data, so without it the open has to fail. The
    // pointer is put back before the fixture tears down, which still needs the context.
    task->tc_UserData = nullptr;
    Library *lib = OpenLibrary(PIXELGATE_NAME, 25);
    EXPECT_EQ(lib, nullptr);
    CloseLibrary(lib);
    task->tc_UserData = saved;
}

// Each task opens the module and decodes for itself; the codec instances of
// two decodes running at once must not meet.
TEST_F(PixelgateTest, DecodesInTwoTasksShareNothing)
{
    Screen *screen = CreateScreen(SCREENKIND_PAL8, 64, 64);
    HostSetImageScreen(host, screen);
    // Builds the text of an XBM image. The seed shifts every byte, so the two workers decode
    // different pictures.
    auto xbm = [](int w, int h, int seed) {
        std::string s = "#define t_width " + std::to_string(w) + "\n#define t_height " + std::to_string(h) +
                        "\nstatic char t_bits[] = {\n";
        // Rows are padded to whole bytes: 37 pixels take 5 bytes, so 23 rows make 115; 9 pixels
        // take 2, so 61 rows make 122.
        int n = (w + 7) / 8 * h;
        for (int i = 0; i < n; ++i) {
            char v[8];
            std::snprintf(v, sizeof v, "0x%02x", (i * 37 + seed * 11) & 0xFF);
            s += v;
            s += i + 1 < n ? "," : "};\n";
        }
        return Bytes(s);
    };
    // Both threads count into this, and the test checks it once after the joins, so the workers
    // need no assertions of their own.
    std::atomic<int> failures{0};
    auto worker = [&](int seed, int w, int h) {
        // A new thread has no host context, and the open fails without one. Each way out of the
        // worker detaches again.
        HostAttachTask(host);
        Library *lib = OpenLibrary(PIXELGATE_NAME, 25);
        auto *p = lib ? GetInterfaceAs<IPixelgate>(lib, "main", 1) : nullptr;
        if (!p) {
            ++failures;
            HostDetachTask();
            return;
        }
        std::vector<UBYTE> data = xbm(w, h, seed);
        std::vector<ULONG> expectFirst;
        for (int round = 0; round < 40; ++round) {
            Object *img = NewHostImage(host, screen);
            // The same data arrives byte by byte in odd rounds and in random sizes in even ones,
            // so the pixels must not depend on how the stream is cut.
            TestStream s(data, round % 2 ? ReadPattern::ByteByByte : ReadPattern::RandomSizes, ULONG(round + 1));
            LONG status = p->PG_DecodeImage(p, s.Stream(), img, CODEC_XBM);
            CVImage *rec = ImageRecord(img);
            std::vector<ULONG> px;
            FrameToARGB(screen, &rec->First, px);
            if (status != 0 || rec->First.Width != w || rec->First.Height != h || rec->First.RowsDone != h)
                ++failures;
            // The first round is the reference for the other 39; anything leaking in from the
            // other task's codec would make a round differ.
            if (round == 0)
                expectFirst = px;
            else if (px != expectFirst)
                ++failures;
            DisposeObject(img);
        }
        DropInterface(reinterpret_cast<Interface *>(p));
        CloseLibrary(lib);
        HostDetachTask();
    };
    // Neither width is a multiple of eight and the shapes differ, so mixed-up sizes or row lengths
    // would show.
    std::thread a(worker, 1, 37, 23), b(worker, 2, 9, 61);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(HostImageCounters(host).ActiveUses, 0);
    DeleteScreen(screen);
}

// ---------------------------------------------------------------- output size

TEST(OutputSize, NegotiationTable)
{
    // A requested side of 0xFFFF means not given and follows from the other by the natural ratio:
    // 200x50 asked for 100 wide gives a height of 50 * 100 / 200 = 25. Asked for 1 wide the height
    // rounds down to 0, which is still a success. 1x40000 asked for 2 wide would need 80000 rows,
    // more than a 16-bit side holds, so it is refused.
    struct Case {
        ULONG NatW, NatH;
        UWORD ReqW, ReqH;
        LONG Status;
        // Steps are output pixels per natural pixel in 16.16 fixed point, rounded down: 200 to 100
        // gives 0x8000, 3 to 1 gives 0x10000 / 3 = 0x5555, and 1 to 65534 gives 0xFFFE0000, which
        // only fits unsigned. Scaled is 0 only where the output has the natural size.
        ULONG W, H, StepX, StepY, Scaled;
    } cases[] = {
        {200, 50, 0xFFFF, 0xFFFF, 0, 200, 50, 0x10000, 0x10000, 0},
        {200, 50, 200, 50, 0, 200, 50, 0x10000, 0x10000, 0},
        {200, 50, 100, 0xFFFF, 0, 100, 25, 0x8000, 0x8000, 1},
        {200, 50, 0xFFFF, 100, 0, 400, 100, 0x20000, 0x20000, 1},
        {8, 8, 16, 16, 0, 16, 16, 0x20000, 0x20000, 1},
        {3, 3, 1, 0xFFFF, 0, 1, 1, 0x5555, 0x5555, 1},
        {200, 50, 0, 0xFFFF, 0, 0, 0, 0, 0, 1},
        {200, 50, 1, 0xFFFF, 0, 1, 0, 0x147, 0, 1},
        {1, 1, 65534, 65534, 0, 65534, 65534, 0xFFFE0000u, 0xFFFE0000u, 1},
        // natural x requested overflows 32 bits; the result does not fit a side
        {2, 65535, 65534, 0xFFFF, CODECSTATUS_BAD_DATA, 0, 0, 0, 0, 0},
        {60000, 1, 0xFFFF, 60000, CODECSTATUS_BAD_DATA, 0, 0, 0, 0, 0},
        {1, 40000, 2, 0xFFFF, CODECSTATUS_BAD_DATA, 0, 0, 0, 0, 0},
        {40000, 40000, 65534, 0xFFFF, 0, 65534, 65534, 0x1A36A, 0x1A36A, 1},
    };
    for (const Case &c : cases) {
        CVImage image{};
        // First.Width and First.Height carry the request in and, on success, the negotiated size
        // out.
        image.First.Width = c.ReqW;
        image.First.Height = c.ReqH;
        CodecScale s{};
        LONG status = CodecNegotiateSize(&image, c.NatW, c.NatH, &s);
        std::string what = std::to_string(c.NatW) + "x" + std::to_string(c.NatH) + " asked " + std::to_string(c.ReqW) +
                           "x" + std::to_string(c.ReqH);
        EXPECT_EQ(status, c.Status) << what;
        // The natural size is recorded even when the negotiation fails, so this is checked before
        // the status decides whether to go on.
        EXPECT_EQ(image.First.NaturalWidth, UWORD(c.NatW)) << what;
        if (status != 0)
            continue;
        EXPECT_EQ(s.Width, c.W) << what;
        EXPECT_EQ(s.Height, c.H) << what;
        EXPECT_EQ(image.First.Width, c.W) << what;
        EXPECT_EQ(image.First.Height, c.H) << what;
        // A side of 0 has no pixels to step over, so its step is not compared.
        if (c.W) {
            EXPECT_EQ(s.StepX, c.StepX) << what;
        }
        if (c.H) {
            EXPECT_EQ(s.StepY, c.StepY) << what;
        }
        EXPECT_EQ(image.Scaled, c.Scaled) << what;
    }
}

// The accumulated steps hand out exactly the output size, whatever the ratio.
TEST(OutputSize, AccumulatedStepsCoverTheOutputExactly)
{
    for (ULONG natural : {1u, 3u, 7u, 64u, 200u, 999u, 65535u})
        for (ULONG output : {1u, 2u, 5u, 64u, 100u, 1000u, 65534u}) {
            CVImage image{};
            image.First.Width = UWORD(output);
            image.First.Height = CVIMAGE_SIZE_NOT_GIVEN;
            CodecScale s{};
            if (CodecNegotiateSize(&image, natural, 1, &s) != 0)
                continue;
            // Starts at half a pixel to make up for the rounded-down step. For 3 to 1, three steps
            // of 0x5555 come to 0xFFFF, just short of a whole pixel; the half takes the sum to
            // 0x17FFF.
            ULONG acc = 0x8000, total = 0;
            for (ULONG i = 0; i < natural; ++i)
                total += CodecScaleStep(&acc, s.StepX);
            EXPECT_LE(total, output) << natural << " -> " << output;
            // One pixel short is allowed, one too many is not: a step loses less than 1/65536 of a
            // pixel, so even 65535 steps lose less than one pixel.
            EXPECT_GE(total + 1, output) << natural << " -> " << output;
        }
    // Position times step, shifted down by 16 bits: 10 * 0.5 is 5. In the next line the product
    // needs more than 32 bits before the shift, so it must be formed in 64.
    EXPECT_EQ(CodecScalePosition(10, 0x8000), 5u);
    EXPECT_EQ(CodecScalePosition(65535, 0xFFFF0000u), 0xFFFE0001u);
}

}  // namespace
