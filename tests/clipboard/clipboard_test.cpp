// clipboard.device over files: sessions keyed by io_ClipID, commits by
// rename at CMD_UPDATE, reads that end past the end of the clip.
#include "common/peers.h"
#include "devices/clipboard.h"
#include "dos/dos.h"
#include "utility/utility.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the device on real directories and inspects the result both through requests and as files
// named after their unit. A Clip is one opened request with its own reply port; Start() begins a
// session, writes become visible with Update(), and a read session ends with the first short read.
// The fixture points the CLIPS assign at a new temporary directory and notes how many reads are
// already open, because a read left unfinished stays counted after its test. The directory test
// works without the fixture, since it needs that assign to be absent.
std::vector<std::string> Entries(const std::string &dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list, the same as one without files.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    return names;
}

// One opened request on a unit with the calls the text field makes.
class Clip {
public:
    // The size is a parameter so that a test can hand in a request too short for the device. The
    // outcome of the open is kept in openError and not checked here, because refused opens are
    // among the cases.
    explicit Clip(ULONG unit = PRIMARY_CLIP, IPTR size = sizeof(IOClipReq))
    {
        port = static_cast<MsgPort *>(AllocSysObject(ASOT_PORT, nullptr));
        req = static_cast<IOClipReq *>(AllocSysObjectTags(ASOT_IOREQUEST, ASOIOR_Size, size, ASOIOR_ReplyPort, port));
        openError = OpenDevice(CLIPBOARDNAME, unit, reinterpret_cast<IORequest *>(req), 0);
    }
    // Closes only what was opened, and frees the request before the port it replies to. Closing in
    // the middle of a write drops that write.
    ~Clip()
    {
        if (openError == 0)
            CloseDevice(reinterpret_cast<IORequest *>(req));
        FreeSysObject(ASOT_IOREQUEST, req);
        FreeSysObject(ASOT_PORT, port);
    }
    // Sets only command, data and length. io_Offset and io_ClipID stay as the last command left
    // them, and that is what ties successive calls into one session.
    BYTE Do(UWORD command, void *data, ULONG length)
    {
        req->io_Command = command;
        req->io_Data = static_cast<STRPTR>(data);
        req->io_Length = length;
        return DoIO(reinterpret_cast<IORequest *>(req));
    }
    BYTE Write(const std::string &bytes) { return Do(CMD_WRITE, const_cast<char *>(bytes.data()), bytes.size()); }
    BYTE Update() { return Do(CMD_UPDATE, nullptr, 0); }
    std::string Read(ULONG length)
    {
        std::string buf(length, '\0');
        Do(CMD_READ, buf.data(), length);
        // Cuts the buffer to what was delivered. The error code of the read is dropped here; tests
        // that care look at io_Error.
        buf.resize(req->io_Actual);
        return buf;
    }
    // A zero io_ClipID asks the device for a new session, and the offset must go back with it or
    // the next command would start in the middle.
    void Start()
    {
        req->io_Offset = 0;
        req->io_ClipID = 0;
        req->io_Error = 0;
    }
    // The whole clip in one session, in pieces of the given size, read past the end.
    std::string ReadAll(ULONG piece = 7)
    {
        Start();
        std::string all;
        for (;;) {
            std::string got = Read(piece);
            all += got;
            // Only a short piece ends the loop, so the device also sees a read past the end and
            // closes its session. A 14-byte clip in pieces of 7 takes three reads: 7, 7 and 0
            // bytes.
            if (got.size() < piece)
                return all;
        }
    }
    // ASSERT_EQ leaves only this method when it fails; the calling test goes on with the failure
    // recorded.
    void Put(const std::string &text)
    {
        Start();
        ASSERT_EQ(Write(text), 0);
        ASSERT_EQ(Update(), 0);
    }

    MsgPort *port;
    IOClipReq *req;
    BYTE openError;
};

class Clipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/cv-clips-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        SetAssign("CLIPS", dir.c_str());
        // Open reads are counted across tests, so checks compare with this value and not with 0.
        reads = ClipboardOpenReads();
    }
    void TearDown() override
    {
        // rmdir removes only an empty directory, so the clip files have to go first.
        for (const std::string &n : Entries(dir))
            unlink((dir + "/" + n).c_str());
        rmdir(dir.c_str());
        SetAssign("CLIPS", nullptr);
    }
    std::string ClipFile(ULONG unit) { return dir + "/" + std::to_string(unit); }
    std::string dir;
    size_t reads = 0;
};

TEST_F(Clipboard, WriteUpdateReadRoundTripWithOffsets)
{
    Clip clip;
    ASSERT_EQ(clip.openError, 0);
    clip.Start();
    ASSERT_EQ(clip.Write("FORM"), 0);
    EXPECT_EQ(clip.req->io_Actual, 4u);
    EXPECT_EQ(clip.req->io_Offset, 4u) << "a write advances io_Offset";
    EXPECT_NE(clip.req->io_ClipID, 0) << "the first write starts a session";
    // The explicit length keeps the zero bytes, at which the conversion from a plain literal would
    // stop.
    ASSERT_EQ(clip.Write(std::string("\0\0\0\x0a", 4)), 0);
    ASSERT_EQ(clip.Write("FTXTab"), 0);
    EXPECT_EQ(clip.req->io_Offset, 14u);
    EXPECT_EQ(cvtest::ReadFile(ClipFile(0)), "") << "nothing is visible before CMD_UPDATE";
    ASSERT_EQ(clip.Update(), 0);
    // The literal is split because F is a hex digit: written in one piece, the escape would
    // swallow it. The length is 4 + 4 + 6 = 14.
    std::string expected("FORM\0\0\0\x0a" "FTXTab", 14);
    EXPECT_EQ(cvtest::ReadFile(ClipFile(0)), expected);
    EXPECT_EQ(Entries(dir).size(), 1u) << "no temporary file is left";

    clip.Start();
    EXPECT_EQ(clip.Read(12), expected.substr(0, 12));
    EXPECT_EQ(clip.req->io_Offset, 12u) << "a read advances io_Offset";
    EXPECT_EQ(ClipboardOpenReads(), reads + 1) << "the read is still open";
    // Of the 14 bytes 12 are consumed, so 2 arrive for the 8 requested, and that short count
    // closes the session.
    EXPECT_EQ(clip.Read(8), "ab") << "a short read at the end";
    EXPECT_EQ(clip.req->io_Offset, 14u);
    EXPECT_EQ(ClipboardOpenReads(), reads) << "reading past the end ends the read";
    EXPECT_EQ(clip.Read(8), "") << "an ended read gives nothing more";
    EXPECT_EQ(clip.ReadAll(3), expected);
}

TEST_F(Clipboard, ASkipPastTheEndEndsTheReadAtTheNextRead)
{
    Clip clip;
    clip.Put(std::string("FORM\0\0\0\x10" "FTXT" "JUNK" "\0\0\0\x40", 20));
    clip.Start();
    EXPECT_EQ(clip.Read(12).size(), 12u);
    EXPECT_EQ(clip.Read(8).size(), 8u);
    // Moves the offset from 20 to 84 in a clip of 20 bytes. Changing the request does nothing by
    // itself; the device notices at the next read.
    clip.req->io_Offset += 0x40;  // skip a chunk that claims more than there is
    EXPECT_EQ(clip.Read(8), "");
    // Running off the end is reported by an empty result alone, not as an error.
    EXPECT_EQ(clip.req->io_Error, 0);
    EXPECT_EQ(ClipboardOpenReads(), reads);
}

TEST_F(Clipboard, AnAbandonedWriteLeavesTheClipAsItWas)
{
    {
        Clip clip;
        clip.Put("old clip");
    }
    {
        Clip clip;
        clip.Start();
        ASSERT_EQ(clip.Write("half of a new cl"), 0);
        // closed without CMD_UPDATE
    }
    EXPECT_EQ(cvtest::ReadFile(ClipFile(0)), "old clip");
    EXPECT_EQ(Entries(dir).size(), 1u) << "the abandoned write's file is gone";
    Clip clip;
    EXPECT_EQ(clip.ReadAll(), "old clip");
}

TEST_F(Clipboard, AReadKeepsTheClipItStartedOn)
{
    Clip reader, writer;
    reader.Put("first text");
    reader.Start();
    EXPECT_EQ(reader.Read(6), "first ");
    // The commit puts a new file in place of the old one, while the reader's session still holds
    // the old one and has 4 bytes to go.
    writer.Put("second, longer text");
    EXPECT_EQ(reader.Read(100), "text") << "a rename over the clip does not change a running read";
    EXPECT_EQ(reader.ReadAll(), "second, longer text");
}

TEST_F(Clipboard, AnUnfinishedReadStaysVisibleAndDoesNotBlockWrites)
{
    {
        Clip clip;
        clip.Put("some clip text");
        clip.Start();
        EXPECT_EQ(clip.Read(4), "some");
    }
    // Closing the device does not end the read in the count, which is why the fixture works with a
    // starting value.
    EXPECT_EQ(ClipboardOpenReads(), reads + 1) << "closed in the middle of a read";
    Clip clip;
    clip.Put("written after");
    EXPECT_EQ(clip.ReadAll(), "written after");
}

TEST_F(Clipboard, UnitsAreSeparateClips)
{
    Clip zero(0), one(1), last(255);
    ASSERT_EQ(one.openError, 0);
    ASSERT_EQ(last.openError, 0);
    zero.Put("unit zero");
    one.Put("unit one");
    last.Put("unit 255");
    EXPECT_EQ(zero.ReadAll(), "unit zero");
    EXPECT_EQ(one.ReadAll(), "unit one");
    EXPECT_EQ(cvtest::ReadFile(ClipFile(255)), "unit 255");
}

TEST_F(Clipboard, ReadingAnEmptyUnitEndsAtOnce)
{
    Clip clip(7);
    clip.Start();
    EXPECT_EQ(clip.Read(12), "");
    EXPECT_EQ(clip.req->io_Error, 0);
    EXPECT_EQ(ClipboardOpenReads(), reads);
}

TEST_F(Clipboard, RefusedOpensAndBadCommands)
{
    struct Case {
        const char *what;
        ULONG unit;
        IPTR size;
    } cases[] = {
        {"request shorter than an IOClipReq", 0, sizeof(IOClipReq) - 1},
        {"plain IORequest", 0, sizeof(IORequest)},
        {"unit beyond 255", 256, sizeof(IOClipReq)},
    };
    for (const Case &c : cases) {
        // The Clip is built even though its open fails; its destructor then skips CloseDevice and
        // only frees the request and the port.
        Clip clip(c.unit, c.size);
        EXPECT_EQ(clip.openError, IOERR_OPENFAIL) << c.what;
        EXPECT_EQ(clip.req->io_Device, nullptr) << c.what;
    }
    Clip clip;
    clip.Start();
    // No data with a length above zero is refused before a session or a file comes into being, as
    // the empty directory at the end confirms.
    EXPECT_EQ(clip.Do(CMD_WRITE, nullptr, 4), IOERR_BADLENGTH) << "bytes from nowhere";
    EXPECT_EQ(clip.Do(CMD_READ, nullptr, 4), IOERR_BADLENGTH);
    EXPECT_EQ(clip.Update(), IOERR_ABORTED) << "an update with no write session";
    EXPECT_EQ(clip.Do(CMD_RESET + 40, nullptr, 0), IOERR_NOCMD);
    EXPECT_TRUE(Entries(dir).empty());
}

// Without the assign the device settles on one directory and keeps it.
TEST(ClipboardDirectory, TheVariableNamesItElseAPrivateOne)
{
    char tmpl[] = "/tmp/cv-clipvar-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string varDir = tmpl;
    // With the assign gone, the next open has to choose a directory itself, and CV_CLIPS is the
    // first thing it consults.
    SetAssign("CLIPS", nullptr);
    SetVar("CV_CLIPS", varDir.c_str(), -1, 0);
    {
        Clip clip;
        ASSERT_EQ(clip.openError, 0);
        clip.Put("via the variable");
    }
    EXPECT_EQ(cvtest::ReadFile(varDir + "/0"), "via the variable");
    unlink((varDir + "/0").c_str());
    rmdir(varDir.c_str());

    // The open above turned its choice into the assign, so it has to be cleared again or the
    // second open would reuse the removed directory.
    SetAssign("CLIPS", nullptr);
    DeleteVar("CV_CLIPS", 0);
    {
        Clip clip;
        ASSERT_EQ(clip.openError, 0);
        clip.Put("private");
    }
    char tclips[PATH_MAX];
    // Without assign and variable the choice is expected to be clips below T:, translated here to
    // a host path for the file checks.
    ASSERT_TRUE(DosPathToHost("T:clips", tclips, sizeof tclips));
    char clips[PATH_MAX];
    ASSERT_TRUE(DosPathToHost("CLIPS:", clips, sizeof clips)) << "the choice became the assign";
    EXPECT_STREQ(clips, tclips);
    struct stat st;
    ASSERT_EQ(stat(tclips, &st), 0);
    // Masks off the file type and leaves the permissions: read, write and search for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(cvtest::ReadFile(std::string(tclips) + "/0"), "private");
    unlink((std::string(tclips) + "/0").c_str());
    rmdir(tclips);
    // The device set this assign itself, and left alone it would point later opens at a directory
    // that no longer exists.
    SetAssign("CLIPS", nullptr);
}

}  // namespace
