// cvhost decode: an image through pixelgate.module and its codec, with the
// reference host's image object, written out as PNG frames and a trace.
#include "host/image.h"
#include "tools/commands.h"
#include "tools/composite.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if CV_HAVE_PNG
#include <png.h>
#endif

namespace {

struct MemoryStream {
    CodecStream Base;  // must stay first: the codec calls Base.Read with the stream itself
    const std::vector<UBYTE> *Data;
    size_t Pos;
};

LONG ReadMemory(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<MemoryStream *>(stream);
    size_t left = s->Data->size() - s->Pos;
    size_t n = length < 0 ? 0 : std::min(left, size_t(length));
    std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return static_cast<LONG>(n);
}

#if !CV_HAVE_PNG
// Without libpng (the cross-built lane) the frames are still written as PNG,
// with stored (uncompressed) deflate blocks.
ULONG Crc(const UBYTE *p, size_t n, ULONG crc = 0xFFFFFFFFu)
{
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return crc;
}

void Put32(std::vector<UBYTE> &v, ULONG x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(UBYTE(x >> s));
}

void Chunk(std::string &out, const char *type, const std::vector<UBYTE> &data)
{
    std::vector<UBYTE> c;
    Put32(c, ULONG(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    ULONG crc = Crc(c.data() + 4, c.size() - 4) ^ 0xFFFFFFFFu;
    Put32(c, crc);
    out.append(reinterpret_cast<const char *>(c.data()), c.size());
}
#endif

bool WritePng(const std::string &path, ULONG w, ULONG h, const std::vector<ULONG> &argb)
{
    std::vector<UBYTE> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        rgba[4 * i] = UBYTE(argb[i] >> 16);
        rgba[4 * i + 1] = UBYTE(argb[i] >> 8);
        rgba[4 * i + 2] = UBYTE(argb[i]);
        rgba[4 * i + 3] = UBYTE(argb[i] >> 24);
    }
#if CV_HAVE_PNG
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (ULONG y = 0; y < h; ++y)
        png_write_row(png, &rgba[size_t(y) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
#else
    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::vector<UBYTE> ihdr;
    Put32(ihdr, w);
    Put32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    Chunk(out, "IHDR", ihdr);
    std::vector<UBYTE> raw;
    for (ULONG y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + size_t(y) * w * 4, rgba.begin() + size_t(y + 1) * w * 4);
    }
    std::vector<UBYTE> z = {0x78, 0x01};
    ULONG a = 1, b = 0;
    for (UBYTE c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        z.insert(z.end(), {UBYTE(n), UBYTE(n >> 8), UBYTE(~n), UBYTE(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last)
            break;
    }
    Put32(z, b << 16 | a);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), std::streamsize(out.size()));
    return bool(f);
#endif
}

int ScreenKindOf(const std::string &name)
{
    if (name == "argb32")
        return SCREENKIND_ARGB32;
    if (name == "rgb24")
        return SCREENKIND_RGB24;
    if (name == "rgb16")
        return SCREENKIND_RGB16;
    if (name == "rgb15")
        return SCREENKIND_RGB15;
    if (name == "pal8")
        return SCREENKIND_PAL8;
    if (name == "pal8-planar")
        return SCREENKIND_PAL8_PLANAR;
    return -1;
}

CONST_STRPTR MimeTypeOfName(const std::string &path)
{
    auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "gif")
        return "image/gif";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "xbm")
        return "image/x-xbitmap";
    return "";
}

int DecodeUsage()
{
    std::fprintf(stderr, "usage: cvhost decode IMAGE [--screen argb32|rgb24|rgb16|rgb15|pal8|pal8-planar] [--size WxH]\n"
                         "                    [--dither] [--type MIME] [--host-bitmaps] [--friend-bitmaps] -o OUTDIR\n");
    return 2;
}

}  // namespace

int DecodeCommand(CVHostBase *host, int argc, char **argv)
{
    std::string image, outDir, screenName = "argb32", mime;
    LONG reqW = CVIMAGE_SIZE_NOT_GIVEN, reqH = CVIMAGE_SIZE_NOT_GIVEN;
    bool dither = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--screen")
            screenName = value();
        else if (a == "--size") {
            std::string v = value();
            long w = 0, h = 0;
            char x = 0;
            // A side given as "-" is left to the image's aspect.
            if (std::sscanf(v.c_str(), "%ld%c%ld", &w, &x, &h) == 3 && x == 'x') {
                reqW = LONG(w);
                reqH = LONG(h);
            } else if (std::sscanf(v.c_str(), "-x%ld", &h) == 1) {
                reqH = LONG(h);
            } else if (std::sscanf(v.c_str(), "%ldx-", &w) == 1) {
                reqW = LONG(w);
            } else {
                return DecodeUsage();
            }
            if (reqW < 0 || reqW > 0xFFFF || reqH < 0 || reqH > 0xFFFF)
                return DecodeUsage();
        } else if (a == "--dither")
            dither = true;
        else if (a == "--type")
            mime = value();
        else if (a == "--host-bitmaps")
            HostSetOption(host, 29, 1);
        else if (a == "--friend-bitmaps")
            host->FrameAllocFlag = 1;
        else if (a == "-o")
            outDir = value();
        else if (image.empty() && a[0] != '-')
            image = a;
        else
            return DecodeUsage();
    }
    int kind = ScreenKindOf(screenName);
    if (image.empty() || outDir.empty() || kind < 0)
        return DecodeUsage();

    std::ifstream in(image, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cvhost: cannot read %s\n", image.c_str());
        return 1;
    }
    std::vector<UBYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mkdir(outDir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cvhost: cannot make %s: %s\n", outDir.c_str(), std::strerror(errno));
        return 1;
    }

    Screen *screen = CreateScreen(ULONG(kind), 800, 600);
    if (!screen) {
        std::fprintf(stderr, "cvhost: out of memory\n");
        return 1;
    }
    HostSetImageScreen(host, screen);
    Library *pgBase = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
    IPixelgate *pg = pgBase ? GetInterfaceAs<IPixelgate>(pgBase, "main", 1) : nullptr;
    if (!pg) {
        std::fprintf(stderr, "cvhost: cannot open %s (error %ld)\n", PIXELGATE_NAME, long(IoErr()));
        CloseLibrary(pgBase);
        DeleteScreen(screen);
        return 1;
    }

    std::ostringstream trace;
    LONG codec = mime.empty() ? CODEC_NONE : pg->PG_CodecForMimeType(pg, mime.c_str());
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForData(pg, data.data(), LONG(std::min<size_t>(data.size(), 0x7FFFFFFF)));
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForMimeType(pg, MimeTypeOfName(image));
    trace << "codec " << codec << "\n";
    trace << "screen " << screenName << " depth " << GetBitMapAttr(screen->RastPort.BitMap, BMA_DEPTH) << "\n";

    Object *obj = NewHostImage(host, screen, UWORD(reqW), UWORD(reqH), dither);
    LONG status = CODECSTATUS_NO_MEMORY;
    if (obj) {
        ImageState(obj)->OnCall = [&](const ImageCall &call) { trace << DescribeImageCall(call) << "\n"; };
        MemoryStream stream{{ReadMemory}, &data, 0};
        status = codec == CODEC_NONE ? CODECSTATUS_BAD_DATA
                                     : pg->PG_DecodeImage(pg, &stream.Base, obj, codec);
        ImageState(obj)->OnCall = nullptr;
        CVImage *rec = ImageRecord(obj);
        trace << "status " << status << "\n";
        trace << "natural " << rec->First.NaturalWidth << "x" << rec->First.NaturalHeight << " output "
              << rec->First.Width << "x" << rec->First.Height << " scaled " << rec->Scaled << " charge "
              << rec->Charge << "\n";
        trace << "animated " << rec->Animated << " loop " << rec->LoopCount << "\n";
        std::vector<CVFrame *> frames = ImageFrames(obj);
        for (size_t i = 0; i < frames.size(); ++i) {
            CVFrame *f = frames[i];
            char name[64];
            std::snprintf(name, sizeof name, "frame_%03zu.png", i);
            char line[256];
            std::snprintf(line, sizeof line,
                          "frame %zu %ux%u at %u,%u flags 0x%08lx transparency %lu disposal %lu rows %u delay %lu\n", i,
                          f->Width, f->Height, f->Left, f->Top, (unsigned long)f->Flags,
                          (unsigned long)((f->Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT),
                          (unsigned long)((f->Flags & CVFRAMEF_DISPOSAL_MASK) >> CVFRAMEF_DISPOSAL_SHIFT), f->RowsDone,
                          (unsigned long)f->Delay);
            trace << line;
            std::vector<ULONG> pixels;
            if (FrameToARGB(screen, f, pixels) &&
                !WritePng(outDir + "/" + name, f->Width, f->Height, pixels)) {
                std::fprintf(stderr, "cvhost: cannot write %s/%s\n", outDir.c_str(), name);
                status = status ? status : 1;
            }
        }
        // No frame means no output size either (the record may still hold
        // the "not given" 0xFFFF sides): nothing to composite.
        if (!frames.empty() && !WriteComposites(screen, rec, frames, [&](const std::string &n, ULONG w, ULONG h, const std::vector<ULONG> &px) { return WritePng(outDir + "/" + n, w, h, px); }))
            status = status ? status : 1;
        DisposeObject(obj);
    }
    DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(pgBase);
    DeleteScreen(screen);

    std::ofstream(outDir + "/trace.txt") << trace.str();
    if (status != 0)
        std::fprintf(stderr, "cvhost: decode status %ld\n", long(status));
    return status == 0 ? 0 : (status > 0 && status < 256 ? int(status) : 1);
}
