// Fuzz target for the XBM codec: each input is decoded through the real
// pixelgate.module and codecs/xbm.codec with the reference host, on a palette
// and on a true-colour screen, and at a requested size taken from the first
// bytes. Build with clang -fsanitize=fuzzer (see codecs/xbm/CMakeLists.txt);
// the tests replay the corpus through the same function.
#include "host/image.h"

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
        for (ULONG kind : {SCREENKIND_PAL8, SCREENKIND_ARGB32}) {
            Screen *screen = CreateScreen(kind, 64, 64);
            if (!screen)
                break;
            HostSetImageScreen(host, screen);
            // Small requested sizes keep each run quick; 0xFFFF is "not given".
            UWORD w = size > 1 && data[0] < 8 ? UWORD(data[0] * 3) : CVIMAGE_SIZE_NOT_GIVEN;
            UWORD h = size > 2 && data[1] < 8 ? UWORD(data[1] * 5) : CVIMAGE_SIZE_NOT_GIVEN;
            Object *image = NewHostImage(host, screen, w, h);
            if (image) {
                FuzzStream s{{FuzzRead}, data, size, 0, kind == SCREENKIND_PAL8 ? size_t(1) : size_t(13)};
                pg->PG_DecodeImage(pg, &s.Base, image, CODEC_XBM);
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
