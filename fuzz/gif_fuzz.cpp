// Fuzz target for the GIF codec: each input is decoded through the real
// pixelgate.module and codecs/gif.codec with the reference host, on a
// dithered palette screen, a 32-bit and a 16-bit screen, and once enlarged
// and reduced on a planar palette screen. Build with clang -fsanitize=fuzzer
// (CV_FUZZ=ON, see codecs/gif/CMakeLists.txt); test_gif replays the corpus in
// fuzz/corpus/gif through the same function.
#include "host/image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifndef CV_FUZZ_LIB_DIR
#define CV_FUZZ_LIB_DIR "libs"
#endif

namespace {

struct FuzzStream {
    CodecStream Base;
    const uint8_t *Data;
    size_t Size, Pos;
    size_t Chunk;
};

LONG FuzzRead(CodecStream *stream, APTR buffer, LONG length)
{
    auto *s = reinterpret_cast<FuzzStream *>(stream);
    size_t n = std::min({s->Size - s->Pos, size_t(length < 0 ? 0 : length), s->Chunk});
    std::memcpy(buffer, s->Data + s->Pos, n);
    s->Pos += n;
    return LONG(n);
}

struct Run {
    ULONG Kind;
    UWORD Width, Height;
    bool Dither;
    size_t Chunk;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *libs = std::getenv("CV_LIBS");
    SetLibraryPath(libs && *libs ? libs : CV_FUZZ_LIB_DIR);
    CVHostBase *host = HostCreate();
    if (!host)
        return 0;
    HostAttachTask(host);
    Library *lib = OpenLibrary(PIXELGATE_NAME, PIXELGATE_LIBRARY_VERSION);
    IPixelgate *pg = lib ? GetInterfaceAs<IPixelgate>(lib, "main", 1) : nullptr;
    if (pg) {
        const Run runs[] = {
            {SCREENKIND_PAL8, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, true, 1},
            {SCREENKIND_ARGB32, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, false, 13},
            {SCREENKIND_RGB16, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, false, 4096},
            {SCREENKIND_PAL8_PLANAR, 37, CVIMAGE_SIZE_NOT_GIVEN, false, 7},
            {SCREENKIND_RGB24, 5, 3, false, 255},
        };
        for (const Run &run : runs) {
            Screen *screen = CreateScreen(run.Kind, 64, 64);
            if (!screen)
                break;
            HostSetImageScreen(host, screen);
            Object *image = NewHostImage(host, screen, run.Width, run.Height, run.Dither);
            if (image) {
                FuzzStream s{{FuzzRead}, data, size, 0, run.Chunk};
                pg->PG_DecodeImage(pg, &s.Base, image, CODEC_GIF);
                DisposeObject(image);
            }
            DeleteScreen(screen);
        }
        DropInterface(reinterpret_cast<Interface *>(pg));
    }
    CloseLibrary(lib);
    HostDetachTask();
    HostDestroy(host);
    return 0;
}
