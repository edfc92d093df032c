// The host's TLS library and context against openssl s_server: the peer
// check (CA store, host name), server name indication, Ctrl-C during a
// handshake, a TLS connection kept alive across two fetches, and sessions
// resumed per origin.
#include "amissl/amissl.h"
#include "common/host_fixture.h"
#include "common/peers.h"
#include "host/net.h"
#include "interfaces/prefs.h"
#include "protocols/net/socketlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>

namespace {

using namespace cvtest;
using Clock = std::chrono::steady_clock;

// Certificates shared by the tests: a trusted CA with a leaf for localhost
// and the test addresses, a second leaf of that CA for another name only,
// and a leaf of a CA nobody trusts.
struct Fixtures {
    // Keeps the two CAs apart in subdirectories a and b, so that files of the same name, such as
    // ca.pem, do not overwrite each other. TearDownTestSuite removes the whole tree.
    std::string Dir;
    TestCerts Trusted, Untrusted, OtherName;
    // True only once all the certificates exist. SetUp asserts on it, so a failed openssl run
    // shows up as a message about certificates and not as a refused handshake.
    bool Ok = false;
};
Fixtures &F()
{
    // Built at the first call, which is the one in SetUpTestSuite; the tests then read the same
    // object.
    static Fixtures f;
    return f;
}

// One fetch's TLS set-up, done the way the https handler does it.
struct Fetch {
    IHost *IH = nullptr;
    SocketCtx *Ctx = nullptr;
    AmiSSLIFace *SSLI = nullptr;
    SSL_CTX *TlsCtx = nullptr;
    SSL *Session = nullptr;
    // Owned by the fetch while it is not null. A test that hands the connection to the host must
    // clear this field, or the destructor frees it a second time.
    TcpConn *Conn = nullptr;
    sockaddr_in Rec{};
    char Response[8] = "resp";  // stands in for the fetch's ProtoResponse

    explicit Fetch(IHost *ih) : IH(ih)
    {
        Ctx = SocketCtx_Open(nullptr);
        if (!Ctx)
            return;
        auto tags = MakeTags(AMISSL_SocketIFace, SocketCtx_GetInterface(Ctx), AMISSL_ErrnoPtr,
                             SocketCtx_GetErrnoPtr(Ctx));
        TlsCtx = static_cast<SSL_CTX *>(
            IH->Host_CreateTLSContext(IH, reinterpret_cast<APTR *>(&SSLI), AsTagList(tags.data())));
    }
    ~Fetch()
    {
        if (SSLI) {
            // As the handler ends a connection it does not keep.
            if (Session && Conn)
                SSLI->SSL_shutdown(Session);
            SSLI->SSL_free(Session);
            SSLI->SSL_CTX_free(TlsCtx);
            SSLI->CleanupAmiSSL(nullptr);
        }
        if (Conn)
            TcpConn_Free(Conn);
        SocketCtx_Close(Ctx);
    }
    bool Dial(const std::string &ip, int port)
    {
        SockAddr_Init(Ctx, &Rec, static_cast<UWORD>(port));
        Rec.sin_addr.s_addr = SocketCtx_InetAddr(Ctx, ip.c_str());
        Conn = TcpConn_New(Ctx);
        return Conn && TcpConn_Connect(Conn, &Rec) == 0;
    }
    // SSL_connect's result; the host's verdict is in IoErr. A cipher list
    // is set the way the handler's fallback sets it.
    int Handshake(const std::string &urlHost, int urlPort, const char *cipherList = nullptr)
    {
        Session = SSLI->SSL_new(TlsCtx);
        if (!Session)
            return -100;
        SSLI->SSL_set_ex_data(Session, 0, Response);
        if (cipherList)
            SSLI->SSL_set_cipher_list(Session, cipherList);
        if (SSLI->SSL_set_fd(Session, TcpConn_GetFd(Conn)) != 1)
            return -101;
        if (!IH->Host_PrepareTLS(IH, Session, urlHost.c_str(), urlPort))
            return -102;
        SSLI->ERR_clear_error();
        SetIoErr(0);
        return SSLI->SSL_connect(Session);
    }
    std::string Exchange(const std::string &text, size_t expect)
    {
        if (SSLI->SSL_write(Session, text.data(), static_cast<int>(text.size())) != static_cast<int>(text.size()))
            return "write failed";
        std::string got;
        char buf[4096];
        while (got.size() < expect) {
            int n = SSLI->SSL_read(Session, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    std::string LastError()
    {
        char buf[256] = {};
        SSLI->ERR_error_string_n(SSLI->ERR_get_error(), buf, sizeof buf);
        return buf;
    }
};

class Tls : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        Fixtures &f = F();
        f.Dir = MakePeerDir("tls");
        // The leaf names this address, so a test that expects a handshake by address to succeed
        // must serve on index 31 too.
        std::string ip = LoopbackAddress(31);
        RunCommand("mkdir -p '" + f.Dir + "/a' '" + f.Dir + "/b'");
        f.Ok = f.Trusted.Make(f.Dir + "/a", ip) && f.Untrusted.Make(f.Dir + "/b", ip);
        // A leaf of the trusted CA for another name only.
        std::string cmd = "cd '" + f.Dir + "/a' && echo subjectAltName=DNS:default.test > other.cnf && "
                          "openssl req -newkey rsa:2048 -nodes -keyout other.key -out other.csr "
                          "-subj /CN=default.test >/dev/null 2>&1 && openssl x509 -req -in other.csr -CA ca.pem "
                          "-CAkey ca.key -CAcreateserial -out other.pem -days 2 -extfile other.cnf >/dev/null 2>&1";
        // Signs with ca.pem and ca.key in directory a, which Trusted.Make has to write first; the
        // && skips the command when that failed.
        f.Ok = f.Ok && RunCommand(cmd) == 0;
        // The copy keeps the trusted CA's paths and only the leaf and its key are replaced. A
        // refusal of this certificate is therefore about the name, not about the CA.
        f.OtherName = f.Trusted;
        f.OtherName.Cert = f.Dir + "/a/other.pem";
        f.OtherName.Key = f.Dir + "/a/other.key";
    }
    static void TearDownTestSuite() { RemoveTree(F().Dir); }

    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(F().Ok) << "certificates could not be made";
        ih = HostInterface(host);
        // Only the trusted CA is added to the host's store; the other CA has to stay unknown for
        // the refusal test to mean anything.
        HostSetExtraCAFile(host, F().Trusted.CA.c_str());
        // Clears a Ctrl-C that is still pending on this task, which would otherwise break the next
        // handshake.
        SetSignal(0, SIGBREAKF_CTRL_C);
    }
    void TearDown() override
    {
        server.Stop();
        // Connections the host still keeps are dropped here, while the interface and the host both
        // exist; the base class comes last.
        HostFlushNetState(host);
        DropInterface(reinterpret_cast<Interface *>(ih));
        HostTest::TearDown();
    }
    bool Serve(int index, const TestCerts &certs, const std::vector<std::string> &extra = {})
    {
        server.Dir = F().Dir;
        server.Ip = LoopbackAddress(index);
        server.Port = FreePort(server.Ip);
        return StartTlsServer(server, certs, extra);
    }
    IHost *ih = nullptr;
    PeerProcess server;
};

TEST_F(Tls, TrustedPeerHandshakesAndServes)
{
    ASSERT_TRUE(Serve(31, F().Trusted));  // the address the leaf names
    // The leaf carries both the DNS name and the address, so each has to pass the name check.
    // Every round makes a new Fetch against the same server.
    for (std::string name : {std::string("localhost"), server.Ip}) {
        Fetch fetch(ih);
        ASSERT_NE(fetch.TlsCtx, nullptr);
        ASSERT_EQ(fetch.SSLI->Version, AMISSL_IFACE_VERSION);
        ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
        ASSERT_EQ(fetch.Handshake(name, server.Port), 1) << name << ": " << fetch.LastError();
        EXPECT_EQ(IoErr(), 0);
        const SSL_CIPHER *cipher = fetch.SSLI->SSL_get_current_cipher(fetch.Session);
        ASSERT_NE(cipher, nullptr);
        EXPECT_GE(fetch.SSLI->SSL_CIPHER_get_bits(cipher, nullptr), 128);
        EXPECT_NE(fetch.SSLI->SSL_CIPHER_get_name(cipher), nullptr);
        // The size is only a ceiling: reading normally ends when the server closes after its
        // HTTP/1.0 reply.
        std::string reply = fetch.Exchange("GET / HTTP/1.0\r\n\r\n", 1u << 20);
        EXPECT_EQ(reply.rfind("HTTP/1.0 200 ok", 0), 0u) << reply.substr(0, 80);
    }
}

TEST_F(Tls, HostRefusesAnUntrustedOrWrongNamePeerWith0x1A)
{
    struct Case {
        const char *What;
        const TestCerts *Certs;
        const char *Name;  // NULL: the server's address
        const char *Reason;  // what the host keeps for the fetch's message
    } cases[] = {
        {"unknown CA", &F().Untrusted, "localhost", "unable to get local issuer certificate"},
        {"unknown CA by address", &F().Untrusted, nullptr, "unable to get local issuer certificate"},
        {"wrong name", &F().Trusted, "wrong.test", "hostname mismatch"},
    };
    int index = 33;
    for (const Case &c : cases) {
        server.Stop();
        ASSERT_TRUE(Serve(index++, *c.Certs)) << c.What;
        Fetch fetch(ih);
        ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
        EXPECT_LE(fetch.Handshake(c.Name ? c.Name : server.Ip, server.Port), 0) << c.What;
        EXPECT_EQ(IoErr(), 0x1A) << c.What;
        EXPECT_NE(fetch.SSLI->SSL_get_verify_result(fetch.Session), 0) << c.What;
        // The reason, formatted into the caller's buffer.
        EXPECT_NE(fetch.LastError().find("certificate verify failed"), std::string::npos) << c.What;
        EXPECT_EQ(HostLastPeerRefusal(host), c.Reason) << c.What;
    }
    // The next fetch's context starts without the old reason.
    server.Stop();
    ASSERT_TRUE(Serve(index, F().Trusted));
    Fetch fetch(ih);
    EXPECT_EQ(HostLastPeerRefusal(host), "");
    ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
    EXPECT_EQ(fetch.Handshake("localhost", server.Port), 1) << fetch.LastError();
    EXPECT_EQ(HostLastPeerRefusal(host), "");
}

TEST_F(Tls, ServerNameIndicationPicksTheServersCertificate)
{
    // The server shows the localhost certificate only to a client that asked
    // for localhost by name; anyone else gets one for default.test.
    ASSERT_TRUE(Serve(36, F().OtherName,
                      {"-servername", "localhost", "-cert2", F().Trusted.Cert, "-key2", F().Trusted.Key}));
    {
        Fetch fetch(ih);
        ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
        EXPECT_EQ(fetch.Handshake("localhost", server.Port), 1) << fetch.LastError();
    }
    {
        // An address is never sent as a server name.
        Fetch fetch(ih);
        ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
        // The server falls back to the default.test leaf here. Its CA is trusted, so the handshake
        // fails on the name alone.
        EXPECT_LE(fetch.Handshake(server.Ip, server.Port), 0);
        EXPECT_EQ(IoErr(), 0x1A);
    }
}

TEST_F(Tls, CtrlCBreaksAHandshakeWithASilentServerAtOnce)
{
    std::string ip = LoopbackAddress(37);
    // Accepts the connection and then sends nothing, so the client's handshake blocks until
    // something else ends it.
    ScriptServer silent(ip, [](ScriptConn &c, int) { c.WaitClosed(20000); });
    {
        Fetch fetch(ih);
        ASSERT_TRUE(fetch.Dial(ip, silent.Port()));
        // Must be looked up on the test's own thread; inside the lambda it would give the
        // breaker's task.
        Task *me = FindTask(nullptr);
        std::thread breaker([me] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Signal(me, SIGBREAKF_CTRL_C);
        });
        auto start = Clock::now();
        int r = fetch.Handshake("localhost", silent.Port());
        auto took = Clock::now() - start;
        breaker.join();
        EXPECT_LE(r, 0);
        // Lies well between the 300 ms after which the signal is sent and the 20 s the server
        // stays silent, so a handshake that merely waited for the server would fail here.
        EXPECT_LT(took, std::chrono::seconds(5));
        EXPECT_EQ(fetch.Ctx->Errno, 4);
        EXPECT_EQ(fetch.SSLI->SSL_get_error(fetch.Session, r), SSL_ERROR_SYSCALL);
        // A break by the user must not look like a refused certificate.
        EXPECT_NE(IoErr(), 0x1A);
        SetSignal(0, SIGBREAKF_CTRL_C);
    }
}

TEST_F(Tls, KeptTlsConnectionServesTheNextFetchThroughItsOwnContext)
{
    server.Dir = F().Dir;
    server.Ip = LoopbackAddress(38);
    server.Port = FreePort(server.Ip);
    // With -rev the server sends each line back reversed and leaves the connection open, which two
    // exchanges on one connection need.
    server.Pid = StartProcess({"/usr/bin/openssl", "s_server", "-accept", server.Ip + ":" + std::to_string(server.Port),
                               "-cert", F().Trusted.Cert, "-key", F().Trusted.Key, "-rev", "-quiet"},
                              F().Dir + "/rev.log");
    ASSERT_TRUE(WaitForPort(server.Ip, server.Port, 15000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // past the probe connection
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "localhost", server.Port, TRUE, nullptr, 0);

    TcpConn *conn = nullptr;
    sockaddr_in rec;
    {
        Fetch first(ih);
        ASSERT_TRUE(first.Dial(server.Ip, server.Port));
        ASSERT_EQ(first.Handshake("localhost", server.Port), 1) << first.LastError();
        EXPECT_EQ(first.Exchange("abc\n", 4), "cba\n");
        rec = first.Rec;
        ASSERT_EQ(ih->Host_KeepConnection(ih, first.Conn, &first.Rec, key, first.Session, first.Ctx), 1);
        conn = first.Conn;
        first.Conn = nullptr;  // the host's now; the fetch still frees its session reference
    }
    Fetch second(ih);
    ASSERT_NE(second.TlsCtx, nullptr);
    APTR session = nullptr;
    // A null session pointer marks a taker without TLS. It must get nothing, and the connection
    // must stay in the store for the next call to take.
    EXPECT_EQ(ih->Host_TakeKeptConnection(ih, &rec, key, nullptr, second.Ctx), nullptr);  // not for a plain taker
    auto *taken = static_cast<TcpConn *>(ih->Host_TakeKeptConnection(ih, &rec, key, &session, second.Ctx));
    ASSERT_EQ(taken, conn);
    ASSERT_NE(session, nullptr);
    // From here the second fetch owns the connection and the session, and its destructor frees
    // both.
    second.Conn = taken;
    second.Session = static_cast<SSL *>(session);
    // The slot held the address of first.Response, and that object is gone by now, so the host
    // must not hand the old pointer on.
    EXPECT_EQ(second.SSLI->SSL_get_ex_data(second.Session, 0), nullptr);
    // What the handler does with a taken session.
    second.SSLI->SSL_set_ex_data(second.Session, 0, second.Response);
    ASSERT_EQ(second.SSLI->SSL_set_fd(second.Session, TcpConn_GetFd(taken)), 1);
    // No new handshake took place, so a correct answer shows that the session outlived the first
    // fetch's context and interface.
    EXPECT_EQ(second.Exchange("xyz\n", 4), "zyx\n");
}

// openssl s_server -www under a configuration of the test's own; its page
// says whether the handshake was "New" or "Reused" and with which version.
class TlsResumption : public Tls {
protected:
    bool ServeWww(int index, const std::vector<std::string> &extra = {})
    {
        std::string conf = F().Dir + "/openssl.cnf";
        WriteFile(conf, "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n[sys]\n"
                        "CipherString = DEFAULT\n");
        server.Dir = F().Dir;
        server.Ip = LoopbackAddress(index);
        server.Port = FreePort(server.Ip);
        std::vector<std::string> argv = {"/usr/bin/env", "OPENSSL_CONF=" + conf, "/usr/bin/openssl", "s_server",
                                         "-accept", server.Ip + ":" + std::to_string(server.Port), "-cert",
                                         F().Trusted.Cert, "-key", F().Trusted.Key, "-www", "-quiet"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        server.Pid = StartProcess(argv, F().Dir + "/www.log");
        if (!WaitForPort(server.Ip, server.Port, 15000))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // past the probe connection
        return true;
    }
    // "New, TLSv1.3" or "Reused, TLSv1.2" as the page shows it, or what failed.
    std::string Visit(const std::string &name, int port, int dialPort = 0, const char *cipherList = nullptr)
    {
        Fetch fetch(ih);
        if (!fetch.TlsCtx || !fetch.Dial(server.Ip, dialPort ? dialPort : port))
            return "no connection";
        if (fetch.Handshake(name, port, cipherList) != 1)
            return "handshake failed: " + fetch.LastError();
        std::string page = fetch.Exchange("GET / HTTP/1.0\r\n\r\n", 1u << 20);
        std::smatch m;
        std::regex line("(New|Reused), (TLSv1\\.[23])");
        return std::regex_search(page, m, line) ? m[1].str() + ", " + m[2].str() : "no verdict in the page";
    }
};

TEST_F(TlsResumption, TheNextHandshakeToTheSameOriginResumes)
{
    struct Case {
        const char *What;
        std::vector<std::string> Args;
        const char *Version;
    } cases[] = {
        {"TLS 1.3 tickets", {}, "TLSv1.3"},
        {"TLS 1.2 sessions", {"-tls1_2"}, "TLSv1.2"},
    };
    int index = 40;
    for (const Case &c : cases) {
        server.Stop();
        HostFlushNetState(host);
        ASSERT_TRUE(ServeWww(index++, c.Args)) << c.What;
        std::string v = c.Version;
        EXPECT_EQ(Visit("localhost", server.Port), "New, " + v) << c.What;
        // A resumed handshake gives the session or ticket that the next uses.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Visit("localhost", server.Port), "Reused, " + v) << c.What << " " << i;
    }
}

TEST_F(TlsResumption, NoSessionCrossesOriginsTrustStoresOrSettings)
{
    ASSERT_TRUE(ServeWww(31));
    // The same server on another port: it would take the ticket if offered.
    Relay relay(server.Ip, server.Ip, server.Port);
    std::string name = "localhost";
    struct Case {
        const char *What;
        std::function<std::string()> Visit;
    } cases[] = {
        {"another port of the same server", [&] { return Visit(name, relay.Port(), relay.Port()); }},
        {"the server's address for its name", [&] { return Visit(server.Ip, server.Port); }},
        {"other ciphers", [&] { return Visit(name, server.Port, 0, "ALL:!ADH:!eNULL:!aNULL:+HIGH:+MEDIUM"); }},
        {"a reloaded trust store",
         [&] {
             HostSetExtraCAFile(host, F().Trusted.CA.c_str());
             return Visit(name, server.Port);
         }},
    };
    for (const Case &c : cases) {
        HostFlushNetState(host);
        ASSERT_EQ(Visit(name, server.Port), "New, TLSv1.3") << c.What;
        EXPECT_EQ(c.Visit(), "New, TLSv1.3") << c.What << ": a session was offered where it was not made";
        // The origin's own session is still there for it.
        EXPECT_EQ(Visit(name, server.Port), "Reused, TLSv1.3") << c.What;
    }
}

TEST_F(TlsResumption, AReloadedTrustStoreClosesKeptTlsConnections)
{
    ASSERT_TRUE(ServeWww(45));
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "localhost", server.Port, TRUE, nullptr, 0);
    {
        Fetch fetch(ih);
        ASSERT_TRUE(fetch.Dial(server.Ip, server.Port));
        ASSERT_EQ(fetch.Handshake("localhost", server.Port), 1) << fetch.LastError();
        ASSERT_EQ(ih->Host_KeepConnection(ih, fetch.Conn, &fetch.Rec, key, fetch.Session, fetch.Ctx), 1);
        fetch.Conn = nullptr;
    }
    EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    // Checked against a store that is no longer the host's.
    HostSetExtraCAFile(host, F().Trusted.CA.c_str());
    EXPECT_EQ(HostKeptConnectionCount(host), 0u);
}

// ---------------------------------------------------------------- trust that follows AmiSSL:certs

// A store of the test's own, seeded with the trusted CA under its hash
// name; no extra CA file.
class TlsTrust : public Tls {
protected:
    void SetUp() override
    {
        Tls::SetUp();
        HostSetExtraCAFile(host, nullptr);
        home = MakePeerDir("amissl");
        certs = home + "/certs";
        ASSERT_EQ(RunCommand("mkdir -p '" + certs + "/disabled'"), 0);
        hash = HashOf(F().Trusted.CA);
        ASSERT_EQ(hash.size(), 8u);
        ASSERT_EQ(RunCommand("cp '" + F().Trusted.CA + "' '" + certs + "/" + hash + ".0'"), 0);
        SetAssign("AmiSSL", home.c_str());
    }
    void TearDown() override
    {
        Tls::TearDown();
        RemoveTree(home);
    }
    static std::string HashOf(const std::string &pem)
    {
        std::string out;
        RunCommand("openssl x509 -noout -subject_hash -in '" + pem + "'", &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    // 1 trusted, else the handshake's result with IoErr 0x1A checked.
    std::string Verdict(const PeerProcess &peer)
    {
        Fetch fetch(ih);
        if (!fetch.TlsCtx || !fetch.Dial(peer.Ip, peer.Port))
            return "no connection";
        int r = fetch.Handshake("localhost", peer.Port);
        if (r == 1)
            return "trusted";
        return IoErr() == 0x1A ? "refused" : "failed otherwise: " + fetch.LastError();
    }
    bool Move(const std::string &from, const std::string &to)
    {
        return std::rename((certs + "/" + from).c_str(), (certs + "/" + to).c_str()) == 0;
    }
    std::string home, certs, hash;
};

TEST_F(TlsTrust, ACaMovedOutOfOrIntoTheStoreCountsAtTheNextFetch)
{
    ASSERT_TRUE(Serve(50, F().Trusted));
    // A second CA of the same subject, so of the same hash name.
    TestCerts other;
    ASSERT_TRUE(RunCommand("mkdir -p '" + F().Dir + "/c'") == 0 && other.Make(F().Dir + "/c", server.Ip));
    ASSERT_EQ(HashOf(other.CA), hash);
    PeerProcess second;
    second.Dir = F().Dir + "/c";
    second.Ip = LoopbackAddress(51);
    second.Port = FreePort(second.Ip);
    ASSERT_TRUE(StartTlsServer(second, other, {}));

    EXPECT_EQ(Verdict(server), "trusted");
    EXPECT_EQ(Verdict(second), "refused");
    ASSERT_TRUE(Move(hash + ".0", "disabled/" + hash + ".0"));
    EXPECT_EQ(Verdict(server), "refused") << "a disabled CA is still trusted";
    ASSERT_TRUE(Move("disabled/" + hash + ".0", hash + ".0"));
    EXPECT_EQ(Verdict(server), "trusted");
    ASSERT_EQ(RunCommand("cp '" + other.CA + "' '" + certs + "/" + hash + ".1'"), 0);
    EXPECT_EQ(Verdict(second), "trusted") << "a CA copied in is not trusted";
    EXPECT_EQ(Verdict(server), "trusted");
    second.Stop();
}

TEST_F(TlsTrust, AChangedStoreClosesKeptConnectionsAndFreesItsSpares)
{
    ASSERT_TRUE(Serve(52, F().Trusted, {"-rev"}));
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "localhost", server.Port, TRUE, nullptr, 0);
    {
        Fetch first(ih);
        ASSERT_TRUE(first.Dial(server.Ip, server.Port));
        ASSERT_EQ(first.Handshake("localhost", server.Port), 1) << first.LastError();
        ASSERT_EQ(ih->Host_KeepConnection(ih, first.Conn, &first.Rec, key, first.Session, first.Ctx), 1);
        first.Conn = nullptr;
    }
    ASSERT_EQ(HostKeptConnectionCount(host), 1u);
    size_t spares = HostSpareTLSContextCount();
    ASSERT_GE(spares, 1u);
    {
        Fetch unchanged(ih);  // the same store: the kept connection stays
        EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    }
    ASSERT_TRUE(Move(hash + ".0", "disabled/" + hash + ".0"));
    {
        Fetch next(ih);
        ASSERT_NE(next.TlsCtx, nullptr);
        EXPECT_EQ(HostKeptConnectionCount(host), 0u) << "a connection checked against the old store is kept";
        // Only the context just taken or made is of the new store.
        EXPECT_EQ(HostSpareTLSContextCount(), 0u);
    }
    EXPECT_EQ(HostSpareTLSContextCount(), 1u);
}

TEST_F(TlsTrust, NewTlsSettingsCloseConnectionsKeptUnderTheOldOnes)
{
    ASSERT_TRUE(Serve(53, F().Trusted, {"-rev"}));
    char key[NET_KEEPKEY_MAX];
    Net_KeepAliveKey(key, sizeof key, "localhost", server.Port, TRUE, nullptr, 0);
    auto keepOne = [&] {
        Fetch f(ih);
        ASSERT_TRUE(f.Dial(server.Ip, server.Port));
        ASSERT_EQ(f.Handshake("localhost", server.Port), 1) << f.LastError();
        ASSERT_EQ(ih->Host_KeepConnection(ih, f.Conn, &f.Rec, key, f.Session, f.Ctx), 1);
        f.Conn = nullptr;
    };
    keepOne();
    ASSERT_EQ(HostKeptConnectionCount(host), 1u);
    host->Prefs->CipherFilterMask &= ~0x4000u;  // AES unticked
    {
        Fetch next(ih);
        EXPECT_EQ(HostKeptConnectionCount(host), 0u) << "a connection that may use AES is kept";
    }
    keepOne();
    {
        Fetch same(ih);
        EXPECT_EQ(HostKeptConnectionCount(host), 1u) << "unchanged settings closed a kept connection";
    }
}

// ---------------------------------------------------------------- the record's TLS settings

// s_server -www under the test's own configuration; its page tells the
// version and the ciphers both ends share.
class TlsSettings : public Tls {
protected:
    struct Outcome {
        bool Ok = false;
        std::string Protocol, Cipher, Common, Error;
    };
    Outcome Visit(const std::vector<std::string> &serverArgs, int index)
    {
        Outcome o;
        server.Stop();
        HostFlushNetState(host);
        if (!Serve(index, F().Trusted, serverArgs)) {
            o.Error = "server did not start: " + server.Log();
            return o;
        }
        Fetch fetch(ih);
        if (!fetch.TlsCtx || !fetch.Dial(server.Ip, server.Port)) {
            o.Error = "no context or connection";
            return o;
        }
        if (fetch.Handshake("localhost", server.Port) != 1) {
            o.Error = fetch.LastError();
            return o;
        }
        o.Ok = true;
        o.Cipher = fetch.SSLI->SSL_CIPHER_get_name(fetch.SSLI->SSL_get_current_cipher(fetch.Session));
        std::string page = fetch.Exchange("GET / HTTP/1.0\r\n\r\n", 1u << 20);
        std::smatch m;
        if (std::regex_search(page, m, std::regex("Protocol  : (\\S+)")))
            o.Protocol = m[1].str();
        size_t common = page.find("Ciphers common between both SSL end points:");
        if (common != std::string::npos) {
            size_t end = page.find("\n", page.find("\n", common) + 1);
            size_t stop = page.find("Signature Algorithms", common);
            o.Common = page.substr(common, (stop == std::string::npos ? end : stop) - common);
        }
        return o;
    }
    CVPrefs *Prefs() { return host->Prefs; }
};

TEST_F(TlsSettings, VersionsAndCiphersOfTheRecordAreWhatFetchesOffer)
{
    for (const char *suite : {"CAMELLIA128-SHA", "AES128-SHA", "AES128-GCM-SHA256"})
        if (!HaveCipherSuite(suite))
            GTEST_SKIP() << "this OpenSSL has no " << suite << " (openssl ciphers -v finds none)";
    constexpr ULONG kAesRow = 0x4000;
    struct Case {
        const char *What;
        ULONG Lower, Upper, Mask;
        const char *Custom;  // non-NULL: +848 set with this +1076
        std::vector<std::string> Server;
        bool Ok;
        const char *Protocol, *Cipher;
        std::vector<std::string> Removed;  // no shared cipher's name holds these
    } cases[] = {
        {"TLS 1.3 only vs a TLS 1.2 peer", 4, 4, 0xFFFFFFFF, nullptr, {"-tls1_2"}, false, "", "", {}},
        {"TLS 1.2 only vs a TLS 1.3 peer", 3, 3, 0xFFFFFFFF, nullptr, {"-tls1_3"}, false, "", "", {}},
        {"TLS 1.2 to 1.3 vs a TLS 1.2 peer", 3, 4, 0xFFFFFFFF, nullptr, {"-tls1_2"}, true, "TLSv1.2", "", {}},
        {"the higher first", 4, 3, 0xFFFFFFFF, nullptr, {"-tls1_2"}, true, "TLSv1.2", "", {}},
        {"TLS 1.3 only vs any peer", 4, 4, 0xFFFFFFFF, nullptr, {}, true, "TLSv1.3", "", {}},
        {"AES unticked vs an AES-only peer", 0, 0, 0xFFFFFFFF & ~kAesRow, nullptr,
         {"-tls1_2", "-cipher", "AES128-GCM-SHA256"}, false, "", "", {}},
        {"AES unticked vs a CHACHA20 TLS 1.3 peer", 0, 0, 0xFFFFFFFF & ~kAesRow, nullptr,
         {"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, true, "TLSv1.3", "TLS_CHACHA20_POLY1305_SHA256", {"AES"}},
        {"custom list vs that suite", 0, 0, 0xFFFFFFFF, "CAMELLIA128-SHA", {"-tls1_2", "-cipher", "CAMELLIA128-SHA"},
         true, "TLSv1.2", "CAMELLIA128-SHA", {"AES1", "AES2", "ECDHE", "CHACHA20-"}},
        {"custom list vs another suite", 0, 0, 0xFFFFFFFF, "CAMELLIA128-SHA", {"-tls1_2", "-cipher", "AES128-SHA"},
         false, "", "", {}},
    };
    int index = 60;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        Prefs()->TLSVersion_840 = c.Lower;
        Prefs()->TLSVersion_844 = c.Upper;
        Prefs()->CipherFilterMask = c.Mask;
        Prefs()->UseCustomCiphers = c.Custom != nullptr;
        Prefs()->CustomCiphers = c.Custom ? HostPrefsStrDup(Prefs(), c.Custom) : nullptr;
        bool narrowed = c.Custom || c.Mask != 0xFFFFFFFF;
        // The handler's wider fallback lists would undo a narrowed list.
        EXPECT_EQ(ih->Host_GetOption(ih, 64), narrowed ? 0x2FFFFFu : 0u);
        Outcome o = Visit(c.Server, index++);
        ASSERT_EQ(o.Ok, c.Ok) << o.Error;
        if (!c.Ok)
            continue;
        EXPECT_EQ(o.Protocol, c.Protocol);
        if (*c.Cipher)
            EXPECT_EQ(o.Cipher, c.Cipher);
        ASSERT_FALSE(o.Common.empty());
        for (const std::string &removed : c.Removed)
            EXPECT_EQ(o.Common.find(removed), std::string::npos) << removed << " in " << o.Common;
    }
}

TEST_F(TlsSettings, TheDefaultRecordLeavesContextsAsTheyWere)
{
    // The host's range: TLS 1.2 and newer, the library's ciphers.
    EXPECT_EQ(Prefs()->TLSVersion_844, 0u);
    EXPECT_FALSE(Prefs()->UseCustomCiphers);
    EXPECT_EQ(ih->Host_GetOption(ih, 64), 0u);
    Outcome o = Visit({"-tls1_1"}, 70);
    EXPECT_FALSE(o.Ok) << "TLS 1.1 was accepted";
    Prefs()->TLSVersion_840 = 1;
    Prefs()->TLSVersion_844 = 4;
    o = Visit({"-tls1_1"}, 71);
    EXPECT_FALSE(o.Ok) << "the security level was lowered for TLS 1.1";
    o = Visit({}, 72);
    EXPECT_TRUE(o.Ok) << o.Error;
    EXPECT_EQ(o.Protocol, "TLSv1.3");
}

TEST_F(TlsSettings, ACipherChoiceThatLeavesNothingMakesNoContext)
{
    Prefs()->UseCustomCiphers = TRUE;
    Prefs()->CustomCiphers = HostPrefsStrDup(Prefs(), "NO-SUCH-CIPHER");
    Fetch fetch(ih);
    EXPECT_EQ(fetch.TlsCtx, nullptr) << "the library's defaults would stand in for the user's choice";
}

}  // namespace
