// The reference host's name cache and keep-alive pool.
#include "common/host_fixture.h"
#include "common/peers.h"
#include "host/net.h"
#include "protocols/net/socketlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

using cvtest::LoopbackAddress;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

class NameCache : public cvtest::HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ih = HostInterface(host);
    }
    void TearDown() override
    {
        DropInterface(reinterpret_cast<Interface *>(ih));
        HostTest::TearDown();
    }
    IHost *ih = nullptr;
};

TEST_F(NameCache, KeepsTheFirstIPv4AddressOfAnEntryByName)
{
    ULONG first = 0x0A000001, second = 0x0A000002;
    char *addresses[] = {reinterpret_cast<char *>(&first), reinterpret_cast<char *>(&second), nullptr};
    char *noAliases[] = {nullptr};
    char name[] = "www.example.test";
    hostent entry{name, noAliases, AF_INET, 4, addresses};
    // Added in one mixture of cases and looked up in another, so names must compare without regard
    // to case. Of the two addresses the first has to come back, byte for byte as stored.
    ih->Host_AddHostCache(ih, "WWW.Example.Test", &entry);

    sockaddr_in rec;
    // Filling the record with 0xEE makes any write beyond the address visible: the port must still
    // read 0xEEEE afterwards.
    std::memset(&rec, 0xEE, sizeof rec);
    ASSERT_EQ(ih->Host_LookupHostCache(ih, "www.example.TEST", &rec), 1);
    EXPECT_EQ(rec.sin_addr.s_addr, first);
    EXPECT_EQ(rec.sin_port, 0xEEEE);  // only the address is written
    EXPECT_EQ(ih->Host_LookupHostCache(ih, "other.test", &rec), 0);

    // Entries that are not four-byte IPv4 addresses do not fit the record.
    UBYTE six[16] = {0x20, 0x01, 0x0d, 0xb8};
    char *sixList[] = {reinterpret_cast<char *>(six), nullptr};
    hostent v6{name, noAliases, 10, 16, sixList};
    ih->Host_AddHostCache(ih, "six.test", &v6);
    // The family says IPv4 but the length is 16, so the length has to be checked as well as the
    // family.
    hostent odd{name, noAliases, AF_INET, 16, sixList};
    ih->Host_AddHostCache(ih, "odd.test", &odd);
    // An entry without addresses: the list holds just its null end, which must not be followed as
    // an address.
    char *none[] = {nullptr};
    hostent empty{name, noAliases, AF_INET, 4, none};
    ih->Host_AddHostCache(ih, "empty.test", &empty);
    for (const char *n : {"six.test", "odd.test", "empty.test"})
        EXPECT_EQ(ih->Host_LookupHostCache(ih, n, &rec), 0) << n;
    HostFlushNetState(host);
    EXPECT_EQ(ih->Host_LookupHostCache(ih, "www.example.test", &rec), 0);
}

TEST_F(NameCache, AnEntryExpires)
{
    ULONG address = 0x0A000003;
    char *addresses[] = {reinterpret_cast<char *>(&address), nullptr};
    char *noAliases[] = {nullptr};
    char name[] = "aging.test";
    hostent entry{name, noAliases, AF_INET, 4, addresses};
    ih->Host_AddHostCache(ih, name, &entry);
    sockaddr_in rec;
    // Well inside the lifetime, so a slow run (the emulated lane) that ticks
    // a real second or two on the way does not age the entry out early.
    HostAdvanceNetClock(host, HOST_NAMECACHE_SECONDS - 10);
    EXPECT_EQ(ih->Host_LookupHostCache(ih, name, &rec), 1);
    // The clock now stands 10 seconds past the lifetime counted from the add; the hit in between
    // has not put the end off.
    HostAdvanceNetClock(host, 20);
    EXPECT_EQ(ih->Host_LookupHostCache(ih, name, &rec), 0);
}

// A peer that answers each request on a connection with "n:request-count".
class KeepAlive : public NameCache {
protected:
    void SetUp() override
    {
        NameCache::SetUp();
        // Taken after the host is up, so sockets that exist by then are not counted as leaks.
        baseline = SocketLiveCount();
    }
    // The order matters: parked connections belong to the host and go with the flush, then the
    // remaining contexts close, and after that the number of live sockets must be back where it
    // began. The base class comes last, as the flush needs the host.
    void TearDown() override
    {
        HostFlushNetState(host);
        for (SocketCtx *c : ctxs)
            SocketCtx_Close(c);
        ctxs.clear();
        EXPECT_EQ(SocketLiveCount(), baseline);
        EXPECT_EQ(SocketReleasedCount(), 0u);
        NameCache::TearDown();
    }
    SocketCtx *Ctx()
    {
        SocketCtx *c = SocketCtx_Open(nullptr);
        ctxs.push_back(c);
        return c;
    }
    // Closes a context before the test ends. It leaves the list first, or TearDown would close it
    // a second time; c must have come from Ctx(), since erasing the end iterator is undefined.
    void Close(SocketCtx *c)
    {
        ctxs.erase(std::find(ctxs.begin(), ctxs.end(), c));
        SocketCtx_Close(c);
    }
    sockaddr_in Record(SocketCtx *c, const std::string &ip, int port)
    {
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        SockAddr_Init(c, &a, static_cast<UWORD>(port));
        a.sin_addr.s_addr = SocketCtx_InetAddr(c, ip.c_str());
        return a;
    }
    // Returns null when no connection could be made, after freeing the unconnected object;
    // otherwise the caller owns the result until it frees it or the host keeps it.
    TcpConn *Dial(SocketCtx *c, const sockaddr_in &a)
    {
        TcpConn *conn = TcpConn_New(c);
        if (conn && TcpConn_Connect(conn, &a) < 0) {
            TcpConn_Free(conn);
            return nullptr;
        }
        return conn;
    }
    // The peer's answer, up to its line end.
    std::string Ask(TcpConn *conn)
    {
        // Failures come back as text, so a comparison with the expected answer fails and prints
        // what went wrong.
        if (TcpConn_Send(conn, "Q\r\n\r\n", 5, 0) != 5)
            return "send failed";
        std::string got;
        // Reads byte by byte up to the line end, so no part of a later answer is swallowed; 32
        // characters bound a peer that sends no line end. A result of 0 is the peer's close, below
        // 0 an error.
        for (char c; got.size() < 32;) {
            LONG n = TcpConn_Recv(conn, &c, 1, 0);
            if (n <= 0)
                return "recv " + std::to_string(n);
            if (c == '\n')
                return got;
            got += c;
        }
        return got;
    }
    // index numbers the connections from 0, and n the requests on one of them from 1. So 0:2 is
    // the second request on the first connection, which is how the tests recognise a reused one.
    // An empty request ends the loop.
    static void Answer(ScriptConn &c, int index, bool closeAfterFirst)
    {
        for (int n = 1;; ++n) {
            if (c.ReadRequest().empty())
                return;
            c.Send(std::to_string(index) + ":" + std::to_string(n) + "\n");
            if (closeAfterFirst)
                return;
        }
    }
    size_t baseline = 0;
    std::vector<SocketCtx *> ctxs;
};

TEST_F(KeepAlive, TakenWithTheSameKeyTheConnectionComesBackThroughAnotherContext)
{
    std::string ip = LoopbackAddress(21);
    ScriptServer server(ip, [](ScriptConn &c, int i) { Answer(c, i, false); });
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "www.example.test", server.Port(), FALSE, nullptr, 0);

    SocketCtx *first = Ctx();
    sockaddr_in rec = Record(first, ip, server.Port());
    TcpConn *conn = Dial(first, rec);
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(Ask(conn), "0:1");
    // A result of 1 means that the host has taken the connection over; the test must not free it
    // from here on.
    ASSERT_EQ(ih->Host_KeepConnection(ih, conn, &rec, key, nullptr, first), 1);
    EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    Close(first);  // the fetch ends; the socket must live on

    SocketCtx *second = Ctx();
    sockaddr_in again = Record(second, ip, server.Port());
    auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &again, key, nullptr, second));
    ASSERT_EQ(taken, conn);
    // The object is the same, but the context it was dialled through is closed. Context, socket
    // interface and kind must be those of the new one before the connection is used again.
    EXPECT_EQ(taken->Ctx, second);
    EXPECT_EQ(taken->ISocket, second->ISocket);
    EXPECT_EQ(taken->Kind, second->Kind);
    EXPECT_EQ(Ask(taken), "0:2");  // the same connection at the peer
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
    EXPECT_EQ(ih->Host_TakeKeptConnection(ih, &again, key, nullptr, second), nullptr);
    TcpConn_Free(taken);
}

TEST_F(KeepAlive, OnlyAnExactMatchOfKeyAddressAndTlsIsHandedOut)
{
    std::string ip = LoopbackAddress(22);
    ScriptServer server(ip, [](ScriptConn &c, int i) { Answer(c, i, false); });
    int port = server.Port();
    char key[NET_KEEPKEY_MAX], otherPort[NET_KEEPKEY_MAX], tls[NET_KEEPKEY_MAX], tunnel[NET_KEEPKEY_MAX];
    // The three keys after this one each differ from it in one thing: the port, TLS, or a tunnel
    // to an inner host.
    Net_KeepAliveKey(key, sizeof key, "site.test", port, FALSE, nullptr, 0);
    Net_KeepAliveKey(otherPort, sizeof otherPort, "site.test", port + 1, FALSE, nullptr, 0);
    Net_KeepAliveKey(tls, sizeof tls, "site.test", port, TRUE, nullptr, 0);
    Net_KeepAliveKey(tunnel, sizeof tunnel, "site.test", port, FALSE, "inner.test", 443);

    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, ip, port);
    TcpConn *conn = Dial(ctx, rec);
    ASSERT_NE(conn, nullptr);
    ASSERT_EQ(ih->Host_KeepConnection(ih, conn, &rec, key, nullptr, ctx), 1);

    sockaddr_in otherAddress = Record(ctx, LoopbackAddress(23), port);
    sockaddr_in otherRecordPort = Record(ctx, ip, port + 1);
    // A TLS taker is one that passes the address of a session pointer, even though the session
    // itself is null here; the parked connection was kept without one.
    APTR session = nullptr;
    struct Case {
        const char *What;
        const char *Key;
        sockaddr_in *Rec;
        APTR *Session;
    } cases[] = {
        {"other port in the key", otherPort, &rec, nullptr},
        {"TLS key", tls, &rec, nullptr},
        {"tunnel key", tunnel, &rec, nullptr},
        {"other address", key, &otherAddress, nullptr},
        {"other port in the record", key, &otherRecordPort, nullptr},
        {"a TLS taker", key, &rec, &session},
        {"a bare host name", "site.test", &rec, nullptr},
    };
    // None of the misses may disturb the parked connection, so the count stays at 1 and the right
    // key still gets it.
    for (const Case &c : cases)
        EXPECT_EQ(ih->Host_TakeKeptConnection(ih, c.Rec, c.Key, c.Session, ctx), nullptr) << c.What;
    EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx));
    ASSERT_EQ(taken, conn);
    EXPECT_EQ(Ask(taken), "0:1");
    TcpConn_Free(taken);
}

TEST_F(KeepAlive, AConnectionThePeerClosedWhileParkedIsDropped)
{
    std::string ip = LoopbackAddress(24);
    ScriptServer server(ip, [](ScriptConn &c, int i) { Answer(c, i, true); });
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, ip.c_str(), server.Port(), FALSE, nullptr, 0);
    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, ip, server.Port());
    TcpConn *conn = Dial(ctx, rec);
    ASSERT_NE(conn, nullptr);
    // After this answer the peer ends the connection, while the client's side knows nothing of it
    // yet and parks it as if it were good.
    EXPECT_EQ(Ask(conn), "0:1");
    ASSERT_EQ(ih->Host_KeepConnection(ih, conn, &rec, key, nullptr, ctx), 1);
    // The peer's end arrives while the connection is parked.
    for (int i = 0; i < 100 && server.Connections() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // An accepted connection does not mean that the close has arrived, so the test gives it 200 ms
    // more.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx), nullptr);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
}

TEST_F(KeepAlive, AKeyKeepsItsShareAndGivesUpItsLeastRecentlyUsedFirst)
{
    std::string ip = LoopbackAddress(25);
    ScriptServer server(ip, [](ScriptConn &c, int i) { Answer(c, i, false); });
    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, ip, server.Port());
    char key[NET_KEEPKEY_MAX], other[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "pool.test", server.Port(), FALSE, nullptr, 0);
    Net_KeepAliveKey(other, sizeof other, "other.test", server.Port(), FALSE, nullptr, 0);
    // Another key's connection, parked before all others: the oldest of the
    // host, yet not the one to go when a key outgrows its share.
    TcpConn *otherConn = Dial(ctx, rec);
    ASSERT_NE(otherConn, nullptr);
    ASSERT_EQ(ih->Host_KeepConnection(ih, otherConn, &rec, other, nullptr, ctx), 1);
    std::vector<TcpConn *> kept;
    // Two more than one key may hold, so parking the last two pushes out the first two. The peer
    // numbers them from 1, as otherConn is its connection 0.
    for (unsigned i = 0; i < HOST_KEEPALIVE_PER_ORIGIN + 2; ++i) {
        TcpConn *conn = Dial(ctx, rec);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(Ask(conn), std::to_string(i + 1) + ":1");
        ASSERT_EQ(ih->Host_KeepConnection(ih, conn, &rec, key, nullptr, ctx), 1);
        // These are plain pointers: the host gives up the first two during this loop, so kept[0]
        // and kept[1] must not be followed afterwards.
        kept.push_back(conn);
    }
    EXPECT_EQ(HostKeptConnectionCount(host), HOST_KEEPALIVE_PER_ORIGIN + 1);
    // The most recent first, down to the third; the two oldest are gone.
    for (size_t i = kept.size(); i-- > 2;) {
        // The loop condition runs the body from the last index down to 2. With a share of 4 there
        // would be 6 entries, taken in the order 5, 4, 3, 2.
        auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx));
        ASSERT_EQ(taken, kept[i]) << i;
        EXPECT_EQ(Ask(taken), std::to_string(i + 1) + ":2");
        TcpConn_Free(taken);
    }
    EXPECT_EQ(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx), nullptr);
    auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, other, nullptr, ctx));
    ASSERT_EQ(taken, otherConn);
    TcpConn_Free(taken);
    HostFlushNetState(host);  // lets the peer's waiting connections end
}

TEST_F(KeepAlive, AFullHostGivesUpItsLeastRecentlyUsedConnection)
{
    std::string ip = LoopbackAddress(26);
    // The peer holds the line without answering, so this test tells connections apart by pointer
    // and not by Ask().
    ScriptServer server(ip, [](ScriptConn &c, int) { c.WaitClosed(60000); });
    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, ip, server.Port());
    auto key = [&](unsigned n) {
        char k[NET_KEEPKEY_MAX];
        Net_KeepAliveKey(k, sizeof k, ("site" + std::to_string(n) + ".test").c_str(), server.Port(), FALSE, nullptr, 0);
        return std::string(k);
    };
    int dialled = 0;
    auto keep = [&](const std::string &k) {
        // One at a time, so that the peer's short backlog never overflows.
        for (int i = 0; i < 5000 && server.Connections() < dialled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Counted before dialling, so the next call waits until the peer has accepted this one.
        ++dialled;
        TcpConn *conn = Dial(ctx, rec);
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which a lambda that
        // returns the connection cannot do.
        EXPECT_NE(conn, nullptr);
        EXPECT_EQ(conn ? ih->Host_KeepConnection(ih, conn, &rec, k.c_str(), nullptr, ctx) : 0, 1);
        return conn;
    };
    auto take = [&](const std::string &k) {
        return static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, k.c_str(), nullptr, ctx));
    };
    // The two parked first are the oldest; then the host is filled.
    TcpConn *first = keep(key(0));
    ASSERT_NE(keep(key(1)), nullptr);
    unsigned n = 2;
    // A key gets at most its share, so no connection is given up on the way. The inner loop tests
    // the maximum too, in case it is no multiple of the share. n ends on a number not used yet.
    while (HostKeptConnectionCount(host) < HOST_KEEPALIVE_MAX) {
        for (unsigned i = 0; i < HOST_KEEPALIVE_PER_ORIGIN && HostKeptConnectionCount(host) < HOST_KEEPALIVE_MAX; ++i)
            ASSERT_NE(keep(key(n)), nullptr);
        ++n;
    }
    // The oldest serves again and becomes the most recently used.
    ASSERT_EQ(take(key(0)), first);
    // Taking it made room for one, so parking it again gives up nothing and brings the host back
    // to its maximum.
    ASSERT_EQ(ih->Host_KeepConnection(ih, first, &rec, key(0).c_str(), nullptr, ctx), 1);

    // key(n) is new, so no share is exceeded and the maximum for the whole host decides. key(1) is
    // now the oldest and makes way.
    TcpConn *newest = keep(key(n));
    EXPECT_EQ(HostKeptConnectionCount(host), HOST_KEEPALIVE_MAX);
    EXPECT_EQ(take(key(1)), nullptr) << "the least recently used one goes";
    TcpConn *conn = take(key(0));
    EXPECT_EQ(conn, first);
    TcpConn_Free(conn);
    conn = take(key(n));
    EXPECT_EQ(conn, newest);
    TcpConn_Free(conn);
    HostFlushNetState(host);
}

TEST_F(KeepAlive, AConnectionIdleTooLongIsDroppedAndAFresherOneServes)
{
    std::string ip = LoopbackAddress(27);
    ScriptServer server(ip, [](ScriptConn &c, int i) { Answer(c, i, false); });
    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, ip, server.Port());
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "idle.test", server.Port(), FALSE, nullptr, 0);
    TcpConn *older = Dial(ctx, rec), *fresher = Dial(ctx, rec);
    ASSERT_TRUE(older && fresher);
    EXPECT_EQ(Ask(older), "0:1");
    EXPECT_EQ(Ask(fresher), "1:1");
    ASSERT_EQ(ih->Host_KeepConnection(ih, older, &rec, key, nullptr, ctx), 1);
    HostAdvanceNetClock(host, HOST_KEEPALIVE_SECONDS - 10);
    ASSERT_EQ(ih->Host_KeepConnection(ih, fresher, &rec, key, nullptr, ctx), 1);
    // The older one is now idle past the limit, the fresher one is not.
    HostAdvanceNetClock(host, 20);
    // If the limit were 60 seconds, the older one would have been idle for 70 by now and the
    // fresher one for 20.
    auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx));
    ASSERT_EQ(taken, fresher);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
    EXPECT_EQ(Ask(taken), "1:2");
    // Its idle time starts again when it is parked again.
    ASSERT_EQ(ih->Host_KeepConnection(ih, taken, &rec, key, nullptr, ctx), 1);
    HostAdvanceNetClock(host, HOST_KEEPALIVE_SECONDS - 10);
    // More than the limit has passed since it was first parked, but the idle time runs from the
    // last parking, so it still serves.
    taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx));
    ASSERT_EQ(taken, fresher);
    ASSERT_EQ(ih->Host_KeepConnection(ih, taken, &rec, key, nullptr, ctx), 1);
    HostAdvanceNetClock(host, HOST_KEEPALIVE_SECONDS + 1);
    EXPECT_EQ(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, ctx), nullptr);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
}

TEST_F(KeepAlive, NothingIsTakenFromARecordWithoutASocket)
{
    SocketCtx *ctx = Ctx();
    sockaddr_in rec = Record(ctx, "127.0.0.1", 80);
    // The fake lives on the stack, so a host that took it would later free memory that was not
    // allocated; the refusal leaves it with the caller.
    TcpConn fake{1, ctx, ctx->ISocket, 77, 0};  // a descriptor the context does not have
    EXPECT_EQ(ih->Host_KeepConnection(ih, &fake, &rec, "http://x.test:80", nullptr, ctx), 0);
    EXPECT_EQ(ih->Host_KeepConnection(ih, nullptr, &rec, "http://x.test:80", nullptr, ctx), 0);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
}

}  // namespace
