/*
 * Builds JPEG inputs and their expected pictures, then runs one decode and gathers what can be
 * observed of it. A synthesised PPM goes through cjpeg, and optionally another tool, to become the
 * input; djpeg turns the same bytes into the reference, which ScaleReference can map to another
 * size. JpegTest::Run feeds the input through a ChunkStream and copies the frame, the calls and
 * the counters into a RunResult before it destroys the image and screen. Source pictures and cjpeg
 * results are kept for the whole process, so tests share them. Run also checks for leftovers, so
 * each test that decodes is a leak test too.
 */
#include "jpeg/jpeg_testkit.h"

#include "dos/dos.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>

extern "C" {
#include <jpeglib.h>
}

namespace jpegtest {

using namespace cvtest;

std::vector<UBYTE> SynthesisePPM(ULONG width, ULONG height, ULONG seed)
{
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<UBYTE> out(header.begin(), header.end());
    // The picture depends only on width, height and seed, so files built from it are the same in
    // each run.
    ULONG state = seed * 2654435761u + 1;
    for (ULONG y = 0; y < height; ++y) {
        for (ULONG x = 0; x < width; ++x) {
            state = state * 1103515245u + 12345u;
            // The noise is 0 to 31, taken from bit 16 upwards because the low bits of such a
            // generator repeat after short periods.
            ULONG noise = (state >> 16) & 31;
            // Red ramps from 0 to 255 across the width: at width 67, x = 33 gives 33 * 255 / 66 =
            // 127. A one-pixel side would divide by zero, so it gets 128.
            UBYTE r = UBYTE(width > 1 ? x * 255 / (width - 1) : 128);
            UBYTE g = UBYTE(height > 1 ? y * 255 / (height - 1) : 128);
            UBYTE b = UBYTE(((x ^ y) * 5 + noise) & 255);
            // A hard-edged box and a stripe give the transform work to do.
            if (x > width / 4 && x < width / 2 && y > height / 3 && y < 2 * height / 3)
                r = 250, g = 20, b = 30;
            // Black diagonals two pixels wide repeat every 23 columns and move two columns left
            // per row. They come after the box and so cut through it.
            if ((x + 2 * y) % 23 < 2)
                r = g = b = 0;
            out.push_back(r);
            out.push_back(g);
            out.push_back(b);
        }
    }
    return out;
}

bool ToolsPresent()
{
    // The commands below use these absolute paths, so tools found elsewhere on the PATH do not
    // count.
    return ToolAvailable("/usr/bin/cjpeg") && ToolAvailable("/usr/bin/djpeg") && ToolAvailable("/usr/bin/jpegtran") &&
           ToolAvailable("/usr/bin/wrjpgcom");
}

const std::string &FixtureDir()
{
    static const std::string dir = MakeTempDir("jpeg-fixtures");
    return dir;
}

namespace {

std::string SourceFile(ULONG width, ULONG height)
{
    std::string path = FixtureDir() + "/src-" + std::to_string(width) + "x" + std::to_string(height) + ".ppm";
    struct stat st;
    // The file is written on first need and then reused. Its name holds only the size, which is
    // enough because the seed is left at its default.
    if (stat(path.c_str(), &st) != 0)
        WriteFileBytes(path, SynthesisePPM(width, height));
    return path;
}

std::vector<UBYTE> Filter(const std::vector<UBYTE> &in, const std::string &command)
{
    // The counter gives each input its own name within the shared directory.
    static int counter = 0;
    std::string path = FixtureDir() + "/in-" + std::to_string(++counter) + ".jpg";
    WriteFileBytes(path, in);
    std::vector<UBYTE> out;
    // A failing command marks the test as failed but does not stop it, so callers may receive an
    // empty or partial result.
    EXPECT_TRUE(RunCommand(command + " " + ShellQuote(path), &out)) << command;
    unlink(path.c_str());
    return out;
}

}  // namespace

std::vector<UBYTE> MakeJpeg(const std::string &cjpegArgs, ULONG width, ULONG height)
{
    // The key joins arguments and size, as in "-progressive@30x40", so cjpeg runs once for each
    // combination. Callers get a copy, which lets a test corrupt its bytes without spoiling the
    // cache.
    static std::map<std::string, std::vector<UBYTE>> cache;
    std::string key = cjpegArgs + "@" + std::to_string(width) + "x" + std::to_string(height);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::vector<UBYTE> out;
    EXPECT_TRUE(RunCommand("/usr/bin/cjpeg " + cjpegArgs + " " + ShellQuote(SourceFile(width, height)), &out))
        << cjpegArgs;
    cache[key] = out;
    return out;
}

// cjpeg has no four-component input, so these files are written through the library itself.
std::vector<UBYTE> MakeFourComponentJpeg(bool ycck, ULONG width, ULONG height)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0, libjpeg allocates the output with malloc and enlarges it as
    // needed. The caller owns it, hence the free at the end.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    // The defaults depend on in_color_space, so that is set first. The colour space and quality
    // come afterwards because jpeg_set_defaults would overwrite them.
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<UBYTE> row(size_t(width) * 4);
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and gives the row
    // number.
    while (c.next_scanline < c.image_height) {
        ULONG y = c.next_scanline;
        for (ULONG x = 0; x < width; ++x) {
            row[4 * x] = UBYTE(x * 255 / (width > 1 ? width - 1 : 1));
            row[4 * x + 1] = UBYTE(y * 255 / (height > 1 ? height - 1 : 1));
            row[4 * x + 2] = UBYTE((x * 3 + y * 7) & 255);
            // The fourth component stays between 128 and 255: x + y = 130 gives 128 + 2 = 130.
            row[4 * x + 3] = UBYTE(128 + ((x + y) & 127));
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // buffer and size are final only after this call, so the copy must follow it. Destroying the
    // compressor does not release the buffer.
    jpeg_finish_compress(&c);
    std::vector<UBYTE> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    free(buffer);
    return out;
}

std::vector<UBYTE> Jpegtran(const std::vector<UBYTE> &jpeg, const std::string &args)
{
    return Filter(jpeg, "/usr/bin/jpegtran " + args);
}

std::vector<UBYTE> WithComment(const std::vector<UBYTE> &jpeg, size_t bytes)
{
    std::string path = FixtureDir() + "/comment.txt";
    WriteFileBytes(path, std::vector<UBYTE>(bytes, UBYTE('c')));
    return Filter(jpeg, "/usr/bin/wrjpgcom -cfile " + ShellQuote(path));
}

Pixmap Reference(const std::vector<UBYTE> &jpeg)
{
    Pixmap pm;
    // SameRGB allows no rounding difference, so the reference has to use the same DCT as the
    // decoder. djpeg's default is the slower integer one, which rounds differently.
    std::vector<UBYTE> pnm = Filter(jpeg, "/usr/bin/djpeg -dct fast -pnm");
    EXPECT_TRUE(ParseNetpbm(pnm, &pm)) << "djpeg gave no picture";
    return pm;
}

// Scaling repeats or drops whole source rows and columns without blending. CodecScaleStep tells
// how many output lines each source line fills, and 0 drops it.
Pixmap ScaleReference(const Pixmap &natural, ULONG outW, ULONG outH, std::vector<Band> *bands)
{
    CVImage image{};
    // Only the wanted size is filled in; this record exists just to ask CodecNegotiateSize for the
    // final size and the steps.
    image.First.Width = UWORD(outW);
    image.First.Height = UWORD(outH);
    CodecScale scale{};
    CodecNegotiateSize(&image, natural.Width, natural.Height, &scale);
    Pixmap out;
    out.Width = scale.Width;
    out.Height = scale.Height;
    out.Pixels.assign(size_t(out.Width) * out.Height, 0xFF000000u);
    // Source column of each output column; columns left over repeat the last.
    std::vector<ULONG> column(out.Width, natural.Width - 1);
    ULONG acc = 0x8000, x = 0;
    // Steps of 2, 0, 1 for the first three source columns would give column = 0, 0, 2.
    for (ULONG sx = 0; sx < natural.Width && x < out.Width; ++sx)
        for (ULONG k = CodecScaleStep(&acc, scale.StepX); k > 0 && x < out.Width; --k)
            column[x++] = sx;
    // The accumulator carries its remainder from call to call, so the rows must start again from
    // the same value as the columns.
    acc = 0x8000;
    ULONG y = 0;
    for (ULONG sy = 0; sy < natural.Height; ++sy) {
        ULONG n = CodecScaleStep(&acc, scale.StepY);
        // The last band is cut at the bottom edge: with 25 output rows, y = 24 and n = 2, only one
        // row is written.
        if (n > out.Height - y)
            n = out.Height - y;
        if (n == 0)
            continue;
        for (ULONG i = 0; i < n; ++i)
            for (ULONG cx = 0; cx < out.Width; ++cx)
                out.Pixels[size_t(y + i) * out.Width + cx] = natural.At(column[cx], sy);
        // Each source row that is used gives one band, in output rows, so a repeated row is one
        // band with a count above 1.
        if (bands)
            bands->push_back({y, n});
        y += n;
    }
    return out;
}

ULONG HostPenPair(CVHostBase *host, ULONG rgb)
{
    IHost *ih = HostInterface(host);
    return ih->Host_ObtainColourPen(ih, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

::testing::AssertionResult SameRGB(const Pixmap &a, const Pixmap &b)
{
    // The sizes must agree before the loop, which walks both pictures with the bounds of a.
    if (a.Width != b.Width || a.Height != b.Height)
        return ::testing::AssertionFailure() << "size " << a.Width << "x" << a.Height << " vs " << b.Width << "x"
                                             << b.Height;
    size_t diffs = 0;
    std::string first;
    for (ULONG y = 0; y < a.Height; ++y)
        for (ULONG x = 0; x < a.Width; ++x)
            if ((a.At(x, y) & 0xFFFFFF) != (b.At(x, y) & 0xFFFFFF)) {
                // All differences are counted, but only the first in row order is described.
                if (diffs++ == 0) {
                    char buf[96];
                    std::snprintf(buf, sizeof buf, "first at (%u,%u): %06x vs %06x", unsigned(x), unsigned(y),
                                  unsigned(a.At(x, y) & 0xFFFFFF), unsigned(b.At(x, y) & 0xFFFFFF));
                    first = buf;
                }
            }
    if (diffs)
        return ::testing::AssertionFailure() << diffs << " pixels differ, " << first;
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------- the stream

namespace {

struct ChunkStream {
    // Base must stay the first member, because ChunkRead casts the CodecStream pointer back to the
    // whole struct. Run fills the struct by position, so the order of the other fields matters as
    // well.
    CodecStream Base;
    const std::vector<UBYTE> *Data;
    size_t Pos;
    LONG Chunk;
    long ErrorAt;
    size_t Reads;
    const std::function<void(size_t)> *OnRead;
};

LONG ChunkRead(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<ChunkStream *>(stream);
    // Calls that return 0 or -1 are counted too.
    ++s->Reads;
    if (*s->OnRead)
        (*s->OnRead)(s->Pos);
    size_t left = s->Data->size() - s->Pos;
    // A read delivers the least of what is left, what was asked for and Chunk; a negative length
    // counts as 0. With 1000 bytes left, Chunk 700 and requests of 2048, the results are 700, 300
    // and then 0.
    size_t n = std::min({left, size_t(length > 0 ? length : 0), size_t(s->Chunk)});
    // Pos does not move on an error, so repeating the same read fails again. A negative ErrorAt
    // switches this off.
    if (s->ErrorAt >= 0 && s->Pos + n > size_t(s->ErrorAt))
        return -1;
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of 0.
    if (n > 0)
        std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return LONG(n);
}

}  // namespace

void JpegTest::SetUp()
{
    ImageTest::SetUp();
    tempDir = MakeTempDir("jpeg-t");
    // T: points at a directory of this test's own, so whatever TempFiles finds there was left by
    // the test.
    SetAssign("T", tempDir.c_str());
}

void JpegTest::TearDown()
{
    ImageTest::TearDown();
}

std::vector<std::string> JpegTest::TempFiles() const
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as one without files.
    if (DIR *d = opendir(tempDir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

RunResult JpegTest::Run(const std::vector<UBYTE> &jpeg, const RunOptions &opt)
{
    RunResult res;
    IPixelgate *p = Pixelgate();
    if (!p)
        return res;
    // The first decode of the process sets up state of the host and the
    // loader that stays; it is not the decode's.
    static bool warmedUp = false;
    if (!warmedUp) {
        warmedUp = true;
        Screen *screen = CreateScreen(SCREENKIND_ARGB32, 16, 16);
        HostSetImageScreen(host, screen);
        Object *obj = NewHostImage(host, screen);
        // The warm-up decodes an empty stream and ignores the status. It has to come before the
        // counts below, or what it leaves behind would look like a leak.
        std::vector<UBYTE> none;
        std::function<void(size_t)> noHook;
        ChunkStream s{{ChunkRead}, &none, 0, 1, -1, 0, &noHook};
        p->PG_DecodeImage(p, &s.Base, obj, CODEC_JPEG);
        DisposeObject(obj);
        DeleteScreen(screen);
    }
    // These counts are taken before the screen and image exist, so both must be gone again when
    // the counts are compared.
    size_t blocksBefore = ExecLiveBlocks();
    size_t bitmapsBefore = GraphicsLiveBitMaps();
    Screen *screen = CreateScreen(opt.ScreenKind, 320, 200);
    EXPECT_NE(screen, nullptr);
    if (!screen)
        return res;
    HostSetImageScreen(host, screen);
    // The three options are written on each run, defaults included, so that a value from an
    // earlier run on the same host does not carry over.
    HostSetOption(host, 56, opt.MemoryKB);
    HostSetOption(host, 59, opt.Progressive ? 1 : 0);
    HostSetOption(host, 156, opt.TempLimitKB);
    QUAD chargedBefore = HostImageCounters(host).Charged;

    Object *obj = NewHostImage(host, screen, opt.Width, opt.Height, opt.Dither);
    EXPECT_NE(obj, nullptr);
    ChunkStream s{{ChunkRead}, &jpeg, 0, opt.Chunk, opt.ReadErrorAt, 0, &opt.OnRead};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Armed just before the decode, so that the count starts with the decode's own allocations and
    // not with the image's.
    if (opt.FailAllocation)
        ExecFailAllocation(nullptr, opt.FailAllocation);
    size_t allocationsBefore = ExecAllocationCount();
    res.Status = p->PG_DecodeImage(p, &s.Base, obj, CODEC_JPEG);
    res.Allocations = ExecAllocationCount() - allocationsBefore;
    // Disarmed at once, because a count that was not reached would otherwise hit a later
    // allocation of the test itself.
    ExecFailAllocation(nullptr, 0);
    res.Output = ::testing::internal::GetCapturedStdout();
    res.Output += ::testing::internal::GetCapturedStderr();
    res.Drained = s.Pos == jpeg.size();
    res.Reads = s.Reads;
    // The calls and the record are copied because the object that holds them is disposed of before
    // the return.
    res.Calls = ImageState(obj)->Calls;
    res.Record = *ImageRecord(obj);
    std::vector<CVFrame *> frames = ImageFrames(obj);
    if (!frames.empty() && frames[0]->BitMap) {
        CVFrame *f = frames[0];
        res.HasFrame = true;
        res.Frame.Width = f->Width;
        res.Frame.Height = f->Height;
        // The conversion needs the screen, so it must happen before DeleteScreen.
        FrameToARGB(screen, f, res.Frame.Pixels);
        res.Raw.resize(size_t(f->Width) * f->Height);
        for (ULONG y = 0; y < f->Height; ++y)
            for (ULONG x = 0; x < f->Width; ++x)
                ReadBitMapPixel(f->BitMap, LONG(x), LONG(y), &res.Raw[size_t(y) * f->Width + x]);
    }
    // The recorded calls are sorted into bands, flags and states in their original order. Bands
    // and Flags grow together, so the same index refers to the same call.
    for (const ImageCall &c : res.Calls) {
        if (c.Method == CVM_RowsShown) {
            res.Bands.push_back({ULONG(c.Words.at(0)), ULONG(c.Words.at(1))});
            res.Flags.push_back(c.Words.at(2));
        } else if (c.Method == CVM_DecodeState) {
            res.States.push_back(c.Words.at(0));
        }
    }
    DisposeObject(obj);
    DeleteScreen(screen);
    // These checks follow the disposal and hold for failed decodes as well: memory, bitmaps,
    // charged bytes and temporary files must all be back where they were.
    EXPECT_EQ(ExecLiveBlocks(), blocksBefore) << "memory left after the decode";
    EXPECT_EQ(GraphicsLiveBitMaps(), bitmapsBefore);
    EXPECT_EQ(HostImageCounters(host).Charged, chargedBefore);
    EXPECT_TRUE(TempFiles().empty()) << "temporary files left behind";
    return res;
}

}  // namespace jpegtest
