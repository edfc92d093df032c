// http.protocol against a scripted loopback server: the request as sent,
// the reply parsing and its statuses, bodies and their endings, keep-alive,
// logins, proxies, uploads and breaks.
#include "common/http_fixture.h"
#include "common/peers.h"

#include "bsdsocket/socket.h"
#include "host/net.h"
#include "interfaces/prefs.h"
#include "protocols/protolib.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::RunFetch;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

class HttpScript : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        HostSetOption(host, 92, 1);
        HostSetOption(host, 79, 1);
        sockets = SocketLiveCount();
        ip = cvtest::LoopbackAddress(index++);
    }
    void TearDown() override
    {
        HostFlushNetState(host);
        SetSignal(0, SIGBREAKF_CTRL_C);
        EXPECT_EQ(SocketLiveCount(), sockets) << "a socket was left behind";
        cvtest::HostTest::TearDown();
    }
    std::string Url(const ScriptServer &s, const std::string &path = "/") const
    {
        return "http://" + s.Ip() + ":" + std::to_string(s.Port()) + path;
    }
    // A server answering every request on every connection with reply.
    static ScriptServer::Handler Answer(std::string reply, bool keep = true)
    {
        return [reply, keep](ScriptConn &c, int) {
            for (;;) {
                std::string req = c.ReadRequest();
                if (req.empty())
                    return;
                c.Send(reply);
                if (!keep)
                    return;
            }
        };
    }
    static int index;
    std::string ip;
    size_t sockets = 0;
};
int HttpScript::index = 0;

std::string Reply(const std::string &status, const std::string &headers, const std::string &body)
{
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

// ------------------------------------------------------------ the request

TEST_F(HttpScript, GoldenRequestPinsTheHeaderOrder)
{
    std::string seen;
    ScriptServer s(ip, [&](ScriptConn &c, int) {
        seen = c.ReadRequest();
        c.Send(Reply("200 OK", "", "ok"));
    });
    HostSetOption(host, 88, 1);
    host->Prefs->AcceptLanguage = const_cast<STRPTR>("da, en;q=0.5");
    FetchOptions o;
    o.Referrer = "http://ref.example/";
    o.IfModifiedSince = "Sat, 01 Jan 2000 00:00:00 GMT";
    o.EntityTag = "\"abc\"";
    o.RequestFlags = PROTOREQ_NOCACHE | PROTOREQ_NOCOMPRESSION;
    o.Cookies = {{ip, "a=1"}};
    o.Identity = 2;
    FetchResult r = RunFetch("http.protocol", "http://us:pw@" + ip + ":" + std::to_string(s.Port()) + "/p%41 th?q#frag", o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "ok");
    std::string agent2 = "Mozilla/5.0 (AmigaOS; PowerPC; rv:102.0) Gecko/20100101";
    std::string agent8 = "Corvane/25.0 (AmigaOS 4.1; PowerPC)";
    EXPECT_EQ(seen, "GET /p%41%20th?q HTTP/1.1\r\n"
                    "Pragma: no-cache\r\n"
                    "Authorization: Basic dXM6cHc=\r\n"
                    "If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT\r\n"
                    "If-None-Match: \"abc\"\r\n"
                    "Host: " + ip + ":" + std::to_string(s.Port()) + "\r\n"
                    "Connection: keep-alive\r\n"
                    "User-Agent: " + agent2 + " " + agent8 + "\r\n"
                    "Accept-Language: da, en;q=0.5\r\n"
                    "Cookie: a=1\r\n"
                    "Accept: text/html;level=3\r\nAccept: text/html;version=3.0\r\nAccept: */*\r\n"
                    "DNT: 1\r\n"
                    "Referer: http://ref.example/\r\n"
                    "\r\n");
    EXPECT_EQ(r.TextsOutstanding, 0);
    EXPECT_TRUE(r.Logins().empty()) << "the URL's credentials need no login";
    EXPECT_EQ(r.Statuses(), (std::vector<IPTR>{0x15, 1, 0x1A, 0x1B, 0x1C}));
    EXPECT_TRUE(r.RequestFlagsAfter & PROTOREQ_HEADERSTAKEN);
}

TEST_F(HttpScript, UnsafeHeaderValuesAreDroppedAndUnsafeHostsNeverDialled)
{
    std::string seen;
    ScriptServer s(ip, [&](ScriptConn &c, int) {
        seen = c.ReadRequest();
        c.Send(Reply("200 OK", "", "ok"));
    });
    FetchOptions o;
    o.Referrer = "http://a/\r\nX-Injected: 1";
    o.EntityTag = "\"x\"\nX-Injected: 2";
    o.Cookies = {{ip, "a=1\r\nX-Injected: 3"}};
    FetchResult r = RunFetch("http.protocol", Url(s), o);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(seen.find("X-Injected"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Referer"), std::string::npos);
    EXPECT_EQ(r.TextsOutstanding, 0);
    for (const char *bad : {"http://a b/", "http://a\tb/", "http://a\x7f/", "http:///x"}) {
        FetchResult b = RunFetch("http.protocol", bad);
        EXPECT_FALSE(b.Opened) << bad;
        EXPECT_EQ(b.OpenError, PROTOERR_HOSTNAME) << bad;
        EXPECT_TRUE(b.Statuses().empty()) << bad;
    }
    EXPECT_EQ(s.Connections(), 1);
}

// Bytes a request line or a header must not carry: DEL and 8-bit bytes of the
// path go escaped, a cookie holding any control byte is not sent at all.
TEST_F(HttpScript, PathAndCookieBytesThatMustNotReachTheRequest)
{
    struct Case {
        std::string path, cookie;
        std::string line;  // expected request line
        bool cookieSent;
    } cases[] = {
        {"/caf\xC3\xA9", "a=1", "GET /caf%C3%A9 HTTP/1.1", true},
        {"/x\x7Fy", "a=1\x01b", "GET /x%7Fy HTTP/1.1", false},
        {"/\xFF?q=\x80", "a=\tb", "GET /%FF?q=%80 HTTP/1.1", false},
        {"/plain", "a=1\x7F", "GET /plain HTTP/1.1", false},
        {"/plain", "a=1; b=\"two words\"", "GET /plain HTTP/1.1", true},
    };
    for (const Case &c : cases) {
        std::string seen;
        ScriptServer s(ip, [&](ScriptConn &conn, int) {
            seen = conn.ReadRequest();
            conn.Send(Reply("200 OK", "Connection: close\r\n", "ok"));
        });
        FetchOptions o;
        o.Cookies = {{ip, c.cookie}};
        FetchResult r = RunFetch("http.protocol", Url(s, c.path), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(seen.substr(0, seen.find("\r\n")), c.line);
        for (unsigned char ch : seen)
            EXPECT_TRUE(ch < 0x7F && (ch >= 0x20 || ch == '\r' || ch == '\n')) << int(ch) << " in " << seen;
        EXPECT_EQ(seen.find("Cookie: ") != std::string::npos, c.cookieSent) << seen;
        EXPECT_EQ(r.TextsOutstanding, 0);
    }
}

TEST_F(HttpScript, UserWithoutPasswordAsksTheOwnerFirst)
{
    std::string seen;
    ScriptServer s(ip, [&](ScriptConn &c, int) {
        seen = c.ReadRequest();
        c.Send(Reply("200 OK", "", "ok"));
    });
    FetchOptions o;
    o.KnownLogin = LoginAnswer{LoginAnswer::Give, "known", "secret"};
    FetchResult r = RunFetch("http.protocol", "http://Bob@" + ip + ":" + std::to_string(s.Port()) + "/dir/x", o);
    ASSERT_TRUE(r.Opened);
    auto logins = r.Logins();
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].Words[3], 0xC0u);
    EXPECT_EQ(logins[0].Texts[0], ip);
    EXPECT_EQ(logins[0].Texts[1], "dir/x");
    EXPECT_NE(logins[0].Words[4], 0u);
    EXPECT_NE(seen.find("Authorization: Basic a25vd246c2VjcmV0\r\n"), std::string::npos) << seen;
    EXPECT_EQ(r.LoginsOutstanding, 0);
}

TEST_F(HttpScript, RequestLogMasksCredentialsAndCookies)
{
    ScriptServer s(ip, Answer(Reply("200 OK", "", "ok")));
    host->NetLogFlags = 3;
    FetchOptions o;
    o.Cookies = {{ip, "session=topsecret"}};
    FetchResult r = RunFetch("http.protocol", "http://u:hunter2@" + ip + ":" + std::to_string(s.Port()) + "/", o);
    host->NetLogFlags = 0;
    ASSERT_TRUE(r.Opened);
    auto logged = r.Notices(NOTICE_REQUEST);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].find("dTpodW50ZXIy"), std::string::npos) << logged[0];
    EXPECT_EQ(logged[0].find("topsecret"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("Authorization: Basic ********"), std::string::npos);
    EXPECT_NE(logged[0].find("GET / HTTP/1.1"), std::string::npos);
    auto lines = r.Notices(NOTICE_REPLYLINE);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "HTTP/1.1 200 OK");
    EXPECT_EQ(r.Notices(NOTICE_REPLYSTART).size(), 1u);
}

// ------------------------------------------------------------ statuses

struct StatusCase {
    const char *name;
    std::string reply;
    ULONG flags;
    bool opened;
    LONG error;
    std::string body;
};

class Statuses : public HttpScript, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Statuses, GiveTheirErrorsAndBodies)
{
    const StatusCase &c = GetParam();
    ScriptServer s(ip, Answer(c.reply, false));
    FetchOptions o;
    o.RequestFlags = c.flags;
    FetchResult r = RunFetch("http.protocol", Url(s, "/a/b"), o);
    EXPECT_EQ(r.Opened, c.opened);
    if (!c.opened) {
        EXPECT_EQ(r.OpenError, c.error);
    } else {
        EXPECT_EQ(r.Body, c.body);
        EXPECT_EQ(r.LastRead, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Statuses,
    ::testing::Values(
        StatusCase{"Ok", Reply("200 OK", "", "hello"), 0, true, 0, "hello"},
        StatusCase{"NotFound", Reply("404 Not Found", "", "nope"), 0, false, PROTOERR_NOTFOUND, ""},
        StatusCase{"ServerError", Reply("500 Oops", "", "x"), 0, false, PROTOERR_STATUS, ""},
        StatusCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", 0, false, PROTOERR_NOCONTENT, ""},
        StatusCase{"PartialWithoutResume", Reply("206 Partial", "", "x"), 0, false, PROTOERR_STATUS, ""},
        StatusCase{"AnyStatus404Long", Reply("404 Not Found", "", "01234567890123456789"), PROTOREQ_ANYSTATUS, true, 0,
                   "01234567890123456789"},
        StatusCase{"AnyStatus404Short", Reply("404 Not Found", "", "0123456789"), PROTOREQ_ANYSTATUS, false,
                   PROTOERR_NOTFOUND, ""},
        StatusCase{"NoStatusLineIsHttp09", "<html>old</html>\nrest", 0, true, 0, "<html>old</html>\nrest"},
        StatusCase{"InterimRepliesSkipped",
                   "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n" + Reply("200 OK", "", "fine"),
                   0, true, 0, "fine"},
        StatusCase{"ClosedBeforeReply", "", 0, false, PROTOERR_NOREPLY, ""},
        StatusCase{"HeadersCutByClose", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", 0, false, PROTOERR_HEADEREOF, ""},
        StatusCase{"HeadersEndInCrThenClose", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r", 0, false,
                   PROTOERR_HEADEREOF, ""},
        StatusCase{"MarkupAmongHeaders", "HTTP/1.0 200 OK\r\n<html>body</html>\n", 0, true, 0, "<html>body</html>\n"},
        StatusCase{"ChunkExtensionIsIgnored",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;ext=1\r\nabc\r\n0\r\n\r\n", 0, true, 0,
                   "abc"},
        StatusCase{"OverlongHeaderLine", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 0, false,
                   PROTOERR_STATUS, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(HttpScript, ResponseRecordFromHeaders)
{
    ScriptServer s(ip, Answer(Reply("200 OK",
                                    "Content-type:  text/plain; charset= utf-8 ;x=y\r\n"
                                    "Last-Modified: Mon, 02 Jan 2006 15:04:05 GMT\r\n"
                                    "ETag: \"tag1\"\r\nExpires: never\r\nCache-Control: public, max-age= 60\r\n"
                                    "Content-Encoding: identity\r\nRefresh: 5; url=/x\r\n"
                                    "Set-Cookie: k=v; Path=/\r\n",
                                    "abc"),
                              false));
    FetchResult r = RunFetch("http.protocol", Url(s, "/dir/page?x=1"));
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Type, "text/plain");
    EXPECT_EQ(r.Charset, "utf-8");
    EXPECT_EQ(r.LastModified, "Mon, 02 Jan 2006 15:04:05 GMT");
    EXPECT_EQ(r.Date, r.LastModified);
    EXPECT_EQ(r.ETag, "\"tag1\"");
    EXPECT_EQ(r.Expires, "never");
    EXPECT_EQ(r.MaxAge, 60);
    EXPECT_EQ(r.Encoding, "identity");
    EXPECT_EQ(r.Length, 3);
    EXPECT_EQ(r.Path, "/dir/page?x=1");
    EXPECT_EQ(r.Host, ip);
    EXPECT_EQ(r.Notices(NOTICE_REFRESH), std::vector<std::string>{"5; url=/x"});
    bool cookie = false;
    for (auto &c : r.RequestCalls)
        if (c.Method == CVM_ProtoRequest_SetCookie) {
            cookie = true;
            EXPECT_EQ(c.Texts[0], "k=v; Path=/");
            EXPECT_EQ(c.Texts[2], "/dir/");
        }
    EXPECT_TRUE(cookie);
}

TEST_F(HttpScript, ContentDispositionPassesOnlyTheLastComponent)
{
    struct Case {
        std::string value;
        std::vector<std::string> notices;
    } cases[] = {
        {"attachment; filename=\"report.pdf\"", {"report.pdf"}},
        {"attachment; filename=../../etc/passwd", {"passwd"}},
        {"attachment; filename=\"C:\\\\dir\\\\evil.exe\"", {"evil.exe"}},
        {"attachment; filename=\"sys:s/startup-sequence\"", {"startup-sequence"}},
        {"attachment; filename=\"..\"", {}},
        {"attachment; filename=\"dir/.\"", {}},
        {"attachment; filename=\"\"", {}},
        {"inline", {}},
    };
    for (auto &c : cases) {
        ScriptServer s(ip, Answer(Reply("200 OK", "Content-Disposition: " + c.value + "\r\n", "x"), false));
        FetchResult r = RunFetch("http.protocol", Url(s));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Notices(NOTICE_FILENAME), c.notices) << c.value;
    }
}

TEST_F(HttpScript, RedirectsResolveAgainstTheFetchedUrl)
{
    {
        ScriptServer s(ip, Answer("HTTP/1.1 302 Found\r\nLocation: ../other?x\r\nContent-Length: 3\r\n\r\nabc"));
        FetchResult r = RunFetch("http.protocol", Url(s, "/a/b/c"));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Redirect, Url(s, "/a/other?x"));
        auto st = r.Statuses();
        EXPECT_EQ(st.back(), 0x104u);
    }
    {
        ScriptServer s(ip, Answer("HTTP/1.1 301 Moved\r\nURI: <http://elsewhere.test/x>\r\n\r\n", false));
        FetchResult r = RunFetch("http.protocol", Url(s));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.Redirect, "http://elsewhere.test/x");
    }
    {
        ScriptServer s(ip, Answer("HTTP/1.1 303 See Other\r\nLocation: file:/local\r\n\r\n", false));
        FetchResult r = RunFetch("http.protocol", Url(s));
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, PROTOERR_REDIRECTHOST);
    }
}

// ------------------------------------------------------------ bodies

struct BodyCase {
    const char *name;
    std::string reply;
    std::string body;
    bool broken;
};

class Bodies : public HttpScript, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(Bodies, EndAsTheyShould)
{
    const BodyCase &c = GetParam();
    for (LONG size : {1, 7, 65536}) {
        ScriptServer s(ip, [&](ScriptConn &conn, int) {
            conn.ReadRequest();
            // The reply in pieces, so reads meet every boundary.
            for (size_t at = 0; at < c.reply.size(); at += 50) {
                conn.Send(c.reply.substr(at, 50));
                conn.Sleep(1);
            }
        });
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        ASSERT_TRUE(r.Opened) << size << " " << r.OpenError;
        EXPECT_EQ(r.Body, c.body) << size;
        EXPECT_EQ(r.LastRead, c.broken ? -1 : 0) << size;
        EXPECT_EQ(r.BrokenAfter, c.broken ? 1 : 0) << size;
    }
}

std::string Chunked(const std::string &body, size_t piece)
{
    std::string out;
    char size[16];
    for (size_t at = 0; at < body.size(); at += piece) {
        std::string p = body.substr(at, piece);
        std::snprintf(size, sizeof size, "%zx", p.size());
        out += size + std::string("\r\n") + p + "\r\n";
    }
    return out + "0\r\n\r\n";
}

std::string Pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + (i * 7 + i / 13) % 26);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Bodies,
    ::testing::Values(
        BodyCase{"Length", Reply("200 OK", "", Pattern(3000)), Pattern(3000), false},
        BodyCase{"LengthZero", Reply("200 OK", "", ""), "", false},
        BodyCase{"ShortBody", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", "abc", true},
        BodyCase{"LengthCutShort", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + Pattern(2000), Pattern(2000), true},
        BodyCase{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(Pattern(5000), 777),
                 Pattern(5000), false},
        BodyCase{"ChunkedBeforeLength",
                 "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + Chunked(Pattern(100), 9),
                 Pattern(100), false},
        BodyCase{"ChunkedCutInChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\nabc", "abc", true},
        BodyCase{"ChunkedCutBeforeLast", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "abc", true},
        BodyCase{"CloseDelimited11", "HTTP/1.1 200 OK\r\n\r\n" + Pattern(4000), Pattern(4000), false},
        BodyCase{"Http10", "HTTP/1.0 200 OK\r\n\r\n" + Pattern(100), Pattern(100), false}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ framing

// How the reply says where its body ends, read as HTTP/1.1 has it: what
// must keep working, and what is refused with its own error.
struct FramingCase {
    const char *name;
    std::string reply;  // the connection closes after it
    LONG openError;     // 0: opens
    std::string body;
    LONG readError;     // after the last read; 0: the body ended cleanly
};

class Framing : public HttpScript, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, FollowsTheProtocol)
{
    const FramingCase &c = GetParam();
    ScriptServer s(ip, [&](ScriptConn &conn, int) {
        conn.ReadRequest();
        conn.Send(c.reply);
    });
    FetchResult r = RunFetch("http.protocol", Url(s));
    if (c.openError) {
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, c.openError);
        return;
    }
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, c.body);
    EXPECT_EQ(r.LastRead, c.readError ? -1 : 0);
    EXPECT_EQ(r.ReadError, c.readError);
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";
const std::string kChunkedHead = kOk + "Transfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, Framing,
    ::testing::Values(
        // Transfer codings: chunked only as the final coding, a whole token.
        FramingCase{"NotChunkedIsNoChunked", kOk + "Transfer-Encoding: x-notchunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0,
                    "5\r\nhello\r\n0\r\n\r\n", 0},
        FramingCase{"ChunkedNotLast", kOk + "Transfer-Encoding: chunked, x-other\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0,
                    "3\r\nabc\r\n0\r\n\r\n", 0},
        FramingCase{"ChunkedLastInAList", kOk + "Transfer-Encoding: x-other, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0,
                    "abc", 0},
        FramingCase{"ChunkedAnyCase", kOk + "Transfer-Encoding: CHUNKED\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0, "abc", 0},
        // Chunk lines as servers may send them.
        FramingCase{"ChunkExtensions", kChunkedHead + "5;name=value\r\nhello\r\n3;a;b=\"c d\"\r\nabc\r\n0;last\r\n\r\n", 0,
                    "helloabc", 0},
        FramingCase{"BlanksAfterTheSize", kChunkedHead + "5 \r\nhello\r\n3\t ;x\r\nabc\r\n0 \r\n\r\n", 0, "helloabc", 0},
        FramingCase{"Trailers", kChunkedHead + "3\r\nabc\r\n0\r\nX-Check: 1\r\nX-More: 2\r\n\r\n", 0, "abc", 0},
        FramingCase{"SizeThatDoesNotParse", kChunkedHead + "zz\r\nhello\r\n0\r\n\r\n", PROTOERR_FRAMING, "", 0},
        FramingCase{"TwoNumbersAsSize", kChunkedHead + "5 5\r\nhello\r\n0\r\n\r\n", PROTOERR_FRAMING, "", 0},
        FramingCase{"BadSizeAfterTheFirstChunk", kChunkedHead + Chunked(Pattern(40), 40).substr(0, 46) + "-1\r\n",
                    0, Pattern(40), PROTOERR_FRAMING},
        FramingCase{"HugeSize", kChunkedHead + "1000000000000\r\nx", PROTOERR_FRAMING, "", 0},
        // The status is exactly three digits.
        FramingCase{"StatusThatWrapsTo200", "HTTP/1.1 4294967496 OK\r\nContent-Length: 2\r\n\r\nok", PROTOERR_FRAMING,
                    "", 0},
        FramingCase{"StatusOfTwoDigits", "HTTP/1.1 20 OK\r\nContent-Length: 2\r\n\r\nok", PROTOERR_FRAMING, "", 0},
        FramingCase{"StatusWithLetters", "HTTP/1.1 2x0 OK\r\nContent-Length: 2\r\n\r\nok", PROTOERR_FRAMING, "", 0},
        FramingCase{"StatusWithoutReason", "HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", 0, "ok", 0},
        // Content-Length: digits only; equal repeats are one value.
        FramingCase{"NegativeLength", kOk + "Content-Length: -5\r\n\r\nhello", PROTOERR_FRAMING, "", 0},
        FramingCase{"LengthWithLetters", kOk + "Content-Length: 5abc\r\n\r\nhello", PROTOERR_FRAMING, "", 0},
        FramingCase{"LengthListThatDiffers", kOk + "Content-Length: 5, 100\r\n\r\nhello", PROTOERR_FRAMING, "", 0},
        FramingCase{"TwoLengthsThatDiffer", kOk + "Content-Length: 100\r\nContent-Length: 5\r\n\r\nhello",
                    PROTOERR_FRAMING, "", 0},
        FramingCase{"RepeatedEqualLength", kOk + "Content-Length: 5\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 0, "hello",
                    0},
        FramingCase{"EqualLengthList", kOk + "Content-Length: 5, 5\r\n\r\nhelloEXTRA", 0, "hello", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// ------------------------------------------------------------ keep-alive

TEST_F(HttpScript, KeptConnectionsAreReusedOnlyAfterCleanEndings)
{
    struct Case {
        const char *name;
        std::string first;  // the first reply; the second is always a plain one
        bool reused;
    } cases[] = {
        {"Length", Reply("200 OK", "", "abc"), true},
        {"ChunkedWithTrailers", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", true},
        {"NotModifiedWithLength", "HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", true},
        {"ConnectionClose", Reply("200 OK", "Connection: close\r\n", "abc"), false},
        {"Http10", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", false},
        {"Http10KeepAlive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", true},
        {"ChunkedNoFinalLine", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n", false},
    };
    for (auto &c : cases) {
        std::string first = c.first;
        ScriptServer s(ip, [first](ScriptConn &conn, int index) {
            bool sentFirst = false;
            for (;;) {
                std::string req = conn.ReadRequest();
                if (req.empty())
                    return;
                conn.Send(index == 0 && !sentFirst ? first : Reply("200 OK", "", "second"));
                sentFirst = true;
                if (first.find("0\r\n") != std::string::npos && first.find("X-T") == std::string::npos && index == 0) {
                    conn.Sleep(300);
                    return;  // the unfinished chunked reply ends with the connection
                }
            }
        });
        FetchResult a = RunFetch("http.protocol", Url(s, "/1"));
        ASSERT_TRUE(a.Opened) << c.name;
        EXPECT_EQ(a.LastRead, 0) << c.name;
        EXPECT_EQ(HostKeptConnectionCount(host), c.reused ? 1u : 0u) << c.name;
        FetchResult b = RunFetch("http.protocol", Url(s, "/2"));
        ASSERT_TRUE(b.Opened) << c.name;
        EXPECT_EQ(b.Body, "second") << c.name;
        EXPECT_EQ(s.Connections(), c.reused ? 1 : 2) << c.name;
        HostFlushNetState(host);
    }
}

TEST_F(HttpScript, StaleKeptConnectionIsRetriedSilently)
{
    struct Case {
        const char *name;
        std::string staleReply;  // what the old connection says to the second request ("" = it closes)
    } cases[] = {{"Closed", ""}, {"Garbage", "junk left over\r\n"}, {"Reset", "RESET"}};
    for (auto &c : cases) {
        std::string stale = c.staleReply;
        ScriptServer s(ip, [stale](ScriptConn &conn, int index) {
            std::string req = conn.ReadRequest();
            if (req.empty())
                return;
            conn.Send(Reply("200 OK", "", index == 0 ? "first" : "fresh"));
            if (index != 0)
                return;
            req = conn.ReadRequest();
            if (req.empty())
                return;
            if (stale == "RESET")
                conn.Reset();
            else if (!stale.empty())
                conn.Send(stale);
        });
        FetchResult a = RunFetch("http.protocol", Url(s));
        ASSERT_TRUE(a.Opened);
        ASSERT_EQ(HostKeptConnectionCount(host), 1u);
        FetchResult b = RunFetch("http.protocol", Url(s));
        ASSERT_TRUE(b.Opened) << c.name << " " << b.OpenError;
        EXPECT_EQ(b.Body, "fresh") << c.name;
        EXPECT_EQ(s.Connections(), 2) << c.name;
        HostFlushNetState(host);
    }
}

TEST_F(HttpScript, ShortBodyOnKeptConnectionDoesNotWaitForTheServer)
{
    // The server keeps the connection open and silent after a 3-byte body:
    // the open must not wait for 16 bytes.
    ScriptServer s(ip, [](ScriptConn &conn, int) {
        conn.ReadRequest();
        conn.Send(Reply("200 OK", "", "abc"));
        conn.WaitClosed(5000);
    });
    auto start = std::chrono::steady_clock::now();
    FetchResult r = RunFetch("http.protocol", Url(s));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Body, "abc");
    EXPECT_LT(ms, 2000);
}

TEST_F(HttpScript, ReleaseDrainsOnlyASmallRest)
{
    struct Case {
        size_t body;
        bool parked;
    } cases[] = {{2000, true}, {4 * 1024 * 1024, false}};
    for (auto &c : cases) {
        size_t size = c.body;
        ScriptServer s(ip, [size](ScriptConn &conn, int) {
            conn.ReadRequest();
            conn.Send(Reply("200 OK", "", Pattern(size)));
            conn.WaitClosed(5000);
        });
        FetchOptions o;
        o.BeforeRead = [](size_t) { return false; };  // the host stops after the early bytes
        auto start = std::chrono::steady_clock::now();
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(HostKeptConnectionCount(host), c.parked ? 1u : 0u) << c.body;
        EXPECT_LT(ms, 3000) << c.body;
        HostFlushNetState(host);
    }
}

// ------------------------------------------------------------ logins

TEST_F(HttpScript, LoginLoopRetriesUntilTheOwnerGivesUp)
{
    auto handler = [](ScriptConn &conn, int) {
        for (;;) {
            std::string req = conn.ReadRequest();
            if (req.empty())
                return;
            if (req.find("Authorization: Basic dTpnb29k\r\n") != std::string::npos)
                conn.Send(Reply("200 OK", "", "secret page"));
            else
                conn.Send(Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Area 51\"\r\n", "denied"));
        }
    };
    {
        ScriptServer s(ip, handler);
        FetchOptions o;
        o.Logins = {{LoginAnswer::Give, "u", "bad"}, {LoginAnswer::Give, "u", "good"}};
        FetchResult r = RunFetch("http.protocol", Url(s, "/area/x"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.Body, "secret page");
        std::vector<ProtoCall> logins;
        for (auto &l : r.Logins())
            if (!(l.Words[3] & 0x80))
                logins.push_back(l);
        ASSERT_EQ(logins.size(), 2u);
        EXPECT_EQ(logins[0].Texts[1], "Area 51");
        EXPECT_EQ(logins[0].Words[3], 0u);
        EXPECT_EQ(logins[1].Words[3], 0x10u);
        EXPECT_EQ(r.LoginsOutstanding, 0);
    }
    {
        ScriptServer s(ip, handler);
        FetchOptions o;
        o.Logins = {{LoginAnswer::Refuse, "", ""}};
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, PROTOERR_AUTH);
    }
    {
        ScriptServer s(ip, handler);
        FetchResult r = RunFetch("http.protocol", Url(s));  // the owner knows nothing
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, PROTOERR_NOMEM);
    }
}

TEST_F(HttpScript, OnlyBasicChallengesAreAnswered)
{
    ScriptServer s(ip, Answer(Reply("401 Unauthorized",
                                    "WWW-Authenticate: Digest realm=\"x\", nonce=\"1\"\r\nWWW-Authenticate: NTLM\r\n",
                                    "denied")));
    FetchOptions o;
    o.Logins = {{LoginAnswer::Give, "u", "p"}};
    FetchResult r = RunFetch("http.protocol", Url(s), o);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, PROTOERR_AUTH);
    for (auto &l : r.Logins())
        EXPECT_EQ(l.Words[3] & 0x80u, 0x80u) << "only the preemptive ask may happen";
    EXPECT_EQ(s.Connections(), 1);
}

// ------------------------------------------------------------ proxies

TEST_F(HttpScript, PlainProxyGetsTheAbsoluteUrlWithoutUserOrFragment)
{
    std::vector<std::string> seen;
    std::mutex m;
    ScriptServer proxy(ip, [&](ScriptConn &conn, int) {
        for (;;) {
            std::string req = conn.ReadRequest();
            if (req.empty())
                return;
            {
                std::lock_guard<std::mutex> g(m);
                seen.push_back(req);
            }
            if (req.find("Proxy-Authorization: Basic cHg6cHc=") == std::string::npos)
                conn.Send(Reply("407 Proxy Authentication Required", "Proxy-Authenticate: Basic realm=\"P\"\r\n", "no"));
            else
                conn.Send(Reply("200 OK", "", "via proxy"));
        }
    });
    FetchOptions o;
    o.Proxy = "PROXY " + ip + ":" + std::to_string(proxy.Port());
    o.Logins = {{LoginAnswer::Give, "px", "pw"}};
    FetchResult r = RunFetch("http.protocol", "http://user:pass@origin.test:8080/p?q#frag", o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "via proxy");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].substr(0, seen[0].find("\r\n")), "GET http://origin.test:8080/p?q HTTP/1.1");
    auto logins = r.Logins();
    ASSERT_FALSE(logins.empty());
    EXPECT_EQ(logins.back().Words[3], 0x08u);
    EXPECT_EQ(logins.back().Texts[0], ip);
    EXPECT_EQ(logins.back().Words[1], static_cast<IPTR>(proxy.Port()));
}

TEST_F(HttpScript, ProxyCredentialsFromTheDosVariables)
{
    std::string seen;
    ScriptServer proxy(ip, [&](ScriptConn &conn, int) {
        seen = conn.ReadRequest();
        conn.Send(Reply("200 OK", "", "ok"));
    });
    SetVar("http_proxy_username", "alice", -1, GVF_GLOBAL_ONLY);
    SetVar("http_proxy_password", "pw", -1, GVF_GLOBAL_ONLY);
    FetchOptions o;
    o.Proxy = ip + ":" + std::to_string(proxy.Port());
    FetchResult r = RunFetch("http.protocol", "http://origin.test/", o);
    DeleteVar("http_proxy_username", GVF_GLOBAL_ONLY);
    DeleteVar("http_proxy_password", GVF_GLOBAL_ONLY);
    ASSERT_TRUE(r.Opened);
    EXPECT_NE(seen.find("Proxy-Authorization: Basic YWxpY2U6cHc=\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Host: origin.test\r\n"), std::string::npos);
}

TEST_F(HttpScript, ProxyRuleWalk)
{
    ScriptServer origin(ip, Answer(Reply("200 OK", "", "direct")));
    std::string refusedIp = cvtest::LoopbackAddress(200);
    int refusedPort = cvtest::FreePort(refusedIp);
    const char *names[] = {"unresolvable.test", "127.9.9.9"};
    SocketSetTestHosts(names, 1);
    struct Case {
        std::string rules;
        bool opened;
        LONG error;
    } cases[] = {
        {"PROXY " + refusedIp + ":" + std::to_string(refusedPort) + "; DIRECT", true, 0},
        {"PROXY " + refusedIp + ":" + std::to_string(refusedPort), true, 0},
        {"SOCKS " + refusedIp + ":1080; DIRECT", true, 0},
        {"direct", true, 0},
        {"PROXY nosuch.test:3128; DIRECT", false, PROTOERR_PROXYNAME},
        {"PROXY 999.1.1.1:3128; DIRECT", false, PROTOERR_PROXYNAME},
        // Empty rules are no rules.
        {"PROXY " + refusedIp + ":" + std::to_string(refusedPort) + "; ", true, 0},
        {"PROXY " + refusedIp + ":" + std::to_string(refusedPort) + ";;DIRECT", true, 0},
        {" ", true, 0},
        {";", true, 0},
    };
    for (auto &c : cases) {
        FetchOptions o;
        o.Proxy = c.rules;
        FetchResult r = RunFetch("http.protocol", Url(origin), o);
        EXPECT_EQ(r.Opened, c.opened) << c.rules;
        EXPECT_EQ(r.OpenError, c.error) << c.rules;
        if (c.opened)
            EXPECT_EQ(r.Body, "direct") << c.rules;
    }
    SocketSetTestHosts(nullptr, 0);
}

// Going on without a proxy that failed is never silent: the owner hears
// which proxy failed and why, before the next rule or the direct fetch.
TEST_F(HttpScript, FailedProxyIsNamedBeforeTheWalkGoesOn)
{
    ScriptServer origin(ip, Answer(Reply("200 OK", "", "direct")));
    std::string refusedIp = cvtest::LoopbackAddress(201);
    int refusedPort = cvtest::FreePort(refusedIp);
    std::string otherIp = cvtest::LoopbackAddress(202);
    int otherPort = cvtest::FreePort(otherIp);
    FetchOptions o;
    o.Proxy = "PROXY " + refusedIp + ":" + std::to_string(refusedPort) + "; PROXY " + otherIp + ":" +
              std::to_string(otherPort);
    FetchResult r = RunFetch("http.protocol", Url(origin), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "direct");
    std::vector<std::string> named;
    for (const ProtoCall &c : r.OwnerCalls)
        if (c.Method == CVM_ProtoStatus && c.Words[0] == PROTOSTATUS_PROXYFAILED) {
            named.push_back(c.Texts[0] + ":" + std::to_string(c.Words[2]));
            EXPECT_GE(c.Words[3], static_cast<IPTR>(PROTOERR_SOCKET_HIGH));
        }
    EXPECT_EQ(named, (std::vector<std::string>{refusedIp + ":" + std::to_string(refusedPort),
                                               otherIp + ":" + std::to_string(otherPort)}));
    // With a proxy that works, nothing is said.
    FetchOptions direct;
    direct.Proxy = "DIRECT";
    FetchResult d = RunFetch("http.protocol", Url(origin), direct);
    for (IPTR s : d.Statuses())
        EXPECT_NE(s, PROTOSTATUS_PROXYFAILED);
}

TEST_F(HttpScript, ProxyPortDefaultsTo80)
{
    // The scripted server picks its own port; a rule naming no port must dial
    // 80, which that server is not on: the walk falls back to direct.
    ScriptServer origin(ip, Answer(Reply("200 OK", "", "direct")));
    FetchOptions o;
    o.Proxy = "SOCKS a; PROXY " + cvtest::LoopbackAddress(202) + "; DIRECT";
    FetchResult r = RunFetch("http.protocol", Url(origin), o);
    ASSERT_TRUE(r.Opened);
    EXPECT_EQ(r.Body, "direct");
    bool dialled80 = false;
    for (auto &c : r.OwnerCalls)
        if (c.Method == CVM_ProtoStatus && c.Words[0] == 1 && c.Texts.size() > 1 &&
            c.Texts[1] == cvtest::LoopbackAddress(202))
            dialled80 = true;
    EXPECT_TRUE(dialled80);
}

// ------------------------------------------------------------ names

TEST_F(HttpScript, NameCacheIsUsedForNamesAndSkippedForNumbers)
{
    ScriptServer s(ip, Answer(Reply("200 OK", "", "named")));
    std::string port = std::to_string(s.Port());
    const char *first[] = {"www.cache.test", ip.c_str()};
    SocketSetTestHosts(first, 1);
    FetchResult a = RunFetch("http.protocol", "http://WWW.Cache.Test:" + port + "/");
    ASSERT_TRUE(a.Opened) << a.OpenError;
    EXPECT_EQ(a.Host, "www.cache.test");
    // The table now points elsewhere; the cached address still answers.
    const char *second[] = {"www.cache.test", "127.0.0.254"};
    SocketSetTestHosts(second, 1);
    FetchResult b = RunFetch("http.protocol", "http://www.cache.test:" + port + "/");
    ASSERT_TRUE(b.Opened) << b.OpenError;
    EXPECT_EQ(b.Body, "named");
    SocketSetTestHosts(nullptr, 0);
    const char *none[] = {"other.test", "127.0.0.1"};
    SocketSetTestHosts(none, 1);
    FetchResult c = RunFetch("http.protocol", "http://nowhere.test/");
    EXPECT_EQ(c.OpenError, PROTOERR_HOSTNAME);
    for (const char *bad : {"http://999.1.1.1/", "http://1.2.3.4.5/"}) {
        FetchResult d = RunFetch("http.protocol", bad);
        EXPECT_EQ(d.OpenError, PROTOERR_HOSTNAME) << bad;
        for (auto &call : d.OwnerCalls)
            EXPECT_FALSE(call.Method == CVM_ProtoStatus && call.Words[0] == 1) << "never dialled: " << bad;
    }
    SocketSetTestHosts(nullptr, 0);
}

// ------------------------------------------------------------ resume

TEST_F(HttpScript, ResumeAcceptsOnlyA206FromTheAskedOffset)
{
    struct Case {
        std::string reply;
        bool opened;
    } cases[] = {
        {Reply("206 Partial Content", "Content-Range: bytes 100-104/105\r\n", "abcde"), true},
        {Reply("206 Partial Content", "Content-Range: bytes 0-104/105\r\n", "abcde"), false},
        {Reply("206 Partial Content", "", "abcde"), false},
        {Reply("200 OK", "", "whole"), false},
    };
    for (auto &c : cases) {
        std::string seen;
        ScriptServer s(ip, [&](ScriptConn &conn, int) {
            seen = conn.ReadRequest();
            conn.Send(c.reply);
        });
        FetchOptions o;
        o.Resume = 100;
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        EXPECT_EQ(r.Opened, c.opened) << c.reply;
        if (!c.opened)
            EXPECT_EQ(r.OpenError, 0) << c.reply;
        else
            EXPECT_EQ(r.Body, "abcde");
        EXPECT_NE(seen.find("Range: bytes=100-\r\n"), std::string::npos);
        EXPECT_EQ(seen.find("Accept-Encoding"), std::string::npos);
    }
}

// ------------------------------------------------------------ uploads

TEST_F(HttpScript, PostBodies)
{
    struct Case {
        std::map<IPTR, std::string> data;
        std::string expectHead, expectBody;
    } cases[] = {
        {{{0x11, "application/x-www-form-urlencoded"}, {0x12, "a=1&b=2"}},
         "Content-type: application/x-www-form-urlencoded\r\nContent-length: 7\r\n\r\n", "a=1&b=2"},
        {{}, "Content-type: lose\r\nContent-length: 6\r\n\r\n", "lose\r\n"},
    };
    for (auto &c : cases) {
        std::string seen;
        ScriptServer s(ip, [&](ScriptConn &conn, int) {
            seen = conn.ReadRequest();
            conn.Send(Reply("200 OK", "", "posted"));
        });
        FetchOptions o;
        o.Post = true;
        o.PostData = c.data;
        o.IfModifiedSince = "x";
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(seen.substr(0, 7), "POST / ");
        EXPECT_EQ(seen.find("If-Modified-Since"), std::string::npos);
        EXPECT_EQ(seen.substr(seen.size() - c.expectHead.size() - c.expectBody.size()), c.expectHead + c.expectBody);
    }
    {
        FetchOptions o;
        o.Post = true;
        o.PostData = {{0x11, "text/plain"}, {0x12, ""}};
        ScriptServer s(ip, Answer(Reply("200 OK", "", "x")));
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, PROTOERR_NOMEM) << "an empty POST body";
    }
}

class Multipart : public HttpScript {
protected:
    std::string Parse(const std::string &request, std::string *python)
    {
        std::string dir = cvtest::MakePeerDir("mp");
        size_t head = request.find("\r\n\r\n");
        std::string type;
        for (size_t at = 0; at < head;) {
            size_t eol = request.find("\r\n", at);
            std::string line = request.substr(at, eol - at);
            if (strncasecmp(line.c_str(), "Content-type:", 13) == 0)
                type = line.substr(14);
            at = eol + 2;
        }
        cvtest::WriteFile(dir + "/body", "Content-Type: " + type + "\r\nMIME-Version: 1.0\r\n\r\n" + request.substr(head + 4));
        cvtest::WriteFile(dir + "/parse.py",
                          "import email, sys, hashlib\n"
                          "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
                          "assert m.is_multipart(), 'not multipart'\n"
                          "for p in m.get_payload():\n"
                          "    d = p.get('Content-Disposition')\n"
                          "    body = p.get_payload(decode=True) or b''\n"
                          "    print(d, '|', p.get_content_type(), '|', len(body), hashlib.sha256(body).hexdigest())\n"
                          "print('defects', len(m.defects), sum(len(p.defects) for p in m.get_payload()))\n");
        int rc = cvtest::RunCommand("/usr/bin/python3 " + dir + "/parse.py " + dir + "/body", python);
        cvtest::RemoveTree(dir);
        return rc == 0 ? "ok" : "failed";
    }
};

TEST_F(Multipart, FormWithFilesParsesAndHasItsAnnouncedLength)
{
    std::string dir = cvtest::MakePeerDir("upload");
    std::string file1 = Pattern(20000), file2 = "tiny";
    cvtest::WriteFile(dir + "/one.bin", file1);
    cvtest::WriteFile(dir + "/two.txt", file2);
    std::string f1 = dir + "/one.bin", f2 = dir + "/two.txt", missing = dir + "/missing";
    std::string d1 = "form-data; name=\"f1\"; filename=\"one.bin\"", d2 = "form-data; name=\"f2\"; filename=\"two.txt\"";
    std::string d3 = "form-data; name=\"text\"", d4 = "form-data; name=\"gone\"; filename=\"missing\"";
    std::string value = "hello world";
    std::string type2 = "text/plain";
    std::vector<std::string> requests;
    for (int round = 0; round < 2; ++round) {
        std::string seen;
        ScriptServer s(ip, [&](ScriptConn &conn, int) {
            seen = conn.ReadRequest();
            conn.Send(Reply("200 OK", "", "up"));
        });
        FetchOptions o;
        o.Post = true;
        o.PostData = {{0x0F, "1"}};
        o.Parts = {0x0C, reinterpret_cast<IPTR>(d1.c_str()), 0, reinterpret_cast<IPTR>(f1.c_str()),
                   0x0F, reinterpret_cast<IPTR>(d3.c_str()), 0, reinterpret_cast<IPTR>(value.c_str()),
                   0x0C, reinterpret_cast<IPTR>(d2.c_str()), 0x0E, reinterpret_cast<IPTR>(type2.c_str()),
                   0, reinterpret_cast<IPTR>(f2.c_str()),
                   0x0C, reinterpret_cast<IPTR>(d4.c_str()), 0, reinterpret_cast<IPTR>(missing.c_str()),
                   0x77, 0};
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        size_t head = seen.find("\r\n\r\n");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(seen, m, std::regex("Content-length: (\\d+)\r\n")));
        EXPECT_EQ(std::stoul(m[1]), seen.size() - head - 4) << "the announced length is what was sent";
        ASSERT_TRUE(std::regex_search(seen, m, std::regex("boundary=(-{27}\\d{13})\r\n")));
        requests.push_back(m[1]);
        std::string out;
        EXPECT_EQ(Parse(seen, &out), "ok") << out;
        EXPECT_NE(out.find("filename=\"one.bin\" | application/octet-stream | 20000 " + cvtest::Sha256Hex(file1)),
                  std::string::npos) << out;
        EXPECT_NE(out.find("name=\"text\" | text/plain | 11 "), std::string::npos) << out;
        EXPECT_NE(out.find("filename=\"two.txt\" | text/plain | 4 " + cvtest::Sha256Hex(file2)), std::string::npos) << out;
        EXPECT_NE(out.find("filename=\"missing\" | application/octet-stream | 0 "), std::string::npos) << out;
        EXPECT_NE(out.find("defects 0 0"), std::string::npos) << out;
        bool upload = false;
        for (auto &c : r.OwnerCalls)
            if (c.Method == CVM_ProtoStatus && c.Words[0] == PROTOSTATUS_UPLOAD)
                upload = true;
        EXPECT_TRUE(upload);
    }
    EXPECT_NE(requests[0], requests[1]) << "every upload draws its own boundary";
    cvtest::RemoveTree(dir);
}

TEST_F(Multipart, NoPartsSendsTheClosingDelimiterAlone)
{
    std::string seen;
    ScriptServer s(ip, [&](ScriptConn &conn, int) {
        seen = conn.ReadRequest();
        conn.Send(Reply("200 OK", "", "up"));
    });
    FetchOptions o;
    o.Post = true;
    o.PostData = {{0x0C, "1"}};
    FetchResult r = RunFetch("http.protocol", Url(s), o);
    ASSERT_TRUE(r.Opened);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(seen, m, std::regex("boundary=(-+\\d+)\r\nContent-length: 46\r\n\r\n--(-+\\d+)--\r\n$")));
    EXPECT_EQ(m[1], m[2]);
}

// ------------------------------------------------------------ breaks and failures

TEST_F(HttpScript, CtrlCAtEveryStageEndsTheFetchWithBreak)
{
    for (IPTR stage : {IPTR(0x15), IPTR(1), IPTR(0x1A), IPTR(0x1B), IPTR(0x1C)}) {
        ScriptServer s(ip, [](ScriptConn &conn, int) {
            conn.ReadRequest();
            conn.Sleep(100);
            conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            conn.Send(Pattern(1000));
            conn.WaitClosed(3000);
        });
        FetchOptions o;
        o.OnStatus = [stage](const ProtoCall &c) {
            if (c.Words[0] == stage)
                Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
        };
        auto start = std::chrono::steady_clock::now();
        FetchResult r = RunFetch("http.protocol", Url(s), o);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (r.Opened) {
            EXPECT_EQ(r.LastRead, -1) << stage;
            EXPECT_EQ(r.ReadError, PROTOERR_BREAK) << stage;
            EXPECT_EQ(r.BrokenAfter, 1);
        } else {
            EXPECT_EQ(r.OpenError, PROTOERR_BREAK) << stage;
        }
        EXPECT_LT(ms, 2500) << stage;
        EXPECT_EQ(HostKeptConnectionCount(host), 0u);
        SetSignal(0, SIGBREAKF_CTRL_C);
    }
}

TEST_F(HttpScript, CtrlCWhileTheServerIsSilent)
{
    ScriptServer s(ip, [](ScriptConn &conn, int) {
        conn.ReadRequest();
        conn.WaitClosed(5000);
    });
    Task *me = FindTask(nullptr);
    std::thread breaker([me] {
        usleep(300000);
        Signal(me, SIGBREAKF_CTRL_C);
    });
    FetchResult r = RunFetch("http.protocol", Url(s));
    breaker.join();
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, PROTOERR_BREAK);
}

// The set-up time limit ends with the connection made: a server that is
// slow to answer, or pauses inside the body, is waited for.
TEST_F(HttpScript, SetUpTimeLimitDoesNotReachTheReply)
{
    HostSetOption(host, 96, 1);
    ScriptServer s(ip, [](ScriptConn &conn, int) {
        conn.ReadRequest();
        conn.Sleep(1500);
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
        conn.Sleep(1500);
        conn.Send("cd");
    });
    FetchResult r = RunFetch("http.protocol", Url(s));
    HostSetOption(host, 96, 0);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "abcd");
    EXPECT_EQ(r.LastRead, 0);
}

TEST_F(HttpScript, ResetAndRefusedGiveSocketErrors)
{
    {
        ScriptServer s(ip, [](ScriptConn &conn, int) {
            conn.ReadRequest();
            conn.Reset();
        });
        FetchResult r = RunFetch("http.protocol", Url(s));
        EXPECT_FALSE(r.Opened);
        EXPECT_EQ(r.OpenError, PROTOERR_SOCKET + BSD_ECONNRESET);
    }
    {
        std::string dead = cvtest::LoopbackAddress(203);
        int port = cvtest::FreePort(dead);
        FetchResult r = RunFetch("http.protocol", "http://" + dead + ":" + std::to_string(port) + "/");
        EXPECT_EQ(r.OpenError, PROTOERR_SOCKET + BSD_ECONNREFUSED);
    }
    {
        ScriptServer s(ip, [](ScriptConn &conn, int) {
            conn.ReadRequest();
            conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + Pattern(3000));
            conn.Sleep(50);
            conn.Reset();
        });
        FetchResult r = RunFetch("http.protocol", Url(s));
        ASSERT_TRUE(r.Opened);
        EXPECT_EQ(r.LastRead, -1);
        EXPECT_EQ(r.BrokenAfter, 1);
        EXPECT_LE(r.Body.size(), 3000u);
    }
}

TEST_F(HttpScript, NoMemoryAtEachAllocationLeavesNothingBehind)
{
    ScriptServer s(ip, Answer(Reply("200 OK", "Content-Type: text/plain\r\nETag: \"e\"\r\n", "body")));
    RunFetch("http.protocol", Url(s));  // the host's own first-use state
    HostFlushNetState(host);
    size_t live = ExecLiveBlocks();
    for (ULONG nth = 1; nth < 60; ++nth) {
        Library *base = OpenLibrary("http.protocol", 25);
        ASSERT_NE(base, nullptr);
        auto *proto = GetInterfaceAs<ProtoIFace>(base, "main", 1);
        Object *owner = NewProtoOwner();
        Object *request = NewProtoRequest();
        ExecFailAllocation(reinterpret_cast<ProtoInstance *>(base)->Pool, nth);
        ProtoResponse *r = proto->Proto_OpenURL(proto, Url(s).c_str(), nullptr, nullptr, nullptr, owner, request);
        ExecFailAllocation(nullptr, 0);
        ExecFailAllocation(reinterpret_cast<ProtoInstance *>(base)->Pool, 0);
        if (r) {
            char buf[64];
            while (proto->Proto_Read(proto, buf, sizeof buf) > 0) {
            }
            proto->Proto_CloseURL(proto);
        } else {
            EXPECT_NE(IoErr(), 0) << nth;
        }
        DisposeObject(request);
        DisposeObject(owner);
        DropInterface(reinterpret_cast<Interface *>(proto));
        CloseLibrary(base);
        HostFlushNetState(host);
        EXPECT_EQ(SocketLiveCount(), sockets) << nth;
        EXPECT_EQ(ExecLiveBlocks(), live) << nth;
    }
    EXPECT_EQ(ExecLiveBlocks(), live);
}

}  // namespace
