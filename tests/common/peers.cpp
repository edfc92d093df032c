// Peer helpers of the protocol tests (see peers.h).
#include "common/peers.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace cvtest {

// Returns an empty string when no directory could be made. The fixed prefix is the one RemoveTree
// insists on, so the two must change together.
std::string MakePeerDir(const std::string &tag)
{
    std::string pattern = "/tmp/cvtest-" + tag + "-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs a writable buffer with its
    // own terminating zero.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data()))
        return "";
    // mkdtemp creates the directory with mode 0700; a server that runs as another user could not
    // enter it without this.
    chmod(buf.data(), 0755);
    return buf.data();
}

void RemoveTree(const std::string &dir)
{
    // Only directories named like those of MakePeerDir are deleted. An empty name, as a failed
    // MakePeerDir returns, stops here too.
    if (dir.rfind("/tmp/cvtest-", 0) != 0)
        return;
    RunCommand("rm -rf '" + dir + "'");
}

bool WriteFile(const std::string &path, const std::string &data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string, which lets LogLinesWith poll a log that
// does not exist yet.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for a server to write its log: up to 500 looks, 10 ms apart, so about five seconds plus
// the reading time. When the time runs out it returns the lines found so far, so callers must
// check the count themselves. With expected 0 it returns after the first look.
std::vector<std::string> LogLinesWith(const std::string &path, const std::string &tag, size_t expected)
{
    std::vector<std::string> lines;
    for (int tries = 0; tries < 500; ++tries) {
        // Each look reads the whole file again, so lines kept from the last one would be counted
        // twice.
        lines.clear();
        std::istringstream in(ReadFile(path));
        for (std::string l; std::getline(in, l);)
            if (l.find(tag) != std::string::npos)
                lines.push_back(l);
        if (lines.size() >= expected)
            break;
        usleep(10000);
    }
    return lines;
}

bool FileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Names starting with a dot are kept, apart from the two directory links. A directory that cannot
// be opened gives an empty set.
std::set<std::string> DirectoryNames(const std::string &dir)
{
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}
bool HaveProgram(const std::string &path) { return access(path.c_str(), X_OK) == 0; }

// Derives an address from the process id, so that test processes running side by side use
// different ones. Process 12345 with index 3 gets 145 + 20, 61 and 4: 127.165.61.4. The pattern
// repeats for process ids 50000 apart and for indexes 250 apart; index must not be negative.
std::string LoopbackAddress(int index)
{
    unsigned pid = static_cast<unsigned>(getpid());
    char text[32];
    std::snprintf(text, sizeof text, "127.%u.%u.%u", 20 + pid % 200, (pid / 200) % 250, 1 + index % 250);
    return text;
}

// Binds to port 0, which makes the kernel pick an unused port, and reads the choice back. The
// socket is closed again before the return, so the port is not held for the caller. Returns 0 when
// the bind fails, for example for an address this machine does not have.
int FreePort(const std::string &ip)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    a.sin_port = 0;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

bool WaitForPort(const std::string &ip, int port, int timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        // A new socket for each try, since a socket whose connect failed cannot be relied on for
        // another one.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        int r = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        // The probe connection is closed without sending a byte, but the server under test still
        // sees it as a connection.
        close(fd);
        if (r == 0)
            return true;
        usleep(20000);
    }
    return false;
}

bool HaveCipherSuite(const std::string &suite)
{
    UseOwnOpenSslConfig();
    std::string out;
    if (RunCommand("/usr/bin/openssl ciphers -v '" + suite + "'", &out) != 0)
        return false;
    // The answer lists the TLS 1.3 suites too; the one asked for must be there.
    std::string first = suite.substr(0, suite.find(':'));
    // The space ends the name in the listing, so AES128-SHA does not match a line that starts with
    // AES128-SHA256.
    return out.find(first + " ") != std::string::npos;
}

// Returns the child's process id, or -1 when the fork fails. A program that cannot be executed
// still yields a valid id: the child then exits with 127, and callers notice only that its port
// never answers.
pid_t StartProcess(const std::vector<std::string> &argv, const std::string &logFile)
{
    UseOwnOpenSslConfig();
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // A process group of its own keeps signals sent to the test's group, such as Ctrl-C in a
        // terminal, away from the server.
        setpgid(0, 0);
        // Output and errors both go to the log, in append mode, so a restarted peer adds to what
        // is there.
        int fd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        int nul = open("/dev/null", O_RDONLY);
        if (nul >= 0) {
            dup2(nul, 0);
            close(nul);
        }
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. It does not search PATH, so
        // the first argument has to be a path.
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and the stdio buffers copied from the parent, which would
        // otherwise run or be written a second time.
        _exit(127);
    }
    return pid;
}

// Asks with SIGTERM and polls for about two seconds, then uses SIGKILL. Both ways collect the exit
// status with waitpid, so no zombie stays behind.
void StopProcess(pid_t pid)
{
    // kill treats 0 and negative ids as process groups, so passing them on would signal the test
    // itself or more.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Returns the exit code, or -1 when the shell could not be started or was ended by a signal. The
// output is handed over for failed commands too.
int RunCommand(const std::string &command, std::string *output)
{
    UseOwnOpenSslConfig();
    FILE *f = popen((command + " 2>&1").c_str(), "r");
    if (!f)
        return -1;
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    int status = pclose(f);
    if (output)
        *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool TestCerts::Make(const std::string &dir, const std::string &ip)
{
    Dir = dir;
    CA = dir + "/ca.pem";
    Cert = dir + "/cert.pem";
    Key = dir + "/key.pem";
    std::string ext = dir + "/ext.cnf";
    // The names go into a separate extension file because the signing step below reads them from
    // there; clients that check the host name compare it with these entries.
    WriteFile(ext, "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:" + ip + "\n");
    // Three steps joined by &&, so the first failure ends the chain: a self-signed CA, a key with
    // a signing request for the server, and the server certificate signed by that CA. The cd comes
    // first because the file names after it are relative to the directory.
    std::string cmd = "cd '" + dir +
                      "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                      "-subj /CN=TestCA >/dev/null && openssl req -newkey rsa:2048 -nodes -keyout key.pem -out "
                      "leaf.csr -subj /CN=localhost >/dev/null && openssl x509 -req -in leaf.csr -CA ca.pem -CAkey "
                      "ca.key -CAcreateserial -out cert.pem -days 2 -extfile ext.cnf >/dev/null";
    std::string out;
    return RunCommand(cmd, &out) == 0 && FileExists(Cert);
}

// Clearing Pid makes a second call do nothing, so an id that the system may have given to another
// process is not signalled.
void PeerProcess::Stop()
{
    if (Pid > 0)
        StopProcess(Pid);
    Pid = -1;
}

std::string PeerProcess::Log() const { return ReadFile(Dir + "/peer.log"); }

namespace {

// The common end of the Start functions: waits up to 15 seconds for the port to accept a
// connection and stops the process if it does not, so a false result leaves nothing running.
bool Started(PeerProcess &p, int port)
{
    if (p.Pid <= 0)
        return false;
    if (!WaitForPort(p.Ip, port, 15000)) {
        p.Stop();
        return false;
    }
    return true;
}

}  // namespace

// Has to run before a Start function, which takes the directory, address and ports from p. The
// result of mkdir is not checked, so an existing directory is used again.
void PreparePeer(PeerProcess &p, const std::string &dir, const std::string &ip, bool tlsPort)
{
    p.Dir = dir;
    mkdir(dir.c_str(), 0755);
    p.Ip = ip;
    p.Port = FreePort(ip);
    if (tlsPort)
        p.TlsPort = FreePort(ip);
}

// serverExtra goes inside the server block and httpExtra before it in the http block, both as they
// stand, so they must carry their own semicolons. TLS is served only when certs is given and
// PreparePeer chose a TlsPort.
bool StartNginx(PeerProcess &p, const std::string &root, const TestCerts *certs, const std::string &serverExtra,
                const std::string &httpExtra)
{
    if (!HaveProgram("/usr/sbin/nginx"))
        return false;
    const std::string &d = p.Dir;
    std::string listen = "listen " + p.Ip + ":" + std::to_string(p.Port) + ";\n";
    if (certs && p.TlsPort)
        listen += "listen " + p.Ip + ":" + std::to_string(p.TlsPort) + " ssl;\nssl_certificate " + certs->Cert +
                  ";\nssl_certificate_key " + certs->Key + ";\n";
    // With daemon off nginx stays the process that was forked, so StopProcess signals the right
    // id. The temporary paths lie in the peer's directory, so an ordinary user can run it. The log
    // starts with the connection number and the request's count on it, which shows whether a
    // client reused a connection.
    std::string conf = std::string(getuid() == 0 ? "user root;\n" : "") + "daemon off;\nworker_processes 1;\npid " + d +
                       "/nginx.pid;\nerror_log " + d + "/error.log info;\nevents { worker_connections 256; }\n"
                       "http {\n  default_type application/octet-stream;\n"
                       "  types { text/html html; text/plain txt; image/gif gif; }\n"
                       "  log_format conn '$connection $connection_requests $ssl_session_reused \"$request\" $status';\n"
                       "  access_log " + d + "/access.log conn;\n"
                       "  client_body_temp_path " + d + "/body; proxy_temp_path " + d + "/proxy;\n"
                       "  fastcgi_temp_path " + d + "/fastcgi; uwsgi_temp_path " + d + "/uwsgi; scgi_temp_path " + d + "/scgi;\n"
                       "  sendfile on;\n" + httpExtra +
                       "  server {\n    " + listen + "    root " + root + ";\n" + serverExtra + "  }\n}\n";
    WriteFile(d + "/nginx.conf", conf);
    p.Pid = StartProcess({"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"}, d + "/peer.log");
    return Started(p, p.Port);
}

bool StartSquid(PeerProcess &p)
{
    if (!HaveProgram("/usr/sbin/squid"))
        return false;
    const std::string &d = p.Dir;
    // Squid started as root switches to an unprivileged user, which must still be able to write
    // its logs and pid file here.
    chmod(d.c_str(), 0777);
    // Caching is denied so that every request travels on to the origin server. A shutdown lifetime
    // of 0 lets squid end at once on SIGTERM instead of waiting for its clients past the time
    // StopProcess allows.
    std::string conf = "http_port " + p.Ip + ":" + std::to_string(p.Port) +
                       "\nhttp_access allow all\ncache deny all\npid_filename " + d + "/squid.pid\naccess_log stdio:" + d +
                       "/access.log\ncache_log " + d + "/cache.log\ncoredump_dir " + d +
                       "\nvisible_hostname cvtest\nshutdown_lifetime 0 seconds\ndns_nameservers 127.0.0.1\n"
                       "netdb_filename none\ncache_store_log none\nicp_port 0\nhtcp_port 0\n";
    WriteFile(d + "/squid.conf", conf);
    // The -N option keeps squid in the foreground, so Pid is the server itself.
    p.Pid = StartProcess({"/usr/sbin/squid", "-f", d + "/squid.conf", "-N"}, d + "/peer.log");
    return Started(p, p.Port);
}

bool StartTinyproxy(PeerProcess &p, int connectPort, const std::string &user, const std::string &password)
{
    std::string bin = HaveProgram("/usr/bin/tinyproxy") ? "/usr/bin/tinyproxy" : "/usr/sbin/tinyproxy";
    if (!HaveProgram(bin))
        return false;
    const std::string &d = p.Dir;
    chmod(d.c_str(), 0777);
    std::string conf = "Port " + std::to_string(p.Port) + "\nListen " + p.Ip + "\nAllow 127.0.0.0/8\nTimeout 30\n"
                       "MaxClients 20\nLogLevel Info\nLogFile \"" + d + "/tinyproxy.log\"\nPidFile \"" + d +
                       "/tinyproxy.pid\"\nConnectPort " + std::to_string(connectPort) + "\n";
    if (getuid() == 0)
        conf += "User nobody\nGroup nogroup\n";
    if (!user.empty())
        conf += "BasicAuth " + user + " " + password + "\n";
    WriteFile(d + "/tinyproxy.conf", conf);
    p.Pid = StartProcess({bin, "-d", "-c", d + "/tinyproxy.conf"}, d + "/peer.log");
    return Started(p, p.Port);
}

bool StartTlsServer(PeerProcess &p, const TestCerts &certs, const std::vector<std::string> &extra)
{
    // Uses p.Port, not TlsPort, although it speaks TLS. The caller's extra options are added after
    // these.
    std::vector<std::string> argv = {"/usr/bin/openssl", "s_server", "-accept", p.Ip + ":" + std::to_string(p.Port),
                                     "-cert", certs.Cert, "-key", certs.Key, "-www", "-quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    p.Pid = StartProcess(argv, p.Dir + "/peer.log");
    return Started(p, p.Port);
}

// ---------------------------------------------------------------- scripted server

std::string ScriptConn::ReadRequest()
{
    // Starts with the bytes left over from the previous call, since a client may send its next
    // request before this one is answered.
    std::string data = Pending;
    Pending.clear();
    auto headEnd = std::string::npos;
    char buf[8192];
    for (;;) {
        headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos)
            break;
        pollfd pfd{Fd, POLLIN, 0};
        // The ten seconds apply to each wait, not to the whole request. A timeout or a closed
        // connection before the head is complete gives an empty string; during the body the loop
        // below stops and the short request is returned.
        if (poll(&pfd, 1, 10000) <= 0)
            return "";
        ssize_t n = recv(Fd, buf, sizeof buf, 0);
        if (n <= 0)
            return "";
        data.append(buf, static_cast<size_t>(n));
    }
    size_t bodyStart = headEnd + 4;
    size_t length = 0;
    std::string head = data.substr(0, bodyStart);
    for (size_t at = 0; at < head.size();) {
        // The head ends in two line ends, so each search finds one and the walk finishes exactly
        // at its end.
        size_t eol = head.find("\r\n", at);
        std::string line = head.substr(at, eol - at);
        if (strncasecmp(line.c_str(), "Content-length:", 15) == 0)
            length = std::strtoull(line.c_str() + 15, nullptr, 10);
        at = eol + 2;
    }
    while (data.size() < bodyStart + length) {
        pollfd pfd{Fd, POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0)
            break;
        ssize_t n = recv(Fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    // With a 50-byte head, a body length of 10 and 80 bytes received, the call returns 60 bytes
    // and keeps 20 here for the next one.
    Pending = data.substr(std::min(data.size(), bodyStart + length));
    return data.substr(0, bodyStart + length);
}

bool ScriptConn::Send(const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
        // closed connection into an error return; without it SIGPIPE could end the whole test
        // process.
        ssize_t n = send(Fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

void ScriptConn::Sleep(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

void ScriptConn::Reset()
{
    if (Fd < 0)
        return;
    // Lingering switched on with a time of 0 makes close drop the connection with a TCP reset
    // instead of the normal ending.
    linger l{1, 0};
    setsockopt(Fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(Fd);
    // Marks the descriptor as gone, so the Close that the server's worker makes after the handler
    // does nothing.
    Fd = -1;
}

void ScriptConn::Close()
{
    if (Fd >= 0)
        close(Fd);
    Fd = -1;
}

// Reads and throws away whatever the client still sends until the connection ends; an error on it
// counts as closed too. The short 50 ms polls let the deadline be noticed on a quiet connection.
bool ScriptConn::WaitClosed(int ms)
{
    char buf[4096];
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        pollfd pfd{Fd, POLLIN, 0};
        if (poll(&pfd, 1, 50) > 0) {
            ssize_t n = recv(Fd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
    }
    return false;
}

ScriptServer::ScriptServer(const std::string &ip, Handler handler) : ip_(ip), handler_(std::move(handler))
{
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (bind(listenFd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && listen(listenFd_, 16) == 0) {
        socklen_t len = sizeof a;
        getsockname(listenFd_, reinterpret_cast<sockaddr *>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    // Started last, because Loop uses listenFd_ as soon as it runs.
    thread_ = std::thread([this] { Loop(); });
}

ScriptServer::~ScriptServer()
{
    stop_ = true;
    shutdown(listenFd_, SHUT_RDWR);
    close(listenFd_);
    // Only Loop adds to workers_ and open_, so after this join neither list can grow while the
    // code below walks it.
    thread_.join();
    {
        // Connections still open (a client keeps them) are ended, so their
        // handlers return at once.
        std::lock_guard<std::mutex> g(lock_);
        // Shut down but not closed: the worker's ScriptConn still uses the descriptor and closes
        // it itself.
        for (int fd : open_)
            shutdown(fd, SHUT_RDWR);
    }
    // The lock has been released by now. Each worker takes it to finish, so joining while holding
    // it would never return.
    for (auto &w : workers_)
        w.join();
}

void ScriptServer::Loop()
{
    while (!stop_) {
        pollfd pfd{listenFd_, POLLIN, 0};
        // The 100 ms limit brings the loop back to its test of stop_ even when nobody connects.
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        int index = connections_++;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Entered before the worker starts, so that the worker's erase finds it.
            open_.push_back(fd);
        }
        workers_.emplace_back([this, fd, index] {
            ScriptConn conn(fd);
            handler_(conn, index);
            // Removing the descriptor and closing it under one lock keeps the destructor from
            // shutting down a number that was closed here and given out again.
            std::lock_guard<std::mutex> g(lock_);
            std::erase(open_, fd);
            conn.Close();
        });
    }
}

std::vector<std::string> ScriptServer::Requests()
{
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
}

void ScriptServer::Record(const std::string &request)
{
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(request);
}

// Copies bytes both ways between fd and a new connection to ip and port, until one side ends or
// fails or nothing arrives for ten seconds. It closes only the connection it opened; fd stays with
// the caller.
void RelayPump(int fd, const std::string &ip, int port)
{
    int out = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (connect(out, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(out);
        return;
    }
    char buf[16384];
    pollfd p[2] = {{fd, POLLIN, 0}, {out, POLLIN, 0}};
    for (;;) {
        if (poll(p, 2, 10000) <= 0)
            break;
        bool done = false;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = recv(p[i].fd, buf, sizeof buf, 0);
            // p[1 - i] is the opposite side. The end of either direction ends both, and a send
            // that takes fewer than n bytes counts as a failure.
            if (n <= 0 || send(p[1 - i].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                done = true;
        }
        if (done)
            break;
    }
    close(out);
}

// ---------------------------------------------------------------- SHA-256

std::string Sha256Hex(const std::string &data)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
        0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
        0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
        0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
        0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
        0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
        0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string m = data;
    // The length is taken from data, before padding makes m longer.
    uint64_t bits = static_cast<uint64_t>(data.size()) * 8;
    m += static_cast<char>(0x80);
    // Leaves room for the 8 length bytes at the end of a block. Three bytes of input fill one
    // block (3 + 1 + 52 + 8 = 64), while 56 bytes need a second (56 + 1 + 63 + 8 = 128).
    while (m.size() % 64 != 56)
        m += static_cast<char>(0);
    for (int i = 7; i >= 0; --i)
        m += static_cast<char>((bits >> (i * 8)) & 0xFF);
    // n must be 1 to 31, because a shift by 32 is undefined; the calls below use 2 to 25.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t off = 0; off < m.size(); off += 64) {
        uint32_t w[64];
        // The words are big-endian. Going through unsigned char stops bytes of 0x80 and above from
        // being sign-extended over the rest of the word.
        for (int i = 0; i < 16; ++i)
            w[i] = (static_cast<uint32_t>(static_cast<unsigned char>(m[off + 4 * i])) << 24) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 1])) << 16) |
                   (static_cast<uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 2])) << 8) |
                   static_cast<uint32_t>(static_cast<unsigned char>(m[off + 4 * i + 3]));
        // Each new word is built from the words 16, 15, 7 and 2 places before it, so they have to
        // be filled in ascending order.
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = hh + S1 + ch + k[i] + w[i];
            uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            uint32_t mj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = S0 + mj;
            // The order matters: each variable is overwritten only after its old value has moved
            // on, and e needs d before d takes c.
            hh = g; g = f; f = e; e = d + t1; d = c; c = b; b = a; a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    char out[65];
    // Eight digits with leading zeros per word. Each terminating zero is overwritten by the next
    // word, and the last one falls on out[64].
    for (int i = 0; i < 8; ++i)
        std::snprintf(out + i * 8, 9, "%08x", h[i]);
    return out;
}

}  // namespace cvtest
