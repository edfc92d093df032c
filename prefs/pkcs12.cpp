// PKCS#12 import and export for the user's certificate store, and the key
// files with their pass phrases. Every TLS call goes through the table.
#include "prefs/usercerts.h"

#include "dos/dos.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kPkeyRsa = 6;
constexpr int kNidData = 21, kNidEncryptedData = 26;
// PKCS12_SAFEBAG_get_nid yields one of these, and UserCerts_StoreCertAndKey picks its treatment of
// a bag by it.
constexpr int kNidKeyBag = 150, kNidShroudedKeyBag = 151, kNidCertBag = 152, kNidSafeContentsBag = 155;
constexpr int kNidX509Certificate = 158;
constexpr int kNidRc2_40 = 149, kNidTripleDes = 146;
// As many rounds for the MAC as for the bags: fewer would make guessing
// the pass phrase through the MAC the cheap way in.
constexpr int kIterations = 2048;
// Where the digits go in the two templates.
constexpr ULONG kCertDigits = 17, kKeyDigits = 15;
// A typed pass phrase as UTF-8: at most two bytes a character.
constexpr ULONG kUtf8PassMax = 2 * USERCERTS_PASS_MAX + 1;

}  // namespace

// One file written by the running import. The job chains them newest first, so that a failure
// later in the import can delete them all.
struct UserCertsWritten {
    UserCertsWritten *Next;
    char Path[USERCERTS_PATH_MAX];
};

namespace {

// A pass-phrase buffer, wiped by Drop before it goes (no destructor: the
// library is built without unwinding data).
struct Secret {
    // The table is kept because Drop wipes through it. A failed allocation shows as a null text,
    // which users check before the first use; Drop accepts that, and a second call too.
    AmiSSLIFace *t;
    char *text;
    ULONG size;
    Secret(AmiSSLIFace *tls, ULONG bytes) : t(tls), text(static_cast<char *>(AllocVec(bytes, MEMF_CLEAR))), size(bytes) {}
    void Drop()
    {
        if (text) {
            // OPENSSL_cleanse rather than memset, which a compiler may remove when the memory is
            // freed right after.
            t->OPENSSL_cleanse(text, size);
            FreeVec(text);
        }
        text = nullptr;
    }
};

bool Remember(UserCertsJob *job, CONST_STRPTR path)
{
    auto *w = static_cast<UserCertsWritten *>(AllocVec(sizeof(UserCertsWritten), MEMF_CLEAR));
    if (!w)
        return false;
    std::snprintf(w->Path, sizeof w->Path, "%s", path);
    w->Next = job->Written;
    job->Written = w;
    return true;
}

// Forgets the newest file (it went again).
void ForgetNewest(UserCertsJob *job)
{
    UserCertsWritten *w = job->Written;
    job->Written = w->Next;
    FreeVec(w);
}

// Empties the job's list. With remove set the files are deleted too, which undoes an import;
// without it they stay and only the records go.
void ForgetAll(UserCertsJob *job, bool remove)
{
    while (UserCertsWritten *w = job->Written) {
        if (remove)
            DeleteFile(w->Path);
        job->Written = w->Next;
        FreeVec(w);
    }
}

// Frees the bags along with their stack. A null stack is fine: OPENSSL_sk_num gives -1 for it, so
// the loop does not run.
void FreeBagStack(AmiSSLIFace *t, OPENSSL_STACK *bags)
{
    for (int i = 0, n = t->OPENSSL_sk_num(bags); i < n; ++i)
        t->PKCS12_SAFEBAG_free(static_cast<PKCS12_SAFEBAG *>(t->OPENSSL_sk_value(bags, i)));
    t->OPENSSL_sk_free(bags);
}

void FreeP7Stack(AmiSSLIFace *t, OPENSSL_STACK *safes)
{
    for (int i = 0, n = t->OPENSSL_sk_num(safes); i < n; ++i)
        t->PKCS7_free(static_cast<PKCS7 *>(t->OPENSSL_sk_value(safes, i)));
    t->OPENSSL_sk_free(safes);
}

// A new file at path (nothing may stand there) holding what write puts
// into the BIO; remembered in the job while it exists. On any failure the
// file is gone again.
template <typename F>
bool WriteNewFile(UserCertsJob *job, CONST_STRPTR path, F write)
{
    AmiSSLIFace *t = job->Tls;
    // Recorded before the file is created: if memory for the record runs out, no file exists that
    // a later rollback would miss.
    if (!Remember(job, path))
        return false;
    BIO *bio = t->BIO_new(t->BIO_s_file());
    bool created = bio && t->BIO_write_filename(bio, path) == 1;
    bool ok = created && write(bio) && t->BIO_flush(bio) == 1;
    // The error is fetched before the BIO is closed and the file deleted, as both can change
    // IoErr, and is put back at the end.
    LONG why = ok ? 0 : IoErr();
    // Closing can fail too, which turns a write that looked complete into a failure.
    if (t->BIO_free(bio) != 1 && bio && created)
        ok = false;
    if (!ok) {
        if (created)
            DeleteFile(path);
        ForgetNewest(job);
        if (why)
            SetIoErr(why);
    }
    return ok;
}

// The store path for key: the template with the digest, and a free suffix.
bool StorePath(UserCertsJob *job, const EVP_PKEY *key, CONST_STRPTR dir, CONST_STRPTR tmpl, ULONG digits,
               char (&path)[USERCERTS_PATH_MAX])
{
    // The digits overwrite the template from offset digits on, and the suffix goes after them. The
    // && order matters: FindFreeSuffix appends to the path KeyDigest has just terminated.
    std::snprintf(path, sizeof path, "%s", tmpl);
    return UserCerts_EnsureDir(dir) && UserCerts_KeyDigest(job->Tls, key, path + digits) &&
           UserCerts_FindFreeSuffix(path);
}

}  // namespace

// ---------------------------------------------------------------- names

STRPTR UserCerts_KeyDigest(AmiSSLIFace *t, const EVP_PKEY *key, STRPTR place)
{
    // The key type's own encoding where it has one (RSA, EC: the names the
    // store always had); keys without one (Ed25519, RSA-PSS, ...) by their
    // SubjectPublicKeyInfo.
    auto encode = t->i2d_PublicKey;
    // The usual i2d pattern: a null output asks for the length alone, and the second call below
    // writes. Each failed attempt leaves entries in the library's error queue, hence the clearing.
    int n = encode(key, nullptr);
    if (n <= 0) {
        t->ERR_clear_error();
        encode = t->i2d_PUBKEY;
        n = encode(key, nullptr);
    }
    if (n <= 0) {
        t->ERR_clear_error();
        return nullptr;
    }
    auto *buffer = static_cast<unsigned char *>(t->CRYPTO_malloc(static_cast<size_t>(n) + 1));
    if (!buffer)
        return nullptr;
    EVP_MD_CTX *ctx = t->EVP_MD_CTX_new();
    if (!ctx) {
        t->CRYPTO_free(buffer);
        return nullptr;
    }
    // The encoder advances the pointer it is given, so a copy is passed and buffer stays valid for
    // hashing and freeing.
    unsigned char *p = buffer;
    unsigned char md[64];
    unsigned int length = 0;
    bool ok = encode(key, &p) == n && t->EVP_DigestInit(ctx, t->EVP_md5()) == 1 &&
              t->EVP_DigestUpdate(ctx, buffer, static_cast<size_t>(n)) == 1 &&
              t->EVP_DigestFinal(ctx, md, &length) == 1;
    t->EVP_MD_CTX_free(ctx);
    t->CRYPTO_free(buffer);
    if (!ok) {
        t->ERR_clear_error();
        return nullptr;
    }
    // MD5 gives 16 bytes, of which 13 are used: 26 hex digits. With the terminator place needs 27
    // bytes, and 31 once a suffix as long as ".999" follows.
    if (length >= 14)
        length = 13;
    for (unsigned int i = 0; i < length; ++i)
        std::snprintf(place + 2 * i, 3, "%02lx", static_cast<unsigned long>(md[i]));
    place[2 * length] = 0;
    // Returns the end of the digits, where UserCerts_FindKey appends its suffixes. A certificate
    // and its private key yield the same digits, since only the public key is hashed; that is how
    // one is found from the other.
    return place + 2 * length;
}

// Tries ".0" to ".999" and leaves the first one not in use on the path. The caller's buffer needs
// five bytes beyond the current text.
LONG UserCerts_FindFreeSuffix(STRPTR path)
{
    size_t length = std::strlen(path);
    for (int n = 0; n <= 999; ++n) {
        std::snprintf(path + length, 5, ".%d", n);
        if (BPTR lock = Lock(path, SHARED_LOCK)) {
            UnLock(lock);
            continue;
        }
        // A failed Lock does not prove the name is free. These errors mean that something stands
        // there, so the next number is tried; any other error ends the search with this name.
        switch (IoErr()) {
        case ERROR_OBJECT_IN_USE:
        case ERROR_OBJECT_EXISTS:
        case ERROR_OBJECT_WRONG_TYPE:
        case ERROR_WRITE_PROTECTED:
        case ERROR_READ_PROTECTED:
        case ERROR_IS_SOFT_LINK:
        case ERROR_OBJECT_LINKED:
            continue;
        default:
            return 1;
        }
    }
    // All thousand names are taken: the path is restored to what the caller passed.
    path[length] = 0;
    return 0;
}

void UserCerts_ErrorText(AmiSSLIFace *t)
{
    if (BIO *bio = t->BIO_new(t->BIO_s_mem())) {
        t->ERR_print_errors(bio);
        t->BIO_free(bio);
    }
    t->ERR_clear_error();
}

BOOL UserCerts_EnsureDir(CONST_STRPTR dir)
{
    if (BPTR lock = Lock(dir, SHARED_LOCK)) {
        UnLock(lock);
        return TRUE;
    }
    // Only a missing directory is created. Other errors, such as a volume that is not available,
    // are left in IoErr for the caller.
    if (IoErr() != ERROR_OBJECT_NOT_FOUND)
        return FALSE;
    BPTR made = CreateDir(dir);
    if (!made)
        return FALSE;
    // CreateDir returns a lock on the new directory, which would keep it in use if it were not
    // released.
    UnLock(made);
    return TRUE;
}

// Returns the length without the terminator. A null text gives an empty result, and with size 0
// nothing is written at all.
ULONG UserCerts_Latin1ToUtf8(CONST_STRPTR text, STRPTR out, ULONG size)
{
    ULONG n = 0;
    if (!size)
        return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; ++p) {
        if (*p < 0x80) {
            // One byte stays reserved for the terminator. A character that does not fit whole ends
            // the copy, so a two-byte sequence is not cut in half.
            if (n + 1 >= size)
                break;
            out[n++] = static_cast<char>(*p);
        } else {
            if (n + 2 >= size)
                break;
            // Latin-1 codes are Unicode code points, so two bytes cover the upper half: 0xE9
            // becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out[n++] = static_cast<char>(0xC0 | (*p >> 6));
            out[n++] = static_cast<char>(0x80 | (*p & 0x3F));
        }
    }
    out[n] = 0;
    return n;
}

// ---------------------------------------------------------------- import

LONG UserCerts_ImportPKCS12(UserCertsJob *job, CONST_STRPTR path, CONST_STRPTR pass)
{
    AmiSSLIFace *t = job->Tls;
    Secret utf8(t, kUtf8PassMax);
    if (!utf8.text)
        return 0;
    // The rest of the import works with UTF-8, the form the library's PKCS#12 calls take a
    // password in.
    UserCerts_Latin1ToUtf8(pass, utf8.text, utf8.size);
    BIO *bio = t->BIO_new(t->BIO_s_file());
    PKCS12 *p12 = bio && t->BIO_read_filename(bio, path) == 1 ? t->d2i_PKCS12_bio(bio, nullptr) : nullptr;
    LONG ok = 0;
    if (p12) {
        // A file made with no password at all passes with none rather than
        // with the empty one; what the MAC takes, the bags take.
        CONST_STRPTR key = utf8.text;
        bool mac = t->PKCS12_verify_mac(p12, key, -1) == 1;
        // An empty password and an absent one produce different MAC keys in PKCS#12, so a blank
        // entry is tried both ways. The form that matches is the one handed on to decrypt the
        // bags.
        if (!mac && !*key) {
            t->ERR_clear_error();
            key = nullptr;
            mac = t->PKCS12_verify_mac(p12, nullptr, 0) == 1;
        }
        // Nothing is unpacked or stored until the MAC has matched. Length -1 makes the library
        // measure the string, and 0 goes with the null pass phrase.
        ok = mac ? UserCerts_ImportAuthSafes(job, p12, key, key ? -1 : 0) : 0;
    }
    if (!ok)
        UserCerts_ErrorText(t);
    // Either all of the file is in the store or none of it.
    ForgetAll(job, !ok);
    t->PKCS12_free(p12);
    t->BIO_free(bio);
    utf8.Drop();
    return ok;
}

// Walks the file's safes, plain and password-encrypted, and hands the bags of each to
// UserCerts_ImportBagList. The first failure ends the walk; the files written up to then are left
// for the caller to remove.
LONG UserCerts_ImportAuthSafes(UserCertsJob *job, PKCS12 *p12, CONST_STRPTR pass, LONG length)
{
    AmiSSLIFace *t = job->Tls;
    OPENSSL_STACK *safes = t->PKCS12_unpack_authsafes(p12);
    if (!safes)
        return 0;
    LONG ok = 1;
    for (int i = 0, n = t->OPENSSL_sk_num(safes); ok && i < n; ++i) {
        auto *p7 = static_cast<PKCS7 *>(t->OPENSSL_sk_value(safes, i));
        OPENSSL_STACK *bags;
        switch (t->PKCS7_type_nid(p7)) {
        case kNidData:
            bags = t->PKCS12_unpack_p7data(p7);
            break;
        case kNidEncryptedData:
            bags = t->PKCS12_unpack_p7encdata(p7, pass, length);
            break;
        default:
            // Other content types are passed over without failing the import. The continue belongs
            // to the for loop, so ok keeps its value.
            continue;
        }
        ok = bags ? UserCerts_ImportBagList(job, bags, pass, length) : 0;
        if (bags)
            FreeBagStack(t, bags);
    }
    FreeP7Stack(t, safes);
    return ok;
}

// Borrows the list; the caller frees it. An empty list succeeds, a null one fails. Bags that hold
// further bags lead back here through UserCerts_StoreCertAndKey.
LONG UserCerts_ImportBagList(UserCertsJob *job, const OPENSSL_STACK *bags, CONST_STRPTR pass, LONG length)
{
    AmiSSLIFace *t = job->Tls;
    if (!bags)
        return 0;
    for (int i = 0, n = t->OPENSSL_sk_num(bags); i < n; ++i)
        if (!UserCerts_StoreCertAndKey(job, static_cast<PKCS12_SAFEBAG *>(t->OPENSSL_sk_value(bags, i)), pass,
                                       length))
            return 0;
    return 1;
}

// Stores one bag's content. Returns 1 also for kinds the store has no use for, so that such a bag
// does not undo the import; 0 means that a key or certificate could not be read or written.
LONG UserCerts_StoreCertAndKey(UserCertsJob *job, PKCS12_SAFEBAG *bag, CONST_STRPTR pass, LONG length)
{
    AmiSSLIFace *t = job->Tls;
    switch (t->PKCS12_SAFEBAG_get_nid(bag)) {
    case kNidKeyBag: {
        // A get0 call lends the structure the bag owns, so it is not freed here. The shrouded case
        // below gets a new one from decryption and has to free it.
        const PKCS8_PRIV_KEY_INFO *info = t->PKCS12_SAFEBAG_get0_p8inf(bag);
        EVP_PKEY *key = info ? t->EVP_PKCS82PKEY(info) : nullptr;
        LONG ok = key ? UserCerts_WritePrivateKey(job, key) : 0;
        t->EVP_PKEY_free(key);
        return ok;
    }
    case kNidShroudedKeyBag: {
        PKCS8_PRIV_KEY_INFO *info = t->PKCS12_decrypt_skey(bag, pass, length);
        if (!info)
            return 0;
        EVP_PKEY *key = t->EVP_PKCS82PKEY(info);
        t->PKCS8_PRIV_KEY_INFO_free(info);
        LONG ok = key ? UserCerts_WritePrivateKey(job, key) : 0;
        t->EVP_PKEY_free(key);
        return ok;
    }
    case kNidCertBag: {
        if (t->PKCS12_SAFEBAG_get_bag_nid(bag) != kNidX509Certificate)
            return 1;
        X509 *cert = t->PKCS12_SAFEBAG_get1_cert(bag);
        if (!cert)
            return 0;
        LONG ok = UserCerts_StoreCert(job, cert);
        t->X509_free(cert);
        return ok;
    }
    case kNidSafeContentsBag:
        // The nested list also belongs to the bag, so it is not freed here.
        return UserCerts_ImportBagList(job, t->PKCS12_SAFEBAG_get0_safes(bag), pass, length);
    default:
        return 1;
    }
}

LONG UserCerts_StoreCert(UserCertsJob *job, X509 *cert)
{
    AmiSSLIFace *t = job->Tls;
    // Without its public key a certificate has no name in the store (and
    // the library gives none also when its memory ran out): not stored, so
    // the import does not report it as done.
    EVP_PKEY *key = t->X509_get0_pubkey(cert);
    if (!key)
        return 0;
    char path[USERCERTS_PATH_MAX];
    if (!StorePath(job, key, USERCERTS_CERT_DIR, USERCERTS_CERT_TEMPLATE, kCertDigits, path))
        return 0;
    // The name comes from the public key alone, so a second certificate for the same key gets the
    // next suffix instead of replacing the first.
    return WriteNewFile(job, path, [&](BIO *bio) { return t->PEM_write_bio_X509(bio, cert) == 1; }) ? 1 : 0;
}

// Asks for a pass phrase and writes the key under its digest name. Answer 1 encrypts with the
// phrase typed, 2 writes the key without encryption, and anything else stops the import.
LONG UserCerts_WritePrivateKey(UserCertsJob *job, EVP_PKEY *key)
{
    AmiSSLIFace *t = job->Tls;
    char path[USERCERTS_PATH_MAX];
    if (!StorePath(job, key, USERCERTS_KEY_DIR, USERCERTS_KEY_TEMPLATE, kKeyDigits, path))
        return 0;
    // The question comes before the file: a key nobody gave a pass phrase
    // for leaves nothing behind.
    Secret typed(t, USERCERTS_PASS_MAX + 1), utf8(t, kUtf8PassMax);
    // If either buffer is missing the question is not asked, and 0 takes the same way out as a
    // refusal.
    LONG answer = typed.text && utf8.text ? job->Ask->KeyPassphrase(job->Ask, typed.text, typed.size) : 0;
    ULONG length = answer == 1 ? UserCerts_Latin1ToUtf8(typed.text, utf8.text, utf8.size) : 0;
    // The Latin-1 copy is wiped as soon as the UTF-8 one exists, before any file work starts.
    typed.Drop();
    if (answer != 1 && answer != 2) {
        utf8.Drop();
        SetIoErr(ERROR_NO_FREE_STORE);
        return 0;
    }
    bool ok = WriteNewFile(job, path, [&](BIO *bio) {
        // An RSA file starts with the public key in clear. UserCerts_FindKey reads this block
        // first and can tell whether the file matches a certificate before asking for a pass
        // phrase.
        if (t->EVP_PKEY_get_base_id(key) == kPkeyRsa) {
            int n = t->i2d_PublicKey(key, nullptr);
            if (n <= 0)
                return false;
            auto *der = static_cast<unsigned char *>(t->CRYPTO_malloc(static_cast<size_t>(n)));
            if (!der)
                return false;
            unsigned char *p = der;
            bool written = t->i2d_PublicKey(key, &p) == n &&
                           t->PEM_write_bio(bio, "RSA PUBLIC KEY", "", der, n) > 0;
            t->CRYPTO_free(der);
            if (!written)
                return false;
        }
        return t->PEM_write_bio_PrivateKey(bio, key, answer == 1 ? t->EVP_aes_256_cbc() : nullptr,
                                           answer == 1 ? reinterpret_cast<const unsigned char *>(utf8.text) : nullptr,
                                           static_cast<int>(length), nullptr, nullptr) == 1;
    });
    utf8.Drop();
    if (!ok)
        t->ERR_clear_error();
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- export

int UserCerts_PassphraseCallback(char *buffer, int size, int, void *userdata)
{
    auto *job = static_cast<UserCertsJob *>(userdata);
    // The library may ask again in the same read after a cancel: the
    // person said no once.
    if (job->UnlockCancelled || size <= 1)
        return -1;
    AmiSSLIFace *t = job->Tls;
    // What is typed is limited to the smaller of the library's buffer and the usual maximum.
    // Conversion can lengthen it, so the full size is passed again below as the limit for the
    // UTF-8 text.
    ULONG room = static_cast<ULONG>(size) < USERCERTS_PASS_MAX + 1 ? static_cast<ULONG>(size) : USERCERTS_PASS_MAX + 1;
    Secret typed(t, room);
    if (!typed.text)
        return -1;
    int length = -1;
    if (job->Ask->UnlockPassphrase(job->Ask, typed.text, typed.size) == 1)
        length = static_cast<int>(UserCerts_Latin1ToUtf8(typed.text, buffer, static_cast<ULONG>(size)));
    else
        job->UnlockCancelled = TRUE;
    typed.Drop();
    return length;
}

// Looks through the key files named after the certificate's public key. The key returned belongs
// to the caller; null means that none was found or, with UnlockCancelled set, that the person
// cancelled.
EVP_PKEY *UserCerts_FindKey(UserCertsJob *job, X509 *cert)
{
    AmiSSLIFace *t = job->Tls;
    EVP_PKEY *certKey = t->X509_get0_pubkey(cert);
    char path[USERCERTS_PATH_MAX];
    std::snprintf(path, sizeof path, "%s", USERCERTS_KEY_TEMPLATE);
    STRPTR end = certKey ? UserCerts_KeyDigest(t, certKey, path + kKeyDigits) : nullptr;
    if (!end)
        return nullptr;
    job->UnlockCancelled = FALSE;
    EVP_PKEY *found = nullptr;
    for (int n = 0; n <= 999 && !found && !job->UnlockCancelled; ++n) {
        std::snprintf(end, 5, ".%d", n);
        BIO *bio = t->BIO_new(t->BIO_s_file());
        if (!bio || t->BIO_read_filename(bio, path) != 1) {
            t->BIO_free(bio);
            // Suffixes are taken to run from ".0" without a gap, so the first file that does not
            // open ends the search.
            break;
        }
        char *name = nullptr, *header = nullptr;
        unsigned char *data = nullptr;
        long length = 0;
        // This read consumes just the first PEM block, so the private key read further down
        // continues with the block after it in the same BIO.
        if (t->PEM_read_bio(bio, &name, &header, &data, &length) == 1 && std::strcmp(name, "RSA PUBLIC KEY") == 0) {
            const unsigned char *p = data;
            EVP_PKEY *pub = t->d2i_PublicKey(kPkeyRsa, nullptr, &p, length);
            // The digest in the name is shortened, so the keys themselves are compared before the
            // person is asked for anything.
            if (pub && t->EVP_PKEY_eq(pub, certKey) == 1) {
                EVP_PKEY *key = t->PEM_read_bio_PrivateKey(bio, nullptr, UserCerts_PassphraseCallback, job);
                // The decrypted half is checked against the certificate as well. A wrong pass
                // phrase gives a null key, and the search goes on with the next file.
                if (key && t->X509_check_private_key(cert, key) == 1)
                    found = key;
                else
                    t->EVP_PKEY_free(key);
            }
            t->EVP_PKEY_free(pub);
        }
        t->CRYPTO_free(name);
        t->CRYPTO_free(header);
        t->CRYPTO_free(data);
        t->BIO_free(bio);
    }
    // Files that do not fit leave errors queued even when a later one matches.
    t->ERR_clear_error();
    return found;
}

namespace {

// One safe of one bag with the local key id; the bag goes into the safe
// or is freed.
PKCS7 *PackOne(AmiSSLIFace *t, PKCS12_SAFEBAG *bag, unsigned char *id, int idLength, CONST_STRPTR pass,
               bool encrypt)
{
    if (!bag)
        return nullptr;
    OPENSSL_STACK *bags = t->OPENSSL_sk_new_null();
    // A successful push hands the bag to the stack. Up to that point both have to be freed
    // separately, as done here.
    if (!bags || t->PKCS12_add_localkeyid(bag, id, idLength) != 1 || t->OPENSSL_sk_push(bags, bag) <= 0) {
        t->PKCS12_SAFEBAG_free(bag);
        t->OPENSSL_sk_free(bags);
        return nullptr;
    }
    PKCS7 *safe = encrypt ? t->PKCS12_pack_p7encdata(kNidRc2_40, pass, -1, nullptr, 0, kIterations, bags)
                          : t->PKCS12_pack_p7data(bags);
    // Packing encodes the bags into the new safe, so the originals can go whether or not it
    // worked.
    FreeBagStack(t, bags);
    return safe;
}

PKCS12 *BuildPKCS12(AmiSSLIFace *t, X509 *cert, EVP_PKEY *key, CONST_STRPTR pass)
{
    unsigned char id[64];
    unsigned int idLength = 0;
    // The certificate's SHA-1 digest, 20 bytes, marks both bags as local key id. Programs that
    // read the file use it to pair the key with its certificate.
    if (t->X509_digest(cert, t->EVP_sha1(), id, &idLength) != 1)
        return nullptr;
    int idLen = static_cast<int>(idLength);
    PKCS7 *certSafe = PackOne(t, t->PKCS12_SAFEBAG_create_cert(cert), id, idLen, pass, true);
    if (!certSafe)
        return nullptr;
    PKCS8_PRIV_KEY_INFO *info = t->EVP_PKEY2PKCS8(key);
    PKCS12_SAFEBAG *keyBag =
        info ? t->PKCS12_SAFEBAG_create_pkcs8_encrypt(kNidTripleDes, pass, -1, nullptr, 0, kIterations, info) : nullptr;
    t->PKCS8_PRIV_KEY_INFO_free(info);
    // The key was already encrypted inside its bag, so its safe is packed as plain data. A null
    // keyBag is passed on as well: PackOne returns null for it, and the steps below then build
    // nothing.
    PKCS7 *keySafe = PackOne(t, keyBag, id, idLen, pass, false);
    OPENSSL_STACK *safes = keySafe ? t->OPENSSL_sk_new_null() : nullptr;
    PKCS12 *p12 = nullptr;
    if (safes && t->OPENSSL_sk_push(safes, certSafe) > 0) {
        // Cleared once the stack owns the safe; otherwise the frees at the end would release it a
        // second time.
        certSafe = nullptr;
        if (t->OPENSSL_sk_push(safes, keySafe) > 0) {
            keySafe = nullptr;
            p12 = t->PKCS12_init(kNidData);
            // The MAC covers the packed safes, so it can be set only after they are in place.
            if (p12 && (t->PKCS12_pack_authsafes(p12, safes) != 1 ||
                        t->PKCS12_set_mac(p12, pass, -1, nullptr, 0, kIterations, nullptr) != 1)) {
                t->PKCS12_free(p12);
                p12 = nullptr;
            }
        }
    }
    // The packed file holds its own encoding of the safes, so the stack is freed on success too.
    if (safes)
        FreeP7Stack(t, safes);
    t->PKCS7_free(certSafe);
    t->PKCS7_free(keySafe);
    return p12;
}

}  // namespace

// Takes over key and frees it on every path, so the caller must not use it afterwards; cert stays
// with the caller. Returns 1 on success, or 0 with IoErr set.
LONG UserCerts_ExportPKCS12(UserCertsJob *job, CONST_STRPTR path, X509 *cert, EVP_PKEY *key, CONST_STRPTR pass)
{
    AmiSSLIFace *t = job->Tls;
    Secret utf8(t, kUtf8PassMax);
    PKCS12 *p12 = nullptr;
    if (utf8.text) {
        UserCerts_Latin1ToUtf8(pass, utf8.text, utf8.size);
        p12 = BuildPKCS12(t, cert, key, utf8.text);
    }
    utf8.Drop();
    t->EVP_PKEY_free(key);
    if (!p12) {
        UserCerts_ErrorText(t);
        SetIoErr(ERROR_NO_FREE_STORE);
        return 0;
    }
    // Only a whole file is made: the structure is complete before the
    // file is created, and a failed write takes the file away again.
    BIO *bio = t->BIO_new(t->BIO_s_file());
    bool created = bio && t->BIO_replace_filename(bio, path) == 1;
    bool ok = created && t->i2d_PKCS12_bio(bio, p12) == 1 && t->BIO_flush(bio) == 1;
    // Taken before the BIO is closed, since closing may change IoErr. If only the close fails, why
    // is still 0 and the fallback below supplies a code.
    LONG why = ok ? 0 : (IoErr() ? IoErr() : ERROR_NO_FREE_STORE);
    if (t->BIO_free(bio) != 1 && created)
        ok = false;
    t->PKCS12_free(p12);
    if (!ok) {
        if (created)
            DeleteFile(path);
        UserCerts_ErrorText(t);
        SetIoErr(why ? why : ERROR_NO_FREE_STORE);
    }
    return ok ? 1 : 0;
}
