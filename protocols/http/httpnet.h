// What the HTTP handlers use of the socket layer, the TLS library table and
// the platform's random numbers, under the names the handler source speaks.
#pragma once

#include "amiga/rangerand.h"
#include "protocols/net/socketlayer.h"

#if CV_HTTPS
#include "amissl/amissl.h"
#endif

#include <cstring>

using NetAddress = sockaddr_in;

inline LONG SocketCtx_Errno(SocketCtx *ctx) { return ctx->Errno; }
// The address is stored as it stands, so it must already be in network byte order.
inline void NetAddress_SetIPv4(NetAddress *a, ULONG address) { a->sin_addr.s_addr = address; }
// Points into a itself, so the four bytes come in dotted order and stay valid only as long as a
// does.
inline const UBYTE *NetAddress_Bytes(const NetAddress *a) { return reinterpret_cast<const UBYTE *>(&a->sin_addr); }

// Only an IPv4 address of four bytes is taken from a host entry.
inline bool NetAddress_FromHostEntry(NetAddress *a, const hostent *e)
{
    // The length test matches the four bytes copied below. Only the first entry of the address
    // list is used.
    if (e->h_addrtype != AF_INET || e->h_length != 4 || !e->h_addr_list || !e->h_addr_list[0])
        return false;
    std::memcpy(&a->sin_addr, e->h_addr_list[0], 4);
    a->sin_len = 4;
    return true;
}

constexpr ULONG KEEPKEY_SIZE = NET_KEEPKEY_MAX;
inline ULONG KeepKey_Format(STRPTR buffer, ULONG size, CONST_STRPTR dialled, LONG port, BOOL tls,
                            CONST_STRPTR tunnelHost, LONG tunnelPort)
{
    ULONG n = Net_KeepAliveKey(buffer, size, dialled, static_cast<ULONG>(port), tls, tunnelHost,
                               static_cast<ULONG>(tunnelPort));
    // A key that could not be built leaves an empty string, so the buffer can be read whatever the
    // result. With size 0 nothing is written.
    if (n == 0 && size)
        buffer[0] = 0;
    return n;
}

#if CV_HTTPS
using TlsIFace = AmiSSLIFace;

inline SSL *AsSession(APTR s) { return static_cast<SSL *>(s); }
inline APTR Tls_New(TlsIFace *t, APTR ctx) { return t->SSL_new(static_cast<SSL_CTX *>(ctx)); }
inline void Tls_Free(TlsIFace *t, APTR s) { t->SSL_free(AsSession(s)); }
inline void Tls_FreeContext(TlsIFace *t, APTR ctx) { t->SSL_CTX_free(static_cast<SSL_CTX *>(ctx)); }
inline LONG Tls_SetFd(TlsIFace *t, APTR s, LONG fd) { return t->SSL_set_fd(AsSession(s), fd); }
// Index 0 is the slot for application data, so whoever reads the pointer back must ask for index 0
// too.
inline void Tls_SetAppData(TlsIFace *t, APTR s, APTR data) { t->SSL_set_ex_data(AsSession(s), 0, data); }
inline void Tls_SetCipherList(TlsIFace *t, APTR s, CONST_STRPTR list) { t->SSL_set_cipher_list(AsSession(s), list); }
// The TLS 1.3 suites are set apart from the cipher list above, which governs the protocols up to
// TLS 1.2.
inline void Tls_SetCipherSuites(TlsIFace *t, APTR s, CONST_STRPTR list) { t->SSL_set_ciphersuites(AsSession(s), list); }
inline void Tls_SetHostName(TlsIFace *t, APTR s, CONST_STRPTR host)
{
    // The name travels in the first handshake message, so it has to be set before Tls_Connect.
    t->SSL_ctrl(AsSession(s), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<STRPTR>(host));
}
inline LONG Tls_Connect(TlsIFace *t, APTR s) { return t->SSL_connect(AsSession(s)); }
inline LONG Tls_Read(TlsIFace *t, APTR s, APTR buffer, LONG size) { return t->SSL_read(AsSession(s), buffer, size); }
inline LONG Tls_Write(TlsIFace *t, APTR s, CONST_APTR data, LONG size) { return t->SSL_write(AsSession(s), data, size); }
inline LONG Tls_Shutdown(TlsIFace *t, APTR s) { return t->SSL_shutdown(AsSession(s)); }
inline APTR Tls_CurrentCipher(TlsIFace *t, APTR s)
{
    return const_cast<SSL_CIPHER *>(t->SSL_get_current_cipher(AsSession(s)));
}
inline LONG Tls_CipherBits(TlsIFace *t, APTR c) { return t->SSL_CIPHER_get_bits(static_cast<const SSL_CIPHER *>(c), nullptr); }
inline CONST_STRPTR Tls_CipherName(TlsIFace *t, APTR c) { return t->SSL_CIPHER_get_name(static_cast<const SSL_CIPHER *>(c)); }
// Takes the oldest entry off the error queue: a second call gives the next one, and 0 means the
// queue is empty.
inline ULONG Tls_GetError(TlsIFace *t) { return static_cast<ULONG>(t->ERR_get_error()); }
inline void Tls_ErrorString(TlsIFace *t, ULONG code, STRPTR buffer, ULONG size)
{
    // Code 0 means that the queue held nothing to describe, so a fixed text is used.
    if (code)
        t->ERR_error_string_n(code, buffer, size);
    else
        std::strcpy(buffer, "TLS handshake failed");
}
// Entries left by an earlier call would otherwise be reported by Tls_GetError as the next call's
// error.
inline void Tls_ClearErrors(TlsIFace *t) { t->ERR_clear_error(); }
inline void Tls_Cleanup(TlsIFace *t)
{
    if (t->CleanupAmiSSL)
        t->CleanupAmiSSL(nullptr);
}
#endif
