/*
 * Runs a small TCP server inside the process: one detached thread accepts connections and serves
 * them one after another. The starter, the setter and that thread share a single record, whose
 * lock covers the port and the reply bytes. The reply is copied once a request head has been read,
 * so it has to be set before the client sends its request.
 */
#include "fuzz/loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>

namespace {

struct Peer {
    std::mutex lock;
    std::string reply;
    int listenFd = -1;
    int port = -1;
};

Peer &P()
{
    static Peer p;
    return p;
}

void Serve(int fd)
{
    // The request head, within a bound and a short wait.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 2000) <= 0)
            break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        head.append(buf, static_cast<size_t>(n));
    }
    std::string reply;
    {
        // Copied out under the lock, so a slow send never holds up a caller that sets the next
        // reply.
        std::lock_guard<std::mutex> g(P().lock);
        reply = P().reply;
    }
    size_t at = 0;
    while (at < reply.size()) {
        ssize_t n = send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        at += static_cast<size_t>(n);
    }
    // Ends the reply for the client while reading goes on; closing with unread input could reset
    // the connection and lose reply bytes.
    shutdown(fd, SHUT_WR);
    // Whatever else the client sends is read until it closes.
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 2000) <= 0 || recv(fd, buf, sizeof buf, 0) <= 0)
            break;
    }
    close(fd);
}

}  // namespace

int LoopbackPeer_Start(const char *ip)
{
    Peer &p = P();
    std::lock_guard<std::mutex> g(p.lock);
    // A later call gets the first port, whatever ip it names.
    if (p.port > 0)
        return p.port;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free one, which getsockname reads back below.
    a.sin_port = 0;
    inet_pton(AF_INET, ip, &a.sin_addr);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) < 0 || listen(fd, 16) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) < 0) {
        close(fd);
        return -1;
    }
    p.listenFd = fd;
    p.port = ntohs(a.sin_port);
    std::thread([fd] {
        for (;;) {
            int c = accept(fd, nullptr, nullptr);
            if (c < 0)
                continue;
            Serve(c);
        }
    }).detach();
    return p.port;
}

void LoopbackPeer_SetReply(const uint8_t *data, size_t size)
{
    std::lock_guard<std::mutex> g(P().lock);
    P().reply.assign(reinterpret_cast<const char *>(data), size);
}
