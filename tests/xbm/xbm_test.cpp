// The XBM codec through the real pixelgate.module: against netpbm's
// xbmtopbm (and ImageMagick) on Debian's xbitmaps files and on random images
// written by pbmtoxbm, scaled output, the parser's edge cases and faults, and
// allocation failures.
#include "common/image_testkit.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace cvtest;

namespace {

const char kBitmaps[] = "/usr/include/X11/bitmaps";
const char kXbmToPbm[] = "/usr/bin/xbmtopbm";
const char kPbmToXbm[] = "/usr/bin/pbmtoxbm";
const char kConvert[] = "/usr/bin/convert";

// Adds to ImageTest the comparison of a decoded frame with a list of bits, row by row from the top
// left, the same order in which ParsePbmBits gives the oracles' images.
class XbmTest : public ImageTest {
protected:
    // The frame as bits: true where the pixel is opaque black. Any other
    // opaque pixel is a failure.
    static std::vector<bool> Bits(const Pixmap &pm)
    {
        std::vector<bool> bits(pm.Pixels.size());
        for (size_t i = 0; i < pm.Pixels.size(); ++i) {
            ULONG v = pm.Pixels[i];
            // Any nonzero alpha counts as opaque here. The colour of a fully transparent pixel is
            // not looked at, since it cannot be seen.
            bool opaque = (v >> 24) != 0;
            EXPECT_TRUE(!opaque || (v & 0xFFFFFF) == 0) << "pixel " << i << " is opaque but not black: " << std::hex << v;
            bits[i] = opaque;
        }
        return bits;
    }
    // The ASSERT macros leave only this function, so a caller goes on with its next image after a
    // failure. The size checks on Frames must come first, because the lines after them read
    // Frames[0].
    void ExpectMatches(const DecodeResult &r, ULONG w, ULONG h, const std::vector<bool> &want, const std::string &what)
    {
        ASSERT_EQ(r.Status, 0) << what;
        ASSERT_EQ(r.Frames.size(), 1u) << what;
        EXPECT_EQ(r.Frames[0].Width, w) << what;
        EXPECT_EQ(r.Frames[0].Height, h) << what;
        EXPECT_EQ(r.Record.First.RowsDone, h) << what;
        EXPECT_EQ(r.DecodeStateReady, 1u) << what;
        std::vector<bool> got = Bits(r.Frames[0]);
        // Comparing whole vectors also catches a wrong number of pixels. The loop then looks for
        // the first difference: with a width of 8, index 19 is reported as column 3, row 2. The
        // tests for w keep a zero width from dividing by zero.
        if (got != want) {
            size_t i = 0;
            while (i < got.size() && i < want.size() && got[i] == want[i])
                ++i;
            ADD_FAILURE() << what << ": first difference at " << (w ? i % w : 0) << "," << (w ? i / w : 0);
        }
    }
    static std::vector<std::string> BitmapFiles()
    {
        std::vector<std::string> files;
        // A missing directory gives an empty list, not a failure, so a caller that depends on the
        // files has to check the count.
        if (DIR *d = opendir(kBitmaps)) {
            while (dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    files.push_back(std::string(kBitmaps) + "/" + e->d_name);
            closedir(d);
        }
        // readdir gives no fixed order; sorting makes failures appear in the same order on every
        // machine.
        std::sort(files.begin(), files.end());
        return files;
    }
};

// ---------------------------------------------------------------- against the oracles

TEST_F(XbmTest, EveryXBitmapsFileMatchesXbmToPbm)
{
    if (!ToolAvailable(kXbmToPbm))
        GTEST_SKIP() << "netpbm is not installed";
    std::vector<std::string> files = BitmapFiles();
    // Without this check an empty or partial directory would let the loop below pass with little
    // or nothing compared.
    ASSERT_EQ(files.size(), 71u) << "the xbitmaps package is not installed completely";
    for (const std::string &file : files) {
        std::vector<UBYTE> pbm;
        ASSERT_TRUE(RunCommand(std::string(kXbmToPbm) + " " + ShellQuote(file) + " 2>/dev/null", &pbm)) << file;
        ULONG w, h;
        std::vector<bool> want;
        ASSERT_TRUE(ParsePbmBits(pbm, &w, &h, &want)) << file;
        std::vector<UBYTE> data = ReadFileBytes(file);
        for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_RGB16, SCREENKIND_ARGB32}) {
            DecodeOptions opt;
            // Width and height are left at their defaults, so the image comes out at its natural
            // size; the checks on NaturalWidth and Scaled below rely on that.
            opt.ScreenKind = kind;
            DecodeResult r = DecodeAllPatterns(data, CODEC_XBM, opt);
            ExpectMatches(r, w, h, want, file + " on " + ScreenName(kind));
            EXPECT_EQ(r.Record.First.NaturalWidth, w);
            EXPECT_EQ(r.Record.Scaled, 0u);
            EXPECT_TRUE(r.Drained);
        }
    }
}

TEST_F(XbmTest, EveryXBitmapsFileMatchesImageMagick)
{
    if (!ToolAvailable(kConvert))
        GTEST_SKIP() << "ImageMagick is not installed";
    for (const std::string &file : BitmapFiles()) {
        std::vector<UBYTE> pbm;
        if (!RunCommand(std::string(kConvert) + " xbm:" + ShellQuote(file) + " pbm:- 2>/dev/null", &pbm))
            GTEST_SKIP() << "ImageMagick cannot read XBM here";
        ULONG w, h;
        std::vector<bool> want;
        ASSERT_TRUE(ParsePbmBits(pbm, &w, &h, &want)) << file;
        DecodeOptions opt;
        // Uses the planar screen, which the comparison with xbmtopbm above leaves out, and reads
        // in pieces of random size.
        opt.ScreenKind = SCREENKIND_PAL8_PLANAR;
        ExpectMatches(Decode(ReadFileBytes(file), CODEC_XBM, ReadPattern::RandomSizes, opt), w, h, want, file);
    }
}

// Random images of awkward widths, written in both forms by pbmtoxbm.
TEST_F(XbmTest, RandomImagesInBothFormsMatchTheirSource)
{
    if (!ToolAvailable(kPbmToXbm) || !ToolAvailable(kXbmToPbm))
        GTEST_SKIP() << "netpbm is not installed";
    std::string dir = MakeTempDir("xbm-random");
    // The fixed seed makes the images the same in every run, so a failure can be repeated.
    std::mt19937 rng(20261219);
    // The widths lie on and around the 8-bit and 16-bit limits, where a row's last value is full,
    // has one bit used, or lacks one.
    const std::pair<ULONG, ULONG> sizes[] = {{1, 1},  {7, 3},  {8, 8},   {9, 17},  {15, 2},
                                             {16, 16}, {17, 5}, {31, 33}, {100, 3}, {130, 7}};
    int n = 0;
    for (auto [w, h] : sizes) {
        std::vector<bool> bits(size_t(w) * h);
        std::vector<UBYTE> pbm = Bytes("P4\n" + std::to_string(w) + " " + std::to_string(h) + "\n");
        for (ULONG y = 0; y < h; ++y) {
            // Each PBM row starts on a new byte, so the width is rounded up: 9 pixels take (9 + 7)
            // / 8 = 2 bytes.
            std::vector<UBYTE> row((w + 7) / 8, 0);
            for (ULONG x = 0; x < w; ++x) {
                bool b = rng() & 1;
                bits[size_t(y) * w + x] = b;
                if (b)
                    row[x / 8] |= UBYTE(0x80 >> (x & 7));
            }
            pbm.insert(pbm.end(), row.begin(), row.end());
        }
        std::string base = dir + "/r" + std::to_string(n++);
        WriteFileBytes(base + ".pbm", pbm);
        // The first form has one byte per value; -x10 writes 16-bit values, which the codec has to
        // take apart differently.
        for (const char *form : {"", " -x10"}) {
            std::vector<UBYTE> xbm;
            ASSERT_TRUE(RunCommand(std::string(kPbmToXbm) + form + " " + ShellQuote(base + ".pbm"), &xbm));
            // The oracle reads the file back the same way.
            WriteFileBytes(base + ".xbm", xbm);
            std::vector<UBYTE> back;
            ASSERT_TRUE(RunCommand(std::string(kXbmToPbm) + " " + ShellQuote(base + ".xbm"), &back));
            ULONG bw, bh;
            std::vector<bool> oracle;
            ASSERT_TRUE(ParsePbmBits(back, &bw, &bh, &oracle));
            // Settles first that both netpbm tools agree with the source bits, so a later mismatch
            // points at the codec.
            ASSERT_EQ(oracle, bits) << "xbmtopbm disagrees with pbmtoxbm" << form;
            for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_RGB16, SCREENKIND_ARGB32}) {
                DecodeOptions opt;
                opt.ScreenKind = kind;
                ExpectMatches(DecodeAllPatterns(xbm, CODEC_XBM, opt), w, h, bits,
                              std::to_string(w) + "x" + std::to_string(h) + form + " on " + ScreenName(kind));
            }
        }
    }
}

// ---------------------------------------------------------------- scaling

TEST_F(XbmTest, EnlargedImageRepeatsEveryBitAndReportsBandsOfTwo)
{
    std::vector<UBYTE> data = ReadFileBytes(std::string(kBitmaps) + "/xlogo64");
    if (data.empty() || !ToolAvailable(kXbmToPbm))
        GTEST_SKIP() << "xbitmaps or netpbm is not installed";
    std::vector<UBYTE> pbm;
    ASSERT_TRUE(RunCommand(std::string(kXbmToPbm) + " " + kBitmaps + "/xlogo64", &pbm));
    ULONG w, h;
    std::vector<bool> src;
    ASSERT_TRUE(ParsePbmBits(pbm, &w, &h, &src));
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_PAL8_PLANAR, SCREENKIND_RGB24, SCREENKIND_ARGB32}) {
        for (bool hostBm : {false, true}) {
            DecodeOptions opt;
            opt.ScreenKind = kind;
            opt.HostBitMaps = hostBm;
            opt.Width = 128;
            opt.Height = 128;
            DecodeResult r = DecodeAllPatterns(data, CODEC_XBM, opt);
            // The expected picture at double size: every source pixel fills a 2 x 2 block. Output
            // pixel (7, 5) comes from source pixel (3, 2), which is index 2 * 64 + 3 = 131.
            std::vector<bool> want(128 * 128);
            for (ULONG y = 0; y < 128; ++y)
                for (ULONG x = 0; x < 128; ++x)
                    want[y * 128 + x] = src[(y / 2) * 64 + x / 2];
            ExpectMatches(r, 128, 128, want, ScreenName(kind) + (hostBm ? " host bitmaps" : ""));
            EXPECT_EQ(r.Record.Scaled, 1u);
            size_t bands = 0;
            for (const ImageCall &c : r.Calls)
                if (c.Method == CVM_RowsDone) {
                    // The second word is the number of rows in the band. One source row covers two
                    // output rows and is reported once, hence 64 bands for 128 rows.
                    EXPECT_EQ(c.Words[1], 2u);
                    ++bands;
                }
            EXPECT_EQ(bands, 64u);
        }
    }
}

TEST_F(XbmTest, ReducedImageKeepsTheAspectFromOneSide)
{
    std::vector<UBYTE> data = ReadFileBytes(std::string(kBitmaps) + "/xlogo64");
    if (data.empty())
        GTEST_SKIP() << "xbitmaps is not installed";
    DecodeOptions opt;
    opt.ScreenKind = SCREENKIND_PAL8;
    // The height stays not given, so the codec must work it out from the aspect: 64 * 32 / 64 =
    // 32.
    opt.Width = 32;
    DecodeResult r = DecodeAllPatterns(data, CODEC_XBM, opt);
    ASSERT_EQ(r.Status, 0);
    EXPECT_EQ(r.Record.First.Width, 32);
    EXPECT_EQ(r.Record.First.Height, 32);
    EXPECT_EQ(r.Record.First.RowsDone, 32);
    EXPECT_EQ(r.Record.Scaled, 1u);
    size_t bands = 0;
    for (const ImageCall &c : r.Calls)
        bands += c.Method == CVM_RowsDone;
    EXPECT_EQ(bands, 32u);  // every second source row covers no output row
}

// ---------------------------------------------------------------- edge cases

std::string Xbm(const std::string &defines, const std::string &decl, const std::string &values)
{
    // Adds the equals sign and the opening brace only. The values bring their own closing brace,
    // or leave it out when the case is about data that ends early.
    return defines + decl + " = {\n" + values;
}

// One input with the result it must give. The two requested sizes stand last with defaults, so
// most cases need not mention them.
struct EdgeCase {
    const char *Name;
    std::string Text;
    LONG Status;
    // W = 0 means that no frame may exist, because the fault comes before the bitmap is made. A
    // fault among the values leaves a frame, so those cases give its size along with status 44.
    ULONG W, H;         // of the frame, when one is made
    ULONG RowsDone;
    const char *Bits;   // rows joined, '#' set, '.' clear; NULL: not checked
    // Not given is different from 0: the first leaves the size to the image, while a requested 0
    // yields a blank frame of 1 x 1.
    UWORD ReqW = CVIMAGE_SIZE_NOT_GIVEN, ReqH = CVIMAGE_SIZE_NOT_GIVEN;
};

TEST_F(XbmTest, EdgeCasesOfTheParser)
{
    const std::string d8x2 = "#define t_width 8\n#define t_height 2\n";
    // 2 + 115 + 2 characters without the line end. It is the longest line the parser takes; one
    // more character, as in line120, is a fault.
    const std::string line119 = "/*" + std::string(115, '*') + "*/\n";   // 119 characters
    const std::string line120 = "/*" + std::string(116, '*') + "*/\n";
    // The low bit is the leftmost pixel: 0x05 at width 3 gives "#.#". In the 16-bit case of width
    // 3, 0xFFFE gives ".##" and its other 13 bits are dropped; 0x0007 then starts the next row
    // with "###". A value counts only once something ends it, so data stopping right after "0x03"
    // leaves one row done. The width 4294967304 is 2^32 + 8 and would pass for 8 if it wrapped.
    // Doubling a 1 x 40000 image would need a height of 80000.
    const EdgeCase cases[] = {
        {"names with underscores of their own", Xbm("#define my_image_width 3\n#define my_image_height 1\n",
                                                    "static unsigned char my_image_bits[]", "0x05 };\n"),
         0, 3, 1, 1, "#.#"},
        {"hot spot defines are ignored",
         Xbm("#define a_width 2\n#define a_x_hot 9\n#define a_height 1\n#define a_y_hot 9\n", "static char a_bits[]", "0x02};"),
         0, 2, 1, 1, ".#"},
        {"byte value 1 is the leftmost pixel", Xbm(d8x2, "static char t_bits[]", "0x01, 0x80 };\n"), 0, 8, 2, 2,
         "#..............#"},
        {"16-bit value 1 is the leftmost pixel", Xbm("#define t_width 16\n#define t_height 1\n", "static short t_bits[]", "0x0001 };\n"),
         0, 16, 1, 1, "#..............."},
        {"16-bit value 0x0100 is the ninth pixel",
         Xbm("#define t_width 16\n#define t_height 1\n", "static short t_bits[]", "0x0100 };\n"), 0, 16, 1, 1,
         "........#......."},
        {"16-bit row cut at the width, next row a new value",
         Xbm("#define t_width 3\n#define t_height 2\n", "static short t_bits[]", "0xFFFE, 0x0007 };\n"), 0, 3, 2, 2,
         ".#####"},
        {"UBYTE arrays and capital hex", Xbm(d8x2, "static UBYTE t_bits[]", "0XFF,0xaB};"), 0, 8, 2, 2,
         "##########.#.#.#"},
        {"blank before the closing brace", Xbm(d8x2, "static char t_bits[]", "0x01, 0x03 };\n"), 0, 8, 2, 2, nullptr},
        {"blanks before commas", Xbm(d8x2, "static char t_bits[]", "0x01 ,\n0x03\t}"), 0, 8, 2, 2, nullptr},
        {"blank inside 0x restarts and fails", Xbm(d8x2, "static char t_bits[]", "0 x01, 0x03 };"), 44, 8, 2, 0, nullptr},
        {"digit after a blank", Xbm(d8x2, "static char t_bits[]", "0x0 1, 0x03 };"), 44, 8, 2, 0, nullptr},
        {"data ends inside a value after a row", Xbm(d8x2, "static char t_bits[]", "0x01, 0x0"), 44, 8, 2, 1, nullptr},
        {"data ends after the last value's digits", Xbm(d8x2, "static char t_bits[]", "0x01, 0x03"), 44, 8, 2, 1, nullptr},
        {"data ends before the declaration", d8x2, 44, 0, 0, 0, nullptr},
        {"pointer array", Xbm(d8x2, "static char * t_bits[]", "0x01, 0x02 };"), 44, 0, 0, 0, nullptr},
        {"pointer array without blanks", Xbm(d8x2, "static char *t_bits[]", "0x01, 0x02 };"), 44, 0, 0, 0, nullptr},
        {"no height", Xbm("#define t_width 8\n", "static char t_bits[]", "0x01};"), 44, 0, 0, 0, nullptr},
        {"zero width", Xbm("#define t_width 0\n#define t_height 2\n", "static char t_bits[]", "0x01};"), 44, 0, 0, 0, nullptr},
        {"negative width", Xbm("#define t_width -8\n#define t_height 2\n", "static char t_bits[]", "0x01};"), 44, 0, 0, 0, nullptr},
        {"width above 65535", Xbm("#define t_width 65536\n#define t_height 1\n", "static char t_bits[]", "0x01};"), 44, 0, 0, 0, nullptr},
        {"width beyond 32 bits", Xbm("#define t_width 4294967304\n#define t_height 1\n", "static char t_bits[]", "0x01};"),
         44, 0, 0, 0, nullptr},
        {"a 119-character line is read", line119 + Xbm(d8x2, "static char t_bits[]", "0x01, 0x03 };"), 0, 8, 2, 2, nullptr},
        {"a 120-character line is a fault", line120 + Xbm(d8x2, "static char t_bits[]", "0x01, 0x03 };"), 44, 0, 0, 0, nullptr},
        {"CR LF line ends", "#define t_width 8\r\n#define t_height 1\r\nstatic char t_bits[] = {\r\n 0x81 };\r\n", 0, 8, 1, 1,
         "#......#"},
        {"requested 0 x 0 gives a blank frame", Xbm(d8x2, "static char t_bits[]", "0x01, 0x03 };"), 0, 1, 1, 1, ".", 0, 0},
        {"requested width 0 gives a blank frame", Xbm(d8x2, "static char t_bits[]", "0x01, 0x03 };"), 0, 1, 1, 1, ".", 0},
        {"8x8 shown at 16x16",
         Xbm("#define t_width 2\n#define t_height 2\n", "static char t_bits[]", "0x01, 0x02 };"), 0, 4, 4, 4,
         "##..##....##..##", 4, 4},
        {"requested size beyond a side", Xbm("#define t_width 1\n#define t_height 40000\n", "static char t_bits[]", "0x01 };"),
         44, 0, 0, 0, nullptr, 2},
    };
    for (const EdgeCase &c : cases) {
        for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_ARGB32}) {
            DecodeOptions opt;
            opt.ScreenKind = kind;
            opt.Width = c.ReqW;
            opt.Height = c.ReqH;
            std::string what = std::string(c.Name) + " on " + ScreenName(kind);
            DecodeResult r = DecodeAllPatterns(Bytes(c.Text), CODEC_XBM, opt);
            EXPECT_EQ(r.Status, c.Status) << what;
            EXPECT_TRUE(r.Drained) << what;
            // Without a frame there must be no state message either; the checks after this read
            // Frames[0] and have to be skipped.
            if (c.W == 0) {
                EXPECT_TRUE(r.Frames.empty()) << what;
                EXPECT_EQ(r.DecodeStateReady, 0u) << what;
                continue;
            }
            ASSERT_EQ(r.Frames.size(), 1u) << what;
            EXPECT_EQ(r.DecodeStateReady, 1u) << what;
            EXPECT_EQ(r.Frames[0].Width, c.W) << what;
            EXPECT_EQ(r.Frames[0].Height, c.H) << what;
            EXPECT_EQ(r.Record.First.RowsDone, c.RowsDone) << what;
            if (c.Bits) {
                std::vector<bool> got = Bits(r.Frames[0]);
                std::string text;
                for (bool b : got)
                    text += b ? '#' : '.';
                EXPECT_EQ(text, c.Bits) << what;
            }
        }
    }
}

TEST_F(XbmTest, BlankFrameSendsStateReadyAndNoRows)
{
    DecodeOptions opt;
    opt.ScreenKind = SCREENKIND_PAL8;
    // Asks for nothing to be shown. The text holds only one of the eight values its header calls
    // for, and the status is still 0, so the blank frame does not depend on them.
    opt.Width = 0;
    opt.Height = 0;
    DecodeResult r = Decode(Bytes("#define a_width 8\n#define a_height 8\nstatic char a_bits[] = { 0x01 };"), CODEC_XBM,
                            ReadPattern::Whole, opt);
    EXPECT_EQ(r.Status, 0);
    // The state message is the only call: a blank frame has no rows to report.
    ASSERT_EQ(r.Calls.size(), 1u);
    EXPECT_EQ(r.Calls[0].Method, CVM_DecodeState);
    EXPECT_EQ(r.Calls[0].Words[0], CVV_DecodeState_Ready);
    ASSERT_EQ(r.FrameRecords.size(), 1u);
    EXPECT_EQ((r.FrameRecords[0].Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT, 1u);
    EXPECT_GT(r.Record.Charge, 0);
    EXPECT_NE(r.Record.RowArray, nullptr);
}

// A read error after some rows: status 4, the rows drawn and reported stay.
TEST_F(XbmTest, ReadErrorKeepsTheRowsAlreadyDrawn)
{
    std::string text = "#define t_width 8\n#define t_height 4\nstatic char t_bits[] = {\n0xFF, 0x81, 0x81, 0xFF };\n";
    // Each value takes six characters with its comma and blank, so the failing offset is the first
    // character of the third value. Two values are complete by then, which gives two rows.
    long at = long(text.find("0x81, 0x81"));  // the second value; +6 is the third
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_RGB16}) {
        // How the bytes are split between reads must not change which rows are drawn before the
        // error.
        for (ReadPattern p : kAllPatterns) {
            DecodeOptions opt;
            opt.ScreenKind = kind;
            opt.FailAt = at + 6;
            DecodeResult r = Decode(Bytes(text), CODEC_XBM, p, opt);
            EXPECT_EQ(r.Status, CODECSTATUS_READ_ERROR) << PatternName(p);
            EXPECT_EQ(r.Record.First.RowsDone, 2) << PatternName(p);
            size_t rows = 0;
            for (const ImageCall &c : r.Calls)
                rows += c.Method == CVM_RowsDone;
            EXPECT_EQ(rows, 2u);
            ASSERT_EQ(r.Frames.size(), 1u);
            std::vector<bool> got = Bits(r.Frames[0]);
            // The first row is 0xFF with 8 set pixels and the second 0x81 with 2, together 10 in
            // the first 16 pixels. The two rows that were never read stay transparent.
            EXPECT_EQ(std::count(got.begin(), got.begin() + 16, true), 10);
            EXPECT_EQ(std::count(got.begin() + 16, got.end(), true), 0);
        }
        // A read error inside the header.
        DecodeOptions opt;
        opt.ScreenKind = kind;
        // Falls inside the first #define, before a size is known; the status must be the read
        // error and not bad data.
        opt.FailAt = 5;
        EXPECT_EQ(Decode(Bytes(text), CODEC_XBM, ReadPattern::ByteByByte, opt).Status, CODECSTATUS_READ_ERROR);
    }
}

// A very wide image: the row buffers are sized from the file's width.
TEST_F(XbmTest, WidestImageDecodes)
{
    std::string text = "#define t_width 65535\n#define t_height 2\nstatic char t_bits[] = {\n";
    // A row of 65535 pixels takes 8192 values. Only the second row has set bits: 0x80 in its first
    // value is pixel 7, and 0x40 in its last is pixel 8191 * 8 + 6 = 65534, the very last one. Bit
    // 7 of that value lies beyond the width.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8192; ++i)
            text += i == 0 && row == 1 ? "0x80," : (row == 1 && i == 8191 ? "0x40," : "0x00,");
    text += "};";
    DecodeOptions opt;
    opt.ScreenKind = SCREENKIND_PAL8;
    DecodeResult r = Decode(Bytes(text), CODEC_XBM, ReadPattern::RandomSizes, opt);
    ASSERT_EQ(r.Status, 0);
    ASSERT_EQ(r.Frames.size(), 1u);
    std::vector<bool> got = Bits(r.Frames[0]);
    // The first row is empty, so a bit that spilled over from one row to the other would change
    // the count or the two positions below.
    EXPECT_EQ(std::count(got.begin(), got.end(), true), 2);
    EXPECT_TRUE(got[65535 + 7]);
    EXPECT_TRUE(got[65535 + 8191 * 8 + 6]);
}

// Sizes the file gives that no allocation can meet fail cleanly.
TEST_F(XbmTest, HugeDeclaredSizeFailsWithoutExhaustingMemory)
{
    // Called before the first count, so blocks that this call leaves allocated are part of the
    // baseline and are not taken for a leak.
    ASSERT_NE(Pixelgate(), nullptr);
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_ARGB32}) {
        DecodeOptions opt;
        opt.ScreenKind = kind;
        size_t blocks = ExecLiveBlocks();
        // 65535 * 65535 is 4294836225 pixels, just under 2^32, and at four bytes each the size no
        // longer fits 32 bits. A wrapped product could ask for a small block and seem to succeed.
        DecodeResult r = Decode(Bytes("#define t_width 65535\n#define t_height 65535\nstatic char t_bits[] = {\n0x00,"),
                                CODEC_XBM, ReadPattern::Whole, opt);
        // Which status comes depends on the allocation that fails first, so both are accepted.
        EXPECT_TRUE(r.Status == CODECSTATUS_NO_BITMAP || r.Status == CODECSTATUS_NO_MEMORY) << r.Status;
        EXPECT_EQ(ExecLiveBlocks(), blocks);
    }
}

// Every allocation of a decode failing in turn: a clean status, nothing left.
TEST_F(XbmTest, AllocationFailureAtEveryStepLeaksNothing)
{
    // Twelve pixels take two values a row, so the six values make exactly three rows.
    std::vector<UBYTE> data = Bytes(
        "#define t_width 12\n#define t_height 3\nstatic char t_bits[] = {\n0x01,0x08, 0xFF,0x0F, 0x10,0x00 };\n");
    for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_PAL8_PLANAR, SCREENKIND_RGB16, SCREENKIND_ARGB32}) {
        for (bool hostBm : {false, true}) {
            DecodeOptions opt;
            opt.ScreenKind = kind;
            opt.HostBitMaps = hostBm;
            // Twice the natural size, so the allocations made for scaling are among those that
            // fail in turn.
            opt.Width = 24;
            opt.Height = 6;
            // Runs without a failure first: it gives the number of allocations to go through and
            // the frame to compare with.
            DecodeResult clean = Decode(data, CODEC_XBM, ReadPattern::Whole, opt);
            ASSERT_EQ(clean.Status, 0);
            // Guards against a count that stays near zero, with which the loop below would test
            // next to nothing.
            ASSERT_GT(clean.Allocations, 3u);
            for (ULONG n = 1; n <= clean.Allocations; ++n) {
                // Counted anew for each step, so a leak is reported at the allocation that caused
                // it and not at all later ones too.
                size_t blocks = ExecLiveBlocks();
                opt.FailAllocation = n;
                DecodeResult r = Decode(data, CODEC_XBM, ReadPattern::Whole, opt);
                std::string what = ScreenName(kind) + (hostBm ? " opt29" : "") + " allocation " + std::to_string(n);
                // Status 0 is allowed because a decode may get by without the block it was
                // refused.
                EXPECT_TRUE(r.Status == 0 || r.Status == CODECSTATUS_NO_MEMORY || r.Status == CODECSTATUS_NO_BITMAP ||
                            r.Status == ERROR_NO_FREE_STORE || r.Status == CODECSTATUS_NO_INTERFACE)
                    << what << ": status " << r.Status;
                EXPECT_EQ(ExecLiveBlocks(), blocks) << what;
                // When a decode reports success and all six rows, its frame must equal the
                // undisturbed one; a lost block may not quietly change the picture.
                if (r.Status == 0 && !r.Frames.empty() && r.Record.First.RowsDone == 6) {
                    EXPECT_TRUE(r.Frames[0] == clean.Frames[0]) << what;
                }
            }
        }
    }
}

}  // namespace
