// pixelgate.module: codec choice, codec loading for one decode, and the frame,
// row, mask, pen and dither services the codecs call while they run.
#include "pixelgate/pixelgate.h"

#include <cstring>

namespace {

// Picks a codec from a MIME type or from leading bytes, and runs one decode by loading that codec,
// handing it the stream and closing it again. The two lookups yield a codec id, and PG_DecodeImage
// turns the id into a path and passes its own interface to the codec for the services used
// meanwhile. An open has to succeed first: it fills the opener's base with the host, graphics and
// utility interfaces, which the close drops again.
constexpr char kLibraryName[] = PIXELGATE_NAME;

PixelgateBase *BaseOf(IPixelgate *self) { return reinterpret_cast<PixelgateBase *>(self->Data.LibBase); }

// ---------------------------------------------------------------- codec choice

CONST_STRPTR CodecPath(LONG id)
{
    switch (id) {
    case CODEC_GIF:
        return "codecs/gif.codec";
    case CODEC_PNG:
        return "codecs/png.codec";
    case CODEC_JPEG:
        return "codecs/jpeg.codec";
    case CODEC_XBM:
        return "codecs/xbm.codec";
    default:
        return nullptr;
    }
}

// Folds ASCII A to Z and nothing else, so the result does not depend on a locale. Both strings
// must end together: "image/png;q=1" against "image/png" fails where ';' meets the terminator.
bool SameTextIgnoringCase(CONST_STRPTR a, CONST_STRPTR b)
{
    for (;; ++a, ++b) {
        UBYTE x = static_cast<UBYTE>(*a), y = static_cast<UBYTE>(*b);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<UBYTE>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<UBYTE>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

LONG PG_CodecForMimeType(IPixelgate *, CONST_STRPTR type)
{
    struct Entry {
        CONST_STRPTR Type;
        LONG Id;
    };
    static constexpr Entry kTypes[] = {
        {"image/jpeg", CODEC_JPEG}, {"image/pjpeg", CODEC_JPEG}, {"image/gif", CODEC_GIF},
        {"image/png", CODEC_PNG},   {"image/x-xbitmap", CODEC_XBM},
    };
    if (!type)
        return CODEC_NONE;
    for (const Entry &e : kTypes)
        if (SameTextIgnoringCase(type, e.Type))
            return e.Id;
    return CODEC_NONE;
}

LONG PG_CodecForData(IPixelgate *, const UBYTE *bytes, LONG count)
{
    static constexpr UBYTE kPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    // The PNG test below compares as many bytes as it is given, and a comparison of 0 bytes would
    // report a match, so an empty buffer has to leave here.
    if (!bytes || count <= 0)
        return CODEC_NONE;
    if (count >= 6 && (std::memcmp(bytes, "GIF87a", 6) == 0 || std::memcmp(bytes, "GIF89a", 6) == 0))
        return CODEC_GIF;
    if (count >= 10 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return CODEC_JPEG;
    // Compares the smaller of count and 8 bytes, so 4 bytes that fit the start of the signature
    // already answer CODEC_PNG.
    if (std::memcmp(bytes, kPng, static_cast<size_t>(count < 8 ? count : 8)) == 0)
        return CODEC_PNG;
    if (count >= 8 && std::memcmp(bytes, "#define ", 8) == 0)
        return CODEC_XBM;
    return CODEC_NONE;
}

// The module keeps no budget of its own: the host's account is the budget.
LONG PG_MemoryCheck(IPixelgate *, ULONG) { return 1; }

// ---------------------------------------------------------------- decoding

LONG PG_DecodeImage(IPixelgate *self, CodecStream *stream, Object *imageObject, LONG codecId)
{
    PixelgateBase *pg = BaseOf(self);
    IHost *ihost = pg->IHost_;
    CONST_STRPTR path = CodecPath(codecId);
    if (!path)
        return CODECSTATUS_OPEN_FAILED;
    // Once this succeeds, every way out has to call Host_EndCodecUse; a refusal leaves before the
    // codec library is opened.
    if (!ihost->Host_BeginCodecUse(ihost))
        return CODECSTATUS_REFUSED;
    Library *codec = ihost->Host_OpenLibrary(ihost, path, CODEC_LIBRARY_VERSION);
    if (!codec) {
        DOSIFace *dos = CurrentTaskContext()->IDOS;
        // Read before Host_EndCodecUse, since a later call could replace the task's error code.
        LONG status = dos->IoErr(dos);
        ihost->Host_EndCodecUse(ihost);
        // An open that failed without a reason must not read as a decode that
        // worked.
        return status != 0 ? status : CODECSTATUS_OPEN_FAILED;
    }
    auto *icodec = reinterpret_cast<ICodec *>(GetInterface(codec, "main", 1, nullptr));
    if (!icodec) {
        ihost->Host_CloseLibrary(ihost, codec);
        ihost->Host_EndCodecUse(ihost);
        return CODECSTATUS_NO_INTERFACE;
    }
    // Lives in this stack frame, so a codec must not keep the pointer beyond CodecDecode.
    CodecEnv env = {pg->HostBase, ihost, pg->IGraphics_, pg->IUtility_, self};
    LONG status = icodec->CodecDecode(icodec, stream, imageObject, ImageObjectView(imageObject)->Screen, &env);
    // Undone in reverse order: the interface goes before the library that provides it, and the
    // host is told last.
    DropInterface(reinterpret_cast<Interface *>(icodec));
    ihost->Host_CloseLibrary(ihost, codec);
    ihost->Host_EndCodecUse(ihost);
    return status;
}

// ---------------------------------------------------------------- library

void DropAll(PixelgateBase *pg)
{
    DropInterface(reinterpret_cast<Interface *>(pg->IUtility_));
    DropInterface(reinterpret_cast<Interface *>(pg->IGraphics_));
    DropInterface(reinterpret_cast<Interface *>(pg->IHost_));
    pg->IUtility_ = nullptr;
    pg->IGraphics_ = nullptr;
    pg->IHost_ = nullptr;
}

// Runs in every open; the opener's task context supplies the host and the
// graphics and utility bases (opened here when the host left them out).
BOOL PG_InitHostContext(PixelgateBase *pg)
{
    Task *task = FindTask(nullptr);
    auto *ctx = static_cast<CVTaskContext *>(task->tc_UserData);
    if (!ctx || !ctx->HostBase)
        return FALSE;
    pg->HostBase = ctx->HostBase;
    pg->IHost_ = reinterpret_cast<IHost *>(GetInterface(&ctx->HostBase->Lib, "main", 1, nullptr));
    if (!pg->IHost_)
        return FALSE;
    // A base opened here is stored in the task context, so the task's next open finds it there.
    if (!ctx->GfxBase)
        ctx->GfxBase = OpenLibrary(GRAPHICSNAME, 36);
    pg->GfxBase = ctx->GfxBase;
    if (pg->GfxBase)
        pg->IGraphics_ = reinterpret_cast<IGraphics *>(GetInterface(pg->GfxBase, "main", 1, nullptr));
    // Catches a missing library as well as a missing interface, because IGraphics_ is assigned
    // only when there is a base. This counts on the field being null when the open begins.
    if (!pg->IGraphics_) {
        DropAll(pg);
        return FALSE;
    }
    if (!ctx->UtilityBase)
        ctx->UtilityBase = OpenLibrary(UTILITYNAME, 36);
    pg->UtilityBase = ctx->UtilityBase;
    if (pg->UtilityBase)
        pg->IUtility_ = reinterpret_cast<IUtility *>(GetInterface(pg->UtilityBase, "main", 1, nullptr));
    if (!pg->IUtility_) {
        DropAll(pg);
        return FALSE;
    }
    return TRUE;
}

void PG_FreeHostContext(PixelgateBase *pg) { DropAll(pg); }

BOOL LibOpen(Library *base) { return PG_InitHostContext(reinterpret_cast<PixelgateBase *>(base)); }
void LibClose(Library *base) { PG_FreeHostContext(reinterpret_cast<PixelgateBase *>(base)); }

// Filled by position, so the order must follow IPixelgate. PG_CopyBitMapRows and
// PG_CopyBitMapRowPairs have the same signature, and swapping them would still compile.
constexpr IPixelgate kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr,
    PG_DecodeImage, PG_CodecForMimeType, PG_CodecForData, PG_MemoryCheck,
    PG_AllocFrame, PG_AllocBlankFrame, PG_DitherRow, PG_CreateDither, PG_DeleteDither,
    PG_WriteMaskRow, PG_CopyMaskRows, PG_CopyBitMapRows, PG_CopyBitMapRowPairs, PG_WritePenRow,
};

}  // namespace

CV_EXPORT const Resident cv_resident = {
    RTC_MATCHWORD, kLibraryName, PIXELGATE_LIBRARY_VERSION, RTF_INSTANCE, sizeof(PixelgateBase), "main",
    &kInterface,   sizeof(kInterface), LibOpen, LibClose, nullptr,
};
