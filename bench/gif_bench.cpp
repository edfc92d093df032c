// GIF decode speed against giflib: a 2400x1800 256-colour still, its
// interlaced version and a 150-frame 480x270 animation with transparency,
// decoded by gif.codec through pixelgate onto a 32-bit screen, against
// DGifSlurp plus a colour-table lookup into an RGBA buffer of the same size.
// Prints one ratio per file (codec time / giflib time); the budget is 1.3.
#include "common/gif_writer.h"
#include "host/image.h"

#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace cvtest::gif;

namespace {

// Base has to stay the first member: the codec only sees a CodecStream pointer, and ReadMemory
// casts it back to the whole struct.
struct MemoryStream {
    CodecStream Base;
    const GifBytes *Data;
    size_t Pos;
};

// Copies what is left when the request is longer and returns 0 once the data is used up. Pos never
// passes the size of Data, so the subtraction cannot wrap.
LONG ReadMemory(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<MemoryStream *>(stream);
    size_t n = std::min(size_t(length), s->Data->size() - s->Pos);
    std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return LONG(n);
}

struct GifSource {
    const GifBytes *Data;
    size_t Pos;
};

// The same reader for giflib, so that both sides take their bytes from memory. giflib keeps the
// first argument of DGifOpen in UserData, which is where the source comes from.
int ReadGiflib(GifFileType *gif, GifByteType *buf, int len)
{
    auto *s = static_cast<GifSource *>(gif->UserData);
    size_t n = std::min(size_t(len), s->Data->size() - s->Pos);
    std::memcpy(buf, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return int(n);
}

double Seconds(std::chrono::steady_clock::time_point a)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// giflib's side: the whole file slurped, every frame looked up into RGBA.
double TimeGiflib(const GifBytes &file, uint64_t *checksum)
{
    auto t = std::chrono::steady_clock::now();
    // giflib holds a pointer to src, so it must live until DGifCloseFile.
    GifSource src{&file, 0};
    int error = 0;
    GifFileType *gif = DGifOpen(&src, ReadGiflib, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "giflib failed\n");
        return 0;
    }
    // Kept outside the loop so that frames of one size reuse the same allocation.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < gif->ImageCount; i++) {
        const SavedImage &im = gif->SavedImages[i];
        // A frame's own colour table takes precedence over the file's global one.
        const ColorMapObject *map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        GraphicsControlBlock gcb;
        // giflib fills in defaults before it looks for a control block, with a transparent colour
        // of -1. A frame without one therefore matches no index below and comes out opaque.
        DGifSavedExtensionToGCB(gif, i, &gcb);
        size_t n = size_t(im.ImageDesc.Width) * im.ImageDesc.Height;
        rgba.resize(n * 4);
        for (size_t p = 0; p < n; p++) {
            int v = im.RasterBits[p];
            // An index past the end of the table falls back to entry 0, so the lookup stays inside
            // Colors.
            const GifColorType &c = map->Colors[v < map->ColorCount ? v : 0];
            rgba[4 * p] = c.Red;
            rgba[4 * p + 1] = c.Green;
            rgba[4 * p + 2] = c.Blue;
            rgba[4 * p + 3] = v == gcb.TransparentColor ? 0 : 255;
        }
        *checksum += rgba[n * 2];
    }
    DGifCloseFile(gif, &error);
    return Seconds(t);
}

// Times the PG_DecodeImage call alone. The screen and the image object are made before the clock
// starts and disposed of after it stops.
double TimeCodec(CVHostBase *host, IPixelgate *pg, const GifBytes &file, size_t *frames)
{
    Screen *screen = CreateScreen(SCREENKIND_ARGB32, 640, 480);
    HostSetImageScreen(host, screen);
    Object *obj = NewHostImage(host, screen);
    MemoryStream s{{ReadMemory}, &file, 0};
    auto t = std::chrono::steady_clock::now();
    LONG status = pg->PG_DecodeImage(pg, &s.Base, obj, CODEC_GIF);
    double secs = Seconds(t);
    *frames = ImageFrames(obj).size();
    if (status != 0)
        std::fprintf(stderr, "decode status %ld\n", long(status));
    // The image object was made for this screen, so it goes before the screen does.
    DisposeObject(obj);
    DeleteScreen(screen);
    return secs;
}

// What the stand-in graphics library alone costs for the rows the codec
// hands it: one WritePixelArray per drawn band and the doubling copies of
// the interlaced preview. Reported so the codec's own share can be seen.
double TimeGraphics(ULONG w, ULONG h, bool interlaced, int frames, bool alpha)
{
    Screen *screen = CreateScreen(SCREENKIND_ARGB32, 64, 64);
    // Four bytes per pixel is the wider of the two formats, so one buffer serves both the RGB and
    // the RGBA case.
    std::vector<UBYTE> row(size_t(w) * 4 + 16, 0x5A);
    auto t = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f++) {
        BitMap *bm = AllocBitMap(w, h, 32, BMF_CLEAR | BMF_MINPLANES, screen->RastPort.BitMap);
        RastPort rp;
        InitRastPort(&rp);
        rp.BitMap = bm;
        auto band = [&](ULONG y, ULONG count) {
            WritePixelArray(row.data(), 0, 0, UWORD(w * (alpha ? 4 : 3)), alpha ? PIXF_R8G8B8A8 : PIXF_R8G8B8, &rp, 0,
                            UWORD(y), UWORD(w), 1);
            // The first n rows of the band are done, and each copy doubles them, so source and
            // destination never overlap. With count 8, n goes 1, 2, 4, 8 and nothing is left over.
            // With count 5, it stops at 4 and the last copy adds one row.
            ULONG n = 1;
            if (count < 2)
                return;
            do {
                BltBitMap(bm, 0, LONG(y), bm, 0, LONG(y + n), LONG(w), LONG(n), 0xC0, 0xFF, nullptr);
                n *= 2;
            } while ((count >> 1) >= n);
            if (n != count)
                BltBitMap(bm, 0, LONG(y), bm, 0, LONG(y + n), LONG(w), LONG(count - n), 0xC0, 0xFF, nullptr);
        };
        if (!interlaced) {
            for (ULONG y = 0; y < h; y++)
                band(y, 1);
        } else {
            // The four interlace passes of GIF. Each row is spread down over the rows that later
            // passes will fill: row 0 first covers rows 0 to 7, then row 4 covers 4 to 7, row 2
            // covers 2 and 3, and row 1 only itself. The band is cut at the bottom edge, so with h
            // 10 the one at row 8 has 2 rows.
            const ULONG start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}, size[] = {8, 4, 2, 1};
            for (int p = 0; p < 4; p++)
                for (ULONG y = start[p]; y < h; y += step[p])
                    band(y, std::min(size[p], h - y));
        }
        FreeBitMap(bm);
    }
    double secs = Seconds(t);
    DeleteScreen(screen);
    return secs;
}

// Fills a picture with slowly changing indices and random ones strewn in, so the data is neither
// flat nor pure noise. Every index is below colours, and the same seed gives the same picture.
std::vector<uint8_t> Picture(int w, int h, int colours, uint32_t seed)
{
    std::vector<uint8_t> v(size_t(w) * h);
    uint32_t x32 = seed;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            x32 = x32 * 1103515245u + 12345u;
            // At x 90, y 70 this is 10 + 10 + 3, so index 23 when there are at least 24 colours.
            int smooth = (x / 9 + y / 7 + ((x * y) >> 11)) % colours;
            // The top four bits are zero for about one value in sixteen, and those pixels get a
            // random index.
            v[size_t(y) * w + x] = uint8_t((x32 >> 28) == 0 ? (x32 >> 8) % colours : smooth);
        }
    return v;
}

}  // namespace

// Returns 0 when every ratio is within the budget, 1 when the library cannot be opened and 2 when
// a ratio is over.
int main()
{
    std::printf("building the files...\n");
    auto pal = Palette(256, 1);
    ImageSpec still;
    still.width = 2400;
    still.height = 1800;
    still.indices = Picture(2400, 1800, 256, 7);
    GifBuilder a(2400, 1800, pal);
    a.Image(still).Trailer();
    // The same spec is used again with only this flag changed, so both stills hold the same
    // pixels.
    still.interlaced = true;
    GifBuilder b(2400, 1800, pal);
    b.Image(still).Trailer();
    GifBuilder anim(480, 270, pal);
    anim.Loop(0);
    for (int f = 0; f < 150; f++) {
        ImageSpec fr;
        fr.width = 480;
        fr.height = 270;
        // Only 255 colours are drawn from, which keeps index 255 free to mean transparent.
        fr.indices = Picture(480, 270, 255, uint32_t(f + 1));
        // A moving block changes; the rest is transparent (index 255).
        for (int y = 0; y < 270; y++)
            for (int x = 0; x < 480; x++) {
                // The block is 80 wide and 160 high and moves 3 pixels a frame: frame 10 has it at
                // x 30 to 109. The wrap at 400 keeps its right edge inside the 480 columns.
                bool moving = x >= (f * 3) % 400 && x < (f * 3) % 400 + 80 && y >= 40 && y < 200;
                // Frame 0 stays whole, as the later frames only draw over it.
                if (!moving && f > 0)
                    fr.indices[size_t(y) * 480 + x] = 255;
            }
        anim.Control(1, 4, 255).Image(fr);
    }
    anim.Trailer();

    SetLibraryPath(CV_BENCH_LIB_DIR);
    CVHostBase *host = HostCreate();
    HostAttachTask(host);
    Library *lib = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
    IPixelgate *pg = lib ? GetInterfaceAs<IPixelgate>(lib, "main", 1) : nullptr;
    if (!pg) {
        std::fprintf(stderr, "cannot open %s\n", PIXELGATE_NAME);
        return 1;
    }
    struct Case {
        const char *name;
        const GifBytes *file;
        ULONG w, h;
        bool interlaced;
        int frames;
        bool alpha;
    } cases[] = {{"still 2400x1800", &a.bytes(), 2400, 1800, false, 1, false},
                 {"interlaced 2400x1800", &b.bytes(), 2400, 1800, true, 1, false},
                 {"150 frames 480x270", &anim.bytes(), 480, 270, false, 150, true}};
    bool within = true;
    for (const Case &c : cases) {
        uint64_t sum = 0;
        size_t frames = 0;
        // Far above any real time in seconds, so the first run replaces each of them.
        double g = 1e9, m = 1e9, gfx = 1e9;
        // The smallest of three runs counts, being the one least disturbed by other work. The
        // three timings alternate, so a busy spell does not fall on one side alone.
        for (int k = 0; k < 3; k++) {
            g = std::min(g, TimeGiflib(*c.file, &sum));
            m = std::min(m, TimeCodec(host, pg, *c.file, &frames));
            gfx = std::min(gfx, TimeGraphics(c.w, c.h, c.interlaced, c.frames, c.alpha));
        }
        // Both are best times in seconds: 60 ms against 50 ms gives 1.20.
        double ratio = m / g;
        within = within && ratio <= 1.3;
        std::printf("%-22s %8zu bytes %4zu frames  giflib %7.1f ms  codec %7.1f ms  ratio %.2f%s\n", c.name,
                    c.file->size(), frames, g * 1e3, m * 1e3, ratio, ratio <= 1.3 ? "" : "  (over 1.3)");
        // The second ratio takes the graphics time off the codec's side only, leaving giflib's
        // time as it is.
        std::printf("%-22s stand-in pixel writes and copies alone %7.1f ms; codec without them: ratio %.2f\n", "",
                    gfx * 1e3, (m - gfx) / g);
    }
    DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
    return within ? 0 : 2;
}
