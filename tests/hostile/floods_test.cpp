// Peers that never stop sending before the document: the handlers bound
// what they take before the body, a break ends the fetch within a second
// whatever the peer does, and the host keeps only a bounded record.
#include "common/http_fixture.h"
#include "common/corpus.h"
#include "common/peers.h"

#include "bsdsocket/socket.h"
#include "host/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::RunFetch;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

// A peer that sends head once, then body again and again (pausing between
// copies when pauseMs > 0) until the client is gone.
ScriptServer::Handler Endless(std::string head, std::string repeated, int pauseMs, bool readRequest)
{
    return [=](ScriptConn &c, int) {
        if (readRequest)
            c.ReadRequest();
        if (!c.Send(head))
            return;
        std::string block;
        // Fast floods go in large writes so the client never has to wait.
        while (pauseMs == 0 && block.size() < 16384)
            block += repeated;
        if (pauseMs > 0)
            block = repeated;
        while (c.Send(block))
            if (pauseMs > 0)
                c.Sleep(pauseMs);
    };
}

struct FloodCase {
    const char *what;
    const char *library;
    std::string scheme;
    ScriptServer::Handler (*peer)();
    // The error a bound gives (0: only the break ends it).
    LONG bound;
};

const FloodCase kFloods[] = {
    {"endless header lines", "http.protocol", "http",
     [] { return Endless("HTTP/1.1 200 OK\r\n", "X-Filler: 0123456789abcdef\r\n", 0, true); }, PROTOERR_REPLYSIZE},
    {"endless repeated ETag", "http.protocol", "http",
     [] { return Endless("HTTP/1.1 200 OK\r\n", "ETag: \"0123456789abcdef0123456789\"\r\n", 0, true); },
     PROTOERR_REPLYSIZE},
    {"endless Set-Cookie", "http.protocol", "http",
     [] { return Endless("HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1; Path=/\r\n", 0, true); }, PROTOERR_REPLYSIZE},
    {"endless 1xx replies", "http.protocol", "http",
     [] { return Endless("", "HTTP/1.1 100 Continue\r\n\r\n", 0, true); }, PROTOERR_REPLYSIZE},
    {"header lines dripping", "http.protocol", "http",
     [] { return Endless("HTTP/1.1 200 OK\r\n", "X-Slow: 1\r\n", 5, true); }, 0},
    {"endless 220- lines", "ftp.protocol", "ftp", [] { return Endless("", "220-Welcome, more to come\r\n", 0, false); },
     PROTOERR_STATUS},
    {"220- lines dripping", "ftp.protocol", "ftp", [] { return Endless("", "220-Welcome\r\n", 5, false); }, 0},
    {"endless gopher menu", "gopher.protocol", "gopher",
     [] { return Endless("", "0A file\t/f\texample.org\t70\r\n", 0, false); }, 0},
};

class Floods : public cvtest::HostTest {
protected:
    void TearDown() override
    {
        SetSignal(0, SIGBREAKF_CTRL_C);
        HostFlushNetState(host);
        cvtest::HostTest::TearDown();
    }
};

TEST_F(Floods, EndAtTheirBoundOrWithinASecondOfTheBreak)
{
    int index = 0;
    size_t sockets = SocketLiveCount();
    for (const FloodCase &c : kFloods) {
        SCOPED_TRACE(c.what);
        ScriptServer s(cvtest::LoopbackAddress(index++), c.peer());
        std::string url = c.scheme + "://" + s.Ip() + ":" + std::to_string(s.Port()) + "/";
        Task *me = FindTask(nullptr);
        auto start = std::chrono::steady_clock::now();
        std::thread breaker([me] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Signal(me, SIGBREAKF_CTRL_C);
        });
        FetchOptions o;
        o.BufferSize = 4096;
        // A body that never ends is read until the break.
        o.BeforeRead = [start](size_t) { return std::chrono::steady_clock::now() - start < std::chrono::seconds(5); };
        FetchResult r = RunFetch(c.library, url, o);
        auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        breaker.join();
        SetSignal(0, SIGBREAKF_CTRL_C);
        EXPECT_LT(ms, 1300);
        if (c.scheme == "http") {
            EXPECT_FALSE(r.Opened);
            if (c.bound)
                EXPECT_TRUE(r.OpenError == c.bound || r.OpenError == PROTOERR_BREAK) << r.OpenError;
            else
                EXPECT_EQ(r.OpenError, PROTOERR_BREAK);
        } else if (r.Opened) {
            // ftp and gopher: the error page, or a read ended by the break.
            EXPECT_TRUE(r.LastRead == 0 || r.ReadError == PROTOERR_BREAK) << r.LastRead << " " << r.ReadError;
        }
        // What the host recorded of the fetch stays bounded.
        EXPECT_LE(r.OwnerCalls.size() + r.RequestCalls.size(), 20000u);
    }
    EXPECT_EQ(SocketLiveCount(), sockets);
}

// Without a break the bounds alone end the floods before the body: the
// header block, the interim replies and an FTP reply each have a limit.
TEST_F(Floods, BoundsEndTheFloodsWithoutABreak)
{
    int index = 20;
    for (const FloodCase &c : kFloods) {
        if (!c.bound)
            continue;
        SCOPED_TRACE(c.what);
        ScriptServer s(cvtest::LoopbackAddress(index++), c.peer());
        std::string url = c.scheme + "://" + s.Ip() + ":" + std::to_string(s.Port()) + "/";
        auto start = std::chrono::steady_clock::now();
        FetchResult r = RunFetch(c.library, url);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        if (c.scheme == "http") {
            EXPECT_FALSE(r.Opened);
            EXPECT_EQ(r.OpenError, c.bound);
        } else {
            ASSERT_TRUE(r.Opened);
            EXPECT_NE(r.Body.find("<"), std::string::npos);
            EXPECT_LT(r.Body.size(), 70000u) << "the refusal page holds the reply, within its bound";
        }
    }
}

// A header block just under the bound, and a few interim replies, are fine.
TEST_F(Floods, RepliesWithinTheBoundsPass)
{
    std::string headers;
    while (headers.size() < 200 * 1024)
        headers += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
    std::string reply = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 200 OK\r\n" + headers +
                        "Content-Length: 2\r\nConnection: close\r\n\r\nok";
    ScriptServer s(cvtest::LoopbackAddress(40), [reply](ScriptConn &c, int) {
        c.ReadRequest();
        c.Send(reply);
    });
    FetchResult r = RunFetch("http.protocol", "http://" + s.Ip() + ":" + std::to_string(s.Port()) + "/");
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "ok");
}

}  // namespace

extern "C" int HttpReplyFuzzOne(const uint8_t *data, size_t size);

// The reply fuzz target's corpus, replayed through the handler.
TEST(HttpReplyFuzzCorpus, Replays) { cvtest::ReplayCorpus(CV_FUZZ_CORPUS_DIR, HttpReplyFuzzOne, 5); }
