// The GIF codec library: one CodecDecode per opener.
#include "codecs/gif/gif_decode.h"

#include <cstring>

namespace {

// Publishes the GIF decoder as a library whose decode entry resets the opener's state, fills it
// from the arguments, runs GIF_Decode and returns the status left in the header.
constexpr char kLibraryName[] = "gif.codec";

// Each opener's own copy: one decode's whole state.
struct GifBase {
    // Must stay first: CodecDecode casts the library base pointer straight to GifBase.
    Library Lib;
    GifDecoder Decoder;
};

LONG CodecDecode(ICodec *self, CodecStream *stream, Object *imageObject, Screen *screen, CodecEnv *env)
{
    GifDecoder *d = &reinterpret_cast<GifBase *>(self->Data.LibBase)->Decoder;
    // The state outlives a call, so leftovers of an earlier decode are cleared before any field is
    // set.
    std::memset(d, 0, sizeof *d);
    d->HostBase = env->HostBase;
    d->IHost_ = env->IHost_;
    d->IGraphics_ = env->IGraphics_;
    d->IPixelgate_ = env->IPixelgate_;
    d->Stream = stream;
    d->ImageObject = imageObject;
    d->Image = ImageObjectView(imageObject)->Image;
    d->Header.Image = d->Image;
    d->Header.Screen = screen;
    d->Header.Status = CODECSTATUS_OK;
    d->Dither = d->Image->Dither;

    GIF_Decode(d);

    // Only a successful decode drains the rest of the stream, until Read returns 0 or less.
    if (d->Header.Status == CODECSTATUS_OK) {
        UBYTE scratch[256];
        while (stream->Read(stream, scratch, sizeof scratch) > 0) {
        }
    }
    return d->Header.Status;
}

BOOL LibOpen(Library *) { return TRUE; }
void LibClose(Library *) {}

constexpr ICodec kInterface = {
    {}, nullptr, nullptr, nullptr, nullptr, CodecDecode,
};

}  // namespace

CV_EXPORT const Resident cv_resident = {
    RTC_MATCHWORD, kLibraryName, CODEC_LIBRARY_VERSION, RTF_INSTANCE, sizeof(GifBase), "main",
    &kInterface,   sizeof(kInterface), LibOpen, LibClose, nullptr,
};
