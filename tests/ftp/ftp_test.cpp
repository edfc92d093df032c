// The ftp handler against real servers on loopback: vsftpd and pyftpdlib in
// passive and active mode, files (whole and resumed) and listings, the
// login flow through the owner, and a break during a transfer.
#include "common/http_fixture.h"
#include "ftp/ftp_servers.h"
#include "host/host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <random>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::PeerProcess;

constexpr char kLib[] = "ftp.protocol";

// The same seed gives the same bytes on each run, since the standard fixes the output of mt19937.
// One byte is kept from each 32-bit draw.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Runs the independent HTML check on a listing page; "" when it passes.
std::string CheckListing(const std::string &page, const std::string &base, const std::vector<std::string> &names)
{
    std::string dir = cvtest::MakePeerDir("ftphtml");
    cvtest::WriteFile(dir + "/page.html", page);
    // The checker gets a plain text file: the base URL on the first line, then one raw, unescaped
    // name per line. A name holding a line feed could therefore not be tested this way.
    std::string expected = base + "\n";
    for (auto &n : names)
        expected += n + "\n";
    cvtest::WriteFile(dir + "/expected.txt", expected);
    std::string out;
    // Standard error is folded into the captured output, so a Python traceback ends up in the
    // test's failure message as well.
    int rc = cvtest::RunCommand("/usr/bin/python3 " + std::string(CV_TEST_SOURCE_DIR) + "/tests/ftp/html_check.py " +
                                    dir + "/page.html " + dir + "/expected.txt 2>&1",
                                &out);
    cvtest::RemoveTree(dir);
    // The exit status decides. A checker that fails without printing still has to return some
    // text, because callers read an empty string as a pass.
    return rc == 0 ? "" : (out.empty() ? "check failed" : out);
}

// The served tree, made once per test program.
struct Tree {
    std::string Root;
    std::string Small = "Hello over FTP.\n";
    std::string Big;
    std::vector<std::string> TopNames, PubNames;
};

// The tree is built by the first call and kept in a function-local static, so later calls, from
// whichever test, get the same files and the same expected contents.
Tree &Served()
{
    static Tree t = [] {
        Tree t;
        std::string parent = cvtest::MakePeerDir("ftproot");
        // The server may run under another user id, which needs search permission on the parent to
        // reach the root below it.
        chmod(parent.c_str(), 0755);
        t.Root = parent + "/root";
        mkdir(t.Root.c_str(), 0755);
        // That is 3145745 bytes. The odd 17 keep the size from being a multiple of a power-of-two
        // buffer, so the end of the file arrives as a short block.
        t.Big = RandomBytes(3 * 1024 * 1024 + 17, 7);
        cvtest::WriteFile(t.Root + "/hello.txt", t.Small);
        cvtest::WriteFile(t.Root + "/data.bin", t.Big);
        mkdir((t.Root + "/pub").c_str(), 0755);
        cvtest::WriteFile(t.Root + "/pub/a b.txt", "spaced\n");
        // Markup characters and both kinds of quote in one name: the listing has to escape it in
        // the link's address and in the visible text.
        cvtest::WriteFile(t.Root + "/pub/x&y<z>\"q'.txt", "marked\n");
        cvtest::WriteFile(t.Root + "/pub/" + std::string(200, 'L') + ".dat", "long\n");
        // A bare percent sign has to be escaped in the link, or it would read as the start of an
        // escape sequence.
        cvtest::WriteFile(t.Root + "/pub/100%.txt", "percent\n");
        symlink("hello.txt", (t.Root + "/lnk").c_str());
        t.TopNames = {"hello.txt", "data.bin", "pub", "lnk"};
        t.PubNames = {"a b.txt", "x&y<z>\"q'.txt", std::string(200, 'L') + ".dat", "100%.txt"};
        // This comes last because an ordinary user can create nothing in the root once it is
        // read-only. vsftpd refuses an anonymous login whose root directory is writable, so the
        // step cannot be dropped.
        chmod(t.Root.c_str(), 0555);
        return t;
    }();
    return t;
}

// Each server start in these tests uses its own loopback index, 1 to 9, so no server meets an
// address another one has just used. A new test should take an index of its own.
class FtpPeers : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        Served();
    }
    // This also runs after a failed ASSERT, so a test may return early without leaving a server
    // behind. An empty Dir means there is nothing to remove: the server was never set up, or the
    // test has already cleaned up.
    void TearDown() override
    {
        for (auto *p : {&vsftpd, &pyftpd}) {
            p->Stop();
            if (!p->Dir.empty())
                cvtest::RemoveTree(p->Dir);
        }
        cvtest::HostTest::TearDown();
    }
    // Dir, Ip and Port have to be filled in before the start call, which reads them. The port is
    // looked for on the very address the server will use.
    bool Vsftpd(bool passive, int index)
    {
        vsftpd.Dir = cvtest::MakePeerDir("vsftpd");
        vsftpd.Ip = cvtest::LoopbackAddress(index);
        vsftpd.Port = cvtest::FreePort(vsftpd.Ip);
        return cvtest::StartVsftpd(vsftpd, Served().Root, passive);
    }
    bool Pyftpd(int index, const std::vector<std::string> &extra)
    {
        pyftpd.Dir = cvtest::MakePeerDir("pyftpd");
        pyftpd.Ip = cvtest::LoopbackAddress(index);
        pyftpd.Port = cvtest::FreePort(pyftpd.Ip);
        return cvtest::StartPyftpd(pyftpd, Served().Root, extra);
    }
    static std::string Url(const PeerProcess &p, const std::string &path = "")
    {
        return "ftp://" + p.Ip + ":" + std::to_string(p.Port) + "/" + path;
    }
    PeerProcess vsftpd, pyftpd;
};

TEST_F(FtpPeers, VsftpdServesFilesAndListingsInBothModes)
{
    for (bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        ASSERT_TRUE(Vsftpd(passive, passive ? 1 : 2)) << vsftpd.Log();

        FetchResult file = cvtest::RunFetch(kLib, Url(vsftpd, "data.bin"));
        ASSERT_TRUE(file.Opened);
        EXPECT_EQ(file.LastRead, 0) << file.ReadError;
        EXPECT_EQ(file.Type, "application/octet-stream");
        EXPECT_EQ(file.Length, static_cast<long long>(Served().Big.size()));  // from "(N bytes)"
        EXPECT_EQ(file.EarlyCount, 16);
        EXPECT_EQ(file.BrokenAfter, 0);
        // Comparing digests keeps a failure message to two short strings instead of two 3 MB
        // bodies.
        EXPECT_EQ(cvtest::Sha256Hex(file.Body), cvtest::Sha256Hex(Served().Big));

        FetchResult text = cvtest::RunFetch(kLib, Url(vsftpd, "hello.txt"));
        EXPECT_EQ(text.Type, "text/plain");
        EXPECT_EQ(text.Body, Served().Small);
        EXPECT_EQ(text.LastRead, 0);

        FetchResult top = cvtest::RunFetch(kLib, Url(vsftpd));
        ASSERT_TRUE(top.Opened);
        EXPECT_EQ(top.Type, "text/html");
        // A listing is turned into HTML as it arrives, so its length is not known beforehand and
        // is reported as -1.
        EXPECT_EQ(top.Length, -1);
        EXPECT_EQ(top.LastRead, 0);
        EXPECT_EQ(CheckListing(top.Body, Url(vsftpd), Served().TopNames), "") << top.Body;
        // A symbolic link shows its own name in italics, not its target.
        EXPECT_NE(top.Body.find("\"><I>lnk</I></A>"), std::string::npos) << top.Body;
        EXPECT_EQ(top.Body.find("-> hello.txt"), std::string::npos);
        // Comparing with 0 rather than npos demands that the page begins with this text, not just
        // that it contains it.
        EXPECT_EQ(top.Body.find("<TITLE>FTP (" + vsftpd.Ip + ")</TITLE>\n<PRE>\n"), 0u) << top.Body;

        // The directory is asked for without its final slash, yet the links are checked against
        // "pub/". Links relative to the bare name would lose the directory.
        FetchResult pub = cvtest::RunFetch(kLib, Url(vsftpd, "pub"));
        EXPECT_EQ(CheckListing(pub.Body, Url(vsftpd, "pub/"), Served().PubNames), "") << pub.Body;
        vsftpd.Stop();
        cvtest::RemoveTree(vsftpd.Dir);
        // The cleared name tells TearDown that this directory is gone. The next pass of the loop
        // makes a new one.
        vsftpd.Dir.clear();
    }
}

TEST_F(FtpPeers, VsftpdResumesWithRest)
{
    ASSERT_TRUE(Vsftpd(true, 3)) << vsftpd.Log();
    FetchOptions o;
    o.Resume = 1000003;
    FetchResult r = cvtest::RunFetch(kLib, Url(vsftpd, "data.bin"), o);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(r.BrokenAfter, 0);
    // The length counts what is still to come, not the whole file: 3145745 - 1000003 = 2145742
    // bytes.
    EXPECT_EQ(r.Length, static_cast<long long>(Served().Big.size() - 1000003));
    EXPECT_EQ(cvtest::Sha256Hex(r.Body), cvtest::Sha256Hex(Served().Big.substr(1000003)));
}

TEST_F(FtpPeers, PyftpdlibAnonymousAndActiveFallback)
{
    ASSERT_TRUE(Pyftpd(4, {})) << pyftpd.Log();
    FetchResult file = cvtest::RunFetch(kLib, Url(pyftpd, "data.bin"));
    ASSERT_TRUE(file.Opened);
    EXPECT_EQ(file.LastRead, 0);
    EXPECT_EQ(file.Length, -1);  // 125 carries no size
    EXPECT_EQ(cvtest::Sha256Hex(file.Body), cvtest::Sha256Hex(Served().Big));
    FetchResult pub = cvtest::RunFetch(kLib, Url(pyftpd, "pub/"));
    EXPECT_EQ(CheckListing(pub.Body, Url(pyftpd, "pub/"), Served().PubNames), "") << pub.Body;
    // The second start reuses the same PeerProcess, so the first server has to be stopped before
    // its address and port are overwritten.
    pyftpd.Stop();

    ASSERT_TRUE(Pyftpd(5, {"--no-passive"})) << pyftpd.Log();
    // The fetch is called just as before, with nothing to ask for active mode, so the handler has
    // to change over by itself when passive mode is refused.
    FetchResult active = cvtest::RunFetch(kLib, Url(pyftpd, "data.bin"));
    EXPECT_EQ(active.LastRead, 0);
    EXPECT_EQ(cvtest::Sha256Hex(active.Body), cvtest::Sha256Hex(Served().Big));
    FetchResult top = cvtest::RunFetch(kLib, Url(pyftpd));
    EXPECT_EQ(CheckListing(top.Body, Url(pyftpd), Served().TopNames), "") << top.Body;
}

// The links of a listing fetched with a login name the user but never the
// password; the host answers the login when a link is followed.
TEST_F(FtpPeers, PyftpdlibLoginFromUrlAndLinksCarryTheUserOnly)
{
    ASSERT_TRUE(Pyftpd(6, {"--user", "u:pw-s3cret", "--no-anonymous"})) << pyftpd.Log();
    std::string hostPort = pyftpd.Ip + ":" + std::to_string(pyftpd.Port);
    FetchResult r = cvtest::RunFetch(kLib, "ftp://u:pw-s3cret@" + hostPort + "/pub");
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(CheckListing(r.Body, "ftp://u@" + hostPort + "/pub/", Served().PubNames), "") << r.Body;
    EXPECT_EQ(r.Body.find("s3cret"), std::string::npos) << r.Body;
    // The URL held both user and password, so the owner must not be asked.
    EXPECT_TRUE(r.Logins().empty());

    FetchOptions o;
    o.Logins = {LoginAnswer{LoginAnswer::Give, "u", "pw-s3cret"}};
    FetchResult link = cvtest::RunFetch(kLib, "ftp://u@" + hostPort + "/pub/", o);
    ASSERT_TRUE(link.Opened);
    EXPECT_EQ(CheckListing(link.Body, "ftp://u@" + hostPort + "/pub/", Served().PubNames), "") << link.Body;
}

// A refused password goes back to the owner: first with the refused login
// (0x42), then without (0x52); the owner's login is the one used.
TEST_F(FtpPeers, RefusedLoginAsksTheOwnerAgain)
{
    ASSERT_TRUE(Pyftpd(7, {"--user", "u:p", "--no-anonymous"})) << pyftpd.Log();
    FetchOptions o;
    // The first ask (0xC2) is answered only from what the owner knows.
    o.Logins = {LoginAnswer{LoginAnswer::Give, "u", "wrong"},
                LoginAnswer{LoginAnswer::Give, "u", "p"}};
    FetchResult r = cvtest::RunFetch(kLib, Url(pyftpd, "hello.txt"), o);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Body, Served().Small);
    auto logins = r.Logins();
    // Three asks but only two queued answers: 0xC2 takes none, 0x42 takes "wrong" and 0x52 takes
    // "p", which opens the file.
    ASSERT_EQ(logins.size(), 3u);
    EXPECT_EQ(logins[0].Words[3], 0xC2u);
    EXPECT_EQ(logins[0].Words[4], 0u);
    EXPECT_EQ(logins[1].Words[3], 0x42u);
    EXPECT_NE(logins[1].Words[4], 0u);  // the refused user goes along
    EXPECT_EQ(logins[2].Words[3], 0x52u);
    EXPECT_EQ(logins[2].Words[4], 0u);
    EXPECT_EQ(r.LoginsOutstanding, 0);

    // An owner with nothing to give leaves the server's refusal as the page.
    FetchOptions none;
    FetchResult refused = cvtest::RunFetch(kLib, Url(pyftpd, "hello.txt"), none);
    ASSERT_TRUE(refused.Opened);
    EXPECT_EQ(refused.Type, "text/html");
    EXPECT_NE(refused.Body.find("<H1>FTP Error</H1>"), std::string::npos);
    // The line feed right before the text shows that the reply code was stripped from the server's
    // line.
    EXPECT_NE(refused.Body.find("\nAnonymous access not allowed.\n"), std::string::npos) << refused.Body;
    EXPECT_EQ(refused.LastRead, 0);
}

TEST_F(FtpPeers, CannedListingsPassTheHtmlCheckForAnyReadSize)
{
    std::string dir = cvtest::MakePeerDir("canned");
    // The name is 304 characters long and ends in a word of its own, so a cut anywhere in it makes
    // the check fail.
    std::string longName = std::string(300, 'n') + " end";
    std::vector<std::string> names = {"pub", "a&b", "<script>x</script>", "say \"hi\"", "two  spaces",
                                      "it's", longName, "tab\there"};
    std::string canned;
    canned += "total 42\r\n";
    canned += "drwxr-xr-x   2 0        0            4096 Jan 12 12:34 pub\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 a&b\r\n";
    canned += "-rw-r--r--   1 <b>      </b>           12 Mar  3  2019 <script>x</script>\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 say \"hi\"\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 two  spaces\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 it's\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 " + longName + "\r\n";
    canned += "-rw-r--r--   1 0        0              12 Mar  3  2019 tab\there\r\n";
    // Only "bin" is expected from this line; the arrow and the target must not become part of the
    // name.
    canned += "lrwxrwxrwx   1 0        0               7 Mar  3  2019 bin -> usr/bin\r\n";
    canned += "01-02-20  10:30AM       <DIR>          dosdir\r\n";
    canned += "01-02-20  10:31AM                 1234 dosfile.exe\r\n";
    // The twelve canned lines give eleven names, as the "total" line names no file.
    names.insert(names.end(), {"bin", "dosdir", "dosfile.exe"});
    cvtest::WriteFile(dir + "/list.txt", canned);
    ASSERT_TRUE(Pyftpd(8, {"--canned", dir + "/list.txt"})) << pyftpd.Log();
    std::string first;
    // The 4096-byte pass is checked in full and becomes the reference; the others must match it
    // byte for byte. With reads of 7 and 1, entities such as "&lt;" are split between calls, so
    // the handler has to carry its place from one read to the next.
    for (LONG size : {4096, 7, 1}) {
        SCOPED_TRACE(size);
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = cvtest::RunFetch(kLib, Url(pyftpd, "pub/"), o);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.LastRead, 0);
        if (first.empty()) {
            first = r.Body;
            EXPECT_EQ(CheckListing(r.Body, Url(pyftpd, "pub/"), names), "") << r.Body;
            if (getenv("FTP_SHOW_PAGE")) std::fputs(r.Body.c_str(), stderr);
            // Markup in the columns becomes blanks; the short line stays.
            EXPECT_NE(r.Body.find("\ntotal 42 \n"), std::string::npos);
            EXPECT_EQ(r.Body.find("<b>"), std::string::npos);
            // The angle brackets of "<DIR>" turn into blanks, which leaves the word with a space
            // on either side.
            EXPECT_NE(r.Body.find(" DIR "), std::string::npos);
        } else {
            EXPECT_EQ(r.Body, first);
        }
    }
    cvtest::RemoveTree(dir);
}

TEST_F(FtpPeers, CtrlCDuringATransferBreaksIt)
{
    ASSERT_TRUE(Vsftpd(true, 9)) << vsftpd.Log();
    FetchOptions o;
    o.BufferSize = 4096;
    // At 4096 bytes a read, the limit of 100000 is not reached before 25 reads (102400 bytes), so
    // the signal comes well inside the transfer but far from its end.
    o.BeforeRead = [](size_t got) {
        if (got >= 100000)
            SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
        // The callback itself lets reading go on, so it must be the signal that ends the transfer.
        return true;
    };
    FetchResult r = cvtest::RunFetch(kLib, Url(vsftpd, "data.bin"), o);
    // The signal is cleared before the first ASSERT, which could leave the test early and let a
    // pending break reach the tests that follow.
    SetSignal(0, SIGBREAKF_CTRL_C);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, -1);
    EXPECT_EQ(r.ReadError, 4);
    EXPECT_EQ(r.BrokenAfter, 1);
    EXPECT_LT(r.Body.size(), Served().Big.size());
}

}  // namespace
