// A scripted SMTP server on loopback for replies a real server does not
// give: each connection runs a script of the test in a thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace smtptest {

class SmtpScriptConn {
public:
    explicit SmtpScriptConn(int fd) : Fd(fd) {}
    bool Send(const std::string &bytes);
    // One byte per write, with a pause after each.
    bool Dribble(const std::string &bytes, int pauseMs = 2);
    // The next line from the client without its CR LF; empty at the end.
    std::string ReadLine();
    // Everything through the end mark of DATA, without it.
    std::string ReadData();
    void Sleep(int ms);
    void Close();
    int Fd;
    std::string Pending;
    std::string Transcript;  // every line the client sent, CR LF ended
};

class SmtpScriptServer {
public:
    using Script = std::function<void(SmtpScriptConn &)>;
    // Listens on ip:port (0: any free port), one connection at a time.
    SmtpScriptServer(const std::string &ip, int port, Script script);
    ~SmtpScriptServer();
    int Port() const { return port_; }
    bool Listening() const { return listenFd_ >= 0; }
    // What the client sent on the last connection (after it ended).
    std::string Transcript();
    bool WaitDone(int ms);

private:
    void Loop();
    int listenFd_ = -1;
    int port_ = 0;
    Script script_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> done_{0};
    std::mutex lock_;
    std::string transcript_;
};

}  // namespace smtptest
