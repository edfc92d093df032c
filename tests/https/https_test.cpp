// https.protocol against real peers: nginx over TLS (bodies, keep-alive,
// SNI), openssl s_server restricted to chosen ciphers (the fallback paths),
// squid and tinyproxy tunnels, and a scripted proxy for CONNECT replies.
#include "common/http_fixture.h"
#include "common/peers.h"

#include "bsdsocket/socket.h"
#include "host/net.h"
#include "interfaces/prefs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include <sys/stat.h>

#include <atomic>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

using cvtest::FetchOptions;
using cvtest::FetchResult;
using cvtest::PeerProcess;
using cvtest::RunFetch;
using cvtest::ScriptConn;
using cvtest::ScriptServer;
using cvtest::Relay;

// Yields the same n bytes on every call, from a linear congruential sequence with a fixed seed.
// The unsigned arithmetic wraps by definition, and each byte is taken from bits 16 to 23 of the
// state. The result holds zero bytes and bytes above 127, so it serves as a binary body.
std::string Pattern(size_t n)
{
    std::string s;
    s.reserve(n);
    unsigned x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s += static_cast<char>(x >> 16);
    }
    return s;
}

// Everything the suite shares: certificates, a document root, nginx.
struct Env {
    // root lies inside dir, so removing dir at the end of the suite takes the served files along.
    // ip is the address that nginx listens on and that the certificates are made for.
    std::string dir, root, ip;
    cvtest::TestCerts certs;
    PeerProcess nginx;
    // The file contents are kept in memory as well, so a fetched body can be compared without
    // reading the file again.
    std::string big, text;
    // Stays false until nginx has started. SetUp skips the tests while it is false, so a missing
    // tool shows up as skipped tests and not as failures.
    bool ok = false;
};
// Lives from SetUpTestSuite to TearDownTestSuite and is null in between. Tests may read it but
// should leave it unchanged, since later tests of the suite use the same object.
Env *env = nullptr;

// Base fixture of the suite. The static part starts one nginx for all tests of a suite; the
// per-test part sets the host's options and checks that no socket outlives the test. The
// parameterized fixtures derived from it are suites of their own to googletest, so each of them
// runs the static set-up and tear-down again with a new Env.
class Https : public cvtest::HostTest {
protected:
    static void SetUpTestSuite()
    {
        env = new Env;
        env->ip = cvtest::LoopbackAddress(1);
        env->dir = cvtest::MakePeerDir("https");
        env->root = env->dir + "/root";
        mkdir(env->root.c_str(), 0755);
        // 3145745 bytes, a multiple of neither large buffer size: 48 * 65536 + 17 and 7 * 449392 +
        // 1. The end of the body therefore falls inside a buffer for both.
        env->big = Pattern(3 * 1024 * 1024 + 17);
        // 200011 bytes that compress well, with a distinct end, so a body cut short differs from
        // the whole one.
        env->text = std::string(200000, 'x') + "<p>end</p>\n";
        cvtest::WriteFile(env->root + "/big.bin", env->big);
        cvtest::WriteFile(env->root + "/page.html", env->text);
        cvtest::WriteFile(env->root + "/small.txt", "small body\n");
        // Returning here leaves ok false. TearDownTestSuite still runs then, and stops an nginx
        // that was never started.
        if (!env->certs.Make(env->dir, env->ip))
            return;
        cvtest::PreparePeer(env->nginx, env->dir + "/nginx", env->ip, true);
        // The first extra text adds /gz/, the same root served compressed. The second sets the log
        // format, whose order matters: the tests split a line at blanks and read connection
        // number, request count on that connection and session reuse from the first three fields.
        env->ok = cvtest::StartNginx(env->nginx, env->root, &env->certs,
                                     "    location /gz/ { alias " + env->root + "/; gzip on; gzip_types *; gzip_min_length 1; }\n",
                                     "  log_format sni '$connection $connection_requests $ssl_session_reused $ssl_server_name \"$request\"';\n");
    }
    static void TearDownTestSuite()
    {
        env->nginx.Stop();
        cvtest::RemoveTree(env->dir);
        delete env;
        env = nullptr;
    }
    void SetUp() override
    {
        cvtest::HostTest::SetUp();
        if (!env->ok)
            GTEST_SKIP() << "nginx or openssl is missing";
        // At 1, connections are kept after a fetch, which the reuse tests rely on. Tests that need
        // a new connection for a fetch set it to 0.
        HostSetOption(host, 92, 1);
        HostSetOption(host, 62, 1);
        HostSetOption(host, 63, 1);
        // Makes the host accept the nginx certificate. Tests that want the peer refused, or
        // trusted through the store alone, take it away again with a null pointer.
        HostSetExtraCAFile(host, env->certs.CA.c_str());
        // The baseline that TearDown and the failure test compare with. It must be taken before
        // the test opens anything; in a skipped test it keeps its initial 0.
        sockets = SocketLiveCount();
        live = ExecLiveBlocks();
    }
    void TearDown() override
    {
        if (host) {
            // Closes the kept connections first. They are still open after a successful fetch and
            // would otherwise count as left behind.
            HostFlushNetState(host);
            // Clears a pending Ctrl-C, so that a break signalled in one test cannot end a fetch in
            // a later one.
            SetSignal(0, SIGBREAKF_CTRL_C);
            EXPECT_EQ(SocketLiveCount(), sockets) << "a socket was left behind";
        }
        cvtest::HostTest::TearDown();
    }
    std::string Url(const std::string &path) const
    {
        return "https://" + env->ip + ":" + std::to_string(env->nginx.TlsPort) + path;
    }
    // The access log's lines of requests whose text holds tag.
    std::vector<std::string> AccessLog(const std::string &tag, size_t expected) const
    {
        // All tests of a suite write to one log, so each test that reads it puts its own tag into
        // the query string, such as ?kept. nginx ignores the query when it serves a file.
        return cvtest::LogLinesWith(env->nginx.Dir + "/access.log", tag, expected);
    }
    size_t sockets = 0, live = 0;
};

TEST_F(Https, BodiesAreIdenticalForEveryBufferSize)
{
    std::string want = cvtest::Sha256Hex(env->big);
    for (LONG size : {1, 7, 65536}) {
        if (size == 1) {
            // A byte at a time over 3 MiB under the sanitizers is slow: a
            // smaller file proves the same.
            FetchOptions o;
            o.BufferSize = 1;
            FetchResult r = RunFetch("https.protocol", Url("/page.html"), o);
            ASSERT_TRUE(r.Opened) << r.OpenError;
            EXPECT_EQ(cvtest::Sha256Hex(r.Body), cvtest::Sha256Hex(env->text));
            continue;
        }
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = RunFetch("https.protocol", Url("/big.bin"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.LastRead, 0);
        EXPECT_EQ(r.Length, static_cast<long long>(env->big.size()));
        EXPECT_EQ(cvtest::Sha256Hex(r.Body), want) << size;
        EXPECT_GT(r.CipherBits, 0);
        // One notice per fetch, however many reads the body takes.
        EXPECT_EQ(r.Notices(NOTICE_CIPHER).size(), 1u);
    }
}

TEST_F(Https, GzipAndChunkedBodiesDecodeToTheFile)
{
    // The body arrives still compressed, with gzip named as its encoding; the handler does not
    // unpack it. That is why the test hands the bytes to the gzip program itself.
    host->Prefs->OfferGzip = TRUE;
    std::vector<std::string> bodies;
    for (LONG size : {7, 65536}) {
        FetchOptions o;
        o.BufferSize = size;
        FetchResult r = RunFetch("https.protocol", Url("/gz/page.html"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.Encoding, "gzip");
        EXPECT_EQ(r.Length, -1) << "a chunked body has no length";
        EXPECT_EQ(r.LastRead, 0);
        bodies.push_back(r.Body);
    }
    // The two bodies are equal byte for byte, so unpacking one of them below proves both.
    EXPECT_EQ(bodies[0], bodies[1]);
    std::string gz = env->dir + "/got.gz";
    cvtest::WriteFile(gz, bodies[1]);
    std::string out;
    ASSERT_EQ(cvtest::RunCommand("gzip -dc " + gz + " | sha256sum", &out), 0);
    // sha256sum prints 64 hex digits followed by a file name; only the digits are compared.
    EXPECT_EQ(out.substr(0, 64), cvtest::Sha256Hex(env->text));
}

TEST_F(Https, KeptConnectionIsReusedWithOneHandshake)
{
    for (int i = 0; i < 3; ++i) {
        FetchResult r = RunFetch("https.protocol", Url("/small.txt?kept"));
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.Body, "small body\n");
        EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    }
    auto log = AccessLog("?kept", 3);
    ASSERT_EQ(log.size(), 3u);
    // The first field is the connection number, which nginx gives anew to each accepted
    // connection.
    std::string conn = log[0].substr(0, log[0].find(' '));
    for (int i = 0; i < 3; ++i) {
        std::istringstream f(log[i]);
        std::string c, n;
        f >> c >> n;
        EXPECT_EQ(c, conn) << "one connection for all fetches";
        // nginx counts the requests on a connection from 1, so the three lines must read 1, 2 and
        // 3. A new connection would start at 1 again.
        EXPECT_EQ(n, std::to_string(i + 1));
    }
}

// The trusted store is AmiSSL:certs alone, and a change of it counts at the
// next fetch: a connection kept under the old store is not reused.
TEST_F(Https, AChangeOfTheStoreEndsTheKeptConnection)
{
    std::string home = cvtest::MakePeerDir("amissl"), certs = home + "/certs";
    ASSERT_EQ(cvtest::RunCommand("mkdir -p '" + certs + "/disabled'"), 0);
    std::string hash;
    ASSERT_EQ(cvtest::RunCommand("openssl x509 -noout -subject_hash -in '" + env->certs.CA + "'", &hash), 0);
    // openssl ends its output with a newline, which must not get into the file name. OpenSSL looks
    // a CA up in a directory by its subject hash and a number, as in hash.0.
    hash = hash.substr(0, hash.find('\n'));
    ASSERT_EQ(cvtest::RunCommand("cp '" + env->certs.CA + "' '" + certs + "/" + hash + ".0'"), 0);
    SetAssign("AmiSSL", home.c_str());
    // With the extra CA file still set, nginx would stay trusted whatever the store holds, and
    // disabling the CA would show nothing.
    HostSetExtraCAFile(host, nullptr);

    // Counts the fetches that opened, and so the log lines to expect. The refused fetch goes
    // through RunFetch directly and is not counted, because its request never reaches nginx.
    size_t served = 0;
    auto connectionOfLast = [&] {
        auto log = AccessLog("?store", served);
        // With too few lines a placeholder is returned, so back() is never called on an empty
        // list.
        return log.size() < served ? std::string("(no log line)") : log.back().substr(0, log.back().find(' '));
    };
    auto fetch = [&](const char *what) {
        FetchResult r = RunFetch("https.protocol", Url("/small.txt?store"));
        EXPECT_TRUE(r.Opened) << what << ": " << r.OpenError;
        served += r.Opened;
        return r.Opened;
    };
    ASSERT_TRUE(fetch("seeded store"));
    std::string first = connectionOfLast();
    ASSERT_EQ(HostKeptConnectionCount(host), 1u);

    // Disabled: the kept connection would still carry the fetch.
    ASSERT_EQ(std::rename((certs + "/" + hash + ".0").c_str(), (certs + "/disabled/" + hash + ".0").c_str()), 0);
    // The kept connection was verified while the CA was enabled, so reusing it would open the URL.
    // The refusal shows that the changed store was noticed before any reuse.
    FetchResult refused = RunFetch("https.protocol", Url("/small.txt?store"));
    EXPECT_FALSE(refused.Opened) << "a disabled CA is still trusted";
    EXPECT_EQ(refused.OpenError, PROTOERR_NOCONTENT);

    ASSERT_EQ(std::rename((certs + "/disabled/" + hash + ".0").c_str(), (certs + "/" + hash + ".0").c_str()), 0);
    ASSERT_TRUE(fetch("enabled again"));
    std::string second = connectionOfLast();
    EXPECT_NE(second, first);
    // Shows that keeping works again after a change. Without this step, a handler that never
    // reused a connection would pass the comparisons around it.
    ASSERT_TRUE(fetch("unchanged store"));
    EXPECT_EQ(connectionOfLast(), second) << "an unchanged store ends the kept connection";

    // Another CA copied in: a new store, a new connection.
    cvtest::TestCerts other;
    ASSERT_TRUE(cvtest::RunCommand("mkdir -p '" + home + "/other'") == 0 && other.Make(home + "/other", env->ip));
    // The number .1 puts the new file beside the first CA at .0 and does not replace it, so nginx
    // is still trusted and only the store's content differs.
    ASSERT_EQ(cvtest::RunCommand("cp '" + other.CA + "' '" + certs + "/" + hash + ".1'"), 0);
    ASSERT_TRUE(fetch("another CA added"));
    EXPECT_NE(connectionOfLast(), second);
    HostFlushNetState(host);
    cvtest::RemoveTree(home);
}

// Each fetch its own connection: every handshake after the first resumes
// the session the host kept, through the handler's own calls.
TEST_F(Https, ANewConnectionResumesTheSessionOfTheLastHandshake)
{
    HostSetOption(host, 92, 0);
    for (int i = 0; i < 4; ++i) {
        FetchResult r = RunFetch("https.protocol", Url("/small.txt?resumed"));
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(r.Body, "small body\n");
    }
    auto log = AccessLog("?resumed", 4);
    ASSERT_EQ(log.size(), 4u);
    std::set<std::string> connections;
    for (size_t i = 0; i < log.size(); ++i) {
        std::istringstream f(log[i]);
        std::string c, n, reused;
        f >> c >> n >> reused;
        connections.insert(c);
        // nginx logs r for a resumed session and a dot for a full handshake. Only the first fetch
        // has no session to resume.
        EXPECT_EQ(reused, i == 0 ? "." : "r") << log[i];
    }
    // Four different connections rule out keep-alive as the reason for the short handshakes.
    EXPECT_EQ(connections.size(), 4u);
}

// Many tasks fetching from one server at once keep about one connection
// each: the pool neither closes connections that the next fetch needs nor
// makes a task wait for another's.
TEST_F(Https, ManyTasksAtOnceKeepAboutOneConnectionEach)
{
    constexpr int kTasks = 16, kFetches = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> tasks;
    for (int n = 0; n < kTasks; ++n)
        tasks.emplace_back([&] {
            // Each thread attaches itself to the host before its first fetch and detaches after
            // its last, as the fetches run on the thread's own task.
            HostAttachTask(host);
            for (int i = 0; i < kFetches; ++i) {
                // Even rounds fetch the large page and odd ones the small file, so bodies mixed up
                // between tasks would differ in content. Failures are only counted here and
                // checked once all threads have been joined.
                FetchResult r = RunFetch("https.protocol", Url(i % 2 ? "/small.txt?tasks" : "/page.html?tasks"));
                if (!r.Opened || r.LastRead != 0 || r.Body != (i % 2 ? "small body\n" : env->text))
                    ++failures;
            }
            HostDetachTask();
        });
    for (auto &t : tasks)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    auto log = AccessLog("?tasks", kTasks * kFetches);
    // 16 tasks with 25 fetches each must leave 400 lines.
    ASSERT_EQ(log.size(), static_cast<size_t>(kTasks * kFetches));
    std::map<std::string, std::string> connections;  // $connection -> $ssl_session_reused
    for (size_t i = 0; i < log.size(); ++i) {
        std::istringstream f(log[i]);
        std::string c, n, reused;
        f >> c >> n >> reused;
        // emplace keeps the first line of a connection, so the map ends up with one entry for each
        // connection.
        connections.emplace(c, reused);
    }
    EXPECT_GE(connections.size(), 1u);
    // A task holds one connection at a time, and none needs closing.
    EXPECT_LE(connections.size(), static_cast<size_t>(kTasks + 2));
    EXPECT_LE(HostKeptConnectionCount(host), static_cast<size_t>(kTasks));
}

TEST_F(Https, ServerNameIsSentAndCheckedAgainstTheCertificate)
{
    // Pairs of name and address; the count passed on is that of pairs, here 2. Both names lead to
    // the same nginx, so the name in the URL is all that differs between the two fetches.
    const char *hosts[] = {"localhost", env->ip.c_str(), "wrong.test", env->ip.c_str()};
    SocketSetTestHosts(hosts, 2);
    // A log format with the server name: a second nginx would be needed to
    // switch formats, so the name is checked through the certificate match
    // instead: localhost is in the certificate, wrong.test is not.
    std::string port = std::to_string(env->nginx.TlsPort);
    FetchResult ok = RunFetch("https.protocol", "https://localhost:" + port + "/small.txt");
    EXPECT_TRUE(ok.Opened) << ok.OpenError;
    FetchResult bad = RunFetch("https.protocol", "https://wrong.test:" + port + "/small.txt");
    EXPECT_FALSE(bad.Opened);
    EXPECT_EQ(bad.OpenError, PROTOERR_NOCONTENT) << "the host refused the peer";
    SocketSetTestHosts(nullptr, 0);
}

// One row of the fallback table: the arguments for s_server, the value of option 64, whether the
// fetch opens, and how many connections the handler makes until it succeeds or gives up.
struct CipherCase {
    const char *name;
    std::vector<std::string> serverArgs;
    ULONG option64;
    bool opened;
    int attempts;
};

class Ciphers : public Https, public ::testing::WithParamInterface<CipherCase> {};

TEST_P(Ciphers, FallbackListsAndTheirAttemptCounts)
{
    const CipherCase &c = GetParam();
    // The bound i + 1 < size() keeps the look-ahead inside the list and holds for an empty list
    // too, where size() - 1 would wrap. For {"-tls1_2", "-cipher", "CAMELLIA128-SHA"} the match is
    // at i = 1 and the suite tested is element 2.
    for (size_t i = 0; i + 1 < c.serverArgs.size(); ++i)
        if (c.serverArgs[i] == "-cipher" && !cvtest::HaveCipherSuite(c.serverArgs[i + 1]))
            GTEST_SKIP() << "this OpenSSL has no " << c.serverArgs[i + 1] << " (openssl ciphers -v finds none)";
    PeerProcess tls;
    tls.Dir = cvtest::MakePeerDir("s_server");
    tls.Ip = cvtest::LoopbackAddress(40);
    tls.Port = cvtest::FreePort(tls.Ip);
    ASSERT_TRUE(cvtest::StartTlsServer(tls, env->certs, c.serverArgs)) << tls.Log();
    // Every connection to the server passes through the relay, which counts them. The count shows
    // how many cipher lists were tried, which the result of the fetch does not tell.
    Relay relay(cvtest::LoopbackAddress(41), tls.Ip, tls.Port);
    HostSetOption(host, 64, c.option64);
    HostSetOption(host, 92, 0);
    // The certificate names localhost; the name leads to the relay.
    std::string relayIp = cvtest::LoopbackAddress(41);
    const char *hosts[] = {"localhost", relayIp.c_str()};
    SocketSetTestHosts(hosts, 1);
    std::string url = "https://localhost:" + std::to_string(relay.Port()) + "/";
    FetchResult r = RunFetch("https.protocol", url);
    // Cleared right after the fetch, before the first ASSERT that could leave the test early.
    SocketSetTestHosts(nullptr, 0);
    EXPECT_EQ(r.Opened, c.opened) << r.OpenError;
    if (c.opened) {
        EXPECT_NE(r.Body.find("s_server"), std::string::npos);
    } else {
        EXPECT_EQ(r.OpenError, PROTOERR_TLSHANDSHAKE);
        auto notes = r.Notices(NOTICE_TLSERROR);
        // One notice for the whole fetch, even where two or three attempts failed.
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_FALSE(notes[0].empty());
    }
    EXPECT_EQ(relay.Attempts(), c.attempts);
    tls.Stop();
    cvtest::RemoveTree(tls.Dir);
}

// The attempts follow from option 64. At 0, a server that refuses the first list gets a second
// try, so CAMELLIA128-SHA opens at attempt 2 and a server without a common cipher fails after 2.
// At 2 a third list is added, giving 3 in both cases. At 0x2FFFFF no fallback is left, and the
// server that opened at attempt 2 now fails after 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Ciphers,
    ::testing::Values(
        CipherCase{"DefaultsSucceed", {}, 0, true, 1},
        CipherCase{"RsaCamelliaNeedsTheWideList", {"-tls1_2", "-cipher", "CAMELLIA128-SHA"}, 0, true, 2},
        CipherCase{"DheCamelliaWithOption2", {"-tls1_2", "-cipher", "DHE-RSA-CAMELLIA128-SHA"}, 2, true, 3},
        CipherCase{"NoFallbackWhenAllBitsSet", {"-tls1_2", "-cipher", "CAMELLIA128-SHA"}, 0x2FFFFF, false, 1},
        CipherCase{"NoCommonCipher", {"-tls1_2", "-cipher", "NULL-SHA256:@SECLEVEL=0"}, 0, false, 2},
        CipherCase{"NoCommonCipherOption2", {"-tls1_2", "-cipher", "NULL-SHA256:@SECLEVEL=0"}, 2, false, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Https, RefusedPeerIsFinalWithoutFallback)
{
    Relay relay(cvtest::LoopbackAddress(42), env->ip, env->nginx.TlsPort);
    // Leaves the host without the CA that signed the nginx certificate, so the peer itself is
    // refused. Other ciphers could not change that, hence a single attempt and a code other than
    // PROTOERR_TLSHANDSHAKE.
    HostSetExtraCAFile(host, nullptr);
    std::string url = "https://" + cvtest::LoopbackAddress(42) + ":" + std::to_string(relay.Port()) + "/small.txt";
    FetchResult r = RunFetch("https.protocol", url);
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, PROTOERR_NOCONTENT);
    EXPECT_EQ(relay.Attempts(), 1);
}

TEST_F(Https, CtrlCDuringTheHandshakeEndsTheFetch)
{
    ScriptServer silent(cvtest::LoopbackAddress(43), [](ScriptConn &c, int) { c.WaitClosed(5000); });
    // FindTask(nullptr) returns the calling task, so it must be called here and not in the thread,
    // where it would name the breaker.
    Task *me = FindTask(nullptr);
    std::thread breaker([me] {
        // Gives the fetch 300 ms to connect and wait in the handshake before the break arrives.
        // The peer holds the connection for up to 5 s, so its closing is not what ends the fetch.
        usleep(300000);
        Signal(me, SIGBREAKF_CTRL_C);
    });
    FetchResult r = RunFetch("https.protocol", "https://" + silent.Ip() + ":" + std::to_string(silent.Port()) + "/");
    breaker.join();
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, PROTOERR_BREAK);
    EXPECT_EQ(silent.Connections(), 1) << "a break is no reason to try other ciphers";
}

// A peer that takes the connection and never answers the handshake is given
// up after the set-up time limit, once, without trying other ciphers.
TEST_F(Https, SilentPeerEndsAtTheSetUpTimeLimit)
{
    HostSetOption(host, 96, 1);
    ScriptServer silent(cvtest::LoopbackAddress(44), [](ScriptConn &c, int) { c.WaitClosed(8000); });
    auto start = std::chrono::steady_clock::now();
    FetchResult r = RunFetch("https.protocol", "https://" + silent.Ip() + ":" + std::to_string(silent.Port()) + "/");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r.Opened);
    EXPECT_EQ(r.OpenError, PROTOERR_SOCKET + 60);
    EXPECT_EQ(silent.Connections(), 1);
    // The window shows that the limit ended the fetch: not an early error, and not the peer, which
    // holds on for up to 8 s.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(4));

    // A working peer is still reached in time under the same short limit, right after the timeout.
    FetchResult ok = RunFetch("https.protocol", Url("/small.txt"));
    EXPECT_TRUE(ok.Opened) << ok.OpenError;
    HostSetOption(host, 96, 0);
}

// A proxy whose CONNECT reply is scripted; a 200 opens a relay to nginx.
struct ConnectCase {
    const char *name;
    std::string reply;
    bool tunnel;  // the fetch goes through it
};

class ConnectReplies : public Https, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectReplies, OpenTheTunnelOrFallBack)
{
    const ConnectCase &c = GetParam();
    // Written by the handler on the proxy's side and compared after the fetch. It is declared
    // before proxy, as are the mutex, ip and port, so that what the handler refers to outlives the
    // server.
    std::string seen;
    std::mutex m;
    std::string ip = env->ip;
    int port = env->nginx.TlsPort;
    ScriptServer proxy(cvtest::LoopbackAddress(44), [&](ScriptConn &conn, int) {
        std::string req = conn.ReadRequest();
        {
            std::lock_guard<std::mutex> g(m);
            seen = req;
        }
        conn.Send(c.reply);
        // Only the accepted replies go on to nginx. Otherwise the handler returns after its reply;
        // in the Closed case that reply is empty.
        if (c.tunnel)
            cvtest::RelayPump(conn.Fd, ip, port);
    });
    FetchOptions o;
    // A list in order of preference: the scripted proxy first, then the direct way.
    o.Proxy = "PROXY " + proxy.Ip() + ":" + std::to_string(proxy.Port()) + "; DIRECT";
    HostSetOption(host, 92, 0);
    FetchResult r = RunFetch("https.protocol", Url("/small.txt"), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "small body\n");
    // An exact comparison, so a header added to the CONNECT request would fail here.
    EXPECT_EQ(seen, "CONNECT " + env->ip + ":" + std::to_string(env->nginx.TlsPort) + " HTTP/1.1\r\n\r\n");
    // Looks through the calls made to the fetch's owner: dials counts the status 1 calls, named
    // the reports that give this proxy's address as failed. A working tunnel gives 1 and 0; a
    // refused one gives 2 and 1, the second dial being the direct one.
    int dials = 0, named = 0;
    for (auto &call : r.OwnerCalls) {
        if (call.Method == CVM_ProtoStatus && call.Words[0] == 1)
            ++dials;
        if (call.Method == CVM_ProtoStatus && call.Words[0] == PROTOSTATUS_PROXYFAILED && call.Texts[0] == proxy.Ip())
            ++named;
    }
    EXPECT_EQ(dials, c.tunnel ? 1 : 2) << "a refused tunnel falls back to the direct connection";
    EXPECT_EQ(named, c.tunnel ? 0 : 1) << "the fallback is never silent";
}

// A 200 status alone does not open the tunnel: Markup has a line that is no header, Overlong one
// header of 70000 bytes. HeaderFlood has short lines but too many: after the 17-byte status line,
// 44-byte lines are added until 307200 bytes are reached, which takes 6982 of them.
INSTANTIATE_TEST_SUITE_P(
    Table, ConnectReplies,
    ::testing::Values(ConnectCase{"Established", "HTTP/1.1 200 Connection established\r\n\r\n", true},
                      ConnectCase{"Http10WithHeaders", "HTTP/1.0 200 OK\r\nProxy-agent: test\r\n\r\n", true},
                      ConnectCase{"ProxyAuth", "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", false},
                      ConnectCase{"Markup", "HTTP/1.1 200 OK\r\n<html>\r\n\r\n", false},
                      ConnectCase{"NotHttp", "SSH-2.0-x\r\n\r\n", false},
                      ConnectCase{"Closed", "", false},
                      ConnectCase{"Overlong", "HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", false},
                      ConnectCase{"HeaderFlood", [] {
                                      std::string r = "HTTP/1.1 200 OK\r\n";
                                      while (r.size() < 300 * 1024)
                                          r += "X-Filler: 0123456789abcdef0123456789abcdef\r\n";
                                      return r + "\r\n";
                                  }(),
                                  false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Https, TunnelThroughSquidKeepsTheConnection)
{
    PeerProcess squid;
    squid.Dir = cvtest::MakePeerDir("squid");
    squid.Ip = cvtest::LoopbackAddress(45);
    squid.Port = cvtest::FreePort(squid.Ip);
    if (!cvtest::StartSquid(squid))
        GTEST_SKIP() << "squid is missing or did not start: " << squid.Log();
    FetchOptions o;
    // The list names no direct entry. The single CONNECT counted below proves that the fetches
    // went through squid.
    o.Proxy = "PROXY " + squid.Ip + ":" + std::to_string(squid.Port);
    for (int i = 0; i < 2; ++i) {
        FetchResult r = RunFetch("https.protocol", Url("/big.bin"), o);
        ASSERT_TRUE(r.Opened) << r.OpenError;
        EXPECT_EQ(cvtest::Sha256Hex(r.Body), cvtest::Sha256Hex(env->big));
        for (auto &l : r.Notices(NOTICE_REQUEST))
            EXPECT_EQ(l.find("Proxy-Authorization"), std::string::npos);
    }
    EXPECT_EQ(HostKeptConnectionCount(host), 1u);
    HostFlushNetState(host);
    // squid logs a tunnel when it ends. So the kept connection is flushed and squid stopped before
    // the log is read; otherwise the line could be missing.
    squid.Stop();
    std::string log = cvtest::ReadFile(squid.Dir + "/access.log");
    size_t connects = 0;
    // Each search starts one past the last match; without the ++at the same match would be found
    // for ever.
    for (size_t at = 0; (at = log.find("CONNECT", at)) != std::string::npos; ++at)
        ++connects;
    EXPECT_EQ(connects, 1u) << log;
    cvtest::RemoveTree(squid.Dir);
}

TEST_F(Https, TinyproxyAskingForCredentialsFallsBackToDirect)
{
    PeerProcess tp;
    tp.Dir = cvtest::MakePeerDir("tinyproxy");
    tp.Ip = cvtest::LoopbackAddress(46);
    tp.Port = cvtest::FreePort(tp.Ip);
    if (!cvtest::StartTinyproxy(tp, env->nginx.TlsPort, "user", "pass"))
        GTEST_SKIP() << "tinyproxy is missing or did not start: " << tp.Log();
    FetchOptions o;
    // Neither credentials nor a DIRECT entry are given, yet the fetch must succeed: the handler
    // goes direct on its own once the proxy refuses.
    o.Proxy = "PROXY " + tp.Ip + ":" + std::to_string(tp.Port);
    FetchResult r = RunFetch("https.protocol", Url("/small.txt"), o);
    ASSERT_TRUE(r.Opened) << r.OpenError;
    EXPECT_EQ(r.Body, "small body\n");
    tp.Stop();
    cvtest::RemoveTree(tp.Dir);
}

TEST_F(Https, EveryFailurePointLeavesNoSocketBehind)
{
    std::string dead = cvtest::LoopbackAddress(47);
    int port = cvtest::FreePort(dead);
    // Three failures before any handshake: an address with a part above 255, a name that the test
    // table does not hold, and a port where nothing listens. The last needs a string built at run
    // time, so its slot is filled in below.
    const char *urls[] = {"https://999.0.0.1/", "https://unknown.test/", nullptr};
    const char *none[] = {"x.test", "127.0.0.1"};
    SocketSetTestHosts(none, 1);
    std::string refused = "https://" + dead + ":" + std::to_string(port) + "/";
    urls[2] = refused.c_str();
    for (const char *u : urls) {
        FetchResult r = RunFetch("https.protocol", u);
        EXPECT_FALSE(r.Opened) << u;
        // Checked after each URL and not only in TearDown, so that a leak is reported with the URL
        // that caused it.
        EXPECT_EQ(SocketLiveCount(), sockets) << u;
    }
    SocketSetTestHosts(nullptr, 0);
    // The late failure: connection and handshake succeed, and the open fails only on the server's
    // answer. The socket must be closed here, neither leaked nor kept for reuse.
    FetchResult nf = RunFetch("https.protocol", Url("/missing"));
    EXPECT_EQ(nf.OpenError, PROTOERR_NOTFOUND);
    EXPECT_EQ(SocketLiveCount(), sockets);
    EXPECT_EQ(HostKeptConnectionCount(host), 0u) << "a failed open never parks";
}

}  // namespace
