// cvhost decode: an image through pixelgate.module and its codec, with the
// reference host's image object, written out as PNG frames and a trace.
#include "host/image.h"
#include "tools/commands.h"
#include "tools/composite.h"
#include "tools/png.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace {

// Decodes one image file and writes what came out: a PNG per frame that has a bitmap, composited
// pictures where they add something, and a text trace. DecodeCommand reads the whole file into
// memory and serves it to the codec through a MemoryStream, whose position later tells whether the
// data ran out. The image object collects the frames and reports its calls to the trace while the
// decode runs. The frames are read back from that object, so the PNG files are written before it
// is disposed of, and the screen outlives both because turning rows into ARGB needs it.
struct MemoryStream {
    CodecStream Base;  // must stay first: the codec calls Base.Read with the stream itself
    // Borrowed: the vector must outlive the stream and keep its size while the codec reads.
    const std::vector<UBYTE> *Data;
    // Stays within 0 and Data->size(), because ReadMemory advances it by no more than what is
    // left. DecodeCommand compares it with the size to tell early end from damage.
    size_t Pos;
};

// Gives short reads at the end instead of an error. With 10 bytes of data and Pos at 8, a request
// for 4 copies 2 and returns 2, and the next request returns 0. A negative length copies nothing.
LONG ReadMemory(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<MemoryStream *>(stream);
    size_t left = s->Data->size() - s->Pos;
    size_t n = length < 0 ? 0 : std::min(left, size_t(length));
    std::memcpy(buffer, s->Data->data() + s->Pos, n);
    s->Pos += n;
    return static_cast<LONG>(n);
}


// Names must match exactly, in lower case. The -1 for an unknown name is what DecodeCommand turns
// into a usage error.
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

// Last resort for choosing a codec, after --type and the data. The empty string stands for an
// unknown or missing extension. The results are literals, so the pointer stays valid.
CONST_STRPTR MimeTypeOfName(const std::string &path)
{
    auto dot = path.rfind('.');
    // A dot in a folder name does no harm: "a.b/pic" yields "b/pic", which matches no extension.
    std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    // tolower is undefined for negative values, and a plain char may be negative, hence the cast.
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

// The long explanation is printed just for a help request on stdout. The stream also picks the
// result, 0 for stdout and 2 otherwise.
int DecodeUsage(FILE *out = stderr)
{
    std::fprintf(out, "usage: cvhost decode IMAGE [--screen argb32|rgb24|rgb16|rgb15|pal8|pal8-planar] [--size WxH]\n"
                      "                    [--dither] [--type MIME] [--host-bitmaps] [--friend-bitmaps] -o OUTDIR\n");
    if (out == stdout)
        std::fprintf(out,
                     "\n"
                     "Decodes IMAGE (JPEG, GIF, XBM) through pixelgate.module for a screen of the given kind and\n"
                     "writes into OUTDIR: frame_NNN.png for every frame, comp_NNN.png for what an animation\n"
                     "shows after each frame (only when that differs from the frame), and trace.txt with\n"
                     "the calls of the decode. The exit status is the decode's status (0 success, 44 bad\n"
                     "data, ...), 1 for other failures and 2 for a usage error.\n"
                     "\n"
                     "  --size WxH   the size to scale to; each side a number or - (kept to the aspect)\n"
                     "  --dither     dither on palette screens\n"
                     "  --type MIME  the MIME type, when the data alone should not decide the codec\n");
    return out == stdout ? 0 : 2;
}

int DecodeUsageError(const std::string &what) { return CommandUsageError("decode", what); }

// One side of --size: digits, or "-" for a side left to the aspect.
bool ParseSide(const std::string &text, LONG *side)
{
    if (text == "-") {
        *side = CVIMAGE_SIZE_NOT_GIVEN;
        return true;
    }
    // With at most five characters, digits alone, strtol can neither overflow nor meet a sign or a
    // space.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long v = std::strtol(text.c_str(), nullptr, 10);
    // 65535 is refused because 0xFFFF marks a side that was not given. 65534 is the largest side
    // that passes.
    if (v < 0 || v >= 0xFFFF)
        return false;
    *side = LONG(v);
    return true;
}

// Splits at the first x: "640x-" gives 640 and a height left to the aspect, while "640" and
// "1x2x3" fail. The width may already be set when the height is refused, so the values count just
// on true.
bool ParseSize(const std::string &text, LONG *w, LONG *h)
{
    size_t x = text.find('x');
    return x != std::string::npos && ParseSide(text.substr(0, x), w) && ParseSide(text.substr(x + 1), h);
}

// What a failed decode's status means, in words.
const char *DecodeStatusText(LONG status, bool codecFound, bool allRead)
{
    // Tested before the status, because DecodeCommand reports a missing codec as bad data, which
    // would otherwise read as a damaged image.
    if (!codecFound)
        return "not an image format the module knows";
    switch (status) {
    case CODECSTATUS_FAILED: return "the decode failed";
    case CODECSTATUS_READ_ERROR: return "the image data could not be read";
    case CODECSTATUS_NO_MEMORY: return "not enough memory for a frame, mask or alpha plane";
    case CODECSTATUS_NO_BITMAP: return "no bitmap could be had for a frame";
    // Bad data once every byte was read: the data ended before the image.
    case CODECSTATUS_BAD_DATA: return allRead ? "the image data ends early" : "the image data is damaged";
    case CODECSTATUS_REFUSED: return "the host refused the codec";
    case CODECSTATUS_OPEN_FAILED: return "the codec library did not open";
    case CODECSTATUS_NO_INTERFACE: return "the codec library has no main interface";
    default: return status < 0 ? "a frame could not be set up" : "the decode failed";
    }
}

// A single frame that covers the picture without transparency looks the
// same composited: no second file for it.
bool CompositeDiffers(const CVImage *rec, const std::vector<CVFrame *> &frames)
{
    // True for an empty list as well, so the caller has to test for frames first.
    if (frames.size() != 1)
        return true;
    const CVFrame *f = frames[0];
    // The transparency kind is a small number packed into the flags. Zero means an opaque frame.
    ULONG kind = (f->Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT;
    return kind != 0 || f->Width != rec->First.Width || f->Height != rec->First.Height;
}

}  // namespace

// Parses first, then checks the input file and the output folder, and creates the screen and opens
// the module last. Failures before the screen need no cleanup. Once the module is open, the flow
// runs straight down to the release calls.
int DecodeCommand(CVHostBase *host, int argc, char **argv)
{
    std::string image, outDir, screenName = "argb32", mime;
    LONG reqW = CVIMAGE_SIZE_NOT_GIVEN, reqH = CVIMAGE_SIZE_NOT_GIVEN;
    bool dither = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i onto the option's value, so the loop's own ++i then moves to the next option.
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        bool valued = a == "--screen" || a == "--size" || a == "--type" || a == "-o";
        // Checked before value() runs, so a missing value is reported instead of being taken as an
        // empty string.
        if (valued && i + 1 >= argc)
            return DecodeUsageError(a + " needs a value");
        if (a == "-h" || a == "--help")
            return DecodeUsage(stdout);
        if (a == "--screen")
            screenName = value();
        else if (a == "--size") {
            std::string v = value();
            if (!ParseSize(v, &reqW, &reqH))
                return DecodeUsageError("--size wants WxH, each side a number below 65535 or -, not \"" + v + "\"");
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
        else if (a.size() > 1 && a[0] == '-')
            return DecodeUsageError("unknown option " + a);
        else if (image.empty())
            image = a;
        else
            return DecodeUsageError("one image at a time (\"" + a + "\" is a second)");
    }
    // Checked after the loop, so the options may come in any order.
    int kind = ScreenKindOf(screenName);
    if (kind < 0)
        return DecodeUsageError("no screen kind \"" + screenName + "\"");
    if (image.empty())
        return DecodeUsageError("no image given");
    if (outDir.empty())
        return DecodeUsageError("no output folder given (-o OUTDIR)");

    // The image is opened before the folder is made, so a mistyped image name leaves no empty
    // folder behind.
    std::ifstream in(image, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cvhost: cannot read %s: %s\n", image.c_str(), std::strerror(errno));
        return 1;
    }
    std::vector<UBYTE> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A folder that exists already is accepted. mkdir makes one level, so the parent of OUTDIR
    // must exist.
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
    // Three tries in order: the given MIME type, the data itself, then the file name's extension.
    // A --type the module does not know therefore falls back to the data instead of failing.
    LONG codec = mime.empty() ? CODEC_NONE : pg->PG_CodecForMimeType(pg, mime.c_str());
    // The length parameter is a LONG, so a larger file is announced as 0x7FFFFFFF bytes instead of
    // wrapping to a negative number.
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForData(pg, data.data(), LONG(std::min<size_t>(data.size(), 0x7FFFFFFF)));
    if (codec == CODEC_NONE)
        codec = pg->PG_CodecForMimeType(pg, MimeTypeOfName(image));
    trace << "codec " << codec << "\n";
    trace << "screen " << screenName << " depth " << GetBitMapAttr(screen->RastPort.BitMap, BMA_DEPTH) << "\n";

    Object *obj = NewHostImage(host, screen, UWORD(reqW), UWORD(reqH), dither);
    std::vector<std::string> written;
    bool allRead = false;  // the codec took every byte
    // Stands as the result when NewHostImage gives no object, since the block below is then
    // skipped.
    LONG status = CODECSTATUS_NO_MEMORY;
    if (obj) {
        // The callback holds a reference to the local trace. It is removed after the decode, so
        // later calls on the object are not recorded.
        ImageState(obj)->OnCall = [&](const ImageCall &call) { trace << DescribeImageCall(call) << "\n"; };
        MemoryStream stream{{ReadMemory}, &data, 0};
        // Without a codec the module is not called. DecodeStatusText gets the same condition as a
        // flag and words it properly.
        status = codec == CODEC_NONE ? CODECSTATUS_BAD_DATA
                                     : pg->PG_DecodeImage(pg, &stream.Base, obj, codec);
        allRead = stream.Pos >= data.size();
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
            std::string path = outDir + "/" + name;
            // The trace line is already written here, so a frame without a bitmap is listed but
            // gets no PNG. File numbers follow the frame index, so they may have gaps.
            if (!f->BitMap)
                continue;
            if (WritePngRows(path, f->Width, f->Height, [&](ULONG y, ULONG *row) { FrameRowToARGB(screen, f, y, row); }))
                written.push_back(path);
            else {
                std::fprintf(stderr, "cvhost: cannot write %s\n", path.c_str());
                // A failed write turns success into 1 but keeps an earlier decode status, which
                // says more.
                status = status ? status : 1;
            }
        }
        // No frame means no output size either (the record may still hold
        // the "not given" 0xFFFF sides): nothing to composite.
        if (!frames.empty() && CompositeDiffers(rec, frames) &&
            !WriteComposites(screen, rec, frames, [&](const std::string &n, ULONG w, ULONG h, const std::vector<ULONG> &px) {
                std::string path = outDir + "/" + n;
                bool ok = WritePng(path, w, h, px);
                if (ok)
                    written.push_back(path);
                else
                    std::fprintf(stderr, "cvhost: cannot write %s\n", path.c_str());
                return ok;
            }))
            status = status ? status : 1;
        // rec and the frame pointers come from this object and are not used after this point.
        DisposeObject(obj);
    }
    DropInterface(reinterpret_cast<Interface *>(pg));
    CloseLibrary(pgBase);
    DeleteScreen(screen);

    std::string tracePath = outDir + "/trace.txt";
    // A trace that cannot be written is reported but leaves the status alone.
    if (std::ofstream(tracePath) << trace.str())
        written.push_back(tracePath);
    else
        std::fprintf(stderr, "cvhost: cannot write %s\n", tracePath.c_str());
    for (const std::string &path : written)
        std::printf("cvhost: wrote %s\n", path.c_str());
    if (status != 0)
        std::fprintf(stderr, "cvhost: %s: %s (decode status %ld)\n", image.c_str(),
                     DecodeStatusText(status, codec != CODEC_NONE, allRead), long(status));
    // Keeps the result within what an exit status can carry: 44 stays 44, while -3 or 300 becomes
    // 1.
    return status == 0 ? 0 : (status > 0 && status < 256 ? int(status) : 1);
}
