/*
 * Feeds image data to the decoder under controlled conditions and turns the outcome into values a
 * test can compare. TestStream hands out bytes in the pieces a ReadPattern asks for and can fail
 * at a chosen offset. ImageTest::Decode runs one decode on a fresh screen and image, copies out
 * the frames and recorded calls, passes the calls to CheckCallOrder, and after disposal checks
 * that bitmaps and memory charges are back where they were. ParseNetpbm brings reference pictures
 * into the same ARGB Pixmap form as the decoded frames.
 */
#include "common/image_testkit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cvtest {

// ---------------------------------------------------------------- streams

namespace {

// A linear congruential generator whose state is the caller's seed, so a run can be repeated. The
// low 8 bits are dropped because they have short periods.
uint32_t NextRandom(uint32_t *seed)
{
    *seed = *seed * 1103515245u + 12345u;
    return *seed >> 8;
}

// The cast needs the CodecStream to sit at the start of TestStream. Once a read has failed, every
// later one fails too.
LONG TestStreamRead(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<TestStream *>(stream);
    ++s->Reads;
    if (s->Failed)
        return -1;
    if (length <= 0)
        return 0;
    size_t left = s->Data.size() - s->Pos;
    size_t n = std::min(left, size_t(length));
    // Byte-by-byte gives at most 1 byte, random sizes give 1 to 97, and a whole read gives all
    // that was asked for. None goes past the data that is left.
    if (s->Pattern == ReadPattern::ByteByByte)
        n = std::min<size_t>(n, 1);
    else if (s->Pattern == ReadPattern::RandomSizes && n > 1)
        n = 1 + NextRandom(&s->Seed) % std::min<size_t>(n, 97);
    // With FailAt 10, a read of 5 at position 8 returns 2 bytes and the next one fails. A FailAt
    // at or past the end of the data never triggers, as no read crosses it.
    if (s->FailAt >= 0 && s->Pos + n > size_t(s->FailAt)) {
        // Deliver what lies before the failing offset first, as a real stream would.
        if (s->Pos < size_t(s->FailAt)) {
            n = size_t(s->FailAt) - s->Pos;
        } else {
            s->Failed = true;
            return -1;
        }
    }
    if (n == 0) {
        ++s->ReadsAfterEnd;
        return 0;
    }
    std::memcpy(buffer, s->Data.data() + s->Pos, n);
    s->Pos += n;
    return static_cast<LONG>(n);
}

}  // namespace

const char *PatternName(ReadPattern p)
{
    switch (p) {
    case ReadPattern::Whole:
        return "whole";
    case ReadPattern::ByteByByte:
        return "byte-by-byte";
    default:
        return "random-sizes";
    }
}

TestStream::TestStream(std::vector<UBYTE> data, ReadPattern pattern, uint32_t seed)
    : Base{TestStreamRead}, Data(std::move(data)), Pattern(pattern), Seed(seed)
{
}

std::vector<UBYTE> Bytes(const std::string &text) { return std::vector<UBYTE>(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<UBYTE> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<UBYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::vector<UBYTE> &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------- pixels

namespace {

// One cursor serves header and raster, so P must stand exactly on the first sample when the header
// is done. B is a reference, and the bytes have to outlive the reader.
struct PnmReader {
    const std::vector<UBYTE> &B;
    size_t P = 0;
    void SkipSpaceAndComments()
    {
        while (P < B.size()) {
            if (B[P] == '#') {
                while (P < B.size() && B[P] != '\n')
                    ++P;
            } else if (std::isspace(B[P])) {
                ++P;
            } else {
                break;
            }
        }
    }
    // On failure *v keeps its value, which lets callers preset defaults. P stops right after the
    // last digit, with the separator still unread.
    bool Number(ULONG *v)
    {
        SkipSpaceAndComments();
        if (P >= B.size() || !std::isdigit(B[P]))
            return false;
        ULONG x = 0;
        while (P < B.size() && std::isdigit(B[P]))
            x = x * 10 + (B[P++] - '0');
        *v = x;
        return true;
    }
    // Returns an empty string only at the end of the data, which ParseNetpbm uses to detect a
    // header without ENDHDR.
    std::string Word()
    {
        SkipSpaceAndComments();
        std::string w;
        while (P < B.size() && !std::isspace(B[P]))
            w += char(B[P++]);
        return w;
    }
};

}  // namespace

// Reads kinds 1 to 3 as text, 4 to 6 as binary and 7 with its keyed header, all into 0xAARRGGBB.
// The size and the first pixels may already be in *out when a short raster makes it return false.
bool ParseNetpbm(const std::vector<UBYTE> &bytes, Pixmap *out)
{
    if (bytes.size() < 3 || bytes[0] != 'P')
        return false;
    char kind = char(bytes[1]);
    PnmReader r{bytes, 2};
    ULONG w = 0, h = 0, maxval = 1, depth = 0;
    std::string tupl;
    if (kind == '7') {
        for (;;) {
            std::string key = r.Word();
            if (key == "ENDHDR")
                break;
            if (key.empty())
                return false;
            if (key == "WIDTH")
                r.Number(&w);
            else if (key == "HEIGHT")
                r.Number(&h);
            else if (key == "DEPTH")
                r.Number(&depth);
            else if (key == "MAXVAL")
                r.Number(&maxval);
            else if (key == "TUPLTYPE")
                tupl = r.Word();
        }
        ++r.P;  // the single newline after ENDHDR
    } else {
        if (!r.Number(&w) || !r.Number(&h))
            return false;
        // The bitmap kinds 1 and 4 have no maximum value in the header, so the preset 1 stands.
        if (kind != '1' && kind != '4' && !r.Number(&maxval))
            return false;
        if (kind == '4' || kind == '5' || kind == '6')
            ++r.P;  // one white-space character before the raster
    }
    // Zero would divide by zero in scale, and above 255 a binary sample takes two bytes where the
    // loop reads one.
    if (maxval == 0 || maxval > 255)
        return false;
    out->Width = w;
    out->Height = h;
    out->Pixels.assign(size_t(w) * h, 0);
    // Stretches 0..maxval to 0..255, rounding down: 7 of 15 becomes 119.
    auto scale = [&](ULONG v) { return ULONG(v * 255 / maxval); };
    auto ascii = [&](ULONG *v) { return r.Number(v); };
    for (ULONG y = 0; y < h; ++y) {
        if (kind == '4') {
            // Rows are padded to whole bytes, highest bit leftmost. At width 10 a row takes 2
            // bytes, and pixel 9 is bit 0x40 of the second.
            size_t rowBytes = (w + 7) / 8;
            if (r.P + rowBytes > bytes.size())
                return false;
            for (ULONG x = 0; x < w; ++x) {
                bool black = bytes[r.P + x / 8] & (0x80 >> (x & 7));
                out->Pixels[size_t(y) * w + x] = black ? 0xFF000000u : 0xFFFFFFFFu;
            }
            r.P += rowBytes;
            continue;
        }
        for (ULONG x = 0; x < w; ++x) {
            ULONG c[4] = {0, 0, 0, maxval};
            // Samples per pixel: one for bitmaps and greys, the header's DEPTH for kind 7, three
            // for the colour kinds.
            ULONG n = kind == '1' || kind == '2' || kind == '5' ? 1 : kind == '7' ? depth : 3;
            for (ULONG i = 0; i < n && i < 4; ++i) {
                if (kind <= '3') {
                    if (kind == '1') {
                        r.SkipSpaceAndComments();
                        if (r.P >= bytes.size())
                            return false;
                        // Text bitmaps may run their digits together, so one character is taken at
                        // a time; Number would read 0110 as a single value. A 1 means black, hence
                        // the swap.
                        c[i] = bytes[r.P++] == '1' ? 0 : 1;
                    } else if (!ascii(&c[i])) {
                        return false;
                    }
                } else {
                    if (r.P >= bytes.size())
                        return false;
                    c[i] = bytes[r.P++];
                }
            }
            ULONG argb;
            if (kind == '1') {
                argb = c[0] ? 0xFFFFFFFFu : 0xFF000000u;
            } else if (n == 1 || (kind == '7' && n == 2)) {
                ULONG g = scale(c[0]);
                // Two samples in kind 7 are grey and alpha; the other one-sample forms are opaque.
                ULONG a = kind == '7' && n == 2 ? scale(c[1]) : 255;
                argb = a << 24 | g << 16 | g << 8 | g;
            } else {
                ULONG a = n == 4 ? scale(c[3]) : 255;
                argb = a << 24 | scale(c[0]) << 16 | scale(c[1]) << 8 | scale(c[2]);
            }
            out->Pixels[size_t(y) * w + x] = argb;
        }
    }
    return true;
}

// Sets a bit for each opaque black pixel, whatever Netpbm kind the bytes hold. The outputs are
// left alone when parsing fails.
bool ParsePbmBits(const std::vector<UBYTE> &bytes, ULONG *w, ULONG *h, std::vector<bool> *bits)
{
    Pixmap pm;
    if (!ParseNetpbm(bytes, &pm))
        return false;
    *w = pm.Width;
    *h = pm.Height;
    bits->assign(pm.Pixels.size(), false);
    for (size_t i = 0; i < pm.Pixels.size(); ++i)
        (*bits)[i] = (pm.Pixels[i] & 0xFFFFFF) == 0 && (pm.Pixels[i] >> 24) != 0;
    return true;
}

// Collects standard output to its end before pclose, so the command is not cut off while writing.
// *out is filled even when the command ends with a non-zero status and the result is false.
bool RunCommand(const std::string &command, std::vector<UBYTE> *out)
{
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return false;
    std::vector<UBYTE> data;
    UBYTE buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        data.insert(data.end(), buf, buf + n);
    int rc = pclose(p);
    if (out)
        *out = std::move(data);
    return rc == 0;
}

bool ToolAvailable(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string &s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string MakeTempDir(const std::string &tag)
{
    std::string base = std::string(CV_TEST_BINARY_DIR) + "/test-tmp";
    // The result is ignored because the directory may exist from an earlier run. Only this last
    // level is made, so CV_TEST_BINARY_DIR itself must exist.
    mkdir(base.c_str(), 0777);
    std::string tmpl = base + "/" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable,
    // null-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // Falls back to the shared base directory, where files of other tests may lie.
    if (!mkdtemp(buf.data()))
        return base;
    return buf.data();
}

// ---------------------------------------------------------------- decoding

ULONG ScreenKindByName(const std::string &name)
{
    if (name == "pal8")
        return SCREENKIND_PAL8;
    if (name == "pal8-planar")
        return SCREENKIND_PAL8_PLANAR;
    if (name == "rgb15")
        return SCREENKIND_RGB15;
    if (name == "rgb16")
        return SCREENKIND_RGB16;
    if (name == "rgb24")
        return SCREENKIND_RGB24;
    // Any other name, misspelt ones included, selects the 32-bit screen.
    return SCREENKIND_ARGB32;
}

// Writes the planar kind with an underscore where ScreenKindByName expects a hyphen, so its result
// cannot be fed back there.
std::string ScreenName(ULONG kind)
{
    switch (kind) {
    case SCREENKIND_PAL8:
        return "pal8";
    case SCREENKIND_PAL8_PLANAR:
        return "pal8_planar";
    case SCREENKIND_RGB15:
        return "rgb15";
    case SCREENKIND_RGB16:
        return "rgb16";
    case SCREENKIND_RGB24:
        return "rgb24";
    default:
        return "argb32";
    }
}

// Returns the first broken rule as text, or an empty string. For height 10 the bands 0+4, 4+4, 8+2
// pass, while 0+4 followed by 5+4 is reported with expected row 4. Rows that never arrive are not
// reported, as only the calls made are looked at.
std::string CheckCallOrder(const std::vector<ImageCall> &calls, UWORD frameHeight, bool rowsInOrder)
{
    bool ready = false;
    bool rowsSeen = false;
    UWORD lastSeen = 0;
    ULONG nextRow = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        const ImageCall &c = calls[i];
        std::string where = "call " + std::to_string(i) + " (" + DescribeImageCall(c) + "): ";
        if (c.RowsDoneSeen < lastSeen)
            return where + "the rows-done field went down";
        lastSeen = c.RowsDoneSeen;
        // Other decode states are held only to the rows-done check above.
        if (c.Method == CVM_DecodeState) {
            if (c.Words.at(0) == CVV_DecodeState_Ready) {
                if (ready)
                    return where + "decode state 6 twice";
                if (rowsSeen)
                    return where + "decode state 6 after rows";
                ready = true;
            }
            continue;
        }
        // Any call that is not a decode state is taken as a band: first row, then number of rows.
        ULONG first = ULONG(c.Words.at(0)), count = ULONG(c.Words.at(1));
        if (!ready)
            return where + "rows before decode state 6";
        rowsSeen = true;
        if (count == 0 || first + count > frameHeight)
            return where + "rows outside the frame of height " + std::to_string(frameHeight);
        // Without rowsInOrder a band may come anywhere within the frame, so neither this check nor
        // the next applies.
        if (c.RowsDoneSeen < first + count && rowsInOrder)
            return where + "the rows-done field does not cover the band";
        if (rowsInOrder && first != nextRow)
            return where + "band does not follow the one before (expected row " + std::to_string(nextRow) + ")";
        nextRow = first + count;
    }
    return "";
}

// Faults are cleared before the two counts are taken, so that TearDown measures this test alone.
void ImageTest::SetUp()
{
    HostTest::SetUp();
    GraphicsResetFaults();
    bitmapsAtStart = GraphicsLiveBitMaps();
    faultsAtStart = GraphicsFaultCount();
}

// The interface goes before its library, and the fault count is compared after both, so faults
// raised while closing are caught too. The host is destroyed last.
void ImageTest::TearDown()
{
    if (pg)
        DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(pgBase);
    pg = nullptr;
    pgBase = nullptr;
    EXPECT_EQ(GraphicsFaultCount(), faultsAtStart) << GraphicsLastFault();
    HostTest::TearDown();
}

// Opens the library on first use and keeps it until TearDown. A failure is recorded in the test
// and gives null, which callers must check.
IPixelgate *ImageTest::Pixelgate()
{
    if (!pg) {
        pgBase = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
        EXPECT_NE(pgBase, nullptr) << "IoErr " << IoErr();
        if (pgBase)
            pg = GetInterfaceAs<IPixelgate>(pgBase, "main", 1);
    }
    return pg;
}

// Returns a default result when the library, the screen or the image cannot be had. The checks use
// EXPECT because a gtest ASSERT cannot leave a function that returns a value.
DecodeResult ImageTest::Decode(const std::vector<UBYTE> &data, LONG codec, ReadPattern pattern,
                               const DecodeOptions &opt)
{
    DecodeResult res;
    IPixelgate *p = Pixelgate();
    if (!p)
        return res;
    // Taken before the screen and image exist and compared after both are gone, so whatever a
    // decode leaves behind shows up.
    size_t bitmapsBefore = GraphicsLiveBitMaps();
    size_t faultsBefore = GraphicsFaultCount();
    Screen *screen = CreateScreen(opt.ScreenKind, 320, 200);
    EXPECT_NE(screen, nullptr);
    if (!screen)
        return res;
    HostSetImageScreen(host, screen);
    HostSetOption(host, 29, opt.HostBitMaps ? 1 : 0);
    host->FrameAllocFlag = opt.FriendBitMaps ? 1 : 0;
    QUAD chargedBefore = HostImageCounters(host).Charged;

    Object *obj = NewHostImage(host, screen, opt.Width, opt.Height, opt.Dither);
    EXPECT_NE(obj, nullptr);
    if (!obj) {
        DeleteScreen(screen);
        return res;
    }
    TestStream stream(data, pattern, opt.Seed);
    stream.FailAt = opt.FailAt;
    // Armed just before the decode and disarmed right after it, so that the failure is aimed at
    // the decoder and not at the test's own work.
    if (opt.FailAllocation)
        ExecFailAllocation(nullptr, opt.FailAllocation);
    size_t allocationsBefore = ExecAllocationCount();
    res.Status = p->PG_DecodeImage(p, stream.Stream(), obj, codec);
    res.Allocations = ExecAllocationCount() - allocationsBefore;
    ExecFailAllocation(nullptr, 0);
    res.Drained = stream.Drained();
    // Calls, records and pixels are copied out here, because they are reached through obj, which
    // is disposed of below.
    res.Calls = ImageState(obj)->Calls;
    res.Record = *ImageRecord(obj);
    for (CVFrame *f : ImageFrames(obj)) {
        res.FrameRecords.push_back(*f);
        Pixmap pm;
        pm.Width = f->Width;
        pm.Height = f->Height;
        FrameToARGB(screen, f, pm.Pixels);
        res.Frames.push_back(std::move(pm));
        // Pixels as ReadBitMapPixel gives them, row by row, next to the ARGB version made above.
        std::vector<ULONG> raw(size_t(f->Width) * f->Height);
        for (ULONG y = 0; y < f->Height; ++y)
            for (ULONG x = 0; x < f->Width; ++x)
                ReadBitMapPixel(f->BitMap, LONG(x), LONG(y), &raw[size_t(y) * f->Width + x]);
        res.RawPixels.push_back(std::move(raw));
        res.BitMapLayouts.push_back(BitMapLayout(f->BitMap));
    }
    for (const ImageCall &c : res.Calls)
        if (c.Method == CVM_DecodeState && c.Words.at(0) == CVV_DecodeState_Ready)
            ++res.DecodeStateReady;
    // Bands are measured against the height of the first frame.
    res.OrderProblem = CheckCallOrder(res.Calls, res.Record.First.Height, opt.RowsInOrder);
    DisposeObject(obj);
    DeleteScreen(screen);

    EXPECT_EQ(res.OrderProblem, "") << PatternName(pattern);
    EXPECT_EQ(GraphicsFaultCount(), faultsBefore) << GraphicsLastFault();
    EXPECT_EQ(GraphicsLiveBitMaps(), bitmapsBefore) << "bitmaps left after the image was disposed";
    EXPECT_EQ(HostImageCounters(host).Charged, chargedBefore) << "image memory charge not given back";
    EXPECT_EQ(HostImageCounters(host).ActiveUses, 0);
    return res;
}

// The first pattern sets the reference and the others must match it in status, frames and rows
// done: how the bytes are split across reads must not change the picture.
DecodeResult ImageTest::DecodeAllPatterns(const std::vector<UBYTE> &data, LONG codec, const DecodeOptions &opt)
{
    DecodeResult first;
    bool haveFirst = false;
    for (ReadPattern p : kAllPatterns) {
        DecodeResult r = Decode(data, codec, p, opt);
        if (!haveFirst) {
            first = std::move(r);
            haveFirst = true;
            continue;
        }
        EXPECT_EQ(r.Status, first.Status) << PatternName(p);
        EXPECT_EQ(r.Frames.size(), first.Frames.size()) << PatternName(p);
        // A plain true or false check keeps a failure short; EXPECT_EQ would try to print both
        // frame lists.
        EXPECT_TRUE(r.Frames == first.Frames) << PatternName(p) << " gave other frames";
        EXPECT_EQ(r.Record.First.RowsDone, first.Record.First.RowsDone) << PatternName(p);
    }
    return first;
}

}  // namespace cvtest
