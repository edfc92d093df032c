// The gopher handler against real servers on loopback: gophernicus (its
// gophermap menus, info lines, CRLF text files) and pygopherd (menus with
// gopher+ fields, raw text files without a final newline), each page read
// independently, and a crawl over every same-server link.
#include "gopher/gopher_servers.h"

#include <sys/stat.h>

#include <deque>
#include <set>

namespace {

using cvtest::FetchResult;
using cvtest::PageReading;
using cvtest::PeerProcess;

// What both servers serve: text files that hold markup, a lone "." line and
// no final newline.
const std::string kCode = "#include <stdio.h>\nint main(void) { return 1 < 2 && 3 > 2; }\n";
const std::string kDotted = "first line\n.\nafter the dot\n..\nlast line without newline";

struct Trees {
    std::string Parent, Nicus, Pyg;
    ~Trees()
    {
        if (!Parent.empty())
            cvtest::RemoveTree(Parent);
    }
};

// The served trees, made once per test program; readable by nobody.
Trees &Served()
{
    static Trees t = [] {
        Trees t;
        t.Parent = cvtest::MakePeerDir("gopherroot");
        t.Nicus = t.Parent + "/nicus";
        t.Pyg = t.Parent + "/pyg";
        for (const std::string &root : {t.Nicus, t.Pyg}) {
            mkdir(root.c_str(), 0755);
            mkdir((root + "/sub").c_str(), 0755);
            cvtest::WriteFile(root + "/code.c", kCode);
            cvtest::WriteFile(root + "/dotted.txt", kDotted);
            cvtest::WriteFile(root + "/sub/inner.txt", "inner\n");
        }
        // Display texts and hosts with quotes and angle brackets; the two
        // items whose host could leave the attribute must not be linked.
        cvtest::WriteFile(t.Nicus + "/gophermap",
                          "Welcome to <b>the</b> \"test\" server\n"
                          "1The sub <dir>\t/sub\n"
                          "0Code \"quoted\" & <angled>\t/code.c\n"
                          "0Dotted text\t/dotted.txt\n"
                          "1Elsewhere \"quoted\"\t/x\tother.test\t70\n"
                          "1Bad host\t/y\tevil\"host\t70\n"
                          "1Worse host\t/y\t<b>\t70\n"
                          "IPicture\t/pic.gif\n"
                          "hWeb <link>\tURL:http://w.test/\n");
        cvtest::WriteFile(t.Pyg + "/odd <\"name\">.txt", "odd\n");
        return t;
    }();
    return t;
}

class GopherPeers : public cvtest::HostTest {
protected:
    void TearDown() override
    {
        std::string a = nicus.Dir, b = pyg.Dir;
        nicus.Stop();
        pyg.Stop();
        if (!a.empty())
            cvtest::RemoveTree(a);
        if (!b.empty())
            cvtest::RemoveTree(b);
        cvtest::HostTest::TearDown();
    }
    bool Nicus()
    {
        nicus.Dir = cvtest::MakePeerDir("gophernicus");
        nicus.Ip = cvtest::LoopbackAddress(1);
        nicus.Port = cvtest::FreePort(nicus.Ip);
        return cvtest::StartGophernicus(nicus, Served().Nicus);
    }
    bool Pyg()
    {
        pyg.Dir = cvtest::MakePeerDir("pygopherd");
        pyg.Ip = cvtest::LoopbackAddress(2);
        pyg.Port = cvtest::FreePort(pyg.Ip);
        return cvtest::StartPygopherd(pyg, Served().Pyg);
    }
    static std::string Url(const PeerProcess &p, const std::string &path = "") { return cvtest::Base(p.Ip, p.Port) + path; }

    // Fetches every same-server link of a menu, text or search item from
    // the start page on; each must give a page that is not the error page.
    void Crawl(const PeerProcess &p, size_t expectedAtLeast)
    {
        std::deque<std::string> todo{"/1/"};
        std::set<std::string> seen{"/1/"};
        size_t fetched = 0;
        while (!todo.empty() && fetched < 60) {
            std::string path = todo.front();
            todo.pop_front();
            SCOPED_TRACE(path);
            FetchResult r = cvtest::Fetch(Url(p, path));
            ++fetched;
            ASSERT_TRUE(r.Opened);
            EXPECT_EQ(r.LastRead, 0);
            EXPECT_FALSE(cvtest::IsErrorPage(r.Body)) << r.Body;
            PageReading page = cvtest::ReadPage(r.Body);
            EXPECT_TRUE(page.Read);
            EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors) << r.Body;
            for (const cvtest::PageLink &l : page.Links) {
                // Relative links are the same-server ones.
                if (l.Href.size() < 2 || l.Href[0] != '/')
                    continue;
                char type = l.Href[1];
                if (type != '0' && type != '1' && type != '7')
                    continue;
                if (seen.insert(l.Href).second)
                    todo.push_back(l.Href);
            }
        }
        EXPECT_GE(fetched, expectedAtLeast);
    }
    PeerProcess nicus, pyg;
};

// ---------------------------------------------------------------- gophernicus

TEST_F(GopherPeers, GophernicusMenuIsAListOfEscapedLinks)
{
    ASSERT_TRUE(Nicus()) << nicus.Log();
    for (std::string url : {Url(nicus), Url(nicus, "/"), Url(nicus, "/1/")}) {
        SCOPED_TRACE(url);
        FetchResult r = cvtest::Fetch(url);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Type, "text/html");
        EXPECT_EQ(r.LastRead, 0);
        EXPECT_EQ(r.Body.rfind("<TITLE>Gopher (" + nicus.Ip + ")</TITLE>\n<H1>Gopher Menu</H1>\n", 0), 0u) << r.Body;
        EXPECT_NE(r.Body.find("</DL>\n"), std::string::npos);
        PageReading page = cvtest::ReadPage(r.Body);
        ASSERT_TRUE(page.Read);
        EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors) << r.Body;

        std::map<std::string, cvtest::PageLink> byText;
        for (auto &l : page.Links)
            byText[l.Text] = l;
        std::string here = "//" + nicus.Ip + ":" + std::to_string(nicus.Port);
        struct Want {
            std::string Text, Href, Icon;
        };
        const Want wants[] = {
            {"The sub <dir>", "/1/sub", "corvane-internal-gopher-menu"},
            {"Code \"quoted\" & <angled>", "/0/code.c", "corvane-internal-gopher-text"},
            {"Dotted text", "/0/dotted.txt", "corvane-internal-gopher-text"},
            {"Elsewhere \"quoted\"", "gopher://other.test:70/1/x", "corvane-internal-gopher-menu"},
            {"Picture", "gopher:" + here + "//pic.gif", "corvane-internal-gopher-error"},
        };
        for (const Want &w : wants) {
            SCOPED_TRACE(w.Text);
            ASSERT_EQ(byText.count(w.Text), 1u) << r.Body;
            EXPECT_EQ(byText[w.Text].Href, w.Href);
            EXPECT_EQ(byText[w.Text].Icon, w.Icon);
        }
        // The info line is an item of its own (its host is gophernicus'
        // placeholder); the items with unsafe hosts are not there at all.
        EXPECT_EQ(byText.count("Welcome to <b>the</b> \"test\" server"), 1u);
        EXPECT_EQ(byText.count("Bad host"), 0u);
        EXPECT_EQ(byText.count("Worse host"), 0u);
        EXPECT_EQ(r.Body.find("evil"), std::string::npos);
        // The http item links with its own scheme to the item's server.
        ASSERT_EQ(byText.count("Web <link>"), 1u);
        EXPECT_EQ(byText["Web <link>"].Href.rfind("http:" + here + "/", 0), 0u) << byText["Web <link>"].Href;
    }
}

// Every line of the root menu as the server sends it is on the page: as a
// link, or as text when it cannot be linked.
TEST_F(GopherPeers, GophernicusRootMenuShowsEveryLine)
{
    ASSERT_TRUE(Nicus()) << nicus.Log();
    std::string raw;
    ASSERT_EQ(cvtest::RunCommand("/usr/bin/python3 -c 'import socket,sys\n"
                                 "s=socket.create_connection((sys.argv[1],int(sys.argv[2])))\n"
                                 "s.sendall(b\"\\r\\n\")\n"
                                 "d=b\"\"\n"
                                 "while True:\n"
                                 "  b=s.recv(65536)\n"
                                 "  if not b: break\n"
                                 "  d+=b\n"
                                 "sys.stdout.write(d.decode(\"latin-1\"))' " +
                                     nicus.Ip + " " + std::to_string(nicus.Port),
                                 &raw),
              0)
        << raw;
    size_t lines = 0;
    for (size_t at = 0, end; (end = raw.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = raw.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line != "." && line.find('\t') != std::string::npos)
            ++lines;
    }
    ASSERT_GE(lines, 9u) << raw;
    FetchResult r = cvtest::Fetch(Url(nicus, "/1/"));
    ASSERT_TRUE(r.Opened);
    size_t rows = 0;
    for (size_t at = 0; (at = r.Body.find("<DD>", at)) != std::string::npos; ++at)
        ++rows;
    EXPECT_EQ(rows, lines) << raw << "\n----\n" << r.Body;
    EXPECT_NE(r.Body.find("<DD> Bad host\n"), std::string::npos) << r.Body;
}

TEST_F(GopherPeers, GophernicusTextFilesShowLiterallyAndWhole)
{
    ASSERT_TRUE(Nicus()) << nicus.Log();
    // gophernicus sends lines with CRLF and adds the last line end; the
    // lone "." is content, not the end.
    auto crlf = [](const std::string &s) {
        std::string out;
        for (char c : s)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n")
            out += "\r\n";
        return out;
    };
    struct Case {
        std::string Path, Expected;
    };
    const Case cases[] = {{"/0/code.c", crlf(kCode)}, {"/0/dotted.txt", crlf(kDotted)}, {"/0/sub/inner.txt", "inner\r\n"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        FetchResult r = cvtest::Fetch(Url(nicus, c.Path));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.LastRead, 0);
        EXPECT_EQ(r.Body.rfind("<TITLE>Gopher (" + nicus.Ip + ")</TITLE>\n<PRE>\n", 0), 0u) << r.Body;
        PageReading page = cvtest::ReadPage(r.Body);
        EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors);
        EXPECT_EQ(page.Pre, c.Expected);
    }
    FetchResult r = cvtest::Fetch(Url(nicus, "/0/code.c"));
    EXPECT_NE(r.Body.find("#include &lt;stdio.h&gt;"), std::string::npos);
}

TEST_F(GopherPeers, GophernicusCrawl)
{
    ASSERT_TRUE(Nicus()) << nicus.Log();
    Crawl(nicus, 5);
}

// ---------------------------------------------------------------- pygopherd

TEST_F(GopherPeers, PygopherdMenuWithGopherPlusFields)
{
    ASSERT_TRUE(Pyg()) << pyg.Log();
    FetchResult r = cvtest::Fetch(Url(pyg));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.LastRead, 0);
    PageReading page = cvtest::ReadPage(r.Body);
    EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors) << r.Body;
    std::map<std::string, std::string> hrefs;
    for (auto &l : page.Links)
        hrefs[l.Text] = l.Href;
    // No '+' field reaches a link; names with markup are escaped both in
    // the text and in the href (pygopherd shows names without extension).
    EXPECT_EQ(hrefs["sub"], "/1/sub") << r.Body;
    EXPECT_EQ(hrefs["code"], "/0/code.c") << r.Body;
    ASSERT_EQ(hrefs.count("odd <\"name\">"), 1u) << r.Body;
    EXPECT_EQ(hrefs["odd <\"name\">"], "/0/odd%20%3c%22name%22%3e.txt");
    EXPECT_EQ(r.Body.find('+'), std::string::npos) << r.Body;
    EXPECT_NE(r.Body.find("</DL>\n"), std::string::npos) << "a menu without the end line is still closed";
}

TEST_F(GopherPeers, PygopherdTextFilesKeepTheLoneDotAndTheLastLine)
{
    ASSERT_TRUE(Pyg()) << pyg.Log();
    struct Case {
        std::string Path, Expected;
    };
    const Case cases[] = {
        {"/0/dotted.txt", kDotted + "\n"},
        {"/0/code.c", kCode},
        {"/0/odd%20%3c%22name%22%3e.txt", "odd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Path);
        for (LONG size : {1, 7, 4096}) {
            SCOPED_TRACE(size);
            FetchResult r = cvtest::Fetch(Url(pyg, c.Path), size);
            ASSERT_TRUE(r.Opened);
            EXPECT_EQ(r.LastRead, 0);
            PageReading page = cvtest::ReadPage(r.Body);
            EXPECT_TRUE(page.Errors.empty()) << ::testing::PrintToString(page.Errors);
            EXPECT_EQ(page.Pre, c.Expected) << r.Body;
        }
    }
}

TEST_F(GopherPeers, PygopherdCrawl)
{
    ASSERT_TRUE(Pyg()) << pyg.Log();
    Crawl(pyg, 5);
}

}  // namespace
