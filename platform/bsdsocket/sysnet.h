// The system calls behind bsdsocket.library, with plain integers only: the
// stand-in's own records (socket.h) and the system's network headers carry
// the same names and never meet in one source file.
//
// Addresses and ports are in network order. Results: >= 0, or -errno (the
// system's numbering; socket.cpp turns it into the stack's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sysnet {

int Socket(int type, int protocol);  // non-blocking, close-on-exec
int Connect(int fd, uint32_t addr, uint16_t port);
int Bind(int fd, uint32_t addr, uint16_t port);
int Listen(int fd, int backlog);
int Accept(int fd, uint32_t *addr, uint16_t *port);  // the new descriptor is non-blocking
int Name(int fd, bool peer, uint32_t *addr, uint16_t *port);
long Recv(int fd, void *buf, size_t len, int bsdFlags);  // never blocks
long Send(int fd, const void *buf, size_t len, int bsdFlags);  // never blocks, no SIGPIPE
int Shutdown(int fd, int how);
// Options by the stack's (BSD) level and name; -ENOPROTOOPT for unknown ones.
int SetOpt(int fd, int level, int name, const void *value, unsigned length);
int GetOpt(int fd, int level, int name, void *value, unsigned *length);
int PendingError(int fd);  // SO_ERROR as -errno, 0 when none
int BytesReadable(int fd);
uint32_t InetAddr(const char *text);  // 0xFFFFFFFF when not numeric
std::string NtoA(uint32_t addr);
// IPv4 addresses of a name from the system's resolver: 0, or an h_errno
// value (1 not found, 2 try again, 3 no recovery).
int Resolve(const char *name, std::vector<uint32_t> &addresses, std::string &canonical);

}  // namespace sysnet
