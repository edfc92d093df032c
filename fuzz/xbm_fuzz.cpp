// Fuzz target for the XBM codec: each input is decoded through the real
// pixelgate.module and codecs/xbm.codec with the reference host, on a palette
// and on a true-colour screen, and at a requested size taken from the first
// bytes. Build with clang -fsanitize=fuzzer (see codecs/xbm/CMakeLists.txt);
// the tests replay the corpus through the same function.
#include "fuzz/fuzz_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Small requested sizes keep each run quick; 0xFFFF is "not given".
    UWORD w = size > 1 && data[0] < 8 ? UWORD(data[0] * 3) : CVIMAGE_SIZE_NOT_GIVEN;
    UWORD h = size > 2 && data[1] < 8 ? UWORD(data[1] * 5) : CVIMAGE_SIZE_NOT_GIVEN;
    const cvfuzz::DecodeRun runs[] = {
        {SCREENKIND_PAL8, w, h, false, 1},
        {SCREENKIND_ARGB32, w, h, false, 13},
    };
    cvfuzz::Decode(data, size, CODEC_XBM, runs, sizeof runs / sizeof runs[0]);
    return 0;
}
