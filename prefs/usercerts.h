// The user's own certificates and keys: the store in AmiSSL:usercerts and
// AmiSSL:private, PKCS#12 import and export, and the pass phrases they ask.
//
// Files pair by name: <hex>.<n> in both directories, <hex> a digest of the
// public key. The routines here know nothing of windows: what a person
// answers comes through UserCertsAsk, so the page gives dialogs and the
// tests give typed answers.
#pragma once

#include "amissl/amissl.h"
#include "exec/exec.h"

// Room for a store path: the directory, 26 digits of name part and ".999".
constexpr ULONG USERCERTS_PATH_MAX = 64;
// The longest pass phrase a dialog takes (as typed, Latin-1).
constexpr ULONG USERCERTS_PASS_MAX = 1024;

constexpr CONST_STRPTR USERCERTS_CERT_TEMPLATE = "AmiSSL:usercerts/00112233445566778899aabbccddeeff";
constexpr CONST_STRPTR USERCERTS_KEY_TEMPLATE = "AmiSSL:private/00112233445566778899aabbccddeeff";
constexpr CONST_STRPTR USERCERTS_CERT_DIR = "AmiSSL:usercerts";
constexpr CONST_STRPTR USERCERTS_KEY_DIR = "AmiSSL:private";

// What a person answers. Each gets a buffer of size bytes for the typed
// (Latin-1) pass phrase and returns:
// - KeyPassphrase (a new pass phrase for a key to store): 1 with the pass
//   phrase, 2 to store the key unencrypted, anything else stops storing it;
// - UnlockPassphrase (a stored key's pass phrase), ImportPassphrase and
//   ExportPassphrase (the pass phrase of a PKCS#12 file): 1 with the pass
//   phrase, anything else cancels.
struct UserCertsAsk {
    LONG (*KeyPassphrase)(UserCertsAsk *ask, STRPTR buffer, ULONG size);
    LONG (*UnlockPassphrase)(UserCertsAsk *ask, STRPTR buffer, ULONG size);
    APTR Data;
};

struct UserCertsWritten;

// One import or export.
struct UserCertsJob {
    AmiSSLIFace *Tls;
    UserCertsAsk *Ask;
    UserCertsWritten *Written;  // files this import made, removed again when it fails
    BOOL UnlockCancelled;       // the person cancelled unlocking during this read
};

// Writes the key digest of key's public half at place (26 lower-case hex
// digits and a NUL) and returns the NUL's place; NULL when memory is lacking
// or the key has no encoding.
STRPTR UserCerts_KeyDigest(AmiSSLIFace *tls, const EVP_PKEY *key, STRPTR place);
// Appends ".n" (0..999) for the first name nothing stands at; 0 when all
// thousand are taken.
LONG UserCerts_FindFreeSuffix(STRPTR path);
// Empties the TLS library's error queue.
void UserCerts_ErrorText(AmiSSLIFace *tls);
// Makes dir (owner only) when nothing stands there yet; FALSE when it
// cannot be made.
BOOL UserCerts_EnsureDir(CONST_STRPTR dir);

// Latin-1 text as UTF-8 into out (size bytes, cut at a whole character);
// the length written.
ULONG UserCerts_Latin1ToUtf8(CONST_STRPTR text, STRPTR out, ULONG size);

// 1 when the file was read, its MAC verified and all its bags stored;
// otherwise 0 and nothing of it left in the store. pass is as typed.
LONG UserCerts_ImportPKCS12(UserCertsJob *job, CONST_STRPTR path, CONST_STRPTR pass);
// The pass phrases here are the library's (UTF-8, or NULL for none);
// length -1: up to the NUL.
LONG UserCerts_ImportAuthSafes(UserCertsJob *job, PKCS12 *p12, CONST_STRPTR pass, LONG length);
LONG UserCerts_ImportBagList(UserCertsJob *job, const OPENSSL_STACK *bags, CONST_STRPTR pass, LONG length);
LONG UserCerts_StoreCertAndKey(UserCertsJob *job, PKCS12_SAFEBAG *bag, CONST_STRPTR pass, LONG length);
// Stores a certificate under its key digest; 0 when it has no public key
// (or it could not be read) or the file could not be written.
LONG UserCerts_StoreCert(UserCertsJob *job, X509 *cert);
// Asks a new pass phrase and writes the key file; 0 (nothing left) when the
// person stops or the write fails (IoErr 103 when stopped).
LONG UserCerts_WritePrivateKey(UserCertsJob *job, EVP_PKEY *key);

// The stored key of cert, unlocked with the pass phrase asked; NULL when
// none matches or unlocking was cancelled (job->UnlockCancelled).
EVP_PKEY *UserCerts_FindKey(UserCertsJob *job, X509 *cert);
// Writes cert and key as a PKCS#12 file at path (created or replaced)
// under pass (as typed); frees key. 1, or 0 with no file left (IoErr tells
// why when the file could not be written).
LONG UserCerts_ExportPKCS12(UserCertsJob *job, CONST_STRPTR path, X509 *cert, EVP_PKEY *key, CONST_STRPTR pass);
// The TLS library's pass-phrase callback; userdata is the UserCertsJob.
int UserCerts_PassphraseCallback(char *buffer, int size, int rwflag, void *userdata);
