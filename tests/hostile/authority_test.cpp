// Every handler checks the parts of a URL's authority before it resolves or
// connects: a port that is not a port number, or a host or user info with
// bytes that would end a line or a field, opens no connection at all.
#include "common/http_fixture.h"
#include "common/peers.h"

#include "bsdsocket/socket.h"
#include "support/authority.h"

#include <gtest/gtest.h>

namespace {

using cvtest::FetchResult;
using cvtest::RunFetch;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

TEST(AuthorityPort, OnlyOneToFiveDigitsWithinThePortRange)
{
    struct Case {
        const char *text;
        LONG port;
    } cases[] = {
        {"80", 80},     {"1", 1},         {"65535", 65535}, {"08080", 8080}, {"0", -1},     {"65536", -1},
        {"99999", -1},  {"123456", -1},   {"abc", -1},      {"8a", -1},      {"-5", -1},    {"+80", -1},
        {" 80", -1},    {"80 ", -1},      {"", -1},         {"80\r\nX", -1}, {"4294967376", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Authority_Port(c.text), c.port) << c.text;
    EXPECT_TRUE(Authority_TextSafe("user.name-1_x%20"));
    for (const char *bad : {"a b", "a\tb", "a\rb", "a\nb", "a\x7f", "a\x01"})
        EXPECT_FALSE(Authority_TextSafe(bad)) << bad;
}

class Authority : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        sockets = SocketLiveCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(SocketLiveCount(), sockets) << "a socket was left behind";
        cvtest::HostTest::TearDown();
    }
    size_t sockets = 0;
};

// Each row names the authority after "scheme://"; the peer listens where a
// careless handler would go (its address and port, or port 80 of it).
struct AuthorityCase {
    const char *what;
    std::string (*authority)(const std::string &ip, int port);
};

const AuthorityCase kBadAuthorities[] = {
    {"CR LF and a header in the port", [](const std::string &ip, int port) {
         return ip + ":" + std::to_string(port) + "\r\nX-Injected: 1";
     }},
    {"port out of range", [](const std::string &ip, int port) { return ip + ":" + std::to_string(port + 65536); }},
    {"port 99999", [](const std::string &ip, int) { return ip + ":99999"; }},
    {"port 0", [](const std::string &ip, int) { return ip + ":0"; }},
    {"letters in the port", [](const std::string &ip, int) { return ip + ":abc"; }},
    {"digits then letters", [](const std::string &ip, int port) { return ip + ":" + std::to_string(port) + "x"; }},
    {"a sign before the port", [](const std::string &ip, int port) { return ip + ":+" + std::to_string(port); }},
    {"user info with a blank", [](const std::string &ip, int port) {
         return "us er:pw@" + ip + ":" + std::to_string(port);
     }},
    {"user info with CR LF", [](const std::string &ip, int port) {
         return "user\r\nX-Injected: 1:pw@" + ip + ":" + std::to_string(port);
     }},
    {"host with a tab", [](const std::string &ip, int port) { return ip + "\t:" + std::to_string(port); }},
};

TEST_F(Authority, BadAuthorityOpensNoConnectionInAnyHandler)
{
    int index = 0;
    for (const char *scheme : {"http", "ftp", "gopher"}) {
        for (const AuthorityCase &c : kBadAuthorities) {
            // Gopher URLs carry no user info: such a row is simply a host
            // that cannot be resolved.
            if (std::string(scheme) == "gopher" && std::string(c.what).find("user") != std::string::npos)
                continue;
            std::string ip = cvtest::LoopbackAddress(index++);
            ScriptServer s(ip, [](ScriptConn &conn, int) { conn.Send("HTTP/1.1 200 OK\r\n\r\n220 hi\r\n"); });
            std::string url = std::string(scheme) + "://" + c.authority(ip, s.Port()) + "/";
            FetchResult r = RunFetch(std::string(scheme) + ".protocol", url);
            SCOPED_TRACE(std::string(scheme) + ": " + c.what);
            EXPECT_EQ(s.Connections(), 0);
            for (IPTR status : r.Statuses()) {
                EXPECT_NE(status, PROTOSTATUS_RESOLVING);
                EXPECT_NE(status, PROTOSTATUS_CONNECTING);
            }
            if (std::string(scheme) == "http") {
                EXPECT_FALSE(r.Opened);
                EXPECT_TRUE(r.OpenError == PROTOERR_BADURL || r.OpenError == PROTOERR_HOSTNAME) << r.OpenError;
            } else {
                // ftp and gopher show their error page.
                EXPECT_NE(r.Body.find("<"), std::string::npos) << r.Body;
            }
        }
    }
}

TEST_F(Authority, SoundAuthoritiesStillConnect)
{
    std::string ip = cvtest::LoopbackAddress(90);
    std::string seen;
    ScriptServer s(ip, [&](ScriptConn &conn, int) {
        seen = conn.ReadRequest();
        conn.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    });
    std::string port = std::to_string(s.Port());
    FetchResult r = RunFetch("http.protocol", "http://u:p@" + ip + ":" + port + "/");
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "ok");
    EXPECT_EQ(r.Port, s.Port());
    EXPECT_NE(seen.find("Host: " + ip + ":" + port + "\r\n"), std::string::npos) << seen;
}

}  // namespace
