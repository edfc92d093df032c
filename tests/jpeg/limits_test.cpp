// Memory limits and the temporary-file backing store, and the bounds the
// codec puts on what a file can make it do; allocation failures.
#include "jpeg/jpeg_testkit.h"

#include "interfaces/prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace jpegtest {
namespace {

using cvtest::ReadFileBytes;

// JPG, eight lower-case hexadecimal digits, .TMP.
bool TempName(const std::string &n)
{
    // 3 + 8 + 4 characters. The length is tested first, since compare() throws when its position
    // lies beyond the end of a short name.
    if (n.size() != 15 || n.compare(0, 3, "JPG") != 0 || n.compare(11, 4, ".TMP") != 0)
        return false;
    // The cast matters, as isdigit is undefined for a negative char. Capital A to F are refused,
    // so the codec is held to lower case.
    for (size_t i = 3; i < 11; ++i)
        if (!std::isdigit(UBYTE(n[i])) && (n[i] < 'a' || n[i] > 'f'))
            return false;
    return true;
}

struct TempWatch {
    size_t MaxFiles = 0;
    std::set<std::string> Names;
};

// TempFiles is protected in JpegTest, so this free function cannot name it; the fixture passes it
// in as a member pointer. The callback keeps w by address, so the TempWatch must outlive the run.
RunOptions Watching(JpegTest *t, TempWatch *w, std::vector<std::string> (JpegTest::*files)() const)
{
    RunOptions opt;
    opt.OnRead = [t, w, files](size_t) {
        std::vector<std::string> now = (t->*files)();
        w->MaxFiles = std::max(w->MaxFiles, now.size());
        w->Names.insert(now.begin(), now.end());
    };
    return opt;
}

class LimitsTest : public JpegTest {
protected:
    RunOptions Watch(TempWatch *w) { return Watching(this, w, &LimitsTest::TempFiles); }
    // A break that a test sent may still be pending and could stop the next decode, so the signal
    // is cleared. The directory goes back before the base class tears down, while the host can
    // still be used.
    void TearDown() override
    {
        SetSignal(0, SIGBREAKF_CTRL_C);
        if (savedDir)
            host->Prefs->ImageTempDir = savedDir;
        JpegTest::TearDown();
    }
    // The old pointer is saved on the first call alone; a second call would otherwise save the
    // test's own directory over it. The preferences hold dir itself, not a copy, so it must stay
    // valid until TearDown.
    void SetTempDir(const char *dir)
    {
        if (!savedDir)
            savedDir = host->Prefs->ImageTempDir;
        host->Prefs->ImageTempDir = const_cast<STRPTR>(dir);
    }
    STRPTR savedDir = nullptr;
};

struct LimitCase {
    IPTR KB;
    bool Redisplay;
};

class MemoryLimitTest : public LimitsTest, public ::testing::WithParamInterface<LimitCase> {};

// The coefficients have to be held until the last scan is in. At 256 x 192 with 2x2 sampling that
// is 256 * 192 * 1.5 values of two bytes, 144 KB, well over both limits of 1 and 64 KB.
TEST_P(MemoryLimitTest, ImagesBeyondTheLimitSwapToTemporaryFiles)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    Pixmap ref = Reference(jpeg);
    TempWatch w;
    RunOptions opt = Watch(&w);
    opt.MemoryKB = GetParam().KB;
    opt.Progressive = GetParam().Redisplay;
    opt.Chunk = 2048;
    RunResult r = Run(jpeg, opt);
    ASSERT_EQ(r.Status, 0);
    EXPECT_TRUE(SameRGB(r.Frame, ref));
    // Without this the test would pass even if the limit were ignored, as the picture is the same
    // either way.
    EXPECT_GE(w.MaxFiles, 1u) << "no temporary file while decoding";
    for (const std::string &n : w.Names)
        EXPECT_TRUE(TempName(n)) << n;
    // Run() checked that none is left.
}

INSTANTIATE_TEST_SUITE_P(Limits, MemoryLimitTest,
                         ::testing::Values(LimitCase{1, true}, LimitCase{1, false}, LimitCase{64, true},
                                           LimitCase{64, false}));

TEST_F(LimitsTest, TemporaryFilesGoAfterErrorsAndBreaks)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    // Cut in the middle of the scans: an error after the files were made.
    std::vector<UBYTE> part(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 2 / 3));
    TempWatch w;
    RunOptions opt = Watch(&w);
    opt.MemoryKB = 1;
    opt.Progressive = true;
    RunResult r = Run(part, opt);
    EXPECT_EQ(r.Status, 44);
    // Shows that files did exist before the error; the clean-up that Run() checks would prove
    // nothing without them.
    EXPECT_GE(w.MaxFiles, 1u);

    // Ctrl-C while a file name is being found: no file at all.
    TempWatch w2;
    RunOptions opt2 = Watch(&w2);
    opt2.MemoryKB = 1;
    bool sent = false;
    // Takes the place of the watching callback and sends the break once, before the first read, so
    // it is already pending when the codec first wants a temporary file.
    opt2.OnRead = [&](size_t pos) {
        if (!sent) {
            Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
            sent = true;
        }
    };
    r = Run(jpeg, opt2);
    EXPECT_EQ(r.Status, 44);
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(LimitsTest, NamesOfExistingFilesAreNeverTaken)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    // Builds the name in the codec's own pattern, so that id 0x2a gives JPG0000002a.TMP and the
    // two collide.
    auto userFile = [&](ULONG id) {
        char name[32];
        std::snprintf(name, sizeof name, "JPG%08x.TMP", unsigned(id));
        return tempDir + "/" + name;
    };
    const std::vector<UBYTE> userData = cvtest::Bytes("the user's own file");
    // Every name the next probes can come up with is taken: the decode fails
    // and the files stay as they were.
    ULONG base = UniqueID();
    // Relies on the ids after base being handed out one by one. With all 64 names taken and status
    // 44 expected, the codec has to stop looking and not probe for ever.
    for (ULONG i = 1; i <= 64; ++i)
        cvtest::WriteFileBytes(userFile(base + i), userData);
    HostSetOption(host, 56, 1);
    // Run() wants an empty directory afterwards; the user's files are
    // checked and removed here instead.
    IPixelgate *p = Pixelgate();
    ASSERT_NE(p, nullptr);
    Screen *screen = CreateScreen(SCREENKIND_ARGB32, 16, 16);
    HostSetImageScreen(host, screen);
    Object *obj = NewHostImage(host, screen);
    // Base has to be the first member: the read function gets a CodecStream pointer and casts it
    // back to the whole struct.
    struct Whole {
        CodecStream Base;
        const std::vector<UBYTE> *Data;
        size_t Pos;
    } s{{[](CodecStream *st, APTR buf, LONG len) -> LONG {
            auto *w = reinterpret_cast<Whole *>(st);
            size_t n = std::min(w->Data->size() - w->Pos, size_t(len));
            if (n)
                std::memcpy(buf, w->Data->data() + w->Pos, n);
            w->Pos += n;
            return LONG(n);
        }},
        &jpeg, 0};
    LONG status = p->PG_DecodeImage(p, &s.Base, obj, CODEC_JPEG);
    DisposeObject(obj);
    DeleteScreen(screen);
    EXPECT_EQ(status, 44);
    EXPECT_EQ(TempFiles().size(), 64u);
    for (ULONG i = 1; i <= 64; ++i) {
        EXPECT_EQ(ReadFileBytes(userFile(base + i)), userData);
        unlink(userFile(base + i).c_str());
    }

    // A few taken names are passed over.
    base = UniqueID();
    // Four names are taken and the fifth is free, so the decode goes through. The memory limit of
    // 1 KB set above still holds, so a file is still needed.
    for (ULONG i = 1; i <= 4; ++i)
        cvtest::WriteFileBytes(userFile(base + i), userData);
    Screen *screen2 = CreateScreen(SCREENKIND_ARGB32, 16, 16);
    HostSetImageScreen(host, screen2);
    Object *obj2 = NewHostImage(host, screen2);
    s.Pos = 0;
    status = p->PG_DecodeImage(p, &s.Base, obj2, CODEC_JPEG);
    DisposeObject(obj2);
    DeleteScreen(screen2);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(TempFiles().size(), 4u);
    for (ULONG i = 1; i <= 4; ++i) {
        EXPECT_EQ(ReadFileBytes(userFile(base + i)), userData);
        unlink(userFile(base + i).c_str());
    }
}

TEST_F(LimitsTest, TheTemporaryDirectoryComesFromThePreferences)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    std::string other = cvtest::MakeTempDir("jpeg-prefs-dir");
    SetAssign("JPEGTMP", other.c_str());
    SetTempDir("JPEGTMP:");
    size_t seen = 0;
    RunOptions opt;
    opt.MemoryKB = 1;
    opt.OnRead = [&](size_t) {
        std::vector<UBYTE> dummy;
        // The listing prints one name a line, so counting line ends counts the files; the largest
        // count over all reads is kept.
        std::string cmd = "ls " + cvtest::ShellQuote(other);
        cvtest::RunCommand(cmd, &dummy);
        seen = std::max(seen, size_t(std::count(dummy.begin(), dummy.end(), '\n')));
    };
    RunResult r = Run(jpeg, opt);
    EXPECT_EQ(r.Status, 0);
    EXPECT_GE(seen, 1u);
    std::vector<UBYTE> left;
    cvtest::RunCommand("ls " + cvtest::ShellQuote(other), &left);
    EXPECT_TRUE(left.empty());

    // A volume that is not mounted, and a directory too long for the name.
    for (const char *dir : {"NOSUCHVOLUME:", "T:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}) {
        SetTempDir(dir);
        // opt still has the 1 KB limit, so the picture cannot do without a temporary file, and an
        // unusable directory must end the decode.
        r = Run(jpeg, opt);
        EXPECT_EQ(r.Status, 44) << dir;
    }
    SetAssign("JPEGTMP", nullptr);
}

TEST_F(LimitsTest, HugeMemoryOptionSaturatesInsteadOfWrapping)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    TempWatch w;
    RunOptions opt = Watch(&w);
    // 4 GB + 1 KB: times 1024 in 32 bits this would be a 1 KB limit.
    opt.MemoryKB = 0x400001;
    RunResult r = Run(jpeg, opt);
    EXPECT_EQ(r.Status, 0);
    // The tests above show that a 1 KB limit swaps this same picture, so seeing no file rules out
    // a wrapped limit.
    EXPECT_EQ(w.MaxFiles, 0u);
}

TEST_F(LimitsTest, SwappingIsBounded)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 256, 192);
    RunOptions opt;
    opt.MemoryKB = 1;
    opt.Progressive = true;
    opt.Chunk = 512;
    // A 16 KB cap is far below the 144 KB of coefficients, so swapping has to stop and the decode
    // fails. The second run differs in the cap alone, which proves that nothing else was the
    // cause.
    opt.TempLimitKB = 16;
    RunResult r = Run(jpeg, opt);
    EXPECT_EQ(r.Status, 44);
    opt.TempLimitKB = 0;
    r = Run(jpeg, opt);
    EXPECT_EQ(r.Status, 0);
}

// The frame size field of the first SOF marker.
void SetFrameSize(std::vector<UBYTE> &jpeg, UWORD w, UWORD h)
{
    // After the marker come two bytes of length and one of precision, then height and width, high
    // byte first: 65000 is 0xFDE8, stored as FD E8. Arithmetic-coded files use other SOF codes, so
    // this does not serve them. The bound keeps i + 8 inside the data.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = UBYTE(h >> 8);
            jpeg[i + 6] = UBYTE(h);
            jpeg[i + 7] = UBYTE(w >> 8);
            jpeg[i + 8] = UBYTE(w);
            return;
        }
    ADD_FAILURE() << "no SOF marker";
}

// 65000 is within libjpeg's own bound of 65500 a side, so the refusal must come from the codec. It
// has to come before any storage is set up, hence no temporary file in spite of the 1 KB limit.
TEST_F(LimitsTest, ImagesNoFrameCouldHoldAreRefusedAfterTheHeader)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    for (const char *args : {"", "-progressive"}) {
        std::vector<UBYTE> jpeg = MakeJpeg(args, 64, 64);
        SetFrameSize(jpeg, 65000, 65000);
        TempWatch w;
        RunOptions opt = Watch(&w);
        opt.MemoryKB = 1;
        opt.Progressive = true;
        RunResult r = Run(jpeg, opt);
        EXPECT_EQ(r.Status, 44) << args;
        EXPECT_FALSE(r.HasFrame);
        EXPECT_EQ(w.MaxFiles, 0u);
    }
}

// An arithmetic-coded progressive file with its last scan repeated: each
// copy is one more scan (libjpeg only warns about the progression).
std::vector<UBYTE> ManyScans(size_t copies)
{
    std::vector<UBYTE> jpeg = MakeJpeg("-grayscale -arithmetic -progressive", 16, 16);
    size_t lastSos = 0;
    // The last FF DA found is the start of the last scan, since coded data follows an FF byte of
    // its own with a 0 byte and cannot imitate the marker.
    for (size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            lastSos = i;
    size_t eoi = jpeg.size() - 2;
    EXPECT_EQ(jpeg[eoi], 0xFF);
    EXPECT_EQ(jpeg[eoi + 1], 0xD9);
    std::vector<UBYTE> scan(jpeg.begin() + long(lastSos), jpeg.begin() + long(eoi));
    std::vector<UBYTE> out(jpeg.begin(), jpeg.begin() + long(eoi));
    for (size_t i = 0; i < copies; ++i)
        out.insert(out.end(), scan.begin(), scan.end());
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

// The limit has to lie between the file's own scans plus 900 and the same plus 1200, with
// redisplay or without.
TEST_F(LimitsTest, FilesWithTooManyScansAreRefused)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    for (bool redisplay : {false, true}) {
        RunOptions opt;
        opt.Progressive = redisplay;
        RunResult r = Run(ManyScans(1200), opt);
        EXPECT_EQ(r.Status, 44) << redisplay;
        r = Run(ManyScans(900), opt);
        EXPECT_EQ(r.Status, 0) << redisplay;
    }
}

// ---------------------------------------------------------------- allocation failures

struct SweepCase {
    const char *Name;
    ULONG Screen;
    bool Dither;
    bool Redisplay;
    IPTR MemoryKB;
};

class AllocationTest : public JpegTest, public ::testing::WithParamInterface<SweepCase> {};

// A clean run counts the allocations, then the decode is repeated with the first, the second and
// so on failing. A run may fail, equal the clean picture or, when dithering, equal the pen-pair
// picture; anything else is an error.
TEST_P(AllocationTest, EveryFailureIsReportedAndCleanedUp)
{
    if (!ToolsPresent())
        GTEST_SKIP();
    const SweepCase &c = GetParam();
    std::vector<UBYTE> jpeg = MakeJpeg("-progressive", 24, 16);
    RunOptions opt;
    opt.ScreenKind = c.Screen;
    opt.Dither = c.Dither;
    opt.Progressive = c.Redisplay;
    opt.MemoryKB = c.MemoryKB;
    opt.Chunk = 300;
    RunResult whole = Run(jpeg, opt);
    ASSERT_EQ(whole.Status, 0);
    RunOptions pensOpt = opt;
    pensOpt.Dither = false;
    RunResult pens = Run(jpeg, pensOpt);
    size_t failed = 0, fellBack = 0;
    // Starts at 1, since 0 means no failure. The two extra rounds go past the number of
    // allocations that the clean run made.
    for (ULONG n = 1; n <= whole.Allocations + 2; ++n) {
        opt.FailAllocation = n;
        RunResult r = Run(jpeg, opt);
        SCOPED_TRACE("allocation " + std::to_string(n));
        if (r.Status != 0) {
            ++failed;
            continue;
        }
        // Success means the whole picture: out of memory is never success.
        ASSERT_TRUE(r.HasFrame);
        EXPECT_EQ(r.Record.First.RowsDone, 16);
        if (r.Raw == whole.Raw)
            continue;
        EXPECT_TRUE(c.Dither && r.Raw == pens.Raw) << "a decode that lost an allocation called itself complete";
        ++fellBack;
    }
    EXPECT_GT(failed, 0u);
    if (c.Dither) {
        EXPECT_GE(fellBack, 1u) << "no dither allocation failed over to pen pairs";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, AllocationTest,
                         ::testing::Values(SweepCase{"trueColour", SCREENKIND_ARGB32, false, false, 0},
                                           SweepCase{"trueColourRedisplay", SCREENKIND_ARGB32, false, true, 0},
                                           SweepCase{"ditheredRedisplaySwapped", SCREENKIND_PAL8, true, true, 1},
                                           SweepCase{"dithered", SCREENKIND_PAL8, true, false, 0}),
                         [](const auto &info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace jpegtest
