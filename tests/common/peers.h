// Real and scripted network peers for the protocol tests: processes started
// with a configuration in a temporary directory, each on its own loopback
// address, waited for by port and stopped by process id; plus a scripted
// loopback server of our own for replies no real server gives.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/test_env.h"

namespace cvtest {

// A fresh directory under /tmp (mode 0755), removed by RemoveTree.
std::string MakePeerDir(const std::string &tag);
void RemoveTree(const std::string &dir);
bool WriteFile(const std::string &path, const std::string &data);
std::string ReadFile(const std::string &path);
// The lines of a peer's log that hold tag, waiting up to 5 s until there are
// at least expected of them: servers such as nginx write a request's line
// only after its reply went out.
std::vector<std::string> LogLinesWith(const std::string &path, const std::string &tag, size_t expected);
bool FileExists(const std::string &path);
// The names in a directory, without "." and ".."; empty when it is missing.
std::set<std::string> DirectoryNames(const std::string &dir);

// 127.x.y.z for this test process: distinct per process and per index, so
// test programs running side by side never share an address.
std::string LoopbackAddress(int index);
// A port that was free on the address a moment ago.
int FreePort(const std::string &ip);
bool WaitForPort(const std::string &ip, int port, int timeoutMs);

// Whether the TLS library (under UseOwnOpenSslConfig) has a cipher suite, as
// `openssl ciphers -v SUITE` answers; suite may be an OpenSSL cipher list.
bool HaveCipherSuite(const std::string &suite);

// Starts argv[0] (a path) with stdout and stderr to logFile; -1 on failure.
pid_t StartProcess(const std::vector<std::string> &argv, const std::string &logFile);
// SIGTERM, then SIGKILL after a while; reaps it.
void StopProcess(pid_t pid);
// Output and exit status of a shell command.
int RunCommand(const std::string &command, std::string *output = nullptr);

// A CA and a leaf for localhost and 127.0.0.0/8 addresses, made with the
// openssl tool.
struct TestCerts {
    std::string Dir, CA, Cert, Key;
    bool Make(const std::string &dir, const std::string &ip);
};

// A peer process with its directory; stopped and cleaned up when destroyed.
class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;
    ~PeerProcess() { Stop(); }
    void Stop();
    bool Running() const { return Pid > 0; }
    pid_t Pid = -1;
    std::string Dir, Ip;
    int Port = 0, TlsPort = 0;
    std::string Log() const;
};

// Gives a peer its own directory (made), its address and a free port (and a
// second one for TLS when asked).
void PreparePeer(PeerProcess &p, const std::string &dir, const std::string &ip, bool tlsPort = false);

// nginx serving root on ip:port (and ip:tlsPort with TLS when certs are
// given); serverExtra goes into the server blocks, httpExtra into http{}.
// The access log (DIR/access.log) records "$connection $connection_requests
// $ssl_session_reused $request".
bool StartNginx(PeerProcess &p, const std::string &root, const TestCerts *certs,
                const std::string &serverExtra = "", const std::string &httpExtra = "");
// squid as a plain and CONNECT proxy on ip:port.
bool StartSquid(PeerProcess &p);
// tinyproxy on ip:port; user and password non-empty: it asks for them.
bool StartTinyproxy(PeerProcess &p, int connectPort, const std::string &user = "", const std::string &password = "");
// openssl s_server -www on ip:port with the given extra arguments.
bool StartTlsServer(PeerProcess &p, const TestCerts &certs, const std::vector<std::string> &extra);
bool HaveProgram(const std::string &path);

// One connection of the scripted server.
class ScriptConn {
public:
    explicit ScriptConn(int fd) : Fd(fd) {}
    // The request head (through the empty line) and a body of its
    // Content-Length; empty when the peer closed first.
    std::string ReadRequest();
    bool Send(const std::string &bytes);
    void Sleep(int ms);
    // Closes with a reset rather than a FIN.
    void Reset();
    void Close();
    // Waits until the client closes (or the time passes).
    bool WaitClosed(int ms);
    int Fd;
    std::string Pending;  // bytes read beyond the last request
};

class ScriptServer {
public:
    // handler(conn, index of the connection from 0); the connection is
    // closed after the handler returns unless it closed it already.
    using Handler = std::function<void(ScriptConn &, int)>;
    ScriptServer(const std::string &ip, Handler handler);
    ~ScriptServer();
    int Port() const { return port_; }
    std::string Ip() const { return ip_; }
    int Connections() const { return connections_.load(); }
    std::vector<std::string> Requests();
    void Record(const std::string &request);

private:
    void Loop();
    std::string ip_;
    int port_ = 0;
    int listenFd_ = -1;
    Handler handler_;
    std::thread thread_;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::vector<std::string> requests_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
};

// Copies bytes both ways between fd and a new connection to ip:port until
// either side ends.
void RelayPump(int fd, const std::string &ip, int port);

// A relay in front of a server, counting the connections made through it.
class Relay {
public:
    Relay(const std::string &ip, const std::string &targetIp, int targetPort)
        : server_(ip, [targetIp, targetPort](ScriptConn &c, int) { RelayPump(c.Fd, targetIp, targetPort); })
    {
    }
    int Port() const { return server_.Port(); }
    int Attempts() const { return server_.Connections(); }

private:
    ScriptServer server_;
};

// SHA-256 as lower-case hex.
std::string Sha256Hex(const std::string &data);

}  // namespace cvtest
