// The handlers' socket layer over the stand-in stack: context set-up and
// kind, the address record, the ftp active-mode calls, accept without memory,
// the readable wait and the keep-alive key.
#include "common/peers.h"
#include "protocols/net/socketlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

using cvtest::LoopbackAddress;
using cvtest::ScriptConn;
using cvtest::ScriptServer;
using Clock = std::chrono::steady_clock;

// Drives the socket layer over loopback and checks return values, the context's Errno and the raw
// bytes of address records. SetUp opens a fresh context, New notes the connections it makes in
// conns, and TearDown frees those before the context they belong to. Tests that bind or connect
// use a LoopbackAddress number of their own. Where a server's script waits for the client to
// close, the test frees its connections itself and empties conns, since the server goes out of
// scope before TearDown.
class SocketLayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A Ctrl-C still pending from earlier would end a wait at once, as
        // WaitReadableSeesDataOrTimesOut shows.
        SetSignal(0, SIGBREAKF_CTRL_C);
        ctx = SocketCtx_Open(nullptr);
        ASSERT_NE(ctx, nullptr);
    }
    void TearDown() override
    {
        for (TcpConn *c : conns)
            TcpConn_Free(c);
        SocketCtx_Close(ctx);
        // The probe answer is set outside the context, so it is put back for the tests that
        // follow.
        SocketSetProbeAnswer(1);
    }
    // The fixture frees what this returns. A test that frees such a connection itself must also
    // take it out of conns, or TearDown frees it twice.
    TcpConn *New()
    {
        TcpConn *c = TcpConn_New(ctx);
        if (c)
            conns.push_back(c);
        return c;
    }
    sockaddr_in Record(const std::string &ip, int port)
    {
        sockaddr_in a;
        // Needed because SockAddr_Init writes only the first eight bytes of the record and leaves
        // the other eight as they were.
        std::memset(&a, 0, sizeof a);
        SockAddr_Init(ctx, &a, static_cast<UWORD>(port));
        a.sin_addr.s_addr = SocketCtx_InetAddr(ctx, ip.c_str());
        return a;
    }
    SocketCtx *ctx = nullptr;
    std::vector<TcpConn *> conns;
};

TEST_F(SocketLayer, KindFollowsTheStacksAnswerToTheProbe)
{
    struct {
        ULONG Answer;
        // A non-zero answer gives kind 6 whatever its value, as 1 and 7 show, and zero gives kind
        // 1.
        ULONG Kind;
    } cases[] = {{1, 6}, {7, 6}, {0, 1}};
    for (auto c : cases) {
        SocketSetProbeAnswer(c.Answer);
        SocketCtx *other = SocketCtx_Open(nullptr);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->Kind, c.Kind) << c.Answer;
        // The errno word and the break mask were set up before the probe.
        ULONG mask = 0;
        SocketBaseTags(other->ISocket, SBT_GetBreakMask, &mask);
        EXPECT_EQ(mask, SIGBREAKF_CTRL_C);
        TcpConn *conn = TcpConn_New(other);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(conn->Kind, c.Kind);
        EXPECT_EQ(conn->Ctx, other);
        EXPECT_EQ(conn->ISocket, other->ISocket);
        EXPECT_EQ(conn->Reserved, 0u);
        std::string ip = LoopbackAddress(11);
        sockaddr_in a = Record(ip, cvtest::FreePort(ip));
        // The connection belongs to other, though the record was made with the fixture's context,
        // so the error has to turn up in other->Errno.
        EXPECT_EQ(TcpConn_Connect(conn, &a), -1);
        EXPECT_EQ(other->Errno, 61);
        EXPECT_EQ(SocketCtx_GetErrnoPtr(other), &other->Errno);
        TcpConn_Free(conn);
        SocketCtx_Close(other);
    }
}

TEST_F(SocketLayer, NoMemoryForTheContextGivesNull)
{
    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(SocketCtx_Open(nullptr), nullptr);
    // Switched off again so that no later allocation can meet the failure.
    ExecFailAllocation(nullptr, 0);
}

TEST_F(SocketLayer, AddressRecordHasLengthByte4AndStillConnects)
{
    std::string ip = LoopbackAddress(12);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        c.ReadRequest();
        c.Send("fine");
    });
    sockaddr_in a;
    // A fill that is not zero tells bytes set to 0 from bytes never written.
    std::memset(&a, 0xAA, sizeof a);
    SockAddr_Init(ctx, &a, 0x1F90);
    const auto *b = reinterpret_cast<const UBYTE *>(&a);
    // The length byte holds 4 although the record takes 16 bytes. The family follows, and then the
    // port in network order: 0x1F90 becomes 0x1F, 0x90.
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(b[2], 0x1F);
    EXPECT_EQ(b[3], 0x90);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(b[i], 0) << i;
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(b[i], 0xAA) << i;  // left as they were

    a = Record(ip, server.Port());
    TcpConn *conn = New();
    ASSERT_NE(conn, nullptr);
    ASSERT_EQ(TcpConn_Connect(conn, &a), 0) << ctx->Errno;
    EXPECT_EQ(TcpConn_Send(conn, "GET\r\n\r\n", 7, 0), 7);
    char buf[8] = {};
    // MSG_WAITALL covers the four bytes arriving in pieces. buf is zeroed and longer than that, so
    // it is a terminated string afterwards.
    EXPECT_EQ(TcpConn_Recv(conn, buf, 4, MSG_WAITALL), 4);
    EXPECT_STREQ(buf, "fine");
    // The script has returned by now, so the next receive gives 0, the orderly end of the stream.
    EXPECT_EQ(TcpConn_Recv(conn, buf, sizeof buf, 0), 0);
    EXPECT_EQ(TcpConn_GetFd(conn), conn->Fd);
    EXPECT_EQ(SocketCtx_GetInterface(ctx), ctx->ISocket);
}

TEST_F(SocketLayer, ActiveModeCallsListenAcceptAndCopyTheRecord)
{
    std::string ip = LoopbackAddress(13);
    TcpConn *listening = New();
    ASSERT_NE(listening, nullptr);
    // A mark to look for in the accepted connection. New connections start with 0 here, so finding
    // it there shows that Accept copies the listener's record.
    listening->Reserved = 0x1234;
    // Port 0 lets the system choose, and GetSockName below tells which port the client has to
    // dial.
    sockaddr_in a = Record(ip, 0);
    ASSERT_EQ(TcpConn_Bind(listening, &a, 16), 0);
    ASSERT_EQ(TcpConn_Listen(listening, 1), 0);
    sockaddr_in bound;
    LONG len = sizeof bound;
    ASSERT_EQ(TcpConn_GetSockName(listening, &bound, &len), 0);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(bound.sin_addr.s_addr, a.sin_addr.s_addr);
    EXPECT_NE(bound.sin_port, 0);

    TcpConn *client = New();
    // The system completes this connect from the listen queue, so one thread can connect first and
    // accept afterwards.
    ASSERT_EQ(TcpConn_Connect(client, &bound), 0);
    sockaddr_in from;
    len = sizeof from;
    TcpConn *data = TcpConn_Accept(listening, &from, &len);
    ASSERT_NE(data, nullptr);
    // Accept made this one, not New, so it has to be noted by hand to be freed.
    conns.push_back(data);
    EXPECT_EQ(data->Reserved, 0x1234u);
    EXPECT_EQ(data->Kind, listening->Kind);
    EXPECT_EQ(data->Ctx, ctx);
    EXPECT_NE(data->Fd, listening->Fd);
    EXPECT_EQ(TcpConn_Send(data, "abc", 3, 0), 3);
    char buf[4] = {};
    EXPECT_EQ(TcpConn_Recv(client, buf, 3, MSG_WAITALL), 3);
    EXPECT_STREQ(buf, "abc");

    char name[256] = {};
    EXPECT_GE(Net_GetHostName(ctx, name, sizeof name), 0);
    EXPECT_GT(std::strlen(name), 0u);
}

TEST_F(SocketLayer, AcceptWithoutMemoryLeavesErrno12AndTheListenerOpen)
{
    std::string ip = LoopbackAddress(14);
    TcpConn *listening = New();
    sockaddr_in a = Record(ip, 0);
    ASSERT_EQ(TcpConn_Bind(listening, &a, 16), 0);
    ASSERT_EQ(TcpConn_Listen(listening, 2), 0);
    LONG len = sizeof a;
    ASSERT_EQ(TcpConn_GetSockName(listening, &a, &len), 0);
    TcpConn *client = New();
    // A connection is waiting before the failure is armed, so the null from Accept can only come
    // from the missing memory.
    ASSERT_EQ(TcpConn_Connect(client, &a), 0);

    ExecFailAllocation(nullptr, 1);
    EXPECT_EQ(TcpConn_Accept(listening, nullptr, nullptr), nullptr);
    ExecFailAllocation(nullptr, 0);
    EXPECT_EQ(ctx->Errno, 12);

    // The waiting connection is still there to be accepted.
    TcpConn *data = TcpConn_Accept(listening, nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    conns.push_back(data);
}

TEST_F(SocketLayer, WaitReadableSeesDataOrTimesOut)
{
    std::string ip = LoopbackAddress(15);
    // The first connection speaks and the second stays silent. Both are held open until the client
    // closes, because an end of stream would make a socket readable too.
    ScriptServer server(ip, [](ScriptConn &c, int index) {
        if (index == 0)
            c.Send("220 ready\r\n");
        c.WaitClosed(10000);
    });
    sockaddr_in a = Record(ip, server.Port());
    TcpConn *talker = New();
    ASSERT_EQ(TcpConn_Connect(talker, &a), 0);
    EXPECT_EQ(TcpConn_WaitReadable(talker, 5, 0), 0);

    TcpConn *silent = New();
    ASSERT_EQ(TcpConn_Connect(silent, &a), 0);
    auto start = Clock::now();
    // The last two arguments are seconds and microseconds, so this waits 200 ms. 0 means readable
    // and 1 that nothing came; the bound of 150 ms leaves room for coarse timers.
    EXPECT_EQ(TcpConn_WaitReadable(silent, 0, 200000), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));

    // Ctrl-C ends the wait as a failure.
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
    // The signal is pending before the wait begins, so the five seconds do not run out. The result
    // is the same 1 as for a timeout, which is why Errno is checked as well.
    EXPECT_EQ(TcpConn_WaitReadable(silent, 5, 0), 1);
    EXPECT_EQ(ctx->Errno, 4);
    SetSignal(0, SIGBREAKF_CTRL_C);
    // Freed here because the scripts wait up to ten seconds for these connections to close.
    // Emptying conns then keeps TearDown from freeing them again.
    for (TcpConn *c : conns)
        TcpConn_Free(c);
    conns.clear();
}

TEST_F(SocketLayer, DescriptorAbove255WaitsTheWholeTimeOut)
{
    std::string ip = LoopbackAddress(16);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        c.Send("data");
        c.WaitClosed(10000);
    });
    TcpConn *high = nullptr;
    // Each connection stays in conns and keeps its descriptor, so the numbers climb until one
    // passes 255.
    while (!high) {
        TcpConn *c = New();
        ASSERT_NE(c, nullptr);
        if (c->Fd > 255)
            high = c;
    }
    sockaddr_in a = Record(ip, server.Port());
    ASSERT_EQ(TcpConn_Connect(high, &a), 0);
    char peek[4];
    // MSG_PEEK leaves the four bytes queued, so the wait below runs with data ready and still has
    // to use up its 300 ms and return 1.
    ASSERT_EQ(TcpConn_Recv(high, peek, 4, MSG_PEEK | MSG_WAITALL), 4);  // data is there

    auto start = Clock::now();
    EXPECT_EQ(TcpConn_WaitReadable(high, 0, 300000), 1);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(250));
    for (TcpConn *c : conns)
        TcpConn_Free(c);
    conns.clear();
}

TEST_F(SocketLayer, ResolvesThroughTheContext)
{
    SocketAddTestHost("ftp.example.test", "127.0.9.7");
    hostent *h = SocketCtx_GetHostByName(ctx, "ftp.example.test");
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->h_length, 4);
    ULONG addr;
    // The address list holds char pointers, so the four bytes are copied out and not read through
    // a cast. Both sides of the comparison are in network order.
    std::memcpy(&addr, h->h_addr_list[0], 4);
    EXPECT_EQ(addr, SocketCtx_InetAddr(ctx, "127.0.9.7"));
    EXPECT_EQ(SocketCtx_GetHostByName(ctx, "nowhere.test"), nullptr);
    EXPECT_EQ(SocketCtx_InetAddr(ctx, "example"), INADDR_NONE);
}

TEST(KeepAliveKey, OneTextPerRouteAndTls)
{
    // The key is the scheme chosen by Tls, the dialled host in lower case and its port, followed
    // for a tunnel by a slash and the target's host and port. The two proxy.test rows differ in
    // their keys, so a tunnel is not reused for plain requests through the same proxy.
    struct Case {
        const char *Dialled;
        ULONG Port;
        BOOL Tls;
        const char *Tunnel;
        ULONG TunnelPort;
        const char *Key;
    } cases[] = {
        {"WWW.Example.test", 80, FALSE, nullptr, 0, "http://www.example.test:80"},
        {"www.example.test", 443, TRUE, nullptr, 0, "https://www.example.test:443"},
        {"proxy.test", 3128, TRUE, "Site.test", 8443, "https://proxy.test:3128/site.test:8443"},
        {"proxy.test", 3128, FALSE, nullptr, 0, "http://proxy.test:3128"},
    };
    char buf[NET_KEEPKEY_MAX];
    for (const Case &c : cases) {
        ULONG n = Net_KeepAliveKey(buf, sizeof buf, c.Dialled, c.Port, c.Tls, c.Tunnel, c.TunnelPort);
        EXPECT_STREQ(buf, c.Key);
        EXPECT_EQ(n, std::strlen(c.Key));
    }
    // The key would be 7 + 16 + 3 = 26 characters, too long for ten bytes. The result is 0 and an
    // empty string, not a cut key that might match another route.
    EXPECT_EQ(Net_KeepAliveKey(buf, 10, "www.example.test", 80, FALSE, nullptr, 0), 0u);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Net_KeepAliveKey(buf, sizeof buf, "", 80, FALSE, nullptr, 0), 0u);
    // A host name of 256 characters is refused and one of 255 accepted. The longest key is then 8
    // + 255 + 6 + 1 + 255 + 6 = 531 characters, which must fit NET_KEEPKEY_MAX with its final NUL.
    std::string longName(256, 'a');
    EXPECT_EQ(Net_KeepAliveKey(buf, sizeof buf, longName.c_str(), 80, FALSE, nullptr, 0), 0u);
    std::string maxName(255, 'a');
    EXPECT_GT(Net_KeepAliveKey(buf, sizeof buf, maxName.c_str(), 65535, TRUE, maxName.c_str(), 65535), 0u);
}

}  // namespace
