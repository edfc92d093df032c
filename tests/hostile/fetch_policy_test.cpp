// Where the reference host's fetch lets a login and a redirect go: a login
// answers only the origin it was given for, and redirects lead from the web
// only to the web.
#include "common/host_fixture.h"
#include "common/peers.h"
#include "host/protoobjects.h"

#include <sys/wait.h>

#include <mutex>

#include <gtest/gtest.h>

namespace {

using cvtest::ScriptConn;
using cvtest::ScriptServer;

// Checks the rules for origins, redirects and logins at two levels. Tables of cases first call the
// host's functions directly; then the cvhost fetch command runs against scripted servers on
// loopback addresses. The command tests judge by exit code, printed text and what the servers saw,
// so a server that must not be reached is still started and its connections counted. Servers stay
// in scope while the command runs, and each has an address of its own.
TEST(UrlOrigins, SchemeHostAndPortMakeTheOrigin)
{
    // Host names compare without regard to case, a missing port becomes the scheme's default, and
    // user info, path and query play no part. Ports compare as numbers, so 08080 equals 8080.
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"http://Example.org/x", "http://example.org:80/y?q", true},
        {"http://u:p@a.example/", "http://a.example/z", true},
        {"https://a.example/", "https://a.example:443/", true},
        {"http://a.example/", "https://a.example/", false},
        {"http://a.example/", "http://b.example/", false},
        {"http://a.example/", "http://a.example:8080/", false},
        {"http://a.example:8080/", "http://a.example:08080/", true},
        {"ftp://a.example/", "ftp://a.example:21/", true},
    };
    for (const Case &c : cases) {
        UrlOrigin a, b;
        ASSERT_TRUE(HostUrlOrigin(c.a, &a)) << c.a;
        ASSERT_TRUE(HostUrlOrigin(c.b, &b)) << c.b;
        EXPECT_EQ(a == b, c.same) << c.a << " / " << c.b;
    }
    UrlOrigin o;
    EXPECT_FALSE(HostUrlOrigin("mailto:a@b", &o));
    EXPECT_FALSE(HostUrlOrigin("http:///x", &o));
}

TEST(RedirectPolicy, FromTheWebOnlyToTheWeb)
{
    // The schemes decide, not the hosts: http and https may lead to each other in both directions,
    // even from https down to http. Staying on the same host does not help a redirect to gopher or
    // ftp.
    struct Case {
        const char *from, *to;
        bool allowed;
    } cases[] = {
        {"http://a/", "http://b/", true},
        {"http://a/", "https://a/", true},
        {"https://a/", "http://a/", true},
        {"http://a/", "gopher://a:25/0HELO", false},
        {"https://a/", "ftp://a/x", false},
        {"http://a/", "mailto:x@y", false},
        {"http://a/", "file:///etc/passwd", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HostRedirectAllowed(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

class OriginLogin : public cvtest::HostTest {};

TEST_F(OriginLogin, AnsweredOnlyForItsHostAndPortAndNeverForAProxy)
{
    // The login on offer belongs to a.example port 8080. The second row matches despite its
    // capitals, the next two each differ in host or port, and the last has the right host and port
    // but is turned down because a proxy asks.
    struct Case {
        const char *host;
        IPTR port;
        IPTR kind;
        bool given;
    } cases[] = {
        {"a.example", 8080, 0, true},
        {"A.Example", 8080, LOGINKIND_PREEMPTIVE | LOGINKIND_NO_REALM, true},
        {"b.example", 8080, 0, false},
        {"a.example", 80, 0, false},
        {"a.example", 8080, LOGINKIND_PROXY, false},
    };
    for (const Case &c : cases) {
        // A new owner for each row, since a scripted login is used up by the request it answers.
        Object *owner = NewProtoOwner();
        ASSERT_NE(owner, nullptr);
        LoginAnswer answer{LoginAnswer::Give, "u", "p", "a.example", 8080};
        // The same answer is set as the scripted and as the already known login, because a
        // preemptive request draws on the known one. Either way there is something to give, so a
        // zero result means the check withheld it.
        OwnerState(owner)->Logins = {answer};
        OwnerState(owner)->KnownLogin = answer;
        IPTR got = DoMethod(owner, CVM_ProtoObtainLogin, reinterpret_cast<IPTR>(c.host), c.port,
                            reinterpret_cast<IPTR>("realm"), c.kind, static_cast<IPTR>(0), static_cast<IPTR>(0));
        EXPECT_EQ(got != 0, c.given) << c.host << ":" << c.port << " kind " << c.kind;
        // Only a login that was handed out is released.
        if (got)
            DoMethod(owner, CVM_ProtoReleaseLogin);
        DisposeObject(owner);
    }
}

// cvhost fetch against scripted servers.
class FetchCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so no command is started.
        if (CV_CROSSCOMPILING)
            GTEST_SKIP() << "cvhost is a target binary; the test runs under the emulator";
    }
    // The arguments go into a shell command as they are, so a caller must quote a value that
    // contains blanks. The document is thrown away; output receives the messages, with standard
    // error merged in.
    int Run(const std::string &args, std::string *output)
    {
        std::string command = std::string("CV_LIBS=") + CV_TEST_LIB_DIR + " " + CV_CVHOST + " fetch " + args +
                              " -o /dev/null 2>&1";
        int rc = cvtest::RunCommand(command, output);
        return rc;
    }
    // Ends without a slash, so callers append the path themselves.
    static std::string Base(const ScriptServer &s) { return "http://" + s.Ip() + ":" + std::to_string(s.Port()); }
};

ScriptServer::Handler Redirecting(std::string location)
{
    // The location is captured by value because the handler runs long after this function's
    // argument is gone.
    return [location](ScriptConn &c, int) {
        std::string req = c.ReadRequest();
        if (req.empty())
            return;
        c.Send("HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    };
}

TEST_F(FetchCommand, LoginStaysWithItsOriginAcrossRedirects)
{
    // Declared before the server, as is the mutex, so both outlive the handler that refers to
    // them.
    std::vector<std::string> seenB;
    std::mutex lock;
    ScriptServer b(cvtest::LoopbackAddress(60), [&](ScriptConn &c, int) {
        std::string req = c.ReadRequest();
        {
            std::lock_guard<std::mutex> g(lock);
            seenB.push_back(req);
        }
        // This server asks for a login as well, which gives the client a reason to send the one it
        // holds. A retry that carried it would be recorded too.
        if (req.find("Authorization") == std::string::npos)
            c.Send("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"b\"\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
        else
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    std::string seenA;
    ScriptServer a(cvtest::LoopbackAddress(61), [&](ScriptConn &c, int) {
        std::string req = c.ReadRequest();
        if (req.empty())
            return;
        // Keeps the latest request only. The first one draws the 401, and the retry with the login
        // overwrites it and draws the redirect to b.
        seenA = req;
        if (req.find("Authorization") == std::string::npos)
            c.Send("HTTP/1.1 401 No\r\nWWW-Authenticate: Basic realm=\"a\"\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
        else
            c.Send("HTTP/1.1 302 Found\r\nLocation: " + Base(b) +
                   "/elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    });
    std::string out;
    Run("--login user:secret " + Base(a) + "/", &out);
    // Shows that the login did go to its own origin; otherwise its absence at b would prove
    // nothing.
    EXPECT_NE(seenA.find("Authorization: Basic dXNlcjpzZWNyZXQ="), std::string::npos) << seenA;
    // Declared last, so the lock is released before the servers are destroyed on the way out.
    std::lock_guard<std::mutex> g(lock);
    // At least one request must have arrived, or the loop below would pass without checking
    // anything.
    ASSERT_FALSE(seenB.empty()) << out;
    for (const std::string &req : seenB)
        EXPECT_EQ(req.find("Authorization"), std::string::npos) << req;
}

TEST_F(FetchCommand, RedirectsIntoOtherProtocolsAreReportedNotFollowed)
{
    std::string trap = cvtest::LoopbackAddress(62);
    // A real listener at the forbidden target, so that a followed redirect would show up as a
    // connection and not just as a failed connect.
    ScriptServer victim(trap, [](ScriptConn &c, int) { c.Send("220 smtp\r\n"); });
    struct Case {
        const char *what;
        std::string target;
    } cases[] = {
        {"gopher", "gopher://" + trap + ":" + std::to_string(victim.Port()) + "/0HELO%20x"},
        {"ftp", "ftp://" + trap + ":" + std::to_string(victim.Port()) + "/x"},
    };
    int index = 63;
    for (const Case &c : cases) {
        ScriptServer s(cvtest::LoopbackAddress(index++), Redirecting(c.target));
        std::string out;
        int rc = Run(Base(s) + "/", &out);
        EXPECT_NE(rc, 0) << c.what;
        EXPECT_NE(out.find(c.target), std::string::npos) << out;
        EXPECT_NE(out.find("not following"), std::string::npos) << out;
    }
    // Both cases point at this one server, so zero covers gopher and ftp together.
    EXPECT_EQ(victim.Connections(), 0);
    // A redirect within the web is followed as before.
    ScriptServer end(cvtest::LoopbackAddress(66), [](ScriptConn &c, int) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    // Built after end, whose port has to be known for the Location header.
    ScriptServer hop(cvtest::LoopbackAddress(67), Redirecting(Base(end) + "/"));
    std::string out;
    EXPECT_EQ(Run(Base(hop) + "/", &out), 0) << out;
    EXPECT_EQ(end.Connections(), 1);
}

TEST_F(FetchCommand, FailedProxyIsPrintedBeforeTheDirectFetch)
{
    ScriptServer origin(cvtest::LoopbackAddress(68), [](ScriptConn &c, int) {
        c.ReadRequest();
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    std::string proxyIp = cvtest::LoopbackAddress(69);
    // No server is started here, so the proxy attempt fails as long as nothing else takes the port
    // before the command runs.
    int proxyPort = cvtest::FreePort(proxyIp);
    std::string out;
    // The single quotes keep the word PROXY and the address together as one argument. Exit code 0
    // means the direct fetch delivered the document after all.
    EXPECT_EQ(Run("--proxy 'PROXY " + proxyIp + ":" + std::to_string(proxyPort) + "' " + Base(origin) + "/", &out), 0)
        << out;
    EXPECT_NE(out.find("the proxy " + proxyIp + ":" + std::to_string(proxyPort) + " failed"), std::string::npos) << out;
}

}  // namespace
