// bsdsocket.library of the stand-in: loopback traffic, the stack's errno
// numbers, breaks of blocking calls, WaitSelect beyond 256 descriptors,
// socket hand-over between openers and the test host table.
#include "bsdsocket/socket.h"
#include "common/peers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using cvtest::LoopbackAddress;
using cvtest::ScriptConn;
using cvtest::ScriptServer;

// One opener of the library: its base, its interface and the error number the stack writes for it.
// The library is handed the address of Err, so an object must stay where it was built while it is
// open; copying or moving one would leave the stack writing to the old place.
struct Stack {
    Library *Base = nullptr;
    SocketIFace *IS = nullptr;
    LONG Err = 0;
    // A failed open leaves IS null and Err at 0 instead of throwing, so a user has to look at IS
    // before calling through it. The fixture does that in SetUp.
    Stack()
    {
        Base = OpenLibrary("bsdsocket.library", 4);
        if (Base)
            IS = GetInterfaceAs<SocketIFace>(Base, "main", 1);
        if (IS)
            SocketBaseTags(IS, SBT_ErrnoLongPtr, &Err, SBT_BreakMask, SIGBREAKF_CTRL_C);
    }
    ~Stack() { Close(); }
    // Runs twice when a test closes early, since the destructor calls it again; the pointers are
    // nulled so that the second run does not give back the same base and interface again. The
    // interface goes before the library it came from. Err is kept and can still be read
    // afterwards.
    void Close()
    {
        DropInterface(reinterpret_cast<Interface *>(IS));
        CloseLibrary(Base);
        IS = nullptr;
        Base = nullptr;
    }
    // Needs an open stack, because the text address is converted through IS.
    sockaddr_in Addr(const std::string &ip, int port)
    {
        sockaddr_in a{};
        a.sin_len = sizeof a;
        a.sin_family = AF_INET;
        // The port is stored byte by byte, high byte first, which gives network order whatever the
        // byte order of the machine: 8080 is 0x1F90 and becomes 0x1F, 0x90.
        auto *p = reinterpret_cast<UBYTE *>(&a.sin_port);
        p[0] = static_cast<UBYTE>(port >> 8);
        p[1] = static_cast<UBYTE>(port);
        a.sin_addr.s_addr = IS->inet_addr(IS, ip.c_str());
        return a;
    }
    // Gives back a connected descriptor that the caller owns, or -1. After a failed connect the
    // socket is closed first, and the refusal test reads Err after that, so it relies on a
    // successful CloseSocket leaving the earlier error number in place.
    LONG Connect(const std::string &ip, int port)
    {
        LONG s = IS->socket(IS, AF_INET, SOCK_STREAM, 0);
        if (s < 0)
            return -1;
        sockaddr_in a = Addr(ip, port);
        if (IS->connect(IS, s, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0) {
            IS->CloseSocket(IS, s);
            return -1;
        }
        return s;
    }
    // Collects until recv returns 0 or -1, so it comes back once the peer has ended the connection
    // or the call fails. The two are not told apart: a failure halfway yields the bytes received
    // so far.
    std::string RecvAll(LONG s)
    {
        std::string out;
        char buf[512];
        LONG n;
        while ((n = IS->recv(IS, s, buf, sizeof buf, 0)) > 0)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }
};

// The port of a socket that was bound a moment ago and is gone again.
int ClosedPort(const std::string &ip) { return cvtest::FreePort(ip); }

// Each test gets a new opener, so its descriptors start at 0 and its Err at 0.
class BsdSocket : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(stack.IS, nullptr);
        // The signal belongs to the task and outlasts a test. A Ctrl-C left over from an earlier
        // one would end the first blocking call here with BSD_EINTR.
        SetSignal(0, SIGBREAKF_CTRL_C);
    }
    void TearDown() override { SetSignal(0, SIGBREAKF_CTRL_C); }
    // Outlives the locals of a test body, a ScriptServer among them. Tests whose peer waits for
    // the client to leave therefore call Close() themselves before the body ends.
    Stack stack;
};

TEST_F(BsdSocket, ExchangesBytesWithALoopbackPeerAndSeesItsEnd)
{
    std::string ip = LoopbackAddress(1);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        std::string req = c.ReadRequest();
        c.Send("got " + std::to_string(req.size()));
    });
    SocketIFace *is = stack.IS;
    LONG s = stack.Connect(ip, server.Port());
    ASSERT_GE(s, 0) << stack.Err;
    const char request[] = "HELLO\r\n\r\n";
    // Nine bytes are the five letters and two line ends, without the terminating zero; the peer
    // counts them and answers "got 9".
    EXPECT_EQ(is->send(is, s, request, 9, 0), 9);
    EXPECT_EQ(stack.RecvAll(s), "got 9");

    sockaddr_in peer{};
    // In and out: the room available on entry, the size of the address written on return.
    LONG len = sizeof peer;
    ASSERT_EQ(is->getpeername(is, s, reinterpret_cast<sockaddr *>(&peer), &len), 0);
    EXPECT_EQ(len, 16);
    EXPECT_EQ(peer.sin_family, AF_INET);
    auto *port = reinterpret_cast<UBYTE *>(&peer.sin_port);
    EXPECT_EQ(port[0] << 8 | port[1], server.Port());
    EXPECT_STREQ(is->Inet_NtoA(is, peer.sin_addr.s_addr), ip.c_str());
    EXPECT_EQ(is->CloseSocket(is, s), 0);
    // No socket is opened between the two closes, so the number cannot have been reused and the
    // second close has to fail.
    EXPECT_EQ(is->CloseSocket(is, s), -1);
    EXPECT_EQ(stack.Err, BSD_EBADF);
}

TEST_F(BsdSocket, ReportsFailuresInTheStacksNumbering)
{
    std::string ip = LoopbackAddress(2);
    SocketIFace *is = stack.IS;
    // Refused: nothing listens.
    EXPECT_EQ(stack.Connect(ip, ClosedPort(ip)), -1);
    EXPECT_EQ(stack.Err, BSD_ECONNREFUSED);
    // 61 is the BSD number for a refused connection, where Linux has 111; a host number passed
    // through untranslated would show up here.
    EXPECT_EQ(is->Errno(is), 61);

    // Reset: the peer aborts the connection.
    ScriptServer server(ip, [](ScriptConn &c, int) {
        // Reading the request first makes sure the connection is up and the client's bytes have
        // arrived before the abort.
        c.ReadRequest();
        c.Reset();
    });
    LONG s = stack.Connect(ip, server.Port());
    ASSERT_GE(s, 0);
    is->send(is, s, "X\r\n\r\n", 5, 0);
    char buf[16];
    EXPECT_EQ(is->recv(is, s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(stack.Err, BSD_ECONNRESET);
    // Writing into the dead connection: a broken pipe, no signal.
    LONG r = is->send(is, s, "again", 5, 0);
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(stack.Err == BSD_EPIPE || stack.Err == BSD_ECONNRESET) << stack.Err;
    is->CloseSocket(is, s);

    // Not connected.
    s = is->socket(is, AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(is->recv(is, s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(stack.Err, BSD_ENOTCONN);
    // An option the stack does not know.
    LONG one = 1;
    EXPECT_EQ(is->setsockopt(is, s, SOL_SOCKET, 0x7777, &one, sizeof one), -1);
    EXPECT_EQ(stack.Err, BSD_ENOPROTOOPT);
    // Same socket, same value, known option: this shows that the failure above came from the
    // option number alone.
    EXPECT_EQ(is->setsockopt(is, s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    is->CloseSocket(is, s);
    // A descriptor of nobody.
    EXPECT_EQ(is->send(is, 999, "x", 1, 0), -1);
    EXPECT_EQ(stack.Err, BSD_EBADF);
}

// Runs a blocking call while another thread sends the task Ctrl-C.
struct BreakCase {
    const char *Name;
    // Returns the result of the blocking call under test, or -2 when the preparation failed, so
    // that a -1 from a failed setup is not mistaken for a break. Sockets opened here stay open
    // until the stack is closed.
    std::function<LONG(Stack &, const std::string &ip, int port)> Call;
};

class BsdSocketBreak : public BsdSocket, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(BsdSocketBreak, CtrlCFromAnotherTaskEndsTheWaitWithErrno4AndTheSignalStaysSet)
{
    std::string ip = LoopbackAddress(3);
    // A peer that takes the connection and then says nothing.
    ScriptServer server(ip, [](ScriptConn &c, int) { c.WaitClosed(20000); });
    // Has to be asked on this thread; inside the lambda it would name the breaker's own task and
    // the signal would miss the waiting call.
    Task *me = FindTask(nullptr);
    std::thread breaker([me] {
        // Gives the call time to get into its wait before the signal arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Signal(me, SIGBREAKF_CTRL_C);
    });
    auto start = std::chrono::steady_clock::now();
    LONG r = GetParam().Call(stack, ip, server.Port());
    auto took = std::chrono::steady_clock::now() - start;
    breaker.join();
    EXPECT_EQ(r, -1);
    EXPECT_EQ(stack.Err, BSD_EINTR);
    // Well under the 20000 the peer is told to wait, so a call that ended because the peer left
    // does not pass for a broken one.
    EXPECT_LT(took, std::chrono::seconds(8));
    // SetSignal returns the signals as they were before the change, so one call checks that Ctrl-C
    // is still set and clears it.
    EXPECT_TRUE(SetSignal(0, SIGBREAKF_CTRL_C) & SIGBREAKF_CTRL_C);
    stack.Close();  // lets the silent peer go
}

INSTANTIATE_TEST_SUITE_P(
    Calls, BsdSocketBreak,
    ::testing::Values(
        BreakCase{"recv",
                  [](Stack &st, const std::string &ip, int port) {
                      LONG s = st.Connect(ip, port);
                      char buf[8];
                      return s < 0 ? -2 : st.IS->recv(st.IS, s, buf, sizeof buf, 0);
                  }},
        BreakCase{"accept",
                  [](Stack &st, const std::string &ip, int) {
                      SocketIFace *is = st.IS;
                      LONG s = is->socket(is, AF_INET, SOCK_STREAM, 0);
                      // Port 0 lets the stack choose a port. Nobody is told which, so accept finds
                      // no connection to take.
                      sockaddr_in a = st.Addr(ip, 0);
                      if (is->bind(is, s, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || is->listen(is, s, 4) < 0)
                          return -2;
                      return is->accept(is, s, nullptr, nullptr);
                  }},
        BreakCase{"WaitSelect",
                  [](Stack &st, const std::string &ip, int port) {
                      LONG s = st.Connect(ip, port);
                      if (s < 0)
                          return -2;
                      // One word holds 32 descriptors: descriptor 40 needs 40 / 32 + 1 = 2 words
                      // and is bit 8 of word 1.
                      std::vector<SocketSetWord> set(static_cast<size_t>(s) / 32 + 1);
                      set[s / 32] |= 1u << (s % 32);
                      // The first number is the highest descriptor plus one. With neither a time
                      // limit nor a signal mask passed, the break has to end the wait.
                      return st.IS->WaitSelect(st.IS, s + 1, set.data(), nullptr, nullptr, nullptr, nullptr);
                  }},
        BreakCase{"connect",
                  [](Stack &st, const std::string &ip, int) {
                      // A listener whose queue is full drops further SYNs, so
                      // the next connect waits.
                      SocketIFace *is = st.IS;
                      LONG l = is->socket(is, AF_INET, SOCK_STREAM, 0);
                      sockaddr_in a = st.Addr(ip, 0);
                      LONG len = sizeof a;
                      // The order matters: getsockname after bind overwrites the address with the
                      // port that was chosen, and the connects below use it.
                      if (is->bind(is, l, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || is->listen(is, l, 0) < 0 ||
                          is->getsockname(is, l, reinterpret_cast<sockaddr *>(&a), &len) < 0)
                          return -2;
                      for (int i = 0; i < 4; ++i) {
                          LONG f = is->socket(is, AF_INET, SOCK_STREAM, 0);
                          LONG on = 1;
                          // Non-blocking, so that the connects that fill the queue do not get
                          // stuck themselves. Their results are ignored.
                          is->IoctlSocket(is, f, FIONBIO, &on);
                          is->connect(is, f, reinterpret_cast<sockaddr *>(&a), sizeof a);
                      }
                      // Lets the queue fill up. It is shorter than the 300 ms before the signal,
                      // so the break still finds the last connect waiting.
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      LONG s = is->socket(is, AF_INET, SOCK_STREAM, 0);
                      return is->connect(is, s, reinterpret_cast<sockaddr *>(&a), sizeof a);
                  }}),
    [](const ::testing::TestParamInfo<BreakCase> &info) { return std::string(info.param.Name); });

// A peer that never lets a call block must not keep the break from being
// seen: the loop of calls ends at the first call after the signal.
class BsdSocketFlood : public BsdSocket, public ::testing::WithParamInterface<std::string> {};

TEST_P(BsdSocketFlood, CtrlCEndsALoopOfCallsThatNeverBlock)
{
    std::string ip = LoopbackAddress(5);
    // Shared with the server's script, which holds it by reference; it is declared before the
    // server so that it is destroyed after it.
    std::atomic<bool> stop{false};
    bool sending = GetParam() == "send";
    // Sends without end, or reads everything, until the client is gone.
    ScriptServer server(ip, [&](ScriptConn &c, int) {
        if (sending) {
            c.WaitClosed(20000);
            return;
        }
        std::string flood(16384, 'x');
        while (!stop && c.Send(flood)) {
        }
    });
    Task *me = FindTask(nullptr);
    std::thread breaker([me] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Signal(me, SIGBREAKF_CTRL_C);
    });
    auto start = std::chrono::steady_clock::now();
    LONG s = stack.Connect(ip, server.Port());
    ASSERT_GE(s, 0);
    char buf[64];
    LONG r = 0;
    // The limit is checked between calls. If the break goes unseen, the loop ends here with a
    // positive result and the check for -1 fails instead of the test running on.
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        r = sending ? stack.IS->send(stack.IS, s, buf, 1, 0) : stack.IS->recv(stack.IS, s, buf, sizeof buf, 0);
        if (r <= 0)
            break;
    }
    auto took = std::chrono::steady_clock::now() - start;
    breaker.join();
    stop = true;
    EXPECT_EQ(r, -1);
    EXPECT_EQ(stack.Err, BSD_EINTR);
    EXPECT_LT(took, std::chrono::seconds(2));
    stack.Close();
}

INSTANTIATE_TEST_SUITE_P(Calls, BsdSocketFlood, ::testing::Values("recv", "send"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// SO_RCVTIMEO bounds a blocking receive; zero lifts the bound again.
TEST_F(BsdSocket, ReceiveTimeLimit)
{
    std::string ip = LoopbackAddress(6);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        // Longer than the 300 ms limit set below, so the first receive runs out while the peer is
        // still silent.
        c.Sleep(1200);
        c.Send("late");
        c.WaitClosed(3000);
    });
    LONG s = stack.Connect(ip, server.Port());
    ASSERT_GE(s, 0);
    timeval tv{};
    tv.tv_usec = 300000;
    ASSERT_EQ(stack.IS->setsockopt(stack.IS, s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
    char buf[8];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stack.IS->recv(stack.IS, s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(stack.Err, BSD_EWOULDBLOCK);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    // The upper bound lies below the 1200 ms at which data arrives, the lower one leaves some room
    // for a timer that fires early.
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    tv.tv_usec = 0;
    ASSERT_EQ(stack.IS->setsockopt(stack.IS, s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
    // About 900 ms of waiting remain, three times the old limit, so this receive would fail if the
    // limit were still in force. The four bytes are "late".
    EXPECT_EQ(stack.IS->recv(stack.IS, s, buf, sizeof buf, 0), 4);
    stack.Close();
}

TEST_F(BsdSocket, ABreakAlreadyPendingEndsABlockingCallAtOnce)
{
    std::string ip = LoopbackAddress(4);
    ScriptServer server(ip, [](ScriptConn &c, int) { c.WaitClosed(20000); });
    LONG s = stack.Connect(ip, server.Port());
    ASSERT_GE(s, 0);
    // Set after Connect, which is itself a blocking call that a pending break could end.
    Signal(FindTask(nullptr), SIGBREAKF_CTRL_C);
    char buf[8];
    EXPECT_EQ(stack.IS->recv(stack.IS, s, buf, sizeof buf, 0), -1);
    EXPECT_EQ(stack.Err, BSD_EINTR);
    stack.Close();
}

TEST_F(BsdSocket, WaitSelectCoversDescriptorsBeyond256)
{
    std::string ip = LoopbackAddress(5);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        c.Send("x");
        c.WaitClosed(20000);
    });
    SocketIFace *is = stack.IS;
    std::vector<LONG> fds;
    for (int i = 0; i < 300; ++i)
        fds.push_back(is->socket(is, AF_INET, SOCK_STREAM, 0));
    // Descriptors are handed out from 0 upwards without gaps, so the 300th is 299; a failed socket
    // call would put -1 in the list.
    ASSERT_EQ(fds.back(), 299);
    // The last one, far above 255, is the one that gets data.
    is->CloseSocket(is, 299);
    LONG s = stack.Connect(ip, server.Port());
    // The number just freed is the lowest free one, so the new connection gets it again.
    ASSERT_EQ(s, 299);
    timeval tv{10, 0};
    // Only the connected one: exactly one ready once its data is in, the
    // set reduced to it.
    std::vector<SocketSetWord> only(10, 0);
    // 299 / 32 is 9 and 299 % 32 is 11: bit 11 of the last of ten words.
    only[299 / 32] = 1u << (299 % 32);
    EXPECT_EQ(is->WaitSelect(is, 300, only.data(), nullptr, nullptr, &tv, nullptr), 1);
    EXPECT_EQ(only[299 / 32], 1u << (299 % 32));

    // All 300 at once, with a write entry: each set reports its own.
    std::vector<SocketSetWord> readSet(10, 0), writeSet(10, 0);
    // Nine full words cover 0 to 287, and the low twelve bits of the tenth cover 288 to 299.
    for (size_t w = 0; w < 10; ++w)
        readSet[w] = w < 9 ? 0xFFFFFFFFu : 0x00000FFFu;  // descriptors 0..299
    writeSet[298 / 32] |= 1u << (298 % 32);
    LONG r = is->WaitSelect(is, 300, readSet.data(), writeSet.data(), nullptr, &tv, nullptr);
    // A lower bound, for the readable 299 and the writable 298; the unconnected sockets in the
    // read set may count as ready too.
    ASSERT_GE(r, 2);
    EXPECT_TRUE(readSet[299 / 32] & (1u << (299 % 32)));
    EXPECT_TRUE(writeSet[298 / 32] & (1u << (298 % 32)));
    // Word 0 was full in the read set and empty in this one, so a bit here would mean that results
    // had crossed between the sets.
    EXPECT_EQ(writeSet[0], 0u);

    // A time-out with nothing ready.
    char c;
    // Takes the single byte the peer sent. The peer keeps the connection open, so neither data nor
    // an end is left to make the socket readable.
    EXPECT_EQ(is->recv(is, s, &c, 1, 0), 1);
    only.assign(10, 0);
    only[299 / 32] = 1u << (299 % 32);
    timeval brief{0, 200000};
    EXPECT_EQ(is->WaitSelect(is, 300, only.data(), nullptr, nullptr, &brief, nullptr), 0);
    EXPECT_EQ(only[299 / 32], 0u);
    stack.Close();
}

TEST_F(BsdSocket, ReleasedSocketSurvivesItsOpenerAndWorksInAnother)
{
    std::string ip = LoopbackAddress(6);
    ScriptServer server(ip, [](ScriptConn &c, int) {
        // One round for each opener. An empty request is taken as the client being gone and ends
        // the script.
        for (int i = 0; i < 2; ++i) {
            std::string req = c.ReadRequest();
            if (req.empty())
                return;
            c.Send(req.substr(0, 3));
        }
    });
    size_t live = SocketLiveCount();
    // Held by pointer so that the opener can be closed in the middle of the test.
    auto first = std::make_unique<Stack>();
    LONG s = first->Connect(ip, server.Port());
    ASSERT_GE(s, 0);
    first->IS->send(first->IS, s, "one\r\n\r\n", 7, 0);
    char buf[8] = {};
    // MSG_WAITALL makes the receive wait for all three bytes, even if they arrive in pieces.
    ASSERT_EQ(first->IS->recv(first->IS, s, buf, 3, MSG_WAITALL), 3);
    // UNIQUE_ID leaves the choice of the key to the library; the returned id is what the second
    // opener has to present.
    LONG id = first->IS->ReleaseSocket(first->IS, s, UNIQUE_ID);
    ASSERT_NE(id, -1);
    EXPECT_EQ(first->IS->send(first->IS, s, "x", 1, 0), -1);  // no longer the first opener's
    first.reset();                                            // closes the first opener
    // The released socket belongs to no opener now and has outlived the one that made it.
    EXPECT_EQ(SocketReleasedCount(), 1u);

    Stack second;
    LONG t = second.IS->ObtainSocket(second.IS, id, AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(t, 0);
    EXPECT_EQ(SocketReleasedCount(), 0u);
    EXPECT_EQ(second.IS->send(second.IS, t, "two\r\n\r\n", 7, 0), 7);
    ASSERT_EQ(second.IS->recv(second.IS, t, buf, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    // A key is good once.
    EXPECT_EQ(second.IS->ObtainSocket(second.IS, id, AF_INET, SOCK_STREAM, 0), -1);
    second.Close();
    // Back to the count taken before the first connection: closing the second opener also closed
    // the socket it had obtained.
    EXPECT_EQ(SocketLiveCount(), live);
}

TEST_F(BsdSocket, DescriptorsBelongToTheirOpener)
{
    Stack other;
    SocketIFace *is = stack.IS;
    LONG a = is->socket(is, AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(a, 0);
    // Descriptor 0 is valid in the first opener, but this one has opened nothing, so the same
    // number means nothing here.
    EXPECT_EQ(other.IS->shutdown(other.IS, a, SHUT_RDWR), -1);
    EXPECT_EQ(other.Err, BSD_EBADF);
    EXPECT_EQ(stack.Err, 0);
    // Counted with the first opener's socket open, so the comparison below shows that closing the
    // other opener removed its own socket and left this one.
    size_t live = SocketLiveCount();
    other.IS->socket(other.IS, AF_INET, SOCK_STREAM, 0);
    other.Close();  // closes what it held
    EXPECT_EQ(SocketLiveCount(), live);
}

TEST_F(BsdSocket, ResolvesFromTheTestTableAndNumbersWithoutAQuery)
{
    const char *names[] = {"www.example.test", "127.0.9.1", "Other.Test", "127.0.9.2"};
    // The count is of name and address pairs, not of strings: four strings make 2.
    SocketSetTestHosts(names, 2);
    SocketIFace *is = stack.IS;
    struct Case {
        const char *Name;
        const char *Address;  // NULL: not found
    } cases[] = {
        {"www.example.test", "127.0.9.1"},
        {"OTHER.test", "127.0.9.2"},
        {"10.1.2.3", "10.1.2.3"},
        {"localhost", "127.0.0.1"},
        {"unknown.test", nullptr},
        {"www.example.com", nullptr},
    };
    for (const Case &c : cases) {
        hostent *h = is->gethostbyname(is, c.Name);
        if (!c.Address) {
            EXPECT_EQ(h, nullptr) << c.Name;
            LONG herr = 0;
            // The resolver's error is fetched by tag into herr, apart from the Err that socket
            // calls report through.
            SocketBaseTags(is, SBT_GetHErrno, &herr);
            EXPECT_EQ(herr, BSD_HOST_NOT_FOUND);
            continue;
        }
        ASSERT_NE(h, nullptr) << c.Name;
        EXPECT_EQ(h->h_addrtype, AF_INET);
        EXPECT_EQ(h->h_length, 4);
        ASSERT_NE(h->h_addr_list[0], nullptr);
        EXPECT_EQ(h->h_addr_list[1], nullptr);
        ULONG a;
        // Copied rather than read through a cast, since the list holds char pointers that promise
        // no alignment. Both sides of the comparison are in network order.
        std::memcpy(&a, h->h_addr_list[0], 4);
        EXPECT_EQ(a, is->inet_addr(is, c.Address)) << c.Name;
    }
    // Network order on every lane.
    ULONG a = is->inet_addr(is, "1.2.3.4");
    // Looks at the bytes as they lie in memory: 1 first and 4 last, whatever the machine's byte
    // order.
    auto *b = reinterpret_cast<UBYTE *>(&a);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[3], 4);
    EXPECT_EQ(is->inet_addr(is, "not.a.number"), INADDR_NONE);
}

}  // namespace
