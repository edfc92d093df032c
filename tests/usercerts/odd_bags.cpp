// PKCS#12 files the tools do not make, built with OpenSSL's own calls.
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <cstdio>
#include <string>

namespace {

// DER: a tag and its contents.
std::string Der(unsigned char tag, const std::string &content)
{
    std::string out(1, static_cast<char>(tag));
    size_t n = content.size();
    if (n < 0x80) {
        out += static_cast<char>(n);
    } else {
        std::string len;
        for (; n; n >>= 8)
            len.insert(len.begin(), static_cast<char>(n & 0xff));
        out += static_cast<char>(0x80 | len.size());
        out += len;
    }
    return out + content;
}

// A file of bags the tools do not make: the certificate inside a nested
// safeContents bag, a certificate bag of another type than X.509, and the
// key in a shrouded bag.
}  // namespace

bool WriteOddBags(const std::string &dir, const std::string &pass, const std::string &path)
{
    FILE *kf = std::fopen((dir + "/rsa.key").c_str(), "r");
    FILE *cf = std::fopen((dir + "/rsa.pem").c_str(), "r");
    EVP_PKEY *key = kf ? PEM_read_PrivateKey(kf, nullptr, nullptr, nullptr) : nullptr;
    X509 *cert = cf ? PEM_read_X509(cf, nullptr, nullptr, nullptr) : nullptr;
    if (kf)
        std::fclose(kf);
    if (cf)
        std::fclose(cf);
    bool ok = false;
    PKCS12_SAFEBAG *certBag = cert ? PKCS12_SAFEBAG_create_cert(cert) : nullptr;
    PKCS12_SAFEBAG *otherBag =
        cert ? PKCS12_item_pack_safebag(cert, ASN1_ITEM_rptr(X509), NID_sdsiCertificate, NID_certBag) : nullptr;
    PKCS8_PRIV_KEY_INFO *info = key ? EVP_PKEY2PKCS8(key) : nullptr;
    PKCS12_SAFEBAG *keyBag =
        info ? PKCS12_SAFEBAG_create_pkcs8_encrypt(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, pass.c_str(), -1, nullptr,
                                                   0, 2048, info)
             : nullptr;
    PKCS12_SAFEBAG *nested = nullptr;
    if (certBag) {
        unsigned char *der = nullptr;
        int n = i2d_PKCS12_SAFEBAG(certBag, &der);
        std::string inner(reinterpret_cast<char *>(der), n > 0 ? size_t(n) : 0);
        OPENSSL_free(der);
        std::string oid = Der(0x06, std::string("\x2a\x86\x48\x86\xf7\x0d\x01\x0c\x0a\x01\x06", 11));
        std::string bag = Der(0x30, oid + Der(0xa0, Der(0x30, inner)));
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bag.data());
        nested = d2i_PKCS12_SAFEBAG(nullptr, &p, long(bag.size()));
    }
    STACK_OF(PKCS12_SAFEBAG) *plain = sk_PKCS12_SAFEBAG_new_null();
    STACK_OF(PKCS12_SAFEBAG) *keys = sk_PKCS12_SAFEBAG_new_null();
    STACK_OF(PKCS7) *safes = sk_PKCS7_new_null();
    if (nested && otherBag && keyBag && plain && keys && safes) {
        sk_PKCS12_SAFEBAG_push(plain, nested);
        sk_PKCS12_SAFEBAG_push(plain, otherBag);
        sk_PKCS12_SAFEBAG_push(keys, keyBag);
        nested = otherBag = keyBag = nullptr;
        PKCS7 *a = PKCS12_pack_p7data(plain);
        PKCS7 *b = PKCS12_pack_p7encdata(NID_pbe_WithSHA1And3_Key_TripleDES_CBC, pass.c_str(), -1, nullptr, 0, 2048,
                                         keys);
        if (a && b) {
            sk_PKCS7_push(safes, a);
            sk_PKCS7_push(safes, b);
            PKCS12 *p12 = PKCS12_init(NID_pkcs7_data);
            if (p12 && PKCS12_pack_authsafes(p12, safes) &&
                PKCS12_set_mac(p12, pass.c_str(), -1, nullptr, 0, 2048, nullptr)) {
                FILE *out = std::fopen(path.c_str(), "wb");
                ok = out && i2d_PKCS12_fp(out, p12) == 1;
                if (out)
                    ok = std::fclose(out) == 0 && ok;
            }
            PKCS12_free(p12);
        } else {
            PKCS7_free(a);
            PKCS7_free(b);
        }
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    sk_PKCS12_SAFEBAG_pop_free(plain, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(keys, PKCS12_SAFEBAG_free);
    PKCS12_SAFEBAG_free(nested);
    PKCS12_SAFEBAG_free(otherBag);
    PKCS12_SAFEBAG_free(keyBag);
    PKCS12_SAFEBAG_free(certBag);
    PKCS8_PRIV_KEY_INFO_free(info);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
}

