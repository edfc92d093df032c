// Fuzz target for the GIF codec: each input is decoded through the real
// pixelgate.module and codecs/gif.codec with the reference host, on a
// dithered palette screen, a 32-bit and a 16-bit screen, and once enlarged
// and reduced on a planar palette screen. Build with clang -fsanitize=fuzzer
// (CV_FUZZ=ON, see codecs/gif/CMakeLists.txt); test_gif replays the corpus in
// fuzz/corpus/gif through the same function.
#include "fuzz/fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const cvfuzz::DecodeRun runs[] = {
        {SCREENKIND_PAL8, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, true, 1},
        {SCREENKIND_ARGB32, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, false, 13},
        {SCREENKIND_RGB16, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, false, 4096},
        {SCREENKIND_PAL8_PLANAR, 37, CVIMAGE_SIZE_NOT_GIVEN, false, 7},
        {SCREENKIND_RGB24, 5, 3, false, 255},
    };
    cvfuzz::Decode(data, size, CODEC_GIF, runs, sizeof runs / sizeof runs[0]);
    return 0;
}
