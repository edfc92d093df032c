// Fuzz target for the HTTP line and chunk readers. Built with
//   clang++ -fsanitize=fuzzer,address -Iplatform -I. fuzz/http_fuzz.cpp ...
// (see fuzz/build-http-fuzz.sh); the corpus in fuzz/corpus/http is replayed
// by test_http_text.
//
// The first byte picks the reader's buffer size and how the input is cut
// into reads, the rest is the stream.
#include "protocols/http/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Feed {
    const uint8_t *data;
    size_t size;
    size_t at;
    size_t step;
};

LONG FeedRead(APTR arg, APTR buffer, LONG size)
{
    auto *f = static_cast<Feed *>(arg);
    if (f->at >= f->size)
        return 0;
    size_t n = f->size - f->at;
    if (n > static_cast<size_t>(size))
        n = static_cast<size_t>(size);
    if (n > f->step)
        n = f->step;
    std::memcpy(buffer, f->data + f->at, n);
    f->at += n;
    return static_cast<LONG>(n);
}

}  // namespace

extern "C" int HttpFuzzOne(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    ++data;
    --size;
    APTR pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_MFlags, MEMF_SHARED, ASOPOOL_Puddle, 1024,
                                   ASOPOOL_Threshold, 1024);
    if (!pool)
        return 0;
    static constexpr LONG kSizes[4] = {1, 7, 1024, 0};
    LONG bufferSize = kSizes[mode & 3];
    UBYTE buffer[1024];
    Feed feed{data, size, 0, static_cast<size_t>(((mode >> 2) & 7) * 3 + 1)};
    ByteReader reader;
    ByteReader_Init(&reader, FeedRead, &feed, bufferSize ? buffer : nullptr, bufferSize);
    if (mode & 0x80) {
        ChunkReader chunks;
        ChunkReader_Init(&chunks, &reader);
        UBYTE out[4096];
        LONG want = (mode & 0x20) ? 4096 : 5;
        size_t total = 0;
        for (int i = 0; i < 100000; ++i) {
            LONG got = ChunkReader_Read(&chunks, out, want);
            if (got <= 0)
                break;
            if (got > want)
                abort();
            total += static_cast<size_t>(got);
            if (total > size)
                abort();  // never more body than stream
        }
    } else {
        LineReader lines;
        if (LineReader_Init(&lines, &reader, pool)) {
            for (int i = 0; i < 100000; ++i) {
                STRPTR line = LineReader_Read(&lines);
                if (!line)
                    break;
                if (lines.Line.Length > LINE_MAX_LENGTH)
                    abort();
                if (lines.EndKind == LINEEND_EOF)
                    break;
                if ((mode & 0x40) && !LineReader_RestoreEnd(&lines))
                    break;
            }
            LineReader_Free(&lines);
        }
    }
    FreeSysObject(ASOT_MEMPOOL, pool);
    return 0;
}

#ifndef CV_FUZZ_NO_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return HttpFuzzOne(data, size); }
#endif
