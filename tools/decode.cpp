// cvhost decode: an image through pixelgate.module and its codec, with the
// reference host's image object, written out as PNG frames and a trace.
#include "host/image.h"
#include "tools/commands.h"
#include "tools/composite.h"
#include "tools/png.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace {

// A read position over bytes owned elsewhere: the vector must outlive the stream and keep its size
// while decoding runs.
struct MemoryStream {
    CodecStream Base;  // must stay first: the codec calls Base.Read with the stream itself
    const std::vector<UBYTE> *Data;
    size_t Pos;
};

// Copies at most what is left and returns that count, so 0 means the end. With 10 bytes, Pos 8 and
// length 4 it returns 2. A negative length reads nothing; Pos never passes the size, which keeps
// the subtraction from wrapping.
LONG ReadMemory(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<MemoryStream *>(stream);
    size_t left = s->Data->size() - s->Pos;
    size_t n = length < 0 ? 0 : std::min(left, size_t(length));
    std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return static_cast<LONG>(n);
}


// Unknown names, the empty one included, give -1, which DecodeCommand turns into the usage text.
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
    // The last dot of the whole path counts, so a dot in a directory name yields an extension with
    // a slash in it, which matches nothing.
    auto dot = path.rfind('.');
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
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

// Checks the arguments, reads the image whole, sets up screen and module, decodes into a host
// image and writes its frames, the composites and the trace. After a failed decode the output is
// still written with whatever frames exist.
int DecodeCommand(CVHostBase *host, int argc, char **argv)
{
    std::string image, outDir, screenName = "argb32", mime;
    LONG reqW = CVIMAGE_SIZE_NOT_GIVEN, reqH = CVIMAGE_SIZE_NOT_GIVEN;
    bool dither = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it. When there is none it gives an empty
        // string: --screen, --size and -o then end in the usage text, while --type acts as if it
        // had not been given.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (a == "--screen")
            screenName = value();
        else if (a == "--size") {
            std::string v = value();
            // The patterns are tried from the strictest on: 640x480 fills all three conversions,
            // -x480 fails at the first number and matches the second pattern, and 640x- stops
            // after two conversions and reaches the third. A side not named keeps its "not given"
            // value.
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
            // Both sides are narrowed to UWORD for the image object later; this range makes that
            // lossless.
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
    // All arguments are checked before any file or directory is touched.
    int kind = ScreenKindOf(screenName);
    if (image.empty() || outDir.empty() || kind < 0)
        return DecodeUsage();

    // Read before the output directory is made, so an unreadable image leaves no empty directory
    // behind.
    std::ifstream in(image, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cvhost: cannot read %s\n", image.c_str());
        return 1;
    }
    std::vector<UBYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An existing directory is reused. Only the last level is made, so a missing parent is an
    // error.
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
    // Three attempts, each only if the one before found no codec: the type given with --type, the
    // data itself, then the file extension. The length is capped because it is passed as a LONG.
    LONG codec = mime.empty() ? CODEC_NONE : pg->PG_CodecForMimeType(pg, mime.c_str());
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForData(pg, data.data(), LONG(std::min<size_t>(data.size(), 0x7FFFFFFF)));
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForMimeType(pg, MimeTypeOfName(image));
    trace << "codec " << codec << "\n";
    trace << "screen " << screenName << " depth " << GetBitMapAttr(screen->RastPort.BitMap, BMA_DEPTH) << "\n";

    Object *obj = NewHostImage(host, screen, UWORD(reqW), UWORD(reqH), dither);
    // This value stands when the image object cannot be created, and becomes the reported status.
    LONG status = CODECSTATUS_NO_MEMORY;
    if (obj) {
        // The callback writes to the local trace while the codec works on the object. It is
        // removed right after decoding, so the calls below and the disposal add no lines.
        ImageState(obj)->OnCall = [&](const ImageCall &call) { trace << DescribeImageCall(call) << "\n"; };
        MemoryStream stream{{ReadMemory}, &data, 0};
        // Without a codec the module is not called; the run counts as bad data but still leaves a
        // trace.
        status = codec == CODEC_NONE ? CODECSTATUS_BAD_DATA
                                     : pg->PG_DecodeImage(pg, &stream.Base, obj, codec);
        ImageState(obj)->OnCall = nullptr;
        CVImage *rec = ImageRecord(obj);
        trace << "status " << status << "\n";
        trace << "natural " << rec->First.NaturalWidth << "x" << rec->First.NaturalHeight << " output "
              << rec->First.Width << "x" << rec->First.Height << " scaled " << rec->Scaled << " charge "
              << rec->Charge << "\n";
        trace << "animated " << rec->Animated << " loop " << rec->LoopCount << "\n";
        // The frames are used only up to DisposeObject below; anything new that needs them belongs
        // before it.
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
            // A frame that cannot be converted is passed over: it has its trace line but no PNG,
            // and the status does not change.
            if (FrameToARGB(screen, f, pixels) &&
                !WritePng(outDir + "/" + name, f->Width, f->Height, pixels)) {
                std::fprintf(stderr, "cvhost: cannot write %s/%s\n", outDir.c_str(), name);
                // The first failure is kept, so a write error does not hide the decoder's status.
                status = status ? status : 1;
            }
        }
        // No frame means no output size either (the record may still hold
        // the "not given" 0xFFFF sides): nothing to composite.
        if (!frames.empty() && !WriteComposites(screen, rec, frames, [&](const std::string &n, ULONG w, ULONG h, const std::vector<ULONG> &px) { return WritePng(outDir + "/" + n, w, h, px); }))
            status = status ? status : 1;
        DisposeObject(obj);
    }
    // Released in reverse order: the interface before its library, and the screen last because the
    // image object and the frame conversion used it.
    DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(pgBase);
    DeleteScreen(screen);

    // Written even when decoding failed or no object was made; then it holds at least the codec
    // and screen lines.
    std::ofstream(outDir + "/trace.txt") << trace.str();
    if (status != 0)
        std::fprintf(stderr, "cvhost: decode status %ld\n", long(status));
    // An exit status has only 8 bits: 256 would reach the shell as 0 and look like success. Values
    // from 1 to 255 pass unchanged, all other failures become 1.
    return status == 0 ? 0 : (status > 0 && status < 256 ? int(status) : 1);
}
