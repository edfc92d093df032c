// Seeding the certificate store from the system's certificates.
#include "tools/certstore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#if CV_WITH_OPENSSL
#include <openssl/pem.h>
#include <openssl/x509.h>
#endif

namespace {

// Makes the directories above path but not its last part: for /a/b/store it makes /a and /a/b. The
// search starts at 1 to pass the leading slash, and a directory that is already there counts as
// success.
bool MakeParents(const std::string &path)
{
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Goes one level deep, which is all WriteStore creates. The files must go first, because rmdir
// refuses a directory that still has entries. Failures are ignored.
void RemoveStore(const std::string &dir)
{
    std::string certs = dir + "/certs";
    if (DIR *d = opendir(certs.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((certs + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(certs.c_str());
    rmdir(dir.c_str());
}

#if CV_WITH_OPENSSL
struct Found {
    unsigned long hash;
    std::string der;  // the certificate, also what tells copies apart
};

// Every certificate of every file in the directory (bundles hold many, the
// hashed names are links to the same files): each one once.
std::vector<Found> Collect(const std::string &systemCerts)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives no names, so the result is an empty list and not an
    // error.
    if (DIR *d = opendir(systemCerts.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::set<std::string> seen;
    std::vector<Found> found;
    for (const std::string &name : names) {
        std::string path = systemCerts + "/" + name;
        struct stat st;
        // stat follows links, so a hashed name linking to a regular file is read too; the copies
        // it yields are dropped by seen.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        FILE *f = std::fopen(path.c_str(), "r");
        if (!f)
            continue;
        while (X509 *x = PEM_read_X509(f, nullptr, nullptr, nullptr)) {
            unsigned char *der = nullptr;
            // With der null, i2d_X509 allocates the buffer itself, so it must be released with
            // OPENSSL_free once copied.
            int n = i2d_X509(x, &der);
            if (n > 0) {
                std::string bytes(reinterpret_cast<char *>(der), size_t(n));
                if (seen.insert(bytes).second)
                    found.push_back({X509_subject_name_hash(x), bytes});
                OPENSSL_free(der);
            }
            X509_free(x);
        }
        std::fclose(f);
    }
    return found;
}

bool WriteStore(const std::string &dir, const std::vector<Found> &found, std::string *error)
{
    // The same order on every run, whatever order the directory lists in.
    std::multimap<std::pair<unsigned long, std::string>, const Found *> sorted;
    // The map points into found, which must stay unchanged while sorted is in use.
    for (const Found &f : found)
        sorted.emplace(std::make_pair(f.hash, f.der), &f);
    std::map<unsigned long, int> next;
    for (const auto &entry : sorted) {
        const Found &f = *entry.second;
        char name[32];
        // next starts at 0 for a hash not met before, so two certificates with hash 1a2b3c4d
        // become 1a2b3c4d.0 and 1a2b3c4d.1. OpenSSL looks up a hash by counting up from 0 and
        // stops at the first missing number.
        std::snprintf(name, sizeof name, "/%08lx.%d", f.hash, next[f.hash]++);
        const unsigned char *p = reinterpret_cast<const unsigned char *>(f.der.data());
        // d2i_X509 moves p past what it has parsed, hence a pointer of its own and not the
        // string's.
        X509 *x = d2i_X509(nullptr, &p, long(f.der.size()));
        std::string path = dir + "/certs" + name;
        FILE *out = x ? std::fopen(path.c_str(), "wx") : nullptr;
        bool ok = out && PEM_write_X509(out, x) == 1;
        // Buffered output may reach the disk as late as fclose, so a full disk can show up here
        // first.
        if (out && std::fclose(out) != 0)
            ok = false;
        X509_free(x);
        if (!ok) {
            *error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}
#endif

}  // namespace

bool EnsureCertificateStore(const std::string &home, const std::string &systemCerts, std::string *error)
{
    struct stat st;
    if (home.empty() || home[0] != '/') {
        *error = "no home for the certificate store (set CV_AMISSL)";
        return false;
    }
    // Anything at this path counts as the store; its contents are not looked at, so later changes
    // to it survive.
    if (stat(home.c_str(), &st) == 0)
        return true;
    if (!MakeParents(home)) {
        *error = "cannot make the directories of " + home + ": " + std::strerror(errno);
        return false;
    }
    // Made beside its place and moved there whole, so a store that exists
    // is never a half-written one.
    std::string tmpl = home + ".new-XXXXXX";
    // mkdtemp writes the final name into tmpl in place. The name lies next to home, which keeps
    // both on one file system, as rename requires.
    if (!mkdtemp(tmpl.data())) {
        *error = "cannot make " + tmpl + ": " + std::strerror(errno);
        return false;
    }
    chmod(tmpl.c_str(), 0700);
    bool ok = mkdir((tmpl + "/certs").c_str(), 0700) == 0;
    if (!ok)
        *error = "cannot make " + tmpl + "/certs: " + std::strerror(errno);
#if CV_WITH_OPENSSL
    if (ok)
        ok = WriteStore(tmpl, Collect(systemCerts), error);
#endif
    // rename can replace an empty directory but not a filled one, so a store finished by another
    // process in the meantime makes it fail with EEXIST or ENOTEMPTY.
    if (ok && rename(tmpl.c_str(), home.c_str()) != 0) {
        // Someone else made it meanwhile: theirs stands.
        ok = errno == EEXIST || errno == ENOTEMPTY;
        if (!ok)
            *error = "cannot move the store to " + home + ": " + std::strerror(errno);
    }
    // After a successful move the temporary name is gone and nothing happens here; after a failure
    // or a lost race the leftover copy is removed.
    if (stat(tmpl.c_str(), &st) == 0)
        RemoveStore(tmpl);
    return ok;
}
