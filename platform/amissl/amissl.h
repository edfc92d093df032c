// AmiSSL: the TLS library of the stand-in platform, as the host hands it to
// the https handler (Host_CreateTLSContext) and to the preferences' TLS pages
// (Host_ObtainTLS).
//
// The interface is a table of functions with the OpenSSL 3 calling
// conventions (the reference host fills it with OpenSSL itself); the types
// are opaque here, so a component never includes OpenSSL's headers. Every
// TLS call of a fetch goes through the table it was given.
//
// Differences from plain OpenSSL, by design:
// - SSL_set_fd takes a descriptor of the fetch's socket library context (the
//   ISocket given to Host_CreateTLSContext), not a system descriptor: the
//   session then reads and writes through that context's recv/send, so Ctrl-C
//   breaks a blocking SSL_connect/SSL_read/SSL_write (they fail with
//   SSL_ERROR_SYSCALL and the context's errno is 4).
// - There is no ERR_error_string: format errors with ERR_error_string_n
//   into a buffer of the caller (at least 256 bytes), and clear the queue
//   with ERR_clear_error before a handshake so no stale error is reported.
// - Application data slot 0 of a session (SSL_set_ex_data(s, 0, ...)) is the
//   fetch's ProtoResponse; the host's peer check reads it.
//
// The table only grows: new functions are appended, Version is raised, and a
// caller tests Version (or Size) before using an entry past what it knew.
#pragma once

#include "exec/exec.h"

#include <cstddef>

// Opaque (the same tags as OpenSSL's, so host code may include both).
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_cipher_st SSL_CIPHER;
typedef struct x509_st X509;
typedef struct X509_name_st X509_NAME;

// SSL_ctrl commands and SSL_get_error results used by the handlers
// (OpenSSL's values; skipped where OpenSSL's own headers came first).
#ifndef SSL_ERROR_NONE
enum : int {
    SSL_CTRL_SET_TLSEXT_HOSTNAME = 55,
    TLSEXT_NAMETYPE_host_name = 0,
    SSL_ERROR_NONE = 0,
    SSL_ERROR_SSL = 1,
    SSL_ERROR_WANT_READ = 2,
    SSL_ERROR_WANT_WRITE = 3,
    SSL_ERROR_SYSCALL = 5,
    SSL_ERROR_ZERO_RETURN = 6,
};
#endif

constexpr ULONG AMISSL_IFACE_VERSION = 1;

struct AmiSSLIFace {
    ULONG Version;  // AMISSL_IFACE_VERSION of the host that filled it
    ULONG Size;     // sizeof the table as the host knows it

    // Sessions
    SSL *(*SSL_new)(SSL_CTX *ctx);
    void (*SSL_free)(SSL *ssl);  // NULL is fine
    int (*SSL_set_fd)(SSL *ssl, int socketDescriptor);  // 1 ok, 0 failure (see above)
    int (*SSL_connect)(SSL *ssl);                         // 1 ok, <= 0 failure
    int (*SSL_read)(SSL *ssl, void *buf, int num);
    int (*SSL_write)(SSL *ssl, const void *buf, int num);
    int (*SSL_shutdown)(SSL *ssl);  // 1 done, 0 close notify sent but not yet seen, < 0 error
    int (*SSL_get_error)(const SSL *ssl, int ret);
    long (*SSL_ctrl)(SSL *ssl, int cmd, long larg, void *parg);
    int (*SSL_set_ex_data)(SSL *ssl, int idx, void *data);
    void *(*SSL_get_ex_data)(const SSL *ssl, int idx);
    int (*SSL_set_cipher_list)(SSL *ssl, const char *list);    // TLS 1.2 and below
    int (*SSL_set_ciphersuites)(SSL *ssl, const char *list);   // TLS 1.3
    const SSL_CIPHER *(*SSL_get_current_cipher)(const SSL *ssl);
    int (*SSL_CIPHER_get_bits)(const SSL_CIPHER *cipher, int *algBits);  // algBits may be NULL
    const char *(*SSL_CIPHER_get_name)(const SSL_CIPHER *cipher);
    int (*SSL_pending)(const SSL *ssl);
    int (*SSL_set1_host)(SSL *ssl, const char *hostname);
    long (*SSL_get_verify_result)(const SSL *ssl);
    const char *(*X509_verify_cert_error_string)(long code);
    X509 *(*SSL_get1_peer_certificate)(const SSL *ssl);  // free with X509_free

    // Contexts
    void (*SSL_CTX_free)(SSL_CTX *ctx);  // NULL is fine
    long (*SSL_CTX_ctrl)(SSL_CTX *ctx, int cmd, long larg, void *parg);
    int (*SSL_CTX_set_cipher_list)(SSL_CTX *ctx, const char *list);
    int (*SSL_CTX_set_ciphersuites)(SSL_CTX *ctx, const char *list);

    // Errors (per thread)
    unsigned long (*ERR_get_error)(void);
    unsigned long (*ERR_peek_error)(void);
    void (*ERR_error_string_n)(unsigned long code, char *buf, size_t len);
    void (*ERR_clear_error)(void);

    // Certificates
    void (*X509_free)(X509 *cert);
    X509_NAME *(*X509_get_subject_name)(const X509 *cert);
    X509_NAME *(*X509_get_issuer_name)(const X509 *cert);
    char *(*X509_NAME_oneline)(const X509_NAME *name, char *buf, int size);  // with a buffer of the caller

    // Per-task clean-up when a task is done with the library (tags: none
    // yet; NULL or an empty list).
    LONG (*CleanupAmiSSL)(const TagItem *tags);
};

// Tags of Host_CreateTLSContext (the fetch's socket library context).
enum : Tag {
    AMISSL_SocketIFace = 0x80000007u,  // data: SocketIFace * of the fetch's SocketCtx
    AMISSL_ErrnoPtr = 0x8000000Bu,     // data: LONG * errno word of that context
};
