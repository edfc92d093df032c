// Pieces shared by the image decoding tests: in-memory streams with three read
// patterns and injected failures, a decode through the real pixelgate.module
// and codec with the reference host, checks of the image object's method
// order, and pixel helpers (PNM/PAM reading, external tools).
#pragma once

#include "common/host_fixture.h"
#include "host/image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cvtest {

// ---------------------------------------------------------------- streams

enum class ReadPattern { Whole, ByteByByte, RandomSizes };
const char *PatternName(ReadPattern p);
inline constexpr ReadPattern kAllPatterns[] = {ReadPattern::Whole, ReadPattern::ByteByByte, ReadPattern::RandomSizes};

// A CodecStream over bytes in memory. FailAt: the read that would deliver the
// byte at that offset returns -1 instead (and every read after it).
struct TestStream {
    CodecStream Base;  // first: the codec passes the stream record back
    std::vector<UBYTE> Data;
    ReadPattern Pattern = ReadPattern::Whole;
    size_t Pos = 0;
    long FailAt = -1;
    uint32_t Seed = 1;
    size_t Reads = 0;
    size_t ReadsAfterEnd = 0;  // reads that returned 0 or less
    bool Failed = false;

    TestStream(std::vector<UBYTE> data, ReadPattern pattern, uint32_t seed = 1);
    CodecStream *Stream() { return &Base; }
    bool Drained() const { return Pos == Data.size() || Failed; }
};

std::vector<UBYTE> Bytes(const std::string &text);
std::vector<UBYTE> ReadFileBytes(const std::string &path);

// ---------------------------------------------------------------- pixels

// 0xAARRGGBB pixels, row by row.
struct Pixmap {
    ULONG Width = 0, Height = 0;
    std::vector<ULONG> Pixels;
    ULONG At(ULONG x, ULONG y) const { return Pixels[size_t(y) * Width + x]; }
    bool operator==(const Pixmap &o) const { return Width == o.Width && Height == o.Height && Pixels == o.Pixels; }
};

// PBM (P1, P4: 1 is black, opaque; 0 white), PGM (P2, P5), PPM (P3, P6) and
// PAM (P7; RGB, RGB_ALPHA, GRAYSCALE, BLACKANDWHITE). FALSE on anything else.
bool ParseNetpbm(const std::vector<UBYTE> &bytes, Pixmap *out);
// A PBM as bits: true for a black pixel.
bool ParsePbmBits(const std::vector<UBYTE> &bytes, ULONG *w, ULONG *h, std::vector<bool> *bits);

// Runs a shell command, capturing its standard output. FALSE when it could not
// run or exited non-zero.
bool RunCommand(const std::string &command, std::vector<UBYTE> *out = nullptr);
bool ToolAvailable(const std::string &path);  // an executable file
std::string ShellQuote(const std::string &s);
// A fresh directory under the test binary's temporary area.
std::string MakeTempDir(const std::string &tag);
void WriteFileBytes(const std::string &path, const std::vector<UBYTE> &bytes);

// ---------------------------------------------------------------- decoding

// The screen kinds by the names the decode command uses.
ULONG ScreenKindByName(const std::string &name);
std::string ScreenName(ULONG kind);

struct DecodeOptions {
    ULONG ScreenKind = SCREENKIND_ARGB32;
    UWORD Width = CVIMAGE_SIZE_NOT_GIVEN, Height = CVIMAGE_SIZE_NOT_GIVEN;
    bool Dither = false;
    bool HostBitMaps = false;    // option 29
    bool FriendBitMaps = false;  // CVHostBase +0x70
    long FailAt = -1;
    uint32_t Seed = 1;
    // Interlaced and progressive codecs report rows out of order.
    bool RowsInOrder = true;
    // The nth allocation of the process from the PG_DecodeImage call on fails
    // (ExecFailAllocation); 0: none.
    ULONG FailAllocation = 0;
};

struct DecodeResult {
    LONG Status = -1;
    std::vector<ImageCall> Calls;
    std::vector<Pixmap> Frames;         // pens mapped through the screen's palette
    std::vector<CVFrame> FrameRecords;  // copies (pointers no longer valid)
    std::vector<std::vector<ULONG>> RawPixels;  // pens or 0xAARRGGBB as the bitmap holds them
    CVImage Record{};
    std::vector<ULONG> BitMapLayouts;
    std::string OrderProblem;  // empty when the method order was right
    bool Drained = false;
    ULONG DecodeStateReady = 0;  // how many CVM_DecodeState(6)
    size_t Allocations = 0;      // exec allocations made inside PG_DecodeImage
};

// The order rules every decode must keep: CVM_DecodeState(6) at most once and
// before any row report, rows inside the first frame, the frame's rows-done
// field never lowered and covering each reported band; with RowsInOrder, each
// band follows the one before.
std::string CheckCallOrder(const std::vector<ImageCall> &calls, UWORD frameHeight, bool rowsInOrder);

class ImageTest : public HostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens pixelgate.module in this task (once per test).
    IPixelgate *Pixelgate();
    // One decode through PG_DecodeImage; the image object is disposed before
    // it returns and the test fails on graphics faults, leaked bitmaps, a
    // charge not given back or a broken method order.
    DecodeResult Decode(const std::vector<UBYTE> &data, LONG codec, ReadPattern pattern, const DecodeOptions &opt = {});
    // The same decode with all three read patterns; fails unless all give the
    // same status, frames and rows.
    DecodeResult DecodeAllPatterns(const std::vector<UBYTE> &data, LONG codec, const DecodeOptions &opt = {});

    Library *pgBase = nullptr;
    IPixelgate *pg = nullptr;
    size_t bitmapsAtStart = 0;
    size_t faultsAtStart = 0;
};

}  // namespace cvtest
