// Fuzz target for the JPEG codec: each input is decoded through the real
// pixelgate.module and codecs/jpeg.codec with the reference host, on palette,
// true-colour and scaled screens, with small and large stream reads.
// test_jpeg replays the corpus in fuzz/corpus/jpeg through the same entry.
#include "fuzz/fuzz_decode.h"

extern "C" int JpegFuzzOne(const uint8_t *data, size_t size)
{
    const cvfuzz::DecodeRun runs[] = {
        {SCREENKIND_ARGB32, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, false, 4096},
        {SCREENKIND_PAL8, CVIMAGE_SIZE_NOT_GIVEN, CVIMAGE_SIZE_NOT_GIVEN, true, 7},
        {SCREENKIND_RGB16, 5, 3, false, 1},
    };
    cvfuzz::Decode(data, size, CODEC_JPEG, runs, sizeof runs / sizeof runs[0]);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return JpegFuzzOne(data, size); }
#endif
