// The ftp handler against a scripted server of our own, for what real
// servers do not do: transfers cut short, PASV replies naming another
// address, strangers on the active-mode port, over-long lines, multi-line
// replies with codes inside, and texts that must never reach a command line.
#include "common/http_fixture.h"
#include "ftp/ftp_servers.h"
#include "bsdsocket/socket.h"
#include "interfaces/prefs.h"

#include <cstring>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::FtpScriptConn;
using cvtest::FtpScriptServer;

constexpr char kLib[] = "ftp.protocol";

std::string PasvReply(const std::string &ip, int port)
{
    std::string numbers = ip;
    for (char &c : numbers)
        if (c == '.')
            c = ',';
    return "227 Entering Passive Mode (" + numbers + "," + std::to_string(port >> 8) + "," +
           std::to_string(port & 0xFF) + ").\r\n";
}

// Greeting and anonymous login answered at once.
bool Greet(FtpScriptConn &c)
{
    c.Send("220 Scripted server.\r\n");
    if (c.ReadCommand().rfind("USER ", 0) != 0)
        return false;
    return c.Send("230 Welcome.\r\n");
}

class FtpScript : public cvtest::HostTest {
protected:
    std::string Ip(int index) { return cvtest::LoopbackAddress(40 + index); }
    std::string Url(FtpScriptServer &s, const std::string &ip, const std::string &path)
    {
        return "ftp://" + ip + ":" + std::to_string(s.Port()) + "/" + path;
    }
};

// A file transfer is whole only when the final reply is 2xx and no byte of
// an announced size is missing.
TEST_F(FtpScript, FinalReplyDecidesWhetherAFileIsWhole)
{
    struct Case {
        const char *announce;
        size_t sent;
        const char *final;
        bool broken;
    } cases[] = {
        {" (10000 bytes).", 10000, "226 Transfer complete.\r\n", false},
        {" (10000 bytes).", 5000, "426 Connection closed; transfer aborted.\r\n", true},
        {".", 5000, "426 Connection closed; transfer aborted.\r\n", true},
        {" (10000 bytes).", 5000, "226 Transfer complete.\r\n", true},
        {".", 5000, "", true},  // the control connection ends without a word
        {".", 7, "226-Done\r\n226 really.\r\n", false},
    };
    int index = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.announce) + " " + std::to_string(k.sent) + " " + k.final);
        std::string ip = Ip(index++);
        std::string data(k.sent, 'd');
        FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
            if (!Greet(c))
                return;
            c.ReadCommand();  // CWD
            c.Send("550 Not a directory.\r\n");
            c.ReadCommand();  // PASV
            c.Send(PasvReply(ip, c.ListenData(ip)));
            int fd = c.AcceptData();
            c.ReadCommand();  // TYPE I
            c.Send("200 Binary.\r\n");
            c.ReadCommand();  // RETR
            c.Send(std::string("150 Opening BINARY mode data connection for f.bin") + k.announce + "\r\n");
            c.SendData(fd, data);
            c.CloseFd(fd);
            if (*k.final)
                c.Send(k.final);
            else
                return;
            c.WaitClosed(5000);
        });
        FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "f.bin"));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Body, data);
        EXPECT_EQ(r.LastRead, k.broken ? -1 : 0);
        EXPECT_EQ(r.BrokenAfter, k.broken ? 1 : 0);
    }
}

TEST_F(FtpScript, ListingAbortedByTheServerIsBroken)
{
    std::string ip = Ip(10);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();  // PASV
        c.Send(PasvReply(ip, c.ListenData(ip)));
        int fd = c.AcceptData();
        c.ReadCommand();  // LIST
        c.Send("150 Here it comes.\r\n");
        c.SendData(fd, "-rw-r--r--   1 0        0              12 Mar  3  2019 one\r\n");
        c.CloseFd(fd);
        c.Send("426 Aborted.\r\n");
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, -1);
    EXPECT_EQ(r.BrokenAfter, 1);
    EXPECT_EQ(r.Body.find("</PRE>"), std::string::npos);
}

// The data connection goes to the control connection's peer, whatever
// address the PASV reply names.
TEST_F(FtpScript, PassiveDataComesFromTheControlPeerOnly)
{
    std::string ip = Ip(11), other = Ip(12);
    std::atomic<int> decoyConnections{0};
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();  // CWD
        c.Send("550 Not a directory.\r\n");
        c.ReadCommand();  // PASV
        int port = c.ListenData(ip);
        // A decoy on the named address and the same port.
        FtpScriptConn decoy;
        decoy.ListenData(other, port);
        c.Send(PasvReply(other, port));
        int fd = c.AcceptData();
        c.ReadCommand();
        c.Send("200 Binary.\r\n");
        c.ReadCommand();
        c.Send("150 Opening.\r\n");
        c.SendData(fd, "the real data");
        c.CloseFd(fd);
        c.Send("226 Done.\r\n");
        if (decoy.AcceptData(100) >= 0)
            ++decoyConnections;
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "f.bin"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Body, "the real data");
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(decoyConnections.load(), 0);
}

// In active mode a stranger that connects first is turned away.
TEST_F(FtpScript, ActiveModeTakesDataOnlyFromTheServer)
{
    std::string ip = Ip(13), stranger = Ip(14);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();  // CWD
        c.Send("550 Not a directory.\r\n");
        c.ReadCommand();  // PASV
        c.Send("502 No passive mode.\r\n");
        std::string port = c.ReadCommand();
        int n[6] = {};
        std::sscanf(port.c_str(), "PORT %d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
        std::string client = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." +
                             std::to_string(n[3]);
        c.Send("200 PORT ok.\r\n");
        c.ReadCommand();
        c.Send("200 Binary.\r\n");
        c.ReadCommand();  // RETR
        int evil = c.ConnectData(client, n[4] << 8 | n[5], stranger);
        c.SendData(evil, "EVIL DATA");
        int fd = c.ConnectData(client, n[4] << 8 | n[5], ip);
        c.Send("150 Opening.\r\n");
        c.SendData(fd, "the real data");
        c.CloseFd(fd);
        c.CloseFd(evil);
        c.Send("226 Done.\r\n");
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "f.bin"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Body, "the real data");
    EXPECT_EQ(r.LastRead, 0);
    auto commands = s.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[3].rfind("PORT ", 0), 0u);
}

// Listing lines up to the line buffer's size pass; one more byte without a
// line end is an overflow. The unterminated last line is not lost.
TEST_F(FtpScript, ListingLinesUpToTheBufferAndTheUnterminatedRest)
{
    struct Case {
        std::string data;
        bool ok;
        std::string mustShow;
    } cases[] = {
        {"-rw-r--r--   1 0        0              12 Mar  3  2019 " + std::string(1023 - 56, 'x') + "\n", true,
         std::string(1023 - 56, 'x') + "</A>"},
        // An over-long line is cut at the buffer and the listing goes on.
        {std::string(1024, 'y'), true, std::string(1000, 'y')},
        {"-rw-r--r--   1 0        0              12 Mar  3  2019 " + std::string(3000, 'z') + "\r\n"
         "-rw-r--r--   1 0        0              12 Mar  3  2019 after-the-long-one\r\n",
         true, ">after-the-long-one</A>"},
        {"-rw-r--r--   1 0        0              12 Mar  3  2019 first\r\n"
         "-rw-r--r--   1 0        0              12 Mar  3  2019 no-line-end",
         true, ">no-line-end</A>"},
    };
    int index = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(index);
        std::string ip = Ip(15 + index++);
        FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
            if (!Greet(c))
                return;
            c.ReadCommand();  // PASV
            c.Send(PasvReply(ip, c.ListenData(ip)));
            int fd = c.AcceptData();
            c.ReadCommand();  // LIST
            c.Send("150 Here it comes.\r\n");
            c.SendData(fd, k.data);
            c.CloseFd(fd);
            c.Send("226 Done.\r\n");
            c.WaitClosed(5000);
        });
        FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.LastRead, k.ok ? 0 : -1);
        if (k.ok) {
            EXPECT_NE(r.Body.find(k.mustShow), std::string::npos) << r.Body;
            EXPECT_NE(r.Body.find("</PRE>\n"), std::string::npos);
        } else {
            EXPECT_EQ(r.ReadError, 9);
            EXPECT_EQ(r.BrokenAfter, 1);
        }
    }
}

// Codes inside the continuation lines of a multi-line reply neither end it
// nor count as its code; a refusal's whole reply becomes the message page.
TEST_F(FtpScript, MultiLineRepliesWithCodesInside)
{
    std::string ip = Ip(20);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        c.Send("220-Welcome.\r\n230 users at most\r\n550 is not our code\r\n220 Ready.\r\n");
        c.ReadCommand();  // USER
        c.Send("230-Hello\r\n 230 nested\r\n230 Done.\r\n");
        c.ReadCommand();  // CWD
        c.Send("550 Not a directory.\r\n");
        c.ReadCommand();  // PASV
        c.Send(PasvReply(ip, c.ListenData(ip)));
        int fd = c.AcceptData();
        c.ReadCommand();  // TYPE
        c.Send("200 Binary.\r\n");
        c.ReadCommand();  // RETR
        c.Send("550-Refused <b>here</b> & now:\r\n226 looks like a code\r\nplain text\r\n550 End of refusal.\r\n");
        c.CloseFd(fd);
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "secret.txt"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Type, "text/html");
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(r.Body, "<TITLE>FTP (" + ip +
                          ")</TITLE>\n<H1>FTP Error</H1>\n<STRONG><PRE>\n\n"
                          "Refused &lt;b&gt;here&lt;/b&gt; &amp; now:\nlooks like a code\nplain text\nEnd of refusal.\n"
                          "\n</PRE></STRONG>\n<H6>ftp.protocol 25.0</H6>\n");
    auto commands = s.Commands();
    ASSERT_EQ(commands.size(), 5u);
    EXPECT_EQ(commands[1], "CWD secret.txt");
    EXPECT_EQ(commands[4], "RETR secret.txt");
}

TEST_F(FtpScript, CwdAnswered421FailsTheDocument)
{
    std::string ip = Ip(21);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();
        c.Send("421 Going down.\r\n");
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "dir"));
    ASSERT_TRUE(r.Opened);
    EXPECT_NE(r.Body.find("<STRONG><p>The information server either is not accessible or is refusing to serve the "
                          "document to you.</STRONG></p>"),
              std::string::npos)
        << r.Body;
    EXPECT_EQ(r.LastRead, 0);
}

// An '@' after the authority belongs to the path: the host stays the one
// before the first '/'.
TEST_F(FtpScript, AtSignInThePathPicksNoHost)
{
    std::string ip = Ip(22);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();
        c.Send("550 No.\r\n");
        c.ReadCommand();
        c.Send("421 Bye.\r\n");
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, "pub/a@evil/"));
    ASSERT_TRUE(r.Opened);
    auto commands = s.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "USER anonymous");
    EXPECT_EQ(commands[1], "CWD pub/a@evil/");
}

// CR, LF (and a decoded NUL) never reach a command line: not from the path,
// not from the owner's login, not from the preferences' e-mail address.
TEST_F(FtpScript, LineBreaksNeverReachACommand)
{
    for (const char *path : {"a%0D%0ADELE%20x", "a%0aDELE", "a%00b"}) {
        SCOPED_TRACE(path);
        FetchResult r = cvtest::RunFetch(kLib, std::string("ftp://") + Ip(23) + ":2121/" + path);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.OpenError, 9);
        EXPECT_NE(r.Body.find("Error parsing URL address."), std::string::npos);
        EXPECT_TRUE(r.Statuses().empty());  // nothing resolved or connected
    }

    std::string ip = Ip(24);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        c.Send("220 Scripted server.\r\n");
        c.ReadCommand();  // USER
        c.Send("331 Password please.\r\n");
        c.ReadCommand();  // PASS
        c.Send("230 In.\r\n");
        c.ReadCommand();  // PASV
        c.Send("421 Bye.\r\n");
    });
    CVPrefs *prefs = host->Prefs;
    STRPTR saved = prefs->EMailAddress;
    char bad[] = "me@example.test\r\nDELE x";
    prefs->EMailAddress = bad;
    HostSetOption(host, 24, 1);
    FetchOptions o;
    o.KnownLogin = LoginAnswer{LoginAnswer::Give, "anonymous\r\nDELE y", "p\r\nDELE z"};
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""), o);
    prefs->EMailAddress = saved;
    auto commands = s.Commands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], "USER anonymous");
    EXPECT_EQ(commands[1].rfind("PASS Fetcher@", 0), 0u) << commands[1];
    for (auto &c : commands)
        EXPECT_EQ(c.find("DELE"), std::string::npos) << c;

    // A clean address is the anonymous password when option 24 says so.
    std::string ip2 = Ip(25);
    FtpScriptServer s2(ip2, [&](FtpScriptConn &c, int) {
        c.Send("220 Scripted server.\r\n");
        c.ReadCommand();
        c.Send("331 Password please.\r\n");
        c.ReadCommand();
        c.Send("530 No.\r\n");
        c.WaitClosed(5000);
    });
    char good[] = "me@example.test";
    prefs->EMailAddress = good;
    FetchResult r2 = cvtest::RunFetch(kLib, Url(s2, ip2, ""));
    prefs->EMailAddress = saved;
    auto commands2 = s2.Commands();
    ASSERT_EQ(commands2.size(), 2u);
    EXPECT_EQ(commands2[1], "PASS me@example.test");
    EXPECT_NE(r2.Body.find("\nNo.\n"), std::string::npos) << r2.Body;
}

// Without the local host name there is no anonymous password: the login
// ends with an error page, and the owner is not offered a new login for a
// failure that is no refusal.
TEST_F(FtpScript, NoLocalHostNameEndsTheLogin)
{
    std::string ip = Ip(28);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        c.Send("220 Scripted server.\r\n");
        c.ReadCommand();  // USER
        c.Send("331 Password please.\r\n");
        c.WaitClosed(5000);
    });
    FetchOptions o;
    o.Logins = {LoginAnswer{LoginAnswer::Give, "u", "p"}};
    SocketSetHostNameFails(TRUE);
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""), o);
    SocketSetHostNameFails(FALSE);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(s.Commands(), (std::vector<std::string>{"USER anonymous"}));
    auto logins = r.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Words[3], 0xC2u);
    EXPECT_EQ(r.Statuses(), (std::vector<IPTR>{0x15, 0x01, 0x1A}));
    EXPECT_EQ(r.Type, "text/html");
    EXPECT_NE(r.Body.find("<H1>FTP Error</H1>"), std::string::npos) << r.Body;
    EXPECT_EQ(r.LastRead, 0);
}

TEST_F(FtpScript, OwnerHearsTheStepsInOrder)
{
    std::string ip = Ip(26);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        if (!Greet(c))
            return;
        c.ReadCommand();  // PASV
        c.Send(PasvReply(ip, c.ListenData(ip)));
        int fd = c.AcceptData();
        c.ReadCommand();  // LIST
        c.Send("125 Go.\r\n");
        c.CloseFd(fd);
        c.Send("226 Done.\r\n");
        c.WaitClosed(5000);
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Statuses(), (std::vector<IPTR>{0x15, 0x01, 0x1A, 0x1C}));
    ASSERT_GE(r.OwnerCalls.size(), 2u);
    const ProtoCall &connecting = r.OwnerCalls[1];
    ASSERT_EQ(connecting.Words.size(), 7u);
    EXPECT_EQ(connecting.Texts[0], "FTP");
    EXPECT_EQ(connecting.Texts[1], ip);
    EXPECT_EQ(connecting.Words[3], 127u);
    EXPECT_EQ(r.Cacheable, 0);
    EXPECT_EQ(r.New, 1);
    EXPECT_EQ(r.MaxAge, -1);
    EXPECT_EQ(r.EarlyCount, 0);
    EXPECT_EQ(r.Body, "<TITLE>FTP (" + ip + ")</TITLE>\n<PRE>\n</PRE>\n");  // an empty listing is still a page
}

}  // namespace

namespace {

// The vectors that need no server.
TEST_F(FtpScript, VectorsWithoutAServer)
{
    Library *base = OpenLibrary(kLib, 25);
    ASSERT_NE(base, nullptr);
    auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->Proto_Reserved(proto), 0);
    EXPECT_EQ(proto->Proto_SetProxy(proto, "rules"), 0);
    for (ULONG id : {0x0u, 0x100u, 0xFFFFFFFFu})
        EXPECT_EQ(proto->Proto_HasFeature(proto, id), 0);
    EXPECT_EQ(proto->Proto_SetResumeOffset(proto, 0), 0);
    EXPECT_EQ(proto->Proto_SetResumeOffset(proto, -5), 0);
    EXPECT_EQ(proto->Proto_SetResumeOffset(proto, 1), 1);

    // A URL that does not parse still gets its page.
    SetIoErr(0);
    ProtoResponse *r = proto->Proto_OpenURL(proto, "ftp:/host", nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(IoErr(), 9);
    EXPECT_STREQ(r->ContentType, "text/html");
    char page[1024] = {};
    LONG n = proto->Proto_Read(proto, page, sizeof page - 1);
    EXPECT_GT(n, 0);
    EXPECT_NE(std::strstr(page, "Error parsing URL address."), nullptr) << page;
    EXPECT_EQ(proto->Proto_Read(proto, page, sizeof page), 0);
    proto->Proto_CloseURL(proto);

    // A name that does not resolve (from the test's own table: no query
    // leaves the machine), and a refused connection.
    const char *const hosts[] = {"known.test", "127.0.0.1"};
    SocketSetTestHosts(hosts, 1);
    for (auto [url, status] : {std::pair{"ftp://no-such-host.invalid/", "Unable to resolve hostname."},
                              std::pair{"ftp://127.0.0.1:1/", "Error connecting to socket"}}) {
        SetIoErr(0);
        r = proto->Proto_OpenURL(proto, url, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(IoErr(), 10) << url;
        std::memset(page, 0, sizeof page);
        proto->Proto_Read(proto, page, sizeof page - 1);
        EXPECT_NE(std::strstr(page, status), nullptr) << page;
        proto->Proto_CloseURL(proto);
    }
    SocketSetTestHosts(nullptr, 0);
    DropInterface(reinterpret_cast<Interface *>(proto));
    CloseLibrary(base);
}

}  // namespace

namespace {

// A refusal that ends without a line end, the server closing right after,
// is still the message shown.
TEST_F(FtpScript, UnterminatedRefusalIsShown)
{
    std::string ip = Ip(27);
    FtpScriptServer s(ip, [&](FtpScriptConn &c, int) {
        c.Send("220 Hi.\r\n");
        c.ReadCommand();
        c.Send("530 Go away <now>.");
    });
    FetchResult r = cvtest::RunFetch(kLib, Url(s, ip, ""));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_NE(r.Body.find("<PRE>\n\nGo away &lt;now&gt;.\n\n</PRE>"), std::string::npos) << r.Body;
}

}  // namespace
