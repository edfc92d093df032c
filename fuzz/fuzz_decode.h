// What the codec fuzz targets share: each input is decoded through the real
// pixelgate.module and codec with the reference host, once per run (screen
// kind, requested size, dithering, and the read size of the stream).
#pragma once

#include "host/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef CV_FUZZ_LIB_DIR
#define CV_FUZZ_LIB_DIR "libs"
#endif

namespace cvfuzz {

struct DecodeRun {
    ULONG Kind;
    UWORD Width, Height;
    bool Dither;
    size_t Chunk;  // bytes the stream hands out per read at most
};

struct Stream {
    CodecStream Base;
    const uint8_t *Data;
    size_t Size, Pos;
    size_t Chunk;
};

inline LONG StreamRead(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<Stream *>(stream);
    size_t n = std::min({s->Size - s->Pos, size_t(length < 0 ? 0 : length), s->Chunk});
    std::memcpy(buffer, s->Data + s->Pos, n);
    s->Pos += n;
    return LONG(n);
}

inline void Decode(const uint8_t *data, size_t size, ULONG codec, const DecodeRun *runs, size_t count)
{
    const char *libs = std::getenv("CV_LIBS");
    SetLibraryPath(libs && *libs ? libs : CV_FUZZ_LIB_DIR);
    CVHostBase *host = HostCreate();
    if (!host)
        return;
    HostAttachTask(host);
    Library *lib = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
    IPixelgate *pg = lib ? GetInterfaceAs<IPixelgate>(lib, "main", 1) : nullptr;
    if (pg) {
        for (size_t i = 0; i < count; ++i) {
            const DecodeRun &run = runs[i];
            Screen *screen = CreateScreen(run.Kind, 64, 64);
            if (!screen)
                break;
            HostSetImageScreen(host, screen);
            Object *image = NewHostImage(host, screen, run.Width, run.Height, run.Dither);
            if (image) {
                Stream s{{StreamRead}, data, size, 0, run.Chunk};
                pg->PG_DecodeImage(pg, &s.Base, image, codec);
                DisposeObject(image);
            }
            DeleteScreen(screen);
        }
        DropInterface(reinterpret_cast<Interface *>(pg));
    }
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
}

}  // namespace cvfuzz
