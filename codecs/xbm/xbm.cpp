// codecs/xbm.codec: X bitmap images. The C source text is read byte by byte
// from the stream; set bits become opaque black, clear bits transparent,
// scaled to the output size. Faults leave the parser through one jump buffer
// per decode back to the driver.
#include "support/cvsupport.h"
#include "interfaces/codec.h"

#include <csetjmp>
#include <cstring>

namespace {

constexpr char kLibraryName[] = "xbm.codec";
constexpr LONG kLineSize = 120;  // a header line of 120 characters or more is a fault
constexpr LONG kMaxSide = 0xFFFF;

struct XbmHeader {
    LONG Width;
    LONG Height;
    LONG Shorts;  // the array holds 16-bit values
    jmp_buf Jump;
};

struct XbmDecode {
    DecodeState State;
    XbmHeader Header;
    CodecScale Scale;
    BitMap *Bitmap;
    RastPort Rp;
    RastPort TempRp;
    ULONG MaskBytesPerRow;
    UBYTE *Buffer;  // freed by the driver, also after a fault
};

// The opener's instance: one decode per open.
struct XbmBase {
    Library Lib;
    CVHostBase *HostBase;
    IHost *IHost_;
    IGraphics *IGraphics_;
    IPixelgate *IPixelgate_;
    CodecStream *Stream;
    Object *ImageObject;
    XbmDecode Decode;
};

[[noreturn]] void XBM_Fail(XbmBase *xb, LONG status)
{
    xb->Decode.State.Status = status;
    longjmp(xb->Decode.Header.Jump, 1);
}

// One byte of the stream, or -1 at the end of the data.
LONG NextByte(XbmBase *xb)
{
    UBYTE c;
    LONG n = xb->Stream->Read(xb->Stream, &c, 1);
    if (n < 0)
        XBM_Fail(xb, CODECSTATUS_READ_ERROR);
    return n == 0 ? -1 : c;
}

bool IsSpace(LONG c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One header line: CR and LF dropped, ends after LF, after "{" (kept) or at
// the end of the data. *ended tells the end of the data apart from an empty
// line.
LONG XBM_ReadLine(XbmBase *xb, char *buffer, LONG size, bool *ended)
{
    LONG n = 0;
    *ended = false;
    for (;;) {
        LONG c = NextByte(xb);
        if (c < 0) {
            *ended = true;
            break;
        }
        if (c == '\n')
            break;
        if (c == '\r')
            continue;
        if (n >= size - 1)
            XBM_Fail(xb, CODECSTATUS_BAD_DATA);
        buffer[n++] = static_cast<char>(c);
        if (c == '{')
            break;
    }
    buffer[n] = 0;
    return n;
}

// The matching rules of the formatted scan the header forms are written in:
// a blank in the pattern takes any run of white space (also none), other
// characters must match.
struct Scan {
    const char *At;

    void SkipSpace()
    {
        while (IsSpace(static_cast<UBYTE>(*At)))
            ++At;
    }
    bool Literal(const char *text)
    {
        for (; *text; ++text) {
            if (*text == ' ') {
                SkipSpace();
                continue;
            }
            if (*At != *text)
                return false;
            ++At;
        }
        return true;
    }
    // A word of non-blank characters; the buffer holds a whole line.
    bool Word(char *out, size_t size)
    {
        SkipSpace();
        size_t n = 0;
        while (*At && !IsSpace(static_cast<UBYTE>(*At)) && n + 1 < size)
            out[n++] = *At++;
        out[n] = 0;
        return n > 0;
    }
    // A decimal number; values beyond 32 bits saturate (they are rejected as
    // sizes anyway).
    bool Number(QUAD *out)
    {
        SkipSpace();
        bool negative = false;
        if (*At == '+' || *At == '-')
            negative = *At++ == '-';
        if (*At < '0' || *At > '9')
            return false;
        QUAD v = 0;
        while (*At >= '0' && *At <= '9') {
            if (v < 0x100000000LL)
                v = v * 10 + (*At - '0');
            ++At;
        }
        *out = negative ? -v : v;
        return true;
    }
};

// The part of a #define name that says what it sets: the text after the last
// underscore (names such as cntr_ptr_width carry underscores of their own).
const char *DefineKey(const char *name)
{
    const char *last = std::strrchr(name, '_');
    return last ? last + 1 : name;
}

// 1: byte array, 2: 16-bit array, -1: pointer array, 0: not a declaration.
int DeclarationKind(const char *line, char *name, size_t size)
{
    struct Form {
        const char *Prefix;
        int Kind;
    };
    static constexpr Form kForms[] = {
        {"static short", 2},  {"static char *", -1},        {"static UBYTE", 1},
        {"static char", 1},   {"static unsigned char", 1},
    };
    for (const Form &f : kForms) {
        Scan s{line};
        if (s.Literal(f.Prefix) && s.Word(name, size))
            return f.Kind;
    }
    return 0;
}

void XBM_ReadHeader(XbmBase *xb)
{
    XbmHeader *h = &xb->Decode.Header;
    char line[kLineSize];
    char name[kLineSize];
    h->Width = 0;
    h->Height = 0;
    h->Shorts = 0;
    for (;;) {
        bool ended;
        LONG n = XBM_ReadLine(xb, line, kLineSize, &ended);
        if (n == 0) {
            if (ended)
                XBM_Fail(xb, CODECSTATUS_BAD_DATA);
            continue;
        }
        Scan s{line};
        QUAD value;
        if (s.Literal("#define ") && s.Word(name, sizeof name) && s.Number(&value)) {
            // Sizes outside 1..65535 cannot be drawn and would overrun the row
            // buffers; they are bad data.
            const char *key = DefineKey(name);
            bool isWidth = std::strcmp(key, "width") == 0, isHeight = std::strcmp(key, "height") == 0;
            if ((isWidth || isHeight) && (value < 1 || value > kMaxSide))
                XBM_Fail(xb, CODECSTATUS_BAD_DATA);
            if (isWidth)
                h->Width = static_cast<LONG>(value);
            else if (isHeight)
                h->Height = static_cast<LONG>(value);
        } else {
            int kind = DeclarationKind(line, name, sizeof name);
            if (kind < 0)
                XBM_Fail(xb, CODECSTATUS_BAD_DATA);
            if (kind > 0) {
                h->Shorts = kind == 2;
                break;
            }
        }
        if (ended)
            XBM_Fail(xb, CODECSTATUS_BAD_DATA);
    }
    if (h->Width == 0 || h->Height == 0)
        XBM_Fail(xb, CODECSTATUS_BAD_DATA);
}

// One "0x" number and its terminator, "," or "}". White space may stand
// before the terminator (files written as "0x00 }" lose no row).
ULONG XBM_ReadHex(XbmBase *xb)
{
    LONG c;
    for (;;) {
        do
            c = NextByte(xb);
        while (c >= 0 && IsSpace(c));
        if (c != '0')
            XBM_Fail(xb, CODECSTATUS_BAD_DATA);
        c = NextByte(xb);
        if (c == 'x' || c == 'X')
            break;
        if (c < 0 || !IsSpace(c))
            XBM_Fail(xb, CODECSTATUS_BAD_DATA);
    }
    ULONG value = 0;
    for (;;) {
        c = NextByte(xb);
        LONG d = CV_HexDigit(c);
        if (d < 0)
            break;
        value = (value << 4) | static_cast<ULONG>(d);
    }
    while (c >= 0 && IsSpace(c))
        c = NextByte(xb);
    if (c != ',' && c != '}')
        XBM_Fail(xb, CODECSTATUS_BAD_DATA);
    return value;
}

// One image row: width bytes, 0xFF for a set bit and 0 for a clear one. The
// leftmost pixel is the least significant bit, in both forms: a 16-bit value
// holds 16 pixels from bit 0 to bit 15.
void XBM_ExpandRow(XbmBase *xb, UBYTE *row)
{
    const LONG width = xb->Decode.Header.Width;
    const LONG bits = xb->Decode.Header.Shorts ? 16 : 8;
    for (LONG x = 0; x < width;) {
        ULONG value = XBM_ReadHex(xb);
        for (LONG b = 0; b < bits && x < width; ++b, ++x)
            row[x] = (value >> b) & 1 ? 0xFF : 0x00;
    }
}

enum RenderKind { RENDER_NONE, RENDER_PENS, RENDER_RGB_MASK, RENDER_RGBA };

void XBM_Run(XbmBase *xb)
{
    XbmDecode *d = &xb->Decode;
    IPixelgate *pg = xb->IPixelgate_;
    IGraphics *gfx = xb->IGraphics_;
    IHost *ihost = xb->IHost_;
    CVImage *image = d->State.Image;

    XBM_ReadHeader(xb);
    LONG status = CodecNegotiateSize(image, static_cast<ULONG>(d->Header.Width), static_cast<ULONG>(d->Header.Height),
                                     &d->Scale);
    if (status != 0)
        XBM_Fail(xb, status);
    const LONG W = static_cast<LONG>(d->Scale.Width), H = static_cast<LONG>(d->Scale.Height);

    if (W == 0 || H == 0) {
        LONG r = pg->PG_AllocBlankFrame(pg, W, H, &d->State, &image->First);
        if (r < 0) {
            d->State.Status = -r;
            return;
        }
        image->Charge += r;
        image->RowArray = static_cast<UWORD *>(
            AllocVecTags(static_cast<ULONG>(2 * H + 2), AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
        if (image->RowArray)
            DoMethod(xb->ImageObject, CVM_DecodeState, CVV_DecodeState_Ready);
        return;
    }

    LONG r = pg->PG_AllocFrame(pg, W, H, &d->MaskBytesPerRow, &d->TempRp, TRANSP_MASK, &d->Bitmap, &d->State,
                               &image->First);
    if (r < 0) {
        d->State.Status = -r;
        return;
    }
    gfx->InitRastPort(gfx, &d->Rp);
    d->Rp.BitMap = d->Bitmap;
    image->Charge = r;
    DoMethod(xb->ImageObject, CVM_DecodeState, CVV_DecodeState_Ready);
    image->RowArray = static_cast<UWORD *>(
        AllocVecTags(static_cast<ULONG>(2 * H + 2), AVT_Type, MEMF_SHARED, AVT_ClearWithValue, 0));
    if (!image->RowArray)
        return;

    UBYTE *plane = image->First.Plane;
    ULONG depth = gfx->GetBitMapAttr(gfx, d->State.Screen->RastPort.BitMap, BMA_DEPTH);
    ULONG kind = (image->First.Flags & CVFRAMEF_TRANSPARENCY_MASK) >> CVFRAMEF_TRANSPARENCY_SHIFT;
    RenderKind render = depth <= 8 ? RENDER_PENS : plane ? RENDER_RGB_MASK : kind == TRANSP_ALPHA ? RENDER_RGBA : RENDER_NONE;
    if (render == RENDER_NONE)
        return;

    // One buffer: the expanded source row, the output row, the mask bytes.
    const size_t srcBytes = size_t(d->Header.Width);
    const size_t outBytes = size_t(W) * (render == RENDER_PENS ? 1 : render == RENDER_RGB_MASK ? 3 : 4) + 16;
    const size_t maskBytes = render == RENDER_RGBA ? 0 : size_t(W) + 16;
    d->Buffer = static_cast<UBYTE *>(AllocVecTags(static_cast<ULONG>(srcBytes + outBytes + maskBytes), AVT_Type,
                                                  MEMF_SHARED, AVT_ClearWithValue, 0));
    if (!d->Buffer)
        return;
    UBYTE *src = d->Buffer;
    UBYTE *out = src + srcBytes;
    UBYTE *mask = out + outBytes;
    const UBYTE pen = static_cast<UBYTE>(ihost->Host_ObtainColourPen(ihost, 0, 0, 0) & 0xFF);

    ULONG rowAcc = 0x8000;
    LONG y = 0;
    for (LONG sy = 0; sy < d->Header.Height; ++sy) {
        LONG count = static_cast<LONG>(CodecScaleStep(&rowAcc, d->Scale.StepY));
        XBM_ExpandRow(xb, src);
        if (count == 0 || y >= H)
            continue;
        if (count > H - y)
            count = H - y;
        ULONG colAcc = 0x8000;
        LONG x = 0;
        for (LONG sx = 0; sx < d->Header.Width && x < W; ++sx) {
            LONG k = static_cast<LONG>(CodecScaleStep(&colAcc, d->Scale.StepX));
            bool set = src[sx] != 0;
            for (; k > 0 && x < W; --k, ++x) {
                switch (render) {
                case RENDER_PENS:
                    out[x] = set ? pen : 0;
                    mask[x] = set ? 1 : 0;
                    break;
                case RENDER_RGB_MASK:
                    std::memset(out + 3 * size_t(x), set ? 0x00 : 0xFF, 3);
                    mask[x] = set ? 1 : 0;
                    break;
                default:
                    std::memset(out + 4 * size_t(x), set ? 0x00 : 0xFF, 3);
                    out[4 * size_t(x) + 3] = set ? 0xFF : 0x00;
                    break;
                }
            }
        }
        // Columns the rounding left over stay transparent.
        for (; x < W; ++x) {
            if (render == RENDER_PENS)
                out[x] = 0;
            else if (render == RENDER_RGB_MASK)
                std::memset(out + 3 * size_t(x), 0xFF, 3);
            else
                std::memset(out + 4 * size_t(x), 0, 4);
            if (render != RENDER_RGBA)
                mask[x] = 0;
        }
        switch (render) {
        case RENDER_PENS:
            pg->PG_WriteMaskRow(pg, plane, d->MaskBytesPerRow, W, 0, y, mask);
            pg->PG_WritePenRow(pg, &d->Rp, 0, y, W, out, &d->TempRp);
            if (count > 1) {
                pg->PG_CopyBitMapRows(pg, d->Bitmap, y, count, W);
                pg->PG_CopyMaskRows(pg, plane, d->MaskBytesPerRow, y, count);
            }
            break;
        case RENDER_RGB_MASK:
            pg->PG_WriteMaskRow(pg, plane, d->MaskBytesPerRow, W, 0, y, mask);
            gfx->WritePixelArray(gfx, out, 0, 0, static_cast<UWORD>(3 * W), PIXF_R8G8B8, &d->Rp, 0,
                                 static_cast<UWORD>(y), static_cast<UWORD>(W), 1);
            if (count > 1) {
                pg->PG_CopyBitMapRows(pg, d->Bitmap, y, count, W);
                pg->PG_CopyMaskRows(pg, plane, d->MaskBytesPerRow, y, count);
            }
            break;
        default:
            gfx->WritePixelArray(gfx, out, 0, 0, static_cast<UWORD>(4 * W), PIXF_R8G8B8A8, &d->Rp, 0,
                                 static_cast<UWORD>(y), static_cast<UWORD>(W), 1);
            if (count > 1)
                pg->PG_CopyBitMapRows(pg, d->Bitmap, y, count, W);
            break;
        }
        if (image->First.RowsDone < y + count)
            image->First.RowsDone = static_cast<UWORD>(y + count);
        DoMethod(xb->ImageObject, CVM_RowsDone, y, count);
        y += count;
    }
}

void XBM_Decode(XbmBase *xb)
{
    if (setjmp(xb->Decode.Header.Jump) == 0)
        XBM_Run(xb);
    FreeVec(xb->Decode.Buffer);
    xb->Decode.Buffer = nullptr;
}

LONG CodecDecode(ICodec *self, CodecStream *stream, Object *imageObject, Screen *screen, CodecEnv *env)
{
    auto *xb = reinterpret_cast<XbmBase *>(self->Data.LibBase);
    xb->HostBase = env->HostBase;
    xb->IHost_ = env->IHost_;
    xb->IGraphics_ = env->IGraphics_;
    xb->IPixelgate_ = env->IPixelgate_;
    xb->Stream = stream;
    xb->ImageObject = imageObject;
    std::memset(&xb->Decode, 0, sizeof xb->Decode);
    xb->Decode.State.Image = ImageObjectView(imageObject)->Image;
    xb->Decode.State.Screen = screen;
    xb->Decode.State.Status = 0;

    XBM_Decode(xb);

    UBYTE drain[256];
    while (stream->Read(stream, drain, sizeof drain) > 0) {
    }
    return xb->Decode.State.Status;
}

constexpr ICodec kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, CodecDecode,
};

}  // namespace

CV_EXPORT const Resident cv_resident = {
    RTC_MATCHWORD, kLibraryName, CODEC_LIBRARY_VERSION, RTF_INSTANCE, sizeof(XbmBase), "main",
    &kInterface,   sizeof(kInterface), nullptr, nullptr, nullptr,
};
