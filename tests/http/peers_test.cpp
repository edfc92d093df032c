// http.protocol against real servers: nginx (validators, 304, 206 ranges,
// Basic auth, redirects, gzip and chunked bodies, keep-alive), Python's
// http.server (HTTP/1.0, ignores Range), squid and tinyproxy as plain
// proxies (tinyproxy asking for credentials with 407).
#include "common/http_fixture.h"
#include "common/peers.h"

#include "bsdsocket/socket.h"
#include "host/net.h"
#include "interfaces/prefs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::PeerProcess;
using cvtest::RunFetch;

// Makes n bytes that look random but are the same in every run, so that a failure can be repeated.
// The first byte is 61: 7 * 1664525 + 1013904223 is 1025555898, and its top 8 bits are 61.
std::string Data(size_t n)
{
    std::string s;
    unsigned x = 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525 + 1013904223;
        // Takes the top bits, because the low bits of such a generator repeat after a few steps.
        // The calculation relies on unsigned numbers wrapping round.
        s += static_cast<char>(x >> 24);
    }
    return s;
}

// What the tests of the suite share: the two servers, the files they serve, the expected contents
// of these files, and whether each server came up.
struct PeerEnv {
    std::string dir, root, ip;
    PeerProcess nginx, python;
    std::string bin, page;
    bool ok = false, pythonOk = false;
};
// Made in SetUpTestSuite and deleted in TearDownTestSuite, so the servers start once and not for
// each test. Tests must leave the served files as they are.
PeerEnv *penv = nullptr;

class HttpPeers : public cvtest::HostTest {
protected:
    static void SetUpTestSuite()
    {
        penv = new PeerEnv;
        penv->ip = cvtest::LoopbackAddress(60);
        penv->dir = cvtest::MakePeerDir("http-peers");
        penv->root = penv->dir + "/root";
        mkdir(penv->root.c_str(), 0755);
        mkdir((penv->root + "/private").c_str(), 0755);
        // 1048579 bytes, which is 16 buffers of 65536 and 3 bytes over, so the length is no
        // multiple of the largest buffer used below.
        penv->bin = Data(1024 * 1024 + 3);
        // 100001 bytes, nearly all the same letter, so gzip has plenty to shrink.
        penv->page = std::string(100000, 'y') + "\n";
        cvtest::WriteFile(penv->root + "/data.bin", penv->bin);
        cvtest::WriteFile(penv->root + "/page.html", penv->page);
        cvtest::WriteFile(penv->root + "/private/doc.txt", "members only\n");
        // user "web", password "pass"
        std::string hash;
        cvtest::RunCommand("openssl passwd -apr1 pass", &hash);
        // The command's output ends with a newline, which would otherwise get into the middle of
        // the password file's entry.
        while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
            hash.pop_back();
        cvtest::WriteFile(penv->dir + "/htpasswd", "web:" + hash + "\n");
        penv->nginx.Dir = penv->dir + "/nginx";
        mkdir(penv->nginx.Dir.c_str(), 0755);
        penv->nginx.Ip = penv->ip;
        penv->nginx.Port = cvtest::FreePort(penv->ip);
        // Three extra places: one that asks for a login, one that only redirects, and /gz/, which
        // serves the same files compressed. gzip_types * and the minimum length of 1 keep nginx
        // from leaving out a file for its type or size.
        penv->ok = cvtest::StartNginx(
            penv->nginx, penv->root, nullptr,
            "    location /private/ { auth_basic \"Members\"; auth_basic_user_file " + penv->dir + "/htpasswd; }\n"
            "    location = /moved { return 302 /page.html; }\n"
            "    location /gz/ { alias " + penv->root + "/; gzip on; gzip_types *; gzip_min_length 1; }\n");
        penv->python.Dir = penv->dir + "/python";
        mkdir(penv->python.Dir.c_str(), 0755);
        penv->python.Ip = cvtest::LoopbackAddress(61);
        penv->python.Port = cvtest::FreePort(penv->python.Ip);
        // Serves the same directory as nginx, so both servers can be checked against the same
        // expected bytes.
        penv->python.Pid = cvtest::StartProcess({"/usr/bin/python3", "-m", "http.server", "-b", penv->python.Ip, "-d",
                                                 penv->root, std::to_string(penv->python.Port)},
                                                penv->python.Dir + "/peer.log");
        // The port is waited for only if the process started. A missing python leaves pythonOk
        // false and costs just the test that needs it.
        penv->pythonOk = penv->python.Pid > 0 && cvtest::WaitForPort(penv->python.Ip, penv->python.Port, 15000);
    }
    static void TearDownTestSuite()
    {
        // Both servers are stopped before the tree is removed, since their files and logs lie in
        // it.
        penv->nginx.Stop();
        penv->python.Stop();
        cvtest::RemoveTree(penv->dir);
        delete penv;
    }
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        // The skip comes after the base SetUp because TearDown runs for skipped tests too and uses
        // the host.
        if (!penv->ok)
            GTEST_SKIP() << "nginx is missing";
        HostSetOption(host, 92, 1);
        // Counted before the test fetches anything; TearDown wants the same number again.
        sockets = SocketLiveCount();
    }
    void TearDown() override
    {
        if (host) {
            // Connections kept for reuse still hold open sockets, so they are flushed before
            // counting. Without that, every test that keeps one would look like a leak.
            HostFlushNetState(host);
            EXPECT_EQ(SocketLiveCount(), sockets);
        }
        cvtest::HostTest::TearDown();
    }
    std::string Url(const std::string &path) const
    {
        return "http://" + penv->ip + ":" + std::to_string(penv->nginx.Port) + path;
    }
    size_t sockets = 0;
};

TEST_F(HttpPeers, BodiesAreIdenticalForEveryBufferSize)
{
    std::string want = cvtest::Sha256Hex(penv->bin);
    // The buffer of one byte fetches the smaller page, which takes about 100000 reads where
    // data.bin would take over a million.
    for (LONG size : {1, 7, 65536}) {
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = RunFetch("http.protocol", Url(size == 1 ? "/page.html" : "/data.bin"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        // A last read of 0 is the regular end of the body, as opposed to an error that cut it
        // short.
        EXPECT_EQ(r.LastRead, 0);
        // Digests are compared, so that a failure prints 64 characters and not a megabyte of
        // binary data.
        EXPECT_EQ(cvtest::Sha256Hex(r.Body), size == 1 ? cvtest::Sha256Hex(penv->page) : want) << size;
    }
}

TEST_F(HttpPeers, GzipChunkedBodyDecodesToTheFile)
{
    // Gzip is offered to the server only when this preference is set.
    host->Prefs->OfferGzip = TRUE;
    std::vector<std::string> bodies;
    for (LONG size : {7, 65536}) {
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = RunFetch("http.protocol", Url("/gz/page.html"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.Encoding, "gzip");
        // The body is handed over still compressed, with Encoding saying so; only the chunk
        // framing is gone. That is why the test unpacks it with gzip itself.
        bodies.push_back(r.Body);
    }
    EXPECT_EQ(bodies[0], bodies[1]);
    cvtest::WriteFile(penv->dir + "/got.gz", bodies[0]);
    std::string out;
    // The exit status is that of sha256sum, the last command of the pipe. A body gzip cannot
    // unpack therefore shows up in the digest check and not here.
    ASSERT_EQ(cvtest::RunCommand("gzip -dc " + penv->dir + "/got.gz | sha256sum", &out), 0);
    // sha256sum prints 64 hex digits and then a file name, which is cut off.
    EXPECT_EQ(out.substr(0, 64), cvtest::Sha256Hex(penv->page));
}

TEST_F(HttpPeers, ValidatorsGiveNotModified)
{
    FetchResult first = RunFetch("http.protocol", Url("/page.html"));
    ASSERT_TRUE(first.Opened);
    EXPECT_FALSE(first.ETag.empty());
    EXPECT_FALSE(first.LastModified.empty());
    FetchOptions o;
    // Only a pointer is passed, so first has to live until the fetch is over.
    o.EntityTag = first.ETag.c_str();
    FetchResult byTag = RunFetch("http.protocol", Url("/page.html"), o);
    ASSERT_TRUE(byTag.Opened);
    // A 304 counts as a successful open. New being 0 is what tells the caller to go on using its
    // own copy.
    EXPECT_EQ(byTag.New, 0);
    EXPECT_EQ(byTag.Body, "");
    FetchOptions d;
    d.IfModifiedSince = first.LastModified.c_str();
    FetchResult byDate = RunFetch("http.protocol", Url("/page.html"), d);
    ASSERT_TRUE(byDate.Opened);
    EXPECT_EQ(byDate.New, 0);
    EXPECT_EQ(HostKeptConnectionCount(host), 1u) << "a 304 leaves the connection clean";
}

TEST_F(HttpPeers, ResumeGetsTheRestOfTheFile)
{
    FetchOptions o;
    o.Resume = 1000;
    FetchResult r = RunFetch("http.protocol", Url("/data.bin"), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    // Resuming at 1000 asks for everything from byte 1000 on, counted from 0, and the body holds
    // only that part.
    EXPECT_EQ(r.Body, penv->bin.substr(1000));
}

TEST_F(HttpPeers, ServerThatIgnoresRangeIsNoResume)
{
    if (!penv->pythonOk)
        GTEST_SKIP() << "python http.server did not start";
    std::string base = "http://" + penv->python.Ip + ":" + std::to_string(penv->python.Port);
    FetchOptions o;
    o.Resume = 1000;
    FetchResult r = RunFetch("http.protocol", base + "/data.bin", o);
    // The server answers with the whole file from its first byte, which would be wrong as a
    // continuation. The open is refused with error 0, so the caller can tell this from a real
    // failure and fetch afresh, as done next.
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, 0);
    FetchResult whole = RunFetch("http.protocol", base + "/data.bin");
    ASSERT_TRUE(whole.Opened);
    EXPECT_EQ(cvtest::Sha256Hex(whole.Body), cvtest::Sha256Hex(penv->bin));
    EXPECT_EQ(HostKeptConnectionCount(host), 0u) << "HTTP/1.0 is never kept";
}

TEST_F(HttpPeers, BasicAuthLoginLoop)
{
    FetchOptions o;
    // The first login is wrong, so the server asks again and the second one is used.
    o.Logins = {{LoginAnswer::Give, "web", "wrong"}, {LoginAnswer::Give, "web", "pass"}};
    FetchResult r = RunFetch("http.protocol", Url("/private/doc.txt"), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "members only\n");
    // Counts the login calls without bit 0x80 in their fourth word. Each of these must name the
    // realm from the nginx configuration, and there is one for each login given.
    int asked = 0;
    for (auto &l : r.Logins())
        if (!(l.Words[3] & 0x80)) {
            EXPECT_EQ(l.Texts[1], "Members");
            ++asked;
        }
    EXPECT_EQ(asked, 2);
    // Name and password stand in the URL this time and no login is scripted, so the fetch has to
    // take them from there.
    FetchResult url = RunFetch("http.protocol", "http://web:pass@" + penv->ip + ":" + std::to_string(penv->nginx.Port) +
                                                    "/private/doc.txt");
    ASSERT_TRUE(url.Opened);
    EXPECT_EQ(url.Body, "members only\n");
    FetchResult none = RunFetch("http.protocol", Url("/private/doc.txt"), {});
    EXPECT_EQ(none.OpenError, PROTOERR_NOMEM) << "the owner had no login to give";
}

TEST_F(HttpPeers, RedirectAndNotFound)
{
    FetchResult r = RunFetch("http.protocol", Url("/moved"));
    ASSERT_TRUE(r.Opened);
    // The redirect is not followed but reported, and as a full URL, although the configuration
    // names only a path.
    EXPECT_EQ(r.Redirect, Url("/page.html"));
    FetchResult nf = RunFetch("http.protocol", Url("/missing"));
    EXPECT_EQ(nf.OpenError, PROTOERR_NOTFOUND);
}

TEST_F(HttpPeers, PlainProxies)
{
    PeerProcess squid;
    squid.Dir = cvtest::MakePeerDir("squid-http");
    squid.Ip = cvtest::LoopbackAddress(62);
    squid.Port = cvtest::FreePort(squid.Ip);
    // Without squid this part is passed over and the tinyproxy part still runs.
    if (cvtest::StartSquid(squid)) {
        FetchOptions o;
        o.Proxy = "PROXY " + squid.Ip + ":" + std::to_string(squid.Port);
        FetchResult r = RunFetch("http.protocol", Url("/data.bin"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(cvtest::Sha256Hex(r.Body), cvtest::Sha256Hex(penv->bin));
        squid.Stop();
        // The log line with the full URL proves that the request went through the proxy and not
        // straight to nginx. It is read after squid has stopped.
        EXPECT_NE(cvtest::ReadFile(squid.Dir + "/access.log").find("GET " + Url("/data.bin")), std::string::npos);
    }
    cvtest::RemoveTree(squid.Dir);

    PeerProcess tp;
    tp.Dir = cvtest::MakePeerDir("tinyproxy-http");
    tp.Ip = cvtest::LoopbackAddress(63);
    tp.Port = cvtest::FreePort(tp.Ip);
    if (!cvtest::StartTinyproxy(tp, penv->nginx.Port, "px", "secret"))
        GTEST_SKIP() << "tinyproxy is missing";
    FetchOptions o;
    o.Proxy = "PROXY " + tp.Ip + ":" + std::to_string(tp.Port);
    // A single login is scripted, for the proxy; the page itself needs none.
    o.Logins = {{LoginAnswer::Give, "px", "secret"}};
    FetchResult r = RunFetch("http.protocol", Url("/page.html"), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, penv->page);
    std::vector<ProtoCall> proxyLogins;
    // Bit 0x08 in the fourth word picks out the logins asked for by a proxy.
    for (auto &l : r.Logins())
        if (l.Words[3] & 0x08)
            proxyLogins.push_back(l);
    ASSERT_EQ(proxyLogins.size(), 1u);
    // The whole word is compared here, so no other bit may be set, 0x80 included.
    EXPECT_EQ(proxyLogins[0].Words[3], 0x08u);
    EXPECT_EQ(proxyLogins[0].Texts[1], "Tinyproxy");
    FetchOptions refused;
    refused.Proxy = o.Proxy;
    // Refusing to log in ends with the proxy's own error, unlike the PROTOERR_NOMEM of a fetch
    // that had no login to give.
    refused.Logins = {{LoginAnswer::Refuse, "", ""}};
    FetchResult no = RunFetch("http.protocol", Url("/page.html"), refused);
    EXPECT_EQ(no.OpenError, PROTOERR_PROXYAUTH);
    tp.Stop();
    cvtest::RemoveTree(tp.Dir);
}

TEST_F(HttpPeers, KeepAliveReuseAcrossFetches)
{
    for (int i = 0; i < 3; ++i) {
        // The query changes nothing about the file served, but marks these requests in a log
        // shared by all tests of the suite.
        FetchResult r = RunFetch("http.protocol", Url("/page.html?reuse"));
        ASSERT_TRUE(r.Opened);
    }
    // Each line starts with nginx's connection number.
    std::vector<std::string> lines = cvtest::LogLinesWith(penv->nginx.Dir + "/access.log", "?reuse", 3);
    ASSERT_EQ(lines.size(), 3u);
    // The text up to the first blank is the connection number. The same number in the first and
    // the last line means the third fetch still used the connection of the first.
    EXPECT_EQ(lines[0].substr(0, lines[0].find(' ')), lines[2].substr(0, lines[2].find(' ')));
}

}  // namespace
