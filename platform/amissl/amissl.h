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
#include <cstdint>

// Opaque (the same tags as OpenSSL's, so host code may include both).
typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_cipher_st SSL_CIPHER;
typedef struct x509_st X509;
typedef struct X509_name_st X509_NAME;
typedef struct X509_name_entry_st X509_NAME_ENTRY;
typedef struct ssl_method_st SSL_METHOD;
typedef struct bio_st BIO;
typedef struct bio_method_st BIO_METHOD;
typedef struct asn1_object_st ASN1_OBJECT;
typedef struct asn1_string_st ASN1_STRING;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_cipher_st EVP_CIPHER;
typedef struct pkcs8_priv_key_info_st PKCS8_PRIV_KEY_INFO;
typedef struct PKCS12_st PKCS12;
typedef struct PKCS12_SAFEBAG_st PKCS12_SAFEBAG;
typedef struct pkcs7_st PKCS7;
typedef struct stack_st OPENSSL_STACK;  // every STACK_OF(TYPE) of the calls below
typedef int pem_password_cb(char *buf, int size, int rwflag, void *userdata);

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

// 1: sessions, contexts, errors, certificate names.
// 2: what the certificate pages need: file and memory BIOs, PEM, X509 and
//    its names, keys and digests, PKCS#12 and PKCS#7, stacks, and cipher
//    lists for the cipher preview.
constexpr ULONG AMISSL_IFACE_VERSION = 2;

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

    // ---- version 2

    // BIOs. BIO_s_file's BIOs read and write platform files through the
    // calling task's DOS interface (names with a device such as "AmiSSL:",
    // or relative to its current directory); the whole file is read at
    // once, written data is collected until BIO_flush or BIO_free.
    // - BIO_read_filename reads the whole file (again on a second call).
    // - BIO_write_filename creates a new file, failing when anything stands
    //   at the name (a file, a directory, a link; IoErr 203); owner-only.
    // - BIO_replace_filename creates or empties the file (for a name the
    //   user chose).
    // - BIO_flush writes what was collected: 1, or 0 when the write failed
    //   (IoErr tells why). BIO_free writes the rest and closes the file.
    const BIO_METHOD *(*BIO_s_file)(void);
    const BIO_METHOD *(*BIO_s_mem)(void);
    BIO *(*BIO_new)(const BIO_METHOD *type);
    int (*BIO_free)(BIO *bio);  // NULL is fine
    int (*BIO_read)(BIO *bio, void *data, int length);
    int (*BIO_write)(BIO *bio, const void *data, int length);
    uint64_t (*BIO_number_written)(BIO *bio);
    int (*BIO_read_filename)(BIO *bio, const char *name);
    int (*BIO_write_filename)(BIO *bio, const char *name);
    int (*BIO_replace_filename)(BIO *bio, const char *name);
    int (*BIO_flush)(BIO *bio);

    // PEM
    X509 *(*PEM_read_bio_X509)(BIO *bio, X509 **out, pem_password_cb *cb, void *userdata);
    int (*PEM_write_bio_X509)(BIO *bio, const X509 *cert);
    EVP_PKEY *(*PEM_read_bio_PrivateKey)(BIO *bio, EVP_PKEY **out, pem_password_cb *cb, void *userdata);
    int (*PEM_write_bio_PrivateKey)(BIO *bio, const EVP_PKEY *key, const EVP_CIPHER *cipher,
                                    const unsigned char *passphrase, int length, pem_password_cb *cb,
                                    void *userdata);
    // Any block: its name, headers and decoded data, each freed with
    // CRYPTO_free. An RSA public key block is "RSA PUBLIC KEY" with the
    // data of i2d_PublicKey; d2i_PublicKey(EVP_PKEY_RSA, ...) reads it.
    int (*PEM_read_bio)(BIO *bio, char **name, char **header, unsigned char **data, long *length);
    int (*PEM_write_bio)(BIO *bio, const char *name, const char *header, const unsigned char *data, long length);
    void (*ERR_print_errors)(BIO *bio);  // empties the error queue

    // Certificates
    X509 *(*d2i_X509_bio)(BIO *bio, X509 **out);
    int (*i2d_X509_bio)(BIO *bio, const X509 *cert);
    int (*X509_up_ref)(X509 *cert);
    int (*X509_print)(BIO *bio, X509 *cert);
    unsigned long (*X509_subject_name_hash)(X509 *cert);
    int (*X509_cmp)(const X509 *a, const X509 *b);
    int (*X509_NAME_cmp)(const X509_NAME *a, const X509_NAME *b);
    EVP_PKEY *(*X509_get_pubkey)(X509 *cert);  // free with EVP_PKEY_free
    EVP_PKEY *(*X509_get0_pubkey)(const X509 *cert);
    int (*X509_check_private_key)(const X509 *cert, const EVP_PKEY *key);
    int (*X509_digest)(const X509 *cert, const EVP_MD *type, unsigned char *md, unsigned int *length);

    // Names and strings
    int (*X509_NAME_entry_count)(const X509_NAME *name);
    X509_NAME_ENTRY *(*X509_NAME_get_entry)(const X509_NAME *name, int index);
    ASN1_OBJECT *(*X509_NAME_ENTRY_get_object)(const X509_NAME_ENTRY *entry);
    ASN1_STRING *(*X509_NAME_ENTRY_get_data)(const X509_NAME_ENTRY *entry);
    int (*OBJ_obj2nid)(const ASN1_OBJECT *object);
    const unsigned char *(*ASN1_STRING_get0_data)(const ASN1_STRING *string);
    int (*ASN1_STRING_length)(const ASN1_STRING *string);

    // Keys and digests
    EVP_PKEY *(*EVP_PKEY_new)(void);
    void (*EVP_PKEY_free)(EVP_PKEY *key);  // NULL is fine
    int (*EVP_PKEY_get_base_id)(const EVP_PKEY *key);  // EVP_PKEY_RSA (6), ...
    int (*EVP_PKEY_eq)(const EVP_PKEY *a, const EVP_PKEY *b);  // 1 the same key
    int (*i2d_PublicKey)(const EVP_PKEY *key, unsigned char **out);
    EVP_PKEY *(*d2i_PublicKey)(int type, EVP_PKEY **out, const unsigned char **in, long length);
    int (*i2d_PUBKEY)(const EVP_PKEY *key, unsigned char **out);
    EVP_MD_CTX *(*EVP_MD_CTX_new)(void);
    void (*EVP_MD_CTX_free)(EVP_MD_CTX *ctx);
    int (*EVP_DigestInit)(EVP_MD_CTX *ctx, const EVP_MD *type);
    int (*EVP_DigestUpdate)(EVP_MD_CTX *ctx, const void *data, size_t length);
    int (*EVP_DigestFinal)(EVP_MD_CTX *ctx, unsigned char *md, unsigned int *length);
    const EVP_MD *(*EVP_md5)(void);
    const EVP_MD *(*EVP_sha1)(void);
    const EVP_CIPHER *(*EVP_aes_256_cbc)(void);
    EVP_PKEY *(*EVP_PKCS82PKEY)(const PKCS8_PRIV_KEY_INFO *info);
    PKCS8_PRIV_KEY_INFO *(*EVP_PKEY2PKCS8)(const EVP_PKEY *key);
    void (*PKCS8_PRIV_KEY_INFO_free)(PKCS8_PRIV_KEY_INFO *info);

    // Memory of the library (what its calls hand out)
    void *(*CRYPTO_malloc)(size_t size);
    void (*CRYPTO_free)(void *block);  // NULL is fine
    void (*OPENSSL_cleanse)(void *block, size_t size);

    // PKCS#12 and PKCS#7. Stacks of PKCS7 and of PKCS12_SAFEBAG.
    PKCS12 *(*d2i_PKCS12_bio)(BIO *bio, PKCS12 **out);
    int (*i2d_PKCS12_bio)(BIO *bio, const PKCS12 *p12);
    void (*PKCS12_free)(PKCS12 *p12);
    int (*PKCS12_verify_mac)(PKCS12 *p12, const char *pass, int passLength);
    OPENSSL_STACK *(*PKCS12_unpack_authsafes)(const PKCS12 *p12);
    OPENSSL_STACK *(*PKCS12_unpack_p7data)(PKCS7 *p7);
    OPENSSL_STACK *(*PKCS12_unpack_p7encdata)(PKCS7 *p7, const char *pass, int passLength);
    int (*PKCS12_SAFEBAG_get_nid)(const PKCS12_SAFEBAG *bag);
    int (*PKCS12_SAFEBAG_get_bag_nid)(const PKCS12_SAFEBAG *bag);
    const PKCS8_PRIV_KEY_INFO *(*PKCS12_SAFEBAG_get0_p8inf)(const PKCS12_SAFEBAG *bag);
    const OPENSSL_STACK *(*PKCS12_SAFEBAG_get0_safes)(const PKCS12_SAFEBAG *bag);
    X509 *(*PKCS12_SAFEBAG_get1_cert)(const PKCS12_SAFEBAG *bag);
    PKCS8_PRIV_KEY_INFO *(*PKCS12_decrypt_skey)(const PKCS12_SAFEBAG *bag, const char *pass, int passLength);
    void (*PKCS12_SAFEBAG_free)(PKCS12_SAFEBAG *bag);
    PKCS12_SAFEBAG *(*PKCS12_SAFEBAG_create_cert)(X509 *cert);
    PKCS12_SAFEBAG *(*PKCS12_SAFEBAG_create_pkcs8_encrypt)(int pbeNid, const char *pass, int passLength,
                                                          unsigned char *salt, int saltLength, int iterations,
                                                          PKCS8_PRIV_KEY_INFO *info);
    int (*PKCS12_add_localkeyid)(PKCS12_SAFEBAG *bag, unsigned char *id, int length);
    PKCS7 *(*PKCS12_pack_p7data)(OPENSSL_STACK *bags);
    PKCS7 *(*PKCS12_pack_p7encdata)(int pbeNid, const char *pass, int passLength, unsigned char *salt,
                                    int saltLength, int iterations, OPENSSL_STACK *bags);
    PKCS12 *(*PKCS12_init)(int mode);
    int (*PKCS12_pack_authsafes)(PKCS12 *p12, OPENSSL_STACK *safes);
    int (*PKCS12_set_mac)(PKCS12 *p12, const char *pass, int passLength, unsigned char *salt,
                          int saltLength, int iterations, const EVP_MD *type);
    void (*PKCS7_free)(PKCS7 *p7);
    int (*PKCS7_type_nid)(const PKCS7 *p7);  // NID of the content's type (21 data, 26 encrypted, ...)

    // Stacks (the sk_TYPE_ calls); a pop_free function takes the element.
    OPENSSL_STACK *(*OPENSSL_sk_new_null)(void);
    int (*OPENSSL_sk_num)(const OPENSSL_STACK *stack);
    void *(*OPENSSL_sk_value)(const OPENSSL_STACK *stack, int index);
    int (*OPENSSL_sk_push)(OPENSSL_STACK *stack, const void *element);
    void (*OPENSSL_sk_free)(OPENSSL_STACK *stack);
    void (*OPENSSL_sk_pop_free)(OPENSSL_STACK *stack, void (*freeElement)(void *));

    // Cipher lists. Contexts made here are the caller's: SSL_CTX_free
    // frees them (only the host's own contexts are kept for later fetches).
    SSL_CTX *(*SSL_CTX_new)(const SSL_METHOD *method);
    const SSL_METHOD *(*TLS_method)(void);
    OPENSSL_STACK *(*SSL_get_ciphers)(const SSL *ssl);  // of SSL_CIPHER, the session's
    const char *(*SSL_CIPHER_get_version)(const SSL_CIPHER *cipher);
    // "NAME  VERSION Kx=.. Au=.. Enc=.. Mac=..\n" into buf (at least 128 bytes)
    char *(*SSL_CIPHER_description)(const SSL_CIPHER *cipher, char *buf, int size);
};

// The table when it has at least the given version, else NULL (a caller
// that needs calls of a later table treats an older one as no TLS library).
inline AmiSSLIFace *AmiSSLAtLeast(APTR table, ULONG version)
{
    auto *t = static_cast<AmiSSLIFace *>(table);
    return t && t->Version >= version ? t : nullptr;
}

// Tags of Host_CreateTLSContext (the fetch's socket library context).
enum : Tag {
    AMISSL_SocketIFace = 0x80000007u,  // data: SocketIFace * of the fetch's SocketCtx
    AMISSL_ErrnoPtr = 0x8000000Bu,     // data: LONG * errno word of that context
};
