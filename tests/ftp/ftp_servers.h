// FTP peers for the ftp tests: vsftpd and pyftpdlib started on their own
// loopback addresses (stopped by process id), and a scripted control
// connection of our own for replies neither gives.
#pragma once

#include "common/peers.h"

#include <functional>
#include <string>
#include <thread>

namespace cvtest {

// vsftpd serving root anonymously on p.Ip:p.Port (p.Dir holds its files);
// passive FALSE switches PASV off so clients must use PORT.
bool StartVsftpd(PeerProcess &p, const std::string &root, bool passive);
// pyftpdlib (tests/ftp/pyftpd_server.py) with the given extra arguments.
bool StartPyftpd(PeerProcess &p, const std::string &root, const std::vector<std::string> &extra);

// One scripted control connection.
class FtpScriptConn {
public:
    bool Send(const std::string &text);
    // The next command line without its CRLF; "" when the client closed.
    std::string ReadCommand();
    // A listener for one data connection on ip (port 0: any); its port.
    int ListenData(const std::string &ip, int port = 0);
    // Accepts on that listener; the data descriptor or -1.
    int AcceptData(int timeoutMs = 5000);
    // Connects to ip:port (active mode) from the given local address.
    int ConnectData(const std::string &ip, int port, const std::string &from);
    bool SendData(int fd, const std::string &bytes);
    void CloseFd(int fd);
    // Waits for the client to close the control connection.
    void WaitClosed(int ms);
    int Fd = -1;
    int DataListen = -1;
    std::string Pending;
    std::vector<std::string> Commands;
};

// Serves one control connection after another with handler(conn, index).
class FtpScriptServer {
public:
    using Handler = std::function<void(FtpScriptConn &, int)>;
    FtpScriptServer(const std::string &ip, Handler handler);
    ~FtpScriptServer();
    int Port() const { return port_; }
    // Waits until count connections were served; the commands they read.
    std::vector<std::string> Commands(int count = 1, int ms = 10000);

private:
    std::string ip_;
    int port_ = 0;
    int listenFd_ = -1;
    Handler handler_;
    std::thread thread_;
    std::mutex lock_;
    std::vector<std::string> commands_;
    bool stop_ = false;
    int handled_ = 0;
};

}  // namespace cvtest
