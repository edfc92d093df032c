// Pieces of the JPEG codec tests: a synthesised source image, fixtures made
// from it with the libjpeg tools (and CMYK/YCCK files with the compress API),
// djpeg's output as the oracle, a stream that delivers fixed-size reads, and
// one decode through pixelgate with the reference host.
#pragma once

#include "common/image_testkit.h"

#include <functional>
#include <string>
#include <vector>

namespace jpegtest {

using cvtest::Pixmap;

// A deterministic test picture with gradients, edges and texture, as PPM.
std::vector<UBYTE> SynthesisePPM(ULONG width, ULONG height, ULONG seed = 1);

// Fixture files are made once per test program in one directory.
const std::string &FixtureDir();
// cjpeg with these arguments over the synthesised picture of this size.
std::vector<UBYTE> MakeJpeg(const std::string &cjpegArgs, ULONG width, ULONG height);
// A four-component file (JCS_CMYK input written as CMYK or YCCK).
std::vector<UBYTE> MakeFourComponentJpeg(bool ycck, ULONG width, ULONG height);
// jpegtran with these arguments over a file.
std::vector<UBYTE> Jpegtran(const std::vector<UBYTE> &jpeg, const std::string &args);
// A COM marker of this many bytes added with wrjpgcom.
std::vector<UBYTE> WithComment(const std::vector<UBYTE> &jpeg, size_t bytes);
// djpeg -dct fast: the reference at natural size (grey as R = G = B).
Pixmap Reference(const std::vector<UBYTE> &jpeg);
bool ToolsPresent();

// The reference mapped through the size negotiation: what the frame must
// show at this output size, and the bands the codec must report.
struct Band {
    ULONG First, Count;
    bool operator==(const Band &o) const { return First == o.First && Count == o.Count; }
};
Pixmap ScaleReference(const Pixmap &natural, ULONG outW, ULONG outH, std::vector<Band> *bands);

struct RunOptions {
    ULONG ScreenKind = SCREENKIND_ARGB32;
    UWORD Width = CVIMAGE_SIZE_NOT_GIVEN, Height = CVIMAGE_SIZE_NOT_GIVEN;
    bool Dither = false;
    LONG Chunk = 4096;         // bytes per read
    bool Progressive = false;  // option 59
    IPTR MemoryKB = 0;         // option 56; 0 leaves it unset
    IPTR TempLimitKB = 0;      // the temporary-file cap option; 0 leaves the default
    long ReadErrorAt = -1;     // the read reaching this offset returns -1
    ULONG FailAllocation = 0;  // the nth exec allocation from the decode on fails
    // Called before every read with the stream position.
    std::function<void(size_t)> OnRead;
};

struct RunResult {
    LONG Status = -1;
    std::vector<ImageCall> Calls;
    CVImage Record{};
    bool HasFrame = false;
    Pixmap Frame;              // 0xAARRGGBB (pens through the palette)
    std::vector<ULONG> Raw;    // pens or pixels as the bitmap holds them
    bool Drained = false;
    size_t Reads = 0;
    size_t Allocations = 0;
    std::string Output;        // what the decode wrote to stdout and stderr
    std::vector<Band> Bands;   // CVM_RowsShown in order
    std::vector<IPTR> Flags;   // their flags
    std::vector<IPTR> States;  // CVM_DecodeState values in order
};

// Palette pens the host picks for a colour, as the codec asks for them.
ULONG HostPenPair(CVHostBase *host, ULONG rgb);

class JpegTest : public cvtest::ImageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    RunResult Run(const std::vector<UBYTE> &jpeg, const RunOptions &opt = {});
    // Files in the temporary directory (T:) right now.
    std::vector<std::string> TempFiles() const;

    std::string tempDir;
};

// RGB equality, alpha ignored.
::testing::AssertionResult SameRGB(const Pixmap &a, const Pixmap &b);

}  // namespace jpegtest
