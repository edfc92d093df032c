// The text field's clipboard exchange: the exact clip Copy writes (read back
// by an independent IFF reader), and Paste's reading of clips from other
// programs, the malformed ones included. Every read is finished, so no clip
// stays held against later writes.
#include "texteditfield/textedit_private.h"
#include "common/corpus.h"

#include "devices/clipboard.h"
#include "dos/dos.h"
#include "support/cvsupport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Builds IFF clips byte by byte, places them in a private clipboard directory and checks what the
// text field reads from them, or what it writes there. BE32, Chunk, Header and Form make the
// clips, with Header able to claim a size its data does not have. In the fixture, Paste turns the
// reader's result into a string and frees it, and TearDown checks that no read was left open and
// no pool block left over. The memory test arms a failing allocation and disarms it again before
// going on.
std::string BE32(ULONG v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string Chunk(const std::string &id, const std::string &body, bool pad = true)
{
    // The size field counts the body without its pad byte: "Hel" is written with size 3 but takes
    // 4 bytes.
    std::string c = id + BE32(ULONG(body.size())) + body;
    if (pad && (body.size() & 1))
        c += '\0';
    return c;
}

// A chunk header with a size of our choosing and whatever bytes follow.
std::string Header(const std::string &id, ULONG size) { return id + BE32(size); }

std::string Form(const std::string &type, const std::string &chunks)
{
    // The FORM size includes the four bytes of the type. A CHRS chunk with "Hello" is 8 + 5 + 1 =
    // 14 bytes, so the FORM says 18.
    return "FORM" + BE32(ULONG(chunks.size() + 4)) + type + chunks;
}

std::string Output(const std::string &command)
{
    std::string out;
    // If the command cannot be started the result stays empty, and the caller's comparison fails.
    if (FILE *p = popen(command.c_str(), "r")) {
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

class ClipExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/cv-textclip-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The clipboard keeps its clip as a file below CLIPS, so the assign gives each test a clip
        // of its own at ClipPath.
        SetAssign("CLIPS", dir.c_str());
        pool = AllocSysObjectTags(ASOT_MEMPOOL, ASOPOOL_Puddle, 4096, ASOPOOL_Threshold, 4096);
        ASSERT_NE(pool, nullptr);
        // The clipboard functions are given this base and allocate from its pool, so whatever they
        // leave behind can be counted.
        base.Pool = pool;
    }
    void TearDown() override
    {
        EXPECT_EQ(ClipboardOpenReads(), 0u) << "a read of the clip was left open";
        ExecFailAllocation(pool, 0);
        // Counted before the pool is freed, as freeing it would release forgotten blocks along
        // with the rest.
        EXPECT_EQ(PoolLiveBlocks(pool), 0u);
        FreeSysObject(ASOT_MEMPOOL, pool);
        SetAssign("CLIPS", nullptr);
        std::string rm = "rm -rf '" + dir + "'";
        if (std::system(rm.c_str()) != 0)
            ADD_FAILURE() << "could not remove " << dir;
    }

    std::string ClipPath() const { return dir + "/0"; }
    std::string Clip() const
    {
        std::ifstream in(ClipPath(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void PutClip(const std::string &bytes) const
    {
        std::ofstream out(ClipPath(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // Paste's result as a string; "(none)" for NULL.
    std::string Paste()
    {
        // A null result must stay different from an empty text, hence the marker. A text that was
        // returned belongs to the caller and goes back to the same pool.
        STRPTR text = TextEdit_ReadClipboard(&base);
        if (!text)
            return "(none)";
        std::string s = text;
        CV_FreeVecPooled(pool, text);
        return s;
    }

    std::string dir;
    APTR pool = nullptr;
    TextEditFieldBase base{};
};

// ---------------------------------------------------------------- writing

TEST_F(ClipExchange, CopyWritesOneFtxtClipWithOneChrsChunk)
{
    const struct {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Hello", "FORM" + BE32(18) + "FTXTCHRS" + BE32(5) + "Hello" + std::string(1, '\0')},
        {"abcd", "FORM" + BE32(16) + "FTXTCHRS" + BE32(4) + "abcd"},
        {"a\nb", "FORM" + BE32(16) + "FTXTCHRS" + BE32(3) + "a\nb" + std::string(1, '\0')},
        {"", "FORM" + BE32(12) + "FTXTCHRS" + BE32(0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TextEdit_WriteClipboard(&base, c.text.c_str(), ULONG(c.text.size()));
        EXPECT_EQ(Clip(), c.bytes);
        // The fixed 20 bytes are the FORM header of 8, the type of 4 and the CHRS header of 8.
        // Three characters give 3 + 20 + 1 for the pad byte, 24 in all.
        EXPECT_EQ(Clip().size(), c.text.size() + 20 + (c.text.size() & 1));
    }
}

// Python's own IFF chunk reader and file(1) agree on what Copy wrote.
TEST_F(ClipExchange, AnIndependentReaderSeesTheText)
{
    if (access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "no /usr/bin/python3";
    TextEdit_WriteClipboard(&base, "Hello", 5);
    // Prints the name, size and type of the form and then each chunk inside it. Python's warnings
    // are silenced because the error output is compared along with the rest.
    const char *reader =
        "import chunk,sys,warnings\n"
        "warnings.simplefilter('ignore')\n"
        "f=open(sys.argv[1],'rb')\n"
        "form=chunk.Chunk(f,align=True)\n"
        "out=[form.getname().decode(),str(form.getsize()),form.read(4).decode()]\n"
        "while True:\n"
        "  try: c=chunk.Chunk(form,align=True)\n"
        "  except EOFError: break\n"
        "  out+=[c.getname().decode(),str(c.getsize()),c.read().decode()]\n"
        "  c.close()\n"
        "print(' '.join(out))\n";
    std::string script = dir + "/reader.py";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before Python runs it.
    std::ofstream(script) << reader;
    EXPECT_EQ(Output("/usr/bin/python3 -W ignore '" + script + "' '" + ClipPath() + "' 2>&1"), "FORM 18 FTXT CHRS 5 Hello\n");
    if (access("/usr/bin/file", X_OK) == 0)
        EXPECT_NE(Output("/usr/bin/file -b '" + ClipPath() + "'").find("IFF data, FTXT"), std::string::npos);
}

// ---------------------------------------------------------------- reading

TEST_F(ClipExchange, PasteReadsTheTextOfOtherProgramsClips)
{
    // Made with a count, since a plain "\0" literal would give an empty string.
    const std::string nul(1, '\0');
    // The odd-sized foreign chunk checks the pad byte: "xyz" takes 4 bytes, and skipping only 3
    // would start the next header one byte early. In the zero-sized case "A" is kept and the "B"
    // behind it is never reached.
    const struct {
        const char *what;
        std::string clip;
        std::string text;
    } cases[] = {
        {"one chunk", Form("FTXT", Chunk("CHRS", "Hello")), "Hello"},
        {"two chunks joined", Form("FTXT", Chunk("CHRS", "Hel") + Chunk("CHRS", "lo")), "Hello"},
        {"NUL bytes left out", Form("FTXT", Chunk("CHRS", "a" + nul + "b" + nul)), "ab"},
        {"foreign odd-sized chunks skipped", Form("FTXT", Chunk("FONS", "xyz") + Chunk("CHRS", "ok") + Chunk("UTF8", "q")),
         "ok"},
        {"a zero-sized chunk ends the text", Form("FTXT", Chunk("CHRS", "A") + Chunk("CHRS", "") + Chunk("CHRS", "B")),
         "A"},
        {"the FORM size plays no part", "FORM" + BE32(0) + "FTXT" + Chunk("CHRS", "x"), "x"},
        {"another FORM type", Form("ILBM", Chunk("CHRS", "no")), "(none)"},
        {"no FORM at all", "CAT " + BE32(12) + "FTXT" + Chunk("CHRS", "no"), "(none)"},
        {"shorter than a header", "FORM", "(none)"},
        {"only NUL bytes", Form("FTXT", Chunk("CHRS", nul + nul)), "(none)"},
        {"empty clip", "", "(none)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutClip(c.clip);
        EXPECT_EQ(Paste(), c.text);
        // Checked after every clip, rejected ones included, so the trace names the case that left
        // a read open.
        EXPECT_EQ(ClipboardOpenReads(), 0u);
    }
    // A missing clip file is another case than the empty one in the table.
    unlink(ClipPath().c_str());
    EXPECT_EQ(Paste(), "(none)") << "no clip at all";
}

// A size from another program is not to be trusted: a chunk larger than
// what the clip still holds, or one whose size wraps 32-bit arithmetic,
// ends the reading and drops what was read.
TEST_F(ClipExchange, ChunkSizesBeyondTheClipAreRejected)
{
    // Each clip begins with a good "ok" chunk, so text has already been read when the bad size
    // comes. For 0xFFFFFFFE, adding the 2 bytes already held gives 0 in 32 bits, which would look
    // like a tiny buffer. 0x00FFFFFF is small enough to allocate, so a failed allocation cannot be
    // what stops it.
    const struct {
        const char *what;
        std::string clip;
    } cases[] = {
        {"truncated", Form("FTXT", Chunk("CHRS", "ok") + Header("CHRS", 10) + "abcd")},
        {"all ones", Form("FTXT", Chunk("CHRS", "ok") + Header("CHRS", 0xFFFFFFFFu) + "abcd")},
        {"wraps with the old length", Form("FTXT", Chunk("CHRS", "ok") + Header("CHRS", 0xFFFFFFFEu) + "abcd")},
        {"large but allocatable", Form("FTXT", Chunk("CHRS", "ok") + Header("CHRS", 0x00FFFFFFu) + "abcd")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutClip(c.clip);
        // Not "ok": the text from the good first chunk must be dropped as well.
        EXPECT_EQ(Paste(), "(none)");
        EXPECT_EQ(ClipboardOpenReads(), 0u);
    }
}

// A foreign chunk whose size, rounded to even, wraps the offset must not
// send the reading back to the same chunk for ever. The read runs in a
// child process so that a loop shows as a failure, not a hung suite.
TEST_F(ClipExchange, ForeignChunkSizesThatWrapTheOffsetEndTheReading)
{
    // With the 8-byte header, 0xFFFFFFF8 adds up to 0 in 32 bits, so the offset would not move;
    // 0xFFFFFFF7 rounds up to the same. 0xFFFFFFFF rounds to 0, and 0xFFFFFFF0 would lead 8 bytes
    // back.
    const ULONG sizes[] = {0xFFFFFFF8u, 0xFFFFFFF7u, 0xFFFFFFFFu, 0xFFFFFFF0u};
    for (ULONG size : sizes) {
        SCOPED_TRACE(size);
        PutClip(Form("FTXT", Chunk("CHRS", "ok") + Header("JUNK", size) + Chunk("CHRS", "more")));
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            STRPTR text = TextEdit_ReadClipboard(&base);
            // Leaves without running the test framework or any destructor, which belong to the
            // parent. What the child allocated is gone with it and does not show in the parent's
            // pool.
            _exit(text ? 0 : 1);
        }
        int status = 0;
        bool ended = false;
        // The child gets 500 turns of 10 ms, about five seconds, and waitpid does not block in
        // between.
        for (int i = 0; i < 500 && !ended; ++i) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            kill(pid, SIGKILL);
            // The killed child is still waited for, so it does not stay behind as a zombie.
            waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "the reading did not end";
        // Either exit code will do, with text or without. A child ended by a signal, from a crash
        // or from the kill above, fails here.
        EXPECT_TRUE(WIFEXITED(status));
    }
}

TEST_F(ClipExchange, NoMemoryDropsWhatWasRead)
{
    PutClip(Form("FTXT", Chunk("CHRS", "one") + Chunk("CHRS", "two")));
    // Each round lets a later allocation fail. If the reading needs fewer than nth of them it
    // succeeds with "onetwo"; "one" alone would mean that a failure had been passed off as the
    // whole text.
    for (ULONG nth = 1; nth <= 4; ++nth) {
        SCOPED_TRACE(nth);
        ExecFailAllocation(pool, nth);
        std::string got = Paste();
        // Disarmed at once, so a failure that was not used up cannot hit the next round.
        ExecFailAllocation(pool, 0);
        EXPECT_TRUE(got == "(none)" || got == "onetwo") << got;
        EXPECT_EQ(ClipboardOpenReads(), 0u);
    }
    // The earlier failures must leave the clip and the pool usable.
    EXPECT_EQ(Paste(), "onetwo");
}

// What Copy writes, Paste reads back, whatever the bytes.
TEST_F(ClipExchange, CopyThenPasteGivesTheTextBack)
{
    std::string text;
    // Zero is left out because Paste drops NUL bytes, so such a text could not come back
    // unchanged.
    for (int c = 1; c < 256; ++c)
        text += char(c);
    // An odd and an even length cover the clip with and without a pad byte, and 255 takes in every
    // byte value from 1 up.
    for (size_t n : {size_t(1), size_t(2), size_t(255)}) {
        TextEdit_WriteClipboard(&base, text.c_str(), ULONG(n));
        EXPECT_EQ(Paste(), text.substr(0, n));
    }
}

}  // namespace

// Takes one input of arbitrary bytes; the test below hands it the stored corpus so that those
// inputs are tried in a normal test run too.
extern "C" int TextClipFuzzOne(const uint8_t *data, size_t size);

// The clipboard reader's fuzz corpus, replayed.
TEST(TextClipFuzzCorpus, Replays) { cvtest::ReplayCorpus(CV_FUZZ_CORPUS_DIR, TextClipFuzzOne, 4); }
