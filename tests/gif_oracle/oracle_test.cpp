// gif.codec against giflib (pixels, offsets, delays, disposal, loop count,
// ring order) on files made by gifsicle, ImageMagick and netpbm, against
// ImageMagick's -coalesce for whole animations, and on random and damaged
// files from the test writer.
#include "giflib_oracle.h"

#include "common/gif_writer.h"
#include "common/image_testkit.h"
#include "tools/composite.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace cvtest;
using namespace cvtest::gif;

namespace {

const char *kConvert = "/usr/bin/convert";

std::vector<UBYTE> U(const GifBytes &b) { return std::vector<UBYTE>(b.begin(), b.end()); }
GifBytes G(const std::vector<UBYTE> &b) { return GifBytes(b.begin(), b.end()); }

// Files made by the encoders, once for the whole program.
struct Corpus {
    // Kept for the tests that run a tool on the files again or write next to them.
    std::string Dir;
    std::map<std::string, std::vector<UBYTE>> Files;
    // Empty when every tool was found and every recipe worked; otherwise the text becomes the skip
    // message of each test in the fixture.
    std::string Problem;
};

// The static's initializer runs on the first call only, so the encoders run once and later callers
// get the same corpus, problems included.
Corpus &TheCorpus()
{
    static Corpus corpus = [] {
        Corpus c;
        // All tools are checked before giving up, so the message names each missing one.
        for (const char *tool : {kConvert, "/usr/bin/gifsicle", "/usr/bin/pamtogif"})
            if (!ToolAvailable(tool))
                c.Problem += std::string(tool) + " missing; ";
        if (!c.Problem.empty())
            return c;
        c.Dir = MakeTempDir("gif-corpus");
        const std::string C = kConvert;
        // The order matters, because later recipes read the output of earlier ones in the same
        // directory: base.png feeds anim_im.gif and anim_prev.gif, which gifsicle then rewrites,
        // and still_i.gif is made from still.gif.
        const std::vector<std::pair<std::string, std::string>> recipes = {
            {"base.png", C + " -seed 3 -size 48x32 plasma: -colors 60 base.png"},
            {"still.gif", C + " -seed 1 -size 97x61 plasma: -colors 200 still.gif"},
            {"still_i.gif", C + " still.gif -interlace GIF still_i.gif"},
            {"few.gif", C + " -seed 2 -size 40x30 plasma: -colors 7 few.gif"},
            {"anim_im.gif", C + " -delay 12 -loop 5 -dispose None base.png \\( base.png -fill blue -draw "
                                "'rectangle 10,5 20,15' \\) \\( base.png -fill red -draw 'circle 30,20 35,25' \\) \\( "
                                "base.png -fill yellow -draw 'rectangle 1,1 6,30' \\) anim_im.gif"},
            {"anim_prev.gif", C + " -delay 3 -dispose Previous base.png \\( base.png -fill blue -draw "
                                  "'rectangle 2,2 40,9' \\) \\( base.png -fill red -draw 'circle 20,20 25,25' \\) "
                                  "anim_prev.gif"},
            {"anim_bg.gif", C + " -delay 5 -dispose Background -size 30x20 xc:none \\( -size 10x8 xc:red -repage "
                                "+3+4 \\) \\( -size 7x9 xc:blue -repage +15+2 \\) -loop 0 anim_bg.gif"},
            {"anim_o3.gif", "gifsicle -O3 --loopcount=7 anim_im.gif -o anim_o3.gif"},
            {"anim_i.gif", "gifsicle -i -D 2 anim_im.gif -o anim_i.gif"},
            {"anim_d3.gif", "gifsicle -O3 -D 3 --loopcount=0 anim_prev.gif -o anim_d3.gif"},
            {"pam.gif", C + " -seed 5 -size 50x40 plasma: -colors 100 ppm:- | pamtogif > pam.gif"},
            {"pam_i.gif", C + " -seed 6 -size 33x47 plasma: -colors 16 ppm:- | pamtogif -interlace > pam_i.gif"},
            {"pam_t.gif", C + " -seed 7 -size 31x17 plasma: -colors 9 ppm:- | pamtogif -transparent=#000000 > pam_t.gif"},
            {"mono.gif", C + " -size 19x13 pattern:checkerboard -monochrome ppm:- | pamtogif > mono.gif"},
        };
        for (const auto &[name, cmd] : recipes) {
            // A failed recipe is noted and the rest still run. The tool's own error output is
            // dropped, so the file's name is what the message has to go on.
            if (!RunCommand("cd " + ShellQuote(c.Dir) + " && " + cmd + " 2>/dev/null")) {
                c.Problem += "could not make " + name + "; ";
                continue;
            }
            // Only GIFs are loaded for decoding; base.png stays on disk as an ingredient.
            if (name.size() > 4 && name.substr(name.size() - 4) == ".gif")
                c.Files[name] = ReadFileBytes(c.Dir + "/" + name);
        }
        return c;
    }();
    return corpus;
}

// The graphic-control values in force for each frame, as the codec keeps
// them (transparency and disposal carry over; the delay does not).
struct InForce {
    // Delay is in hundredths of a second. The default of 4 is 40 ms, which the comparison later
    // raises to its 100 ms minimum.
    int Transparent = -1, Disposal = 0, Delay = 4;
};
// Example: a frame whose control says transparent 5, disposal 2, delay 12, followed by one without
// a control, gives {5, 2, 12} and then {5, 2, 4}. A control without transparency brings -1 and so
// ends an earlier transparent index.
std::vector<InForce> ValuesInForce(const OracleGif &o)
{
    std::vector<InForce> v;
    InForce cur;
    for (const OracleFrame &f : o.Frames) {
        if (f.HasControl) {
            cur.Transparent = f.Transparent;
            cur.Disposal = f.Disposal;
            cur.Delay = f.Delay;
        } else {
            cur.Delay = 4;
        }
        v.push_back(cur);
    }
    return v;
}

// The picture of an oracle frame as the codec must draw it on a 32-bit
// screen: the first frame screen-sized, cleared around the image (opaque
// black unless a transparent index is in force), later ones at their size.
std::vector<uint32_t> Expected(const OracleGif &o, size_t i, const InForce &v, ULONG *w, ULONG *h)
{
    const OracleFrame &f = o.Frames[i];
    auto inner = ExpectedArgb(f.Indices, f.Table, v.Transparent);
    // Rows giflib did not deliver hold index 0 and would show as the table's first colour; they
    // are replaced with the cleared background instead.
    for (int y = 0; y < f.Height; y++)
        if (!f.RowDecoded[size_t(y)])
            for (int x = 0; x < f.Width; x++)
                inner[size_t(y) * f.Width + x] = v.Transparent >= 0 ? 0 : 0xFF000000u;
    if (i > 0) {
        *w = ULONG(std::min(f.Width, o.ScreenWidth - f.Left));
        *h = ULONG(std::min(f.Height, o.ScreenHeight - f.Top));
        // Later frames keep their own size but are clipped at the right and bottom screen edges: a
        // 10-wide frame at left 25 on a 30-wide screen leaves 5 columns. The copy still steps
        // through inner by the unclipped f.Width.
        std::vector<uint32_t> out;
        for (ULONG y = 0; y < *h; y++)
            for (ULONG x = 0; x < *w; x++)
                out.push_back(inner[y * f.Width + x]);
        return out;
    }
    *w = ULONG(o.ScreenWidth);
    *h = ULONG(o.ScreenHeight);
    // The first frame's offset is drawn into a screen-sized picture, so whatever the image does
    // not cover keeps the background value.
    std::vector<uint32_t> out(size_t(*w) * *h, v.Transparent >= 0 ? 0 : 0xFF000000u);
    for (int y = 0; y < f.Height && f.Top + y < o.ScreenHeight; y++)
        for (int x = 0; x < f.Width && f.Left + x < o.ScreenWidth; x++)
            out[size_t(f.Top + y) * *w + f.Left + x] = inner[size_t(y) * f.Width + x];
    return out;
}


// How many pixels of a one-image file come before its first LZW defect (a
// code not yet in the table, a string after a clear that is not a pixel),
// by a strict decoder of the test's own.
size_t PixelsBeforeDefect(const std::vector<UBYTE> &f)
{
    // The signature (6 bytes) and the screen descriptor (7) come first; the global colour table,
    // if flagged, starts at byte 13. Any header that does not lead to image data returns 0, so the
    // caller then compares no rows.
    size_t p = 13;
    if (f.size() < p)
        return 0;
    // The low three flag bits give the table size: 7 means 2 << 7 = 256 entries of 3 bytes, 768 in
    // all.
    if (f[10] & 0x80)
        p += 3 * (size_t(2) << (f[10] & 7));
    // Each extension is skipped as introducer and label, then sub-blocks by their length bytes,
    // then the zero terminator.
    while (p < f.size() && f[p] == 0x21) {
        p += 2;
        while (p < f.size() && f[p])
            p += f[p] + 1;
        p++;
    }
    if (p + 10 >= f.size() || f[p] != 0x2C)
        return 0;
    // The descriptor is 10 bytes with its flags last; a local colour table may stand between it
    // and the code size byte.
    UBYTE flags = f[p + 9];
    p += 10;
    if (flags & 0x80)
        p += 3 * (size_t(2) << (flags & 7));
    if (p >= f.size())
        return 0;
    int minCode = f[p++];
    if (minCode < 1 || minCode > 11)
        return 0;
    std::vector<UBYTE> data;
    // Joins the sub-blocks into one run of bytes, since codes may cross their borders. A sub-block
    // cut by the end of the file adds the bytes that are there.
    while (p < f.size() && f[p]) {
        size_t n = f[p];
        for (size_t k = 1; k <= n && p + k < f.size(); k++)
            data.push_back(f[p + k]);
        p += n + 1;
    }
    // For minCode 8: clear is 256, end 257, codes start at 9 bits, the first free entry is 258 and
    // the width grows when next reaches 512.
    const int clear = 1 << minCode, end = clear + 1;
    int size = minCode + 1, next = clear + 2, limit = 2 * clear;
    std::vector<std::vector<UBYTE>> table(4096);
    size_t bit = 0, pixels = 0;
    int old = -1;
    bool afterClear = true;
    for (;;) {
        // Too few bits left for a whole code: the data ended early, and the pixels so far are what
        // can be relied on.
        if (bit + size_t(size) > data.size() * 8)
            return pixels;
        // Codes are packed from the lowest bit of each byte upwards.
        int code = 0;
        for (int k = 0; k < size; k++, bit++)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        if (code == clear) {
            // Old strings above the end code stay in the table, but next goes back below them, so
            // they cannot be used until they are written again.
            size = minCode + 1, next = clear + 2, limit = 2 * clear, old = -1, afterClear = true;
            for (int i = 0; i < clear; i++)
                table[i] = {UBYTE(i)};
            continue;
        }
        if (code == end)
            return pixels;
        std::vector<UBYTE> str;
        // The first code after a clear has no predecessor, so it adds no entry and must be a plain
        // pixel value.
        if (afterClear) {
            if (code >= clear)
                return pixels;
            str = table[code];
            afterClear = false;
            // With minCode 1 the first free entry is 4 and so is the limit, so the width goes from
            // 2 to 3 bits here, before any entry has been added.
            if (next >= limit && limit <= 4095)
                limit *= 2, size++;
        } else {
            // A code below next is looked up. A code equal to next is the entry about to be made:
            // the previous string plus its own first pixel, so after {1, 2} it stands for {1, 2,
            // 1}. A code beyond that is the defect being looked for.
            if (code < next && code != end && code != clear && !table[code].empty())
                str = table[code];
            else if (code == next && old >= 0)
                str = table[old], str.push_back(table[old][0]);
            else
                return pixels;
            // The new entry is the previous string plus the first pixel of this one. Once entry
            // 4095 is filled nothing more is added and codes stay at 12 bits, because limit stops
            // at 4096.
            if (next <= 4095) {
                table[next] = table[old];
                table[next].push_back(str[0]);
                next++;
                if (next >= limit && limit <= 4095)
                    limit *= 2, size++;
            }
        }
        pixels += str.size();
        old = code;
    }
}

std::vector<uint32_t> Shown(const Pixmap &pm) { return Visible(std::vector<uint32_t>(pm.Pixels.begin(), pm.Pixels.end())); }

class GifOracle : public ImageTest {
protected:
    // The first test to get here builds the corpus. A problem there skips every test of the
    // fixture, including those that write their own files.
    void SetUp() override
    {
        ImageTest::SetUp();
        if (!TheCorpus().Problem.empty())
            GTEST_SKIP() << TheCorpus().Problem;
    }

    // Everything giflib reports about a complete file, against the codec.
    void CompareWithGiflib(const std::string &name, const std::vector<UBYTE> &file)
    {
        SCOPED_TRACE(name);
        OracleGif o = GiflibDecode(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_TRUE(o.Opened && o.Complete);
        DecodeOptions opt;
        // The corpus has interlaced files, whose rows do not arrive from top to bottom.
        opt.RowsInOrder = false;
        DecodeResult r = Decode(file, CODEC_GIF, ReadPattern::RandomSizes, opt);
        ASSERT_EQ(r.Status, 0);
        ASSERT_EQ(r.Frames.size(), o.Frames.size());
        EXPECT_EQ(r.Record.First.NaturalWidth, o.ScreenWidth);
        EXPECT_EQ(r.Record.First.NaturalHeight, o.ScreenHeight);
        // A file without a looping extension plays once, so -1 from the oracle is expected as 1; a
        // stored 0 is expected unchanged.
        EXPECT_EQ(r.Record.LoopCount, ULONG(o.LoopCount < 0 ? 1 : o.LoopCount));
        EXPECT_EQ(r.Record.Animated, o.Frames.size() > 1 ? 1u : 0u);
        auto inForce = ValuesInForce(o);
        for (size_t i = 0; i < o.Frames.size(); i++) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            const CVFrame &f = r.FrameRecords[i];
            const OracleFrame &of = o.Frames[i];
            ULONG w, h;
            auto want = Expected(o, i, inForce[i], &w, &h);
            EXPECT_EQ(f.Width, w);
            EXPECT_EQ(f.Height, h);
            EXPECT_EQ(Shown(r.Frames[i]), want);
            // The first frame is widened to the whole screen with its offset drawn in, so giflib's
            // offset applies to the record of later frames only.
            if (i > 0) {
                EXPECT_EQ(f.Left, of.Left);
                EXPECT_EQ(f.Top, of.Top);
            }
            // Hundredths of a second become milliseconds with a floor of 100: a delay of 12 gives
            // 120, while 5 gives 100.
            EXPECT_EQ(f.Delay, std::max<ULONG>(100, ULONG(inForce[i].Delay) * 10));
            ULONG disposal = (f.Flags & CVFRAMEF_DISPOSAL_MASK) >> CVFRAMEF_DISPOSAL_SHIFT;
            int d = inForce[i].Disposal;
            // Disposal 0 and 1 both come out as 1, 2 and 3 as themselves, and the values above 3
            // as 0.
            EXPECT_EQ(disposal, d <= 1 ? 1u : d <= 3 ? ULONG(d) : 0u);
            EXPECT_EQ((f.Flags & CVFRAMEF_LATER) != 0, i > 0);
            // The first frame counts as full screen whatever its image covers; a later one has to
            // start at 0,0 and reach both far edges.
            bool covers = of.Left == 0 && of.Top == 0 && of.Width >= o.ScreenWidth && of.Height >= o.ScreenHeight;
            EXPECT_EQ((f.Flags & CVFRAMEF_FULLSCREEN) != 0, i == 0 || covers);
        }
    }
};

}  // namespace

// Covers still, interlaced, transparent and animated files from three encoders; the trace inside
// the helper names the file that differs.
TEST_F(GifOracle, EncoderCorpusAgainstGiflib)
{
    for (const auto &[name, bytes] : TheCorpus().Files)
        CompareWithGiflib(name, bytes);
}

// Whole animations: the screen after each frame against ImageMagick's
// -coalesce.
TEST_F(GifOracle, CompositedAnimationsAgainstCoalesce)
{
    // The codec's frames are put together by CompositeAnimation and each result is compared with
    // the picture of the same number from ImageMagick, which tests offsets, transparency and
    // disposal together.
    for (const char *name : {"anim_im.gif", "anim_prev.gif", "anim_o3.gif", "anim_i.gif", "anim_d3.gif"}) {
        SCOPED_TRACE(name);
        const std::string dir = TheCorpus().Dir;
        std::string out = MakeTempDir("coalesce");
        ASSERT_TRUE(RunCommand(std::string(kConvert) + " " + ShellQuote(dir + "/" + name) + " -coalesce " +
                               ShellQuote(out + "/c_%03d.pam")));
        Screen *screen = CreateScreen(SCREENKIND_ARGB32, 64, 64);
        HostSetImageScreen(host, screen);
        Object *obj = NewHostImage(host, screen);
        TestStream stream(TheCorpus().Files[name], ReadPattern::Whole);
        ASSERT_EQ(Pixelgate()->PG_DecodeImage(pg, stream.Stream(), obj, CODEC_GIF), 0);
        auto pictures = CompositeAnimation(screen, ImageRecord(obj), ImageFrames(obj));
        // giflib supplies the expected number of pictures, so an animation that stops early is
        // noticed even if the pictures it did give all match.
        OracleGif o = GiflibDecode(TheCorpus().Files[name]);
        EXPECT_EQ(pictures.size(), o.Frames.size());
        for (size_t i = 0; i < pictures.size(); i++) {
            char file[32];
            // The name has to follow the pattern given to convert above: picture 2 is c_002.pam.
            std::snprintf(file, sizeof file, "/c_%03zu.pam", i);
            Pixmap im;
            ASSERT_TRUE(ParseNetpbm(ReadFileBytes(out + file), &im)) << file;
            ASSERT_EQ(im.Width, ImageRecord(obj)->First.Width);
            EXPECT_EQ(Visible(std::vector<uint32_t>(pictures[i].begin(), pictures[i].end())),
                      Visible(std::vector<uint32_t>(im.Pixels.begin(), im.Pixels.end())))
                << "picture " << i;
        }
        // The object was created for this screen, so it is disposed of before the screen is
        // deleted.
        DisposeObject(obj);
        DeleteScreen(screen);
    }
}

// The test writer's files are what giflib reads, and the codec reads them
// the same: random sizes, colour counts, interlace, sub-block sizes and
// table handling.
TEST_F(GifOracle, RandomImagesDecodeToGiflibIndices)
{
    // The fixed seed makes a failing round repeatable. Adding or moving an rng call changes every
    // image after it.
    std::mt19937 rng(2024);
    for (int round = 0; round < 300; round++) {
        int w = 1 + int(rng() % 70), h = 1 + int(rng() % 70);
        // Gives 2 to 256 colours, the range whose indices fit in a byte.
        int colours = 2 + int(rng() % 255);
        auto pal = Palette(colours, uint32_t(round));
        std::vector<uint8_t> idx(size_t(w) * h);
        // run is the percentage of pixels that repeat the one before, 0 to 89. High values give
        // long runs and so long LZW strings; low ones give near noise.
        int run = int(rng() % 90);
        uint8_t cur = 0;
        for (auto &v : idx) {
            if (int(rng() % 100) >= run)
                cur = uint8_t(rng() % colours);
            v = cur;
        }
        ImageSpec s;
        s.width = w;
        s.height = h;
        s.indices = idx;
        s.interlaced = rng() % 2;
        s.subBlockSizes = {1 + int(rng() % 255), 1 + int(rng() % 255)};
        if (rng() % 5 == 0)
            s.subBlockSizes = {1};
        // With 1-byte sub-blocks any code wider than 8 bits has to cross a block border.
        s.lzw.clearWhenFull = rng() % 3 != 0;
        bool local = rng() % 2;
        // The screen is exactly the image's size, so no background shows. The palette goes into
        // either the global or the local table.
        GifBuilder b(w, h, local ? std::vector<Rgb>{} : pal);
        if (local)
            s.localTable = pal;
        int transparent = rng() % 3 == 0 ? int(rng() % colours) : -1;
        if (transparent >= 0)
            b.Control(0, int(rng() % 20), transparent);
        b.Image(s).Trailer();
        SCOPED_TRACE(testing::Message() << "round " << round << " " << w << "x" << h << " colours " << colours
                                        << " interlaced " << s.interlaced << " sub-blocks " << s.subBlockSizes[0]);
        OracleGif o = GiflibDecode(b.bytes());
        ASSERT_TRUE(o.Complete);
        ASSERT_EQ(o.Frames.size(), 1u);
        // The writer is checked against giflib first, so a mismatch further down points to the
        // codec and not to the file.
        ASSERT_EQ(o.Frames[0].Indices, idx) << "the writer's file reads differently in giflib";
        DecodeOptions opt;
        opt.RowsInOrder = !s.interlaced;
        DecodeResult r = Decode(U(b.bytes()), CODEC_GIF, ReadPattern::RandomSizes, opt);
        ASSERT_EQ(r.Frames.size(), 1u);
        std::vector<Rgb> table = pal;
        // A colour table in the file has a power-of-two number of entries, so the palette is
        // padded to that size: a size code of 2 gives 8. The indices stay below colours and do not
        // reach the padding.
        table.resize(size_t(2) << SizeCodeFor(colours));
        ASSERT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, table, transparent));
    }
}

// Hand-made code streams (minimum code sizes, a full table without a
// clear code, 1-byte sub-blocks) read the same in giflib and the codec.
TEST_F(GifOracle, WriterCodeStreamsAgainstGiflib)
{
    std::mt19937 rng(5);
    for (int minCode : {1, 2, 3, 5, 8}) {
        for (bool clearWhenFull : {true, false}) {
            int colours = std::min(256, 1 << minCode);
            // The larger code sizes get 10800 pixels instead of 4800, which gives the 4096-entry
            // table more codes to fill it.
            int w = 120, h = minCode >= 5 ? 90 : 40;
            std::vector<uint8_t> idx(size_t(w) * h);
            // About one pixel in seven is forced to 0 and the rest are random, so strings repeat
            // less than in the run-based images above.
            for (auto &v : idx)
                v = uint8_t(rng() % 7 ? (rng() % colours) : 0);
            auto pal = Palette(colours, 3);
            GifBuilder b(w, h, pal);
            ImageSpec s;
            s.width = w;
            s.height = h;
            s.indices = idx;
            s.minCodeSize = minCode;
            s.lzw.clearWhenFull = clearWhenFull;
            s.subBlockSizes = {1, 2, 255};
            b.Image(s).Trailer();
            SCOPED_TRACE(testing::Message() << "min code size " << minCode << " clear when full " << clearWhenFull);
            OracleGif o = GiflibDecode(b.bytes());
            ASSERT_EQ(o.Frames.size(), 1u);
            EXPECT_TRUE(o.Complete);
            EXPECT_EQ(o.Frames[0].Indices, idx);
            DecodeResult r = Decode(U(b.bytes()), CODEC_GIF, ReadPattern::ByteByByte);
            ASSERT_EQ(r.Frames.size(), 1u);
            EXPECT_EQ(Shown(r.Frames[0]), ExpectedArgb(idx, pal));
        }
    }
}

// Files cut short: the codec has every row giflib delivers, and at most one
// more (giflib loses the last row when the file ends right after it).
TEST_F(GifOracle, TruncatedFilesAgainstGiflib)
{
    for (const char *name : {"still.gif", "pam.gif", "anim_o3.gif"}) {
        const auto &full = TheCorpus().Files[name];
        // Takes about 60 cuts through each file: 6000 bytes give steps of 100. The minimum of 1
        // keeps the loop moving for files under 60 bytes.
        for (size_t n = 20; n < full.size(); n += std::max<size_t>(1, full.size() / 60)) {
            std::vector<UBYTE> cut(full.begin(), full.begin() + n);
            OracleGif o = GiflibDecode(std::vector<uint8_t>(cut.begin(), cut.end()));
            DecodeOptions opt;
            opt.RowsInOrder = false;
            DecodeResult r = Decode(cut, CODEC_GIF, ReadPattern::RandomSizes, opt);
            SCOPED_TRACE(testing::Message() << name << " cut at " << n);
            if (o.Frames.empty()) {
                EXPECT_TRUE(r.Frames.empty());
                continue;
            }
            // The oracle records a frame as soon as its descriptor is read, even with no rows, so
            // the codec may have one frame fewer when the cut falls early in an image.
            ASSERT_GE(r.Frames.size(), o.Frames.size() - 1);
            ASSERT_LE(r.Frames.size(), o.Frames.size());
            EXPECT_EQ(r.Status, 0);
            // Rows are compared only for a single image that is not interlaced, because only there
            // does giflib's row count mean the top rows of the picture.
            if (r.Frames.size() == 1 && o.Frames.size() == 1 && !o.Frames[0].Interlaced) {
                int g = o.Frames[0].RowsInFileOrder;
                int mine = r.Record.First.RowsDone;
                EXPECT_TRUE(mine == g || mine == g + 1) << "codec " << mine << " giflib " << g;
                auto inForce = ValuesInForce(o);
                ULONG w, h;
                auto want = Expected(o, 0, inForce[0], &w, &h);
                auto got = Shown(r.Frames[0]);
                // Stops at giflib's last row; the one extra row the codec may have is not
                // compared.
                for (size_t y = 0; y < size_t(g); y++)
                    for (size_t x = 0; x < w; x++)
                        ASSERT_EQ(got[y * w + x], want[y * w + x]) << x << "," << y;
            }
        }
    }
}

// Damaged image data: up to giflib's first defect both decoders agree; past
// it only safety is asked (the sanitizer watches).
TEST_F(GifOracle, DamagedDataAgreesUpToTheFirstDefect)
{
    const auto &full = TheCorpus().Files["still.gif"];
    std::mt19937 rng(9);
    // Well inside the image data of this one-image file.
    size_t start = full.size() / 4;
    size_t compared = 0;
    for (int round = 0; round < 60; round++) {
        std::vector<UBYTE> bad = full;
        for (int k = 0; k < 1 + round % 4; k++) {
            // Positions run from start to the second last byte, so the file's last byte is never
            // changed. Each round flips one to four single bits.
            size_t at = start + rng() % (bad.size() - start - 1);
            bad[at] = UBYTE(bad[at] ^ (1u << (rng() % 8)));
        }
        OracleGif o = GiflibDecode(std::vector<uint8_t>(bad.begin(), bad.end()));
        DecodeOptions opt;
        opt.RowsInOrder = false;
        DecodeResult r = Decode(bad, CODEC_GIF, ReadPattern::Whole, opt);
        // Damage that leaves either decoder without a frame gives nothing to compare; the total at
        // the end makes sure this does not happen too often.
        if (o.Frames.empty() || r.Frames.empty())
            continue;
        SCOPED_TRACE(round);
        auto inForce = ValuesInForce(o);
        ULONG w, h;
        auto want = Expected(o, 0, inForce[0], &w, &h);
        auto got = Shown(r.Frames[0]);
        ASSERT_EQ(got.size(), want.size());
        // Whole rows before the first defect, and delivered by giflib.
        int rows = std::min<int>(o.Frames[0].RowsInFileOrder, int(PixelsBeforeDefect(bad) / w));
        // Only whole rows count: a defect after 1000 pixels of a 97-wide image leaves 1000 / 97 =
        // 10 rows.
        compared += size_t(rows);
        for (size_t y = 0; y < size_t(rows) && y < h; y++)
            for (size_t x = 0; x < w; x++)
                ASSERT_EQ(got[y * w + x], want[y * w + x]) << x << "," << y;
    }
    // 60 rounds of 61 rows are 3660, and more than an eighth of them (457) must have been
    // compared, so the test cannot pass by skipping nearly everything.
    EXPECT_GT(compared, 60u * 61 / 8) << "the damage left too little to compare";
}

// gifbuild turns a readable description into a GIF: an encoder's file is
// dumped, its loop count and disposal edited in the text, rebuilt, and the
// codec reads the edited values as giflib does.
TEST_F(GifOracle, GifbuildDescriptions)
{
    // gifbuild is not among the tools the corpus needs, so its absence skips this test alone.
    if (!ToolAvailable("/usr/bin/gifbuild"))
        GTEST_SKIP() << "gifbuild missing";
    const std::string dir = TheCorpus().Dir;
    std::vector<UBYTE> text;
    ASSERT_TRUE(RunCommand("gifbuild -d " + ShellQuote(dir + "/anim_bg.gif"), &text));
    std::string desc(text.begin(), text.end());
    for (int loop : {1, 10, 65535}) {
        std::string edited = desc;
        size_t at = edited.find("netscape loop 0");
        ASSERT_NE(at, std::string::npos);
        // Both phrases searched for are 15 characters long, which is the length replaced. A
        // changed dump format fails the assertion before it instead of leaving the text unedited.
        edited.replace(at, 15, "netscape loop " + std::to_string(loop));
        at = edited.find("disposal mode 2");
        ASSERT_NE(at, std::string::npos);
        // Only the first match is edited, so only the first frame's disposal changes; the last
        // check below therefore looks at frame 0.
        edited.replace(at, 15, "disposal mode 3");
        WriteFileBytes(dir + "/edited.txt", std::vector<UBYTE>(edited.begin(), edited.end()));
        std::vector<UBYTE> gif;
        ASSERT_TRUE(RunCommand("gifbuild " + ShellQuote(dir + "/edited.txt"), &gif));
        OracleGif o = GiflibDecode(std::vector<uint8_t>(gif.begin(), gif.end()));
        // Confirms that gifbuild took the edit before the codec is judged by it.
        ASSERT_EQ(o.LoopCount, loop);
        CompareWithGiflib("edited loop " + std::to_string(loop), gif);
        DecodeResult r = Decode(gif, CODEC_GIF, ReadPattern::ByteByByte);
        EXPECT_EQ(r.Record.LoopCount, ULONG(loop));
        ASSERT_FALSE(r.FrameRecords.empty());
        EXPECT_EQ((r.FrameRecords[0].Flags & CVFRAMEF_DISPOSAL_MASK) >> CVFRAMEF_DISPOSAL_SHIFT, 3u);
    }
}
