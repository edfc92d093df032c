// The scripted SMTP server (see smtp_script.h).
#include "smtp_script.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace smtptest {

// Runs a listening socket on a thread of its own and hands accepted connections, one after
// another, to the test's script as a SmtpScriptConn. Received bytes gather in Pending, from which
// ReadLine and ReadData cut complete pieces and copy them to Transcript. When the script returns,
// Loop reads what is left, stores the transcript under lock_ and raises done_, which WaitDone
// polls. Send repeats after partial writes, and MSG_NOSIGNAL turns a client that has gone into a
// false return instead of a SIGPIPE.
bool SmtpScriptConn::Send(const std::string &bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(Fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool SmtpScriptConn::Dribble(const std::string &bytes, int pauseMs)
{
    for (char c : bytes) {
        if (!Send(std::string(1, c)))
            return false;
        Sleep(pauseMs);
    }
    return true;
}

std::string SmtpScriptConn::ReadLine()
{
    for (;;) {
        size_t end = Pending.find("\r\n");
        if (end != std::string::npos) {
            std::string line = Pending.substr(0, end);
            // Only the line and its CR LF go. From "HELO a\r\nMAIL" the caller gets "HELO a", and
            // "MAIL" waits for the next call.
            Pending.erase(0, end + 2);
            Transcript += line + "\r\n";
            return line;
        }
        pollfd p = {Fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return "";
        char buffer[4096];
        ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return "";
        Pending.append(buffer, static_cast<size_t>(n));
    }
}

std::string SmtpScriptConn::ReadData()
{
    std::string data;
    for (;;) {
        // The first CR LF of the mark also ends the last body line, so it stays in the data.
        // "Body\r\n.\r\n" is found at 4, gives the six bytes "Body\r\n" and takes nine from
        // Pending.
        size_t end = Pending.find("\r\n.\r\n");
        if (end != std::string::npos) {
            data = Pending.substr(0, end + 2);
            Pending.erase(0, end + 5);
            Transcript += data + ".\r\n";
            return data;
        }
        // On silence of ten seconds or a close, the caller gets the unfinished data, while Pending
        // and Transcript stay as they are.
        pollfd p = {Fd, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            return Pending;
        char buffer[4096];
        ssize_t n = ::recv(Fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return Pending;
        Pending.append(buffer, static_cast<size_t>(n));
    }
}

void SmtpScriptConn::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SmtpScriptConn::Close()
{
    if (Fd >= 0)
        ::close(Fd);
    // Tells Loop that the script has closed the connection, so there is nothing to drain, and
    // makes a second Close do nothing.
    Fd = -1;
}

// If a step fails, listenFd_ stays -1 and no thread starts, which the caller sees through
// Listening().
SmtpScriptServer::SmtpScriptServer(const std::string &ip, int port, Script script) : script_(std::move(script))
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    socklen_t len = sizeof a;
    // With port 0 the system chose the port at bind, so it has to be read back for Port().
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port_ = ntohs(a.sin_port);
    listenFd_ = fd;
    // Started last, because Loop uses listenFd_ and script_ without a lock.
    thread_ = std::thread([this] { Loop(); });
}

SmtpScriptServer::~SmtpScriptServer()
{
    // The order matters: Loop polls listenFd_ until it has been joined, so the socket is closed
    // after that. An idle loop sees stop_ within about 50 ms, but a running script is waited for
    // to its end.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void SmtpScriptServer::Loop()
{
    while (!stop_) {
        pollfd p = {listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0)
            continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0)
            continue;
        SmtpScriptConn conn(fd);
        script_(conn);
        // What the client still sends before it closes belongs to the transcript.
        if (conn.Fd >= 0) {
            for (;;) {
                std::string line = conn.ReadLine();
                if (line.empty())
                    break;
            }
            conn.Close();
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            transcript_ = conn.Transcript;
        }
        // Raised after the transcript is stored, so a true result from WaitDone means that
        // Transcript() is ready.
        ++done_;
    }
}

std::string SmtpScriptServer::Transcript()
{
    std::lock_guard<std::mutex> g(lock_);
    return transcript_;
}

bool SmtpScriptServer::WaitDone(int ms)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        // The count is never reset, so this holds from the end of the first connection on and says
        // nothing about later ones.
        if (done_ > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace smtptest
