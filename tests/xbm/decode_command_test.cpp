// cvhost decode: the real module and codec behind the command line, frames
// written as PNG files that another program can read, and the exit status.
#include "common/image_testkit.h"

#include <fstream>
#include <sstream>

using namespace cvtest;

namespace {

// A file that cannot be opened gives an empty string, so a missing trace makes the searches in the
// tests fail instead of passing unnoticed.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DecodeCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (CV_CROSSCOMPILING)
            GTEST_SKIP() << "cvhost is a target binary; the test runs under the emulator";
        if (!ToolAvailable("/usr/bin/convert") || !ToolAvailable("/usr/bin/xbmtopbm"))
            GTEST_SKIP() << "ImageMagick or netpbm is not installed";
    }
    // Hands args to the shell as they are, so callers quote their paths. The result is the
    // command's own exit code, or -1 when it did not exit normally.
    int Run(const std::string &args)
    {
        int rc = std::system((std::string("CV_LIBS=") + CV_TEST_LIB_DIR + " " + CV_CVHOST + " decode " + args +
                              " >/dev/null 2>&1")
                                 .c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(DecodeCommand, WritesFramesOthersCanReadAndATrace)
{
    const std::string image = "/usr/include/X11/bitmaps/xlogo64";
    std::vector<UBYTE> pbm;
    ASSERT_TRUE(RunCommand("/usr/bin/xbmtopbm " + image, &pbm));
    ULONG w, h;
    std::vector<bool> want;
    ASSERT_TRUE(ParsePbmBits(pbm, &w, &h, &want));
    for (const char *screen : {"pal8", "pal8-planar", "rgb16", "rgb24", "argb32"}) {
        // Every screen kind writes to its own directory, so a frame or trace of the previous round
        // cannot satisfy this one.
        std::string out = MakeTempDir(std::string("decode-") + screen);
        ASSERT_EQ(Run(image + " --screen " + screen + " -o " + ShellQuote(out)), 0) << screen;
        std::vector<UBYTE> pam;
        // PAM can carry an alpha channel, which the check below needs to tell a clear pixel from a
        // black one.
        ASSERT_TRUE(RunCommand("/usr/bin/convert " + ShellQuote(out + "/frame_000.png") + " pam:-", &pam)) << screen;
        Pixmap pm;
        ASSERT_TRUE(ParseNetpbm(pam, &pm)) << screen;
        ASSERT_EQ(pm.Width, w);
        ASSERT_EQ(pm.Height, h);
        size_t wrong = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            bool opaqueBlack = (pm.Pixels[i] >> 24) == 0xFF && (pm.Pixels[i] & 0xFFFFFF) == 0;
            bool transparent = (pm.Pixels[i] >> 24) == 0;
            // A set bit must be black with alpha 0xFF; a clear bit needs alpha 0 and may have any
            // colour.
            wrong += want[i] ? !opaqueBlack : !transparent;
        }
        EXPECT_EQ(wrong, 0u) << screen;
        std::string trace = ReadText(out + "/trace.txt");
        EXPECT_NE(trace.find("DecodeState 6\n"), std::string::npos) << trace;
        // The first number is the row and the second the count: row 63 is the last of the 64.
        EXPECT_NE(trace.find("RowsDone 63 1\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("status 0\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find("frame 0 64x64"), std::string::npos) << trace;
        EXPECT_NE(trace.find("loop 0"), std::string::npos) << trace;
    }
}

TEST_F(DecodeCommand, ExitStatusIsTheCodecStatus)
{
    std::string out = MakeTempDir("decode-bad");
    std::string file = out + "/bad.xbm";
    WriteFileBytes(file, Bytes("#define a_width 8\n#define a_height 2\nstatic char * a_bits[] = { 0x01 };\n"));
    // The declaration is an array of pointers, which the parser refuses. The trace is still
    // written, with the same status.
    EXPECT_EQ(Run(ShellQuote(file) + " -o " + ShellQuote(out)), CODECSTATUS_BAD_DATA);
    EXPECT_NE(ReadText(out + "/trace.txt").find("status 44\n"), std::string::npos);
    // Scaled, dithered and on the host's own bitmaps.
    std::string out2 = MakeTempDir("decode-size");
    // Only the width is given, so the height follows from the aspect: 16 x 16 at width 40 gives 40
    // * 16 / 16 = 40.
    EXPECT_EQ(Run("/usr/include/X11/bitmaps/xlogo16 --screen pal8 --size 40x- --dither --host-bitmaps -o " +
                  ShellQuote(out2)),
              0);
    EXPECT_NE(ReadText(out2 + "/trace.txt").find("output 40x40 scaled 1"), std::string::npos);
}

}  // namespace
