// The gopher handler against scripted loopback servers of our own: the
// request line, the reports to the request object, menus cut anywhere,
// index searches, CSO queries (no CSO server is packaged), the pages that
// need no connection, failures, over-long lines and Ctrl-C.
#include "gopher/gopher_servers.h"

#include "bsdsocket/socket.h"

#include <thread>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::PageReading;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

// Fixture that owns the scripted server a test talks to. A test either calls Start for a fixed
// reply or assigns server itself when the reply needs more logic. Then it fetches through Url and
// compares the page, the reported statuses and the recorded request lines.
class GopherScript : public cvtest::HostTest {
protected:
    // Starts a server on its own address that records the request line
    // and sends the reply, then closes.
    void Start(int index, const std::string &reply)
    {
        // The callback reaches the server through this->server when a client connects, so the
        // assignment must be finished before the first fetch. The reply is captured by copy
        // because the caller's string may be gone by then. Calling Start again replaces the
        // previous server, and its recorded requests go with it.
        server = std::make_unique<ScriptServer>(cvtest::LoopbackAddress(index), [this, reply](ScriptConn &c, int) {
            server->Record(cvtest::ReadLine(c));
            // The reply goes out only after a whole request line has been read, so the recorded
            // line is complete by the time the client sees data.
            c.Send(reply);
        });
    }
    // Needs a running server, since address and port are read from it on each call; after a second
    // Start the URLs point to the new one.
    std::string Url(const std::string &path = "") const { return cvtest::Base(server->Ip(), server->Port()) + path; }
    std::vector<std::string> Requests() const { return server->Requests(); }
    std::unique_ptr<ScriptServer> server;
};

// ---------------------------------------------------------------- request and reports

TEST_F(GopherScript, SendsTheDecodedSelectorAndReportsToTheRequestObject)
{
    Start(3, "hello\r\n");
    FetchResult r = cvtest::Fetch(Url("/0/readme%2Etxt"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    ASSERT_EQ(Requests().size(), 1u);
    // The type character and the slash before it stay behind and the escape is decoded:
    // "/0/readme%2Etxt" goes out as "/readme.txt" plus CRLF.
    EXPECT_EQ(Requests()[0], "/readme.txt\r\n");
    // The page gets a title and an opening PRE, the text keeps its CRLF, and no closing PRE is
    // expected after it.
    EXPECT_EQ(r.Body, "<TITLE>Gopher (" + server->Ip() + ")</TITLE>\n<PRE>\nhello\r\n");

    // The response record.
    EXPECT_EQ(r.OpenError, 0);
    EXPECT_EQ(r.Type, "text/html");
    EXPECT_EQ(r.Cacheable, 0);
    EXPECT_EQ(r.New, 1);
    EXPECT_EQ(r.Broken, 0);
    EXPECT_EQ(r.Length, -1);
    EXPECT_EQ(r.MaxAge, -1);
    EXPECT_EQ(r.EarlyCount, 0);
    EXPECT_FALSE(r.HasURL);

    // Progress goes to the request object, none to the owner.
    EXPECT_TRUE(r.OwnerCalls.empty());
    // The order is part of the contract: resolving, connecting, sending, reply. The size is
    // asserted first because the checks below index all four entries.
    std::vector<ProtoCall> s = cvtest::RequestStatuses(r);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].Words[0], PROTOSTATUS_RESOLVING);
    EXPECT_EQ(s[0].Texts, std::vector<std::string>{server->Ip()});
    EXPECT_EQ(s[1].Words[0], PROTOSTATUS_CONNECTING);
    EXPECT_EQ(s[1].Texts, (std::vector<std::string>{"Gopher", server->Ip()}));
    // The connecting report carries the numeric address as one octet per word in words 3 to 6,
    // first octet first, so joining them with dots must give the server's address back.
    std::string quad = std::to_string(s[1].Words[3]) + "." + std::to_string(s[1].Words[4]) + "." +
                       std::to_string(s[1].Words[5]) + "." + std::to_string(s[1].Words[6]);
    EXPECT_EQ(quad, server->Ip());
    EXPECT_EQ(s[2].Words[0], PROTOSTATUS_SENDING);
    EXPECT_EQ(s[2].Texts, std::vector<std::string>{"Gopher"});
    EXPECT_EQ(s[3].Words[0], PROTOSTATUS_REPLY);
}

TEST_F(GopherScript, TopMenuSendsAnEmptySelector)
{
    Start(4, "1Sub\t/sub\t127.0.0.1\t70\r\n.\r\n");
    for (std::string path : {"", "/", "/1"}) {
        SCOPED_TRACE(path);
        FetchResult r = cvtest::Fetch(Url(path));
        EXPECT_EQ(r.LastRead, 0);
        EXPECT_NE(r.Body.find("<H1>Gopher Menu</H1>"), std::string::npos);
    }
    // All three spellings of the top menu must reduce to a bare line end, whether the path is
    // missing, a lone slash or a type without a selector.
    for (const std::string &q : Requests())
        EXPECT_EQ(q, "\r\n");
    // A selector of its own, however short, is sent as it stands.
    cvtest::Fetch(Url("/1/"));
    // In "/1/" the "/1" is the type part and the remaining "/" is the selector, so this request
    // differs from the one for "/1".
    EXPECT_EQ(Requests().back(), "/\r\n");
}

// ---------------------------------------------------------------- menus

TEST_F(GopherScript, MenuCutAnywhereGivesTheSamePage)
{
    // Short lines, CR after the port, gopher+ fields, another port, and an
    // unterminated last line before the close (no end line at all).
    std::string ip = cvtest::LoopbackAddress(5);
    // Written out instead of using Start because the request line is read but not recorded here.
    // The "Short" line has no port field and the blank line has no fields; neither may appear on
    // the page.
    server = std::make_unique<ScriptServer>(ip, [](ScriptConn &c, int) {
        cvtest::ReadLine(c);
        c.Send("1Here\t/here\th.test\t70\r\n"
               "1Short\t/short\th.test\r\n"
               "0Plus\t/plus\th.test\t70\t+\r\n"
               "1Other port\t/o\th.test\t7\r\n"
               "\r\n"
               "1Last\t/last\th.test\t70");
    });
    std::string page1;
    // The sizes are the caller's read buffer. With 1 byte per read the page is handed over in the
    // smallest possible pieces, and that page becomes the reference for the larger buffers.
    for (LONG size : {1, 7, 4096}) {
        SCOPED_TRACE(size);
        FetchResult r = cvtest::Fetch(Url("/1/x"), size);
        EXPECT_EQ(r.LastRead, 0);
        if (page1.empty())
            page1 = r.Body;
        EXPECT_EQ(r.Body, page1);
    }
    // The full text is compared so that a lost or doubled character shows up. The "+" field is
    // gone, port 7 is not mixed up with 70, and the closing DL is written although the menu never
    // sent its "." line.
    EXPECT_EQ(page1, "<TITLE>Gopher (" + ip + ")</TITLE>\n<H1>Gopher Menu</H1>\n\n<DL>\n\n"
                     "<DD> <A HREF=\"gopher://h.test:70/1/here\"><IMG SRC=corvane-internal-gopher-menu> Here</A>\n"
                     "<DD> <A HREF=\"gopher://h.test:70/0/plus\"><IMG SRC=corvane-internal-gopher-text> Plus</A>\n"
                     "<DD> <A HREF=\"gopher://h.test:7/1/o\"><IMG SRC=corvane-internal-gopher-menu> Other port</A>\n"
                     "<DD> <A HREF=\"gopher://h.test:70/1/last\"><IMG SRC=corvane-internal-gopher-menu> Last</A>\n"
                     "</DL>\n");
}

TEST_F(GopherScript, SameServerLinksAreRelativeOnlyOnTheSamePort)
{
    std::string ip = cvtest::LoopbackAddress(6);
    int port = 0;
    // The port is captured by reference because it is known only once the server exists. It is
    // filled in below, before the fetch makes the first connection, so the menu names the real
    // port.
    server = std::make_unique<ScriptServer>(ip, [&ip, &port](ScriptConn &c, int) {
        cvtest::ReadLine(c);
        c.Send("1Same\t/same\t" + ip + "\t" + std::to_string(port) + "\r\n"
               "1Default port\t/d\t" + ip + "\t70\r\n"
               "1Last\t/last\t" + ip + "\t" + std::to_string(port) + "");
    });
    port = server->Port();
    FetchResult r = cvtest::Fetch(Url("/1/x"));
    PageReading page = cvtest::ReadPage(r.Body);
    ASSERT_EQ(page.Links.size(), 3u) << r.Body;
    EXPECT_EQ(page.Links[0].Href, "/1/same");
    // The same address on port 70 counts as another server, so the link has to spell out host and
    // port; a relative link would lead back to the scripted server's port.
    EXPECT_EQ(page.Links[1].Href, "gopher://" + ip + ":70/1/d");
    EXPECT_EQ(page.Links[2].Href, "/1/last") << "the unterminated last line is an item too";
}

TEST_F(GopherScript, IndexSearchSendsTheWordsWithTheSelector)
{
    Start(7, "0Hit <one>\t/hit\th.test\t70\r\n.\r\n");
    FetchResult r = cvtest::Fetch(Url("/7/find?two%20words"));
    ASSERT_EQ(Requests().size(), 1u);
    // The search words stay attached to the selector with the question mark and are decoded with
    // it, so "%20" arrives as a real space.
    EXPECT_EQ(Requests()[0], "/find?two words\r\n");
    EXPECT_NE(r.Body.find("<H1>Search Results</H1>"), std::string::npos);
    PageReading page = cvtest::ReadPage(r.Body);
    EXPECT_TRUE(page.Errors.empty());
    ASSERT_EQ(page.Links.size(), 1u);
    EXPECT_EQ(page.Links[0].Text, "Hit <one>");
}

// ---------------------------------------------------------------- CSO

TEST_F(GopherScript, CsoQueryGroupsEntries)
{
    // Entry lines carry a code, an entry number and a field. The bare "-200" and the "-200:2"
    // without a field come between the two entries, and neither may become a heading or a line of
    // text.
    Start(8, "102:2:There were 2 matches to your request.\r\n"
             "-200:1:     name: Ann <Admin>\r\n"
             "-200:1:    email: ann@x.test\r\n"
             "-200\r\n"
             "-200:2\r\n"
             "-200:2:     name: Bob \"B\"\r\n"
             "-200:2:    phone: 1 & 2\r\n"
             "200:Ok.\r\n");
    FetchResult r = cvtest::Fetch(Url("/2?name=ann"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(r.ReadError, 0);
    ASSERT_EQ(Requests().size(), 1u);
    // A CSO request has no selector: what follows the question mark is sent after the word
    // "query".
    EXPECT_EQ(Requests()[0], "query name=ann\r\n");
    PageReading page = cvtest::ReadPage(r.Body);
    EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors) << r.Body;
    // The first field of each entry becomes its heading, and the other fields go into the
    // preformatted text. Leading blanks and the CR are kept in the heading, while the line feed is
    // not. The 102 and 200 status lines appear in neither place.
    EXPECT_EQ(page.Headings, (std::vector<std::string>{"     name: Ann <Admin>\r", "     name: Bob \"B\"\r"}));
    EXPECT_EQ(page.Pre, "    email: ann@x.test\r\n    phone: 1 & 2\r\n") << r.Body;
    EXPECT_NE(r.Body.find("<H1>CSO Search Results</H1>"), std::string::npos);
}

TEST_F(GopherScript, CsoErrorReplyIsShown)
{
    Start(9, "501:No matches to your <query>.\r\n");
    FetchResult r = cvtest::Fetch(Url("/2?name=nobody"));
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_EQ(r.ReadError, 0);
    PageReading page = cvtest::ReadPage(r.Body);
    EXPECT_TRUE(page.Errors.empty()) << r.Body;
    // Only the three digits of the code are removed, so the shown text begins with the colon.
    EXPECT_EQ(page.Pre, ":No matches to your <query>.\r\n");
}

// ---------------------------------------------------------------- own pages and failures

TEST_F(GopherScript, OwnPagesOpenNoConnection)
{
    // The reply is never used; the server supplies a valid address for the URLs and counts
    // connections that must not happen.
    Start(10, "");
    struct Case {
        std::string Path, Header;
        LONG IoErr;
    };
    // An index or CSO URL without a question mark gives a search form and no error. Types "I" and
    // "9" give the error page with error 9, yet opening still succeeds so that the page can be
    // read.
    const Case cases[] = {
        {"/7/find", "<H1>Searchable Index</H1> <ISINDEX>\n", 0},
        {"/2", "<H1>Searchable CSO Index</H1> <ISINDEX>\n", 0},
        {"/2name", "<H1>Searchable CSO Index</H1> <ISINDEX>\n", 0},
        {"/I/picture.gif", "<H1>Gopher Error</H1>", 9},
        {"/9/file.bin", "<H1>Gopher Error</H1>", 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        FetchResult r = cvtest::Fetch(Url(c.Path));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.OpenError, c.IoErr);
        EXPECT_EQ(r.LastRead, 0);
        // The first read takes the whole page, which fits the default buffer, and the second
        // returns 0 for the end.
        EXPECT_EQ(r.Reads, 2);
        EXPECT_EQ(r.Body.rfind("<TITLE>Gopher (" + server->Ip() + ")</TITLE>\n" + c.Header, 0), 0u) << r.Body;
        if (c.IoErr) {
            EXPECT_NE(r.Body.find("Unknown or unsupported document type."), std::string::npos);
        }
        // With no host to look up or connect to, the reply status is the only one reported.
        std::vector<ProtoCall> s = cvtest::RequestStatuses(r);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].Words[0], PROTOSTATUS_REPLY);
    }
    EXPECT_EQ(server->Connections(), 0);
}

TEST_F(GopherScript, FailuresGiveTheErrorPage)
{
    Start(11, "");
    const char *names[] = {"known.test", "127.0.0.1"};
    // Installs one name and address pair. The name "nowhere.test" is not in it, which makes the
    // lookup below fail without asking a real name server.
    SocketSetTestHosts(names, 1);
    std::string ip = cvtest::LoopbackAddress(12);
    // A port picked as free on an address where this test starts no server, so that connecting to
    // it fails.
    int closedPort = cvtest::FreePort(ip);
    struct Case {
        std::string Url, Text;
        LONG IoErr;
    };
    const std::string fallback =
        "The information server either is not accessible or is refusing to serve the document to you.";
    // Error 9 marks URLs rejected before any network use, error 10 a failed lookup or connection.
    // The escaped line breaks would decode to a second request line, "quit", and 99999 is above
    // the highest port, 65535.
    const Case cases[] = {
        {"gopher:/1/", "Error parsing URL address.", 9},
        {"gopher://", "Error parsing URL address.", 9},
        {Url("/0/a%0d%0aquit"), "Error parsing URL address.", 9},
        {Url("/0/a%0aquit"), "Error parsing URL address.", 9},
        {"gopher://" + server->Ip() + ":99999/", "Error parsing URL address.", 9},
        {"gopher://nowhere.test/1/", "Unable to resolve hostname.", 10},
        {cvtest::Base(ip, closedPort) + "/1/", fallback, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Url);
        FetchResult r = cvtest::Fetch(c.Url);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.OpenError, c.IoErr);
        EXPECT_EQ(r.LastRead, 0);
        EXPECT_TRUE(cvtest::IsErrorPage(r.Body));
        EXPECT_NE(r.Body.find("<strong><p>" + c.Text + "</strong></p>"), std::string::npos) << r.Body;
        EXPECT_NE(r.Body.find("<RIGHT><H6>gopher.protocol 25.0</H6></RIGHT>\n"), std::string::npos);
        PageReading page = cvtest::ReadPage(r.Body);
        EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors);
    }
    // Clears the host table so that later tests do not inherit this one's names.
    SocketSetTestHosts(nullptr, 0);
    EXPECT_EQ(server->Connections(), 0) << "a selector that is no single line is never sent";
}

// ---------------------------------------------------------------- line limits and breaks

// A line of the buffer's size or more is cut there; the rest of that line
// is dropped and the document goes on.
TEST_F(GopherScript, OverlongLineIsCutAndTheRestFollows)
{
    struct Case {
        std::string Reply;
        std::string MustShow, MustNotShow;
    };
    const std::string fits(255, 'a');
    // The lengths sit around the limit: 255 characters plus the line feed still fit, while 256 and
    // 257 do not. In the 600-character cases about 350 characters are left after the cut, more
    // than another buffer of that size, so dropping must continue until the line feed or the
    // close. "TAIL" shows whether any of the rest came back as a line of its own.
    const Case cases[] = {
        {fits + "\n", fits + "\n", ""},
        {fits + "\nnext\n", "next\n", ""},
        {fits, fits, ""},
        {std::string(256, 'b') + "\nnext\n", std::string(255, 'b'), ""},
        {std::string(257, 'b') + "\nnext\n", "b\nnext\n", ""},
        {"x\n" + std::string(600, 'c') + "TAIL\nnext\n", "c\nnext\n", "TAIL"},
        {"x\n" + std::string(600, 'c') + "TAIL", std::string(250, 'c'), "TAIL"},
    };
    int index = 13;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Reply.size());
        Start(index++, c.Reply);
        FetchResult r = cvtest::Fetch(Url("/0/long"));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.LastRead, 0);
        // A cut line does not count as a broken transfer; the Ctrl-C test expects 1 in this field.
        EXPECT_EQ(r.BrokenAfter, 0);
        EXPECT_NE(r.Body.find(c.MustShow), std::string::npos) << r.Body;
        if (!c.MustNotShow.empty())
            EXPECT_EQ(r.Body.find(c.MustNotShow), std::string::npos) << r.Body;
    }
    // A menu line of any length is cut too, and the next items follow.
    Start(19, "1" + std::string(400, 'm') + "\t/sel\th.test\t70\r\n1Next\t/n\th.test\t70\r\n");
    FetchResult menu = cvtest::Fetch(Url("/1/"));
    EXPECT_EQ(menu.LastRead, 0);
    // The cut falls inside the 400-character display text, so that item loses its selector, host
    // and port. The following line must still be read from its own start.
    EXPECT_NE(menu.Body.find("> Next</A>"), std::string::npos) << menu.Body;
}

// Info lines as real servers send them name hosts no link can go to: they
// are shown as text, neither linked nor dropped.
TEST_F(GopherScript, LinesWithHostsThatCannotBeLinkedAreShownAsText)
{
    Start(21, "iWelcome to <this> server\tfake\t(NULL)\t0\r\n"
              "iAnother info line\t\terror.host\t1\r\n"
              "1Bad host\t/y\tevil\"host\t70\r\n"
              "1Good\t/g\th.test\t70\r\n"
              ".\r\n");
    FetchResult r = cvtest::Fetch(Url("/1/"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    EXPECT_NE(r.Body.find("<DD> Welcome to &lt;this&gt; server\n"), std::string::npos) << r.Body;
    // Only the text is required here, without the DD before it, because "error.host" is a
    // well-formed name and the check leaves open whether the item is linked.
    EXPECT_NE(r.Body.find("Another info line"), std::string::npos) << r.Body;
    EXPECT_NE(r.Body.find("<DD> Bad host\n"), std::string::npos) << r.Body;
    // The item's text is shown, but nothing of its host may reach the page, since the quote in it
    // would end the HREF attribute.
    EXPECT_EQ(r.Body.find("evil"), std::string::npos) << r.Body;
    EXPECT_NE(r.Body.find("<A HREF=\"gopher://h.test:70/1/g\">"), std::string::npos) << r.Body;
}

TEST_F(GopherScript, CtrlCStopsTheRead)
{
    std::string ip = cvtest::LoopbackAddress(20);
    server = std::make_unique<ScriptServer>(ip, [](ScriptConn &c, int) {
        cvtest::ReadLine(c);
        c.Send("line one\r\n");
        // Keeps the connection open after the one line, so the read can end only through the
        // signal and not through the server closing.
        c.WaitClosed(10000);
    });
    // Raised between two reads.
    FetchOptions o;
    // Acts only once some bytes have arrived, so the first line is delivered before the break is
    // raised.
    o.BeforeRead = [](size_t got) {
        if (got > 0)
            SetSignal(SIGBREAKF_CTRL_C, SIGBREAKF_CTRL_C);
        return true;
    };
    FetchResult r = cvtest::Fetch(Url("/0/x"), 4096, o);
    // Clears the signal in case it is still pending; otherwise it would break the next fetch
    // before its first read.
    SetSignal(0, SIGBREAKF_CTRL_C);
    EXPECT_NE(r.Body.find("line one"), std::string::npos);
    // A break ends in -1 and not in 0, which is how the caller tells it from a normal end of the
    // document.
    EXPECT_EQ(r.LastRead, -1);
    EXPECT_EQ(r.ReadError, 4);
    EXPECT_EQ(r.BrokenAfter, 1);

    // Raised while the read waits for a server that sends nothing more.
    Task *me = FindTask(nullptr);
    std::thread breaker;
    o.BeforeRead = [&](size_t got) {
        // The joinable test starts the thread just once. Assigning to a std::thread that is still
        // joinable would terminate the program.
        if (got > 0 && !breaker.joinable())
            breaker = std::thread([me] {
                // The delay gives the main thread time to enter the read and wait there, so the
                // signal has to wake it instead of being found beforehand.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                Signal(me, SIGBREAKF_CTRL_C);
            });
        return true;
    };
    r = cvtest::Fetch(Url("/0/x"), 4096, o);
    // If no data ever arrived, no thread was started and there is nothing to join. The join comes
    // before the signal is cleared, because a thread still sleeping could raise it again
    // afterwards.
    if (breaker.joinable())
        breaker.join();
    SetSignal(0, SIGBREAKF_CTRL_C);
    EXPECT_EQ(r.LastRead, -1);
    EXPECT_EQ(r.ReadError, 4);
    EXPECT_EQ(r.BrokenAfter, 1);
}

}  // namespace
