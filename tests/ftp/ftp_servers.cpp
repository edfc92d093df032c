/*
 * Starts real FTP servers as child processes, each given its address, port and root, and reports
 * success once the port answers. It also plays a scripted server: a thread accepts one control
 * connection at a time and hands it to a handler, which reads commands, sends replies and opens
 * data connections itself. The command lines a handler read are published under a lock after it
 * returns, and a test waits for them by count. A data connection in passive style needs its
 * listener opened before it can be accepted.
 */
#include "ftp/ftp_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace cvtest {

namespace {

// A Pid of 0 or below counts as a failed start. A process that runs but does not answer within 15
// seconds is stopped here, so a failed start is not left running.
bool Ready(PeerProcess &p)
{
    if (p.Pid <= 0)
        return false;
    if (!WaitForPort(p.Ip, p.Port, 15000)) {
        p.Stop();
        return false;
    }
    return true;
}

sockaddr_in Address(const std::string &ip, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    return a;
}

int Listen(const std::string &ip, int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    // Lets bind take a port on which closed connections still linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = Address(ip, port);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks the kernel for the bound port: after Listen with port 0 the number is known nowhere else.
int PortOf(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// A timeout (0) and an error (-1) both give false. A closed peer counts as readable, so the recv
// after it returns 0 instead of blocking.
bool WaitReadable(int fd, int ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

}  // namespace

bool StartVsftpd(PeerProcess &p, const std::string &root, bool passive)
{
    if (!HaveProgram("/usr/sbin/vsftpd"))
        return false;
    std::string empty = p.Dir + "/empty";
    mkdir(empty.c_str(), 0755);
    // vsftpd refuses an anonymous root that its user can write to.
    chmod(root.c_str(), 0555);
    std::string conf = "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=" + p.Ip +
                       "\nlisten_port=" + std::to_string(p.Port) +
                       "\nanonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=NO\n"
                       "anon_root=" + root + "\nseccomp_sandbox=NO\nsecure_chroot_dir=" + empty +
                       "\nconnect_from_port_20=NO\npasv_enable=" + (passive ? "YES" : "NO") +
                       "\nport_enable=YES\nxferlog_enable=NO\nuse_localtime=NO\nhide_ids=NO\n"
                       "dirmessage_enable=NO\nftpd_banner=Test server ready.\n";
    WriteFile(p.Dir + "/vsftpd.conf", conf);
    // With background=NO the started process stays the server itself, so this Pid is the one to
    // stop later.
    p.Pid = StartProcess({"/usr/sbin/vsftpd", p.Dir + "/vsftpd.conf"}, p.Dir + "/peer.log");
    return Ready(p);
}

bool StartPyftpd(PeerProcess &p, const std::string &root, const std::vector<std::string> &extra)
{
    if (!HaveProgram("/usr/bin/python3") || RunCommand("/usr/bin/python3 -c 'import pyftpdlib' 2>/dev/null") != 0)
        return false;
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(CV_TEST_SOURCE_DIR) + "/tests/ftp/pyftpd_server.py",
                                     p.Ip, std::to_string(p.Port), root};
    argv.insert(argv.end(), extra.begin(), extra.end());
    p.Pid = StartProcess(argv, p.Dir + "/peer.log");
    return Ready(p);
}

bool FtpScriptConn::Send(const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return; without it SIGPIPE would end the test program.
        ssize_t n = send(Fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string FtpScriptConn::ReadCommand()
{
    // One recv may bring half a command or several. "USER a\r\nPA" returns "USER a" and leaves
    // "PA" in Pending for the next call. Ten seconds of silence give "" just as a close does.
    for (;;) {
        size_t end = Pending.find("\r\n");
        if (end != std::string::npos) {
            std::string line = Pending.substr(0, end);
            Pending.erase(0, end + 2);
            Commands.push_back(line);
            return line;
        }
        if (!WaitReadable(Fd, 10000))
            return "";
        char buf[4096];
        ssize_t n = recv(Fd, buf, sizeof buf, 0);
        if (n <= 0)
            return "";
        Pending.append(buf, static_cast<size_t>(n));
    }
}

int FtpScriptConn::ListenData(const std::string &ip, int port)
{
    if (DataListen >= 0)
        close(DataListen);
    DataListen = Listen(ip, port);
    return DataListen >= 0 ? PortOf(DataListen) : -1;
}

int FtpScriptConn::AcceptData(int timeoutMs)
{
    if (DataListen < 0 || !WaitReadable(DataListen, timeoutMs))
        return -1;
    return accept(DataListen, nullptr, nullptr);
}

int FtpScriptConn::ConnectData(const std::string &ip, int port, const std::string &from)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 leaves the source port to the kernel; only the address is fixed.
    sockaddr_in local = Address(from, 0);
    bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    sockaddr_in a = Address(ip, port);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool FtpScriptConn::SendData(int fd, const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

void FtpScriptConn::CloseFd(int fd)
{
    if (fd >= 0)
        close(fd);
}

// Drops whatever the client still sends. The wait starts anew after each piece, so the whole may
// take longer than ms.
void FtpScriptConn::WaitClosed(int ms)
{
    char buf[256];
    while (WaitReadable(Fd, ms)) {
        if (recv(Fd, buf, sizeof buf, 0) <= 0)
            return;
    }
}

FtpScriptServer::FtpScriptServer(const std::string &ip, Handler handler) : ip_(ip), handler_(std::move(handler))
{
    listenFd_ = Listen(ip, 0);
    // Without a listener port_ stays 0 and no thread starts, which is why the destructor tests
    // joinable.
    if (listenFd_ < 0)
        return;
    port_ = PortOf(listenFd_);
    thread_ = std::thread([this] {
        for (int index = 0;; ++index) {
            // A plain accept could block for good, so the wait is cut into 100 ms slices with a
            // look at stop_ between them.
            while (!WaitReadable(listenFd_, 100)) {
                std::lock_guard<std::mutex> g(lock_);
                if (stop_)
                    return;
            }
            int fd = accept(listenFd_, nullptr, nullptr);
            if (fd < 0)
                return;
            FtpScriptConn conn;
            conn.Fd = fd;
            // Runs without the lock, so Commands can be called while a handler is busy.
            handler_(conn, index);
            {
                // The lines and the count change under one lock: whoever sees the new count also
                // gets its commands.
                std::lock_guard<std::mutex> g(lock_);
                commands_.insert(commands_.end(), conn.Commands.begin(), conn.Commands.end());
                ++handled_;
            }
            // The server closes the listener and the control connection; data descriptors are left
            // to the handler.
            if (conn.DataListen >= 0)
                close(conn.DataListen);
            close(fd);
        }
    });
}

FtpScriptServer::~FtpScriptServer()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        close(listenFd_);
}

// On a timeout this returns what has been gathered so far, so the caller must check the size.
std::vector<std::string> FtpScriptServer::Commands(int count, int ms)
{
    for (int waited = 0;; waited += 10) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (handled_ >= count || waited >= ms)
                return commands_;
        }
        usleep(10000);
    }
}

}  // namespace cvtest
