// The host's HTTP helpers of IHost: reference resolution for redirect
// targets and the User-Agent texts.
#include "host/hostops.h"

#include "support/cvsupport.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Resolves a URL reference against a base URL and picks the User-Agent text for an identity
// number. ResolveURL wraps ResolveReference, which takes both texts apart with Split, chooses each
// part from one or the other, tidies the path with Merge and RemoveDotSegments and joins the
// result with Compose. The has flags travel beside the strings so that an empty part differs from
// an absent one: "a?" keeps its question mark. Nothing is checked for validity or percent-decoded.
struct Reference {
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

// RFC 3986 appendix B, by hand.
Reference Split(const std::string &s)
{
    Reference r;
    size_t i = 0;
    size_t colon = s.find_first_of(":/?#");
    // The colon must come before any slash, question mark or hash, so "a/b:c" is a plain path and
    // not a scheme.
    if (colon != std::string::npos && s[colon] == ':' && colon > 0 && std::isalpha(static_cast<unsigned char>(s[0]))) {
        bool ok = true;
        for (size_t k = 0; k < colon; ++k) {
            unsigned char c = static_cast<unsigned char>(s[k]);
            if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
                ok = false;
        }
        if (ok) {
            r.hasScheme = true;
            r.scheme = s.substr(0, colon);
            i = colon + 1;
        }
    }
    if (s.compare(i, 2, "//") == 0) {
        r.hasAuthority = true;
        size_t end = s.find_first_of("/?#", i + 2);
        if (end == std::string::npos)
            end = s.size();
        r.authority = s.substr(i + 2, end - i - 2);
        i = end;
    }
    size_t end = s.find_first_of("?#", i);
    if (end == std::string::npos)
        end = s.size();
    r.path = s.substr(i, end - i);
    i = end;
    if (i < s.size() && s[i] == '?') {
        r.hasQuery = true;
        // Only a hash ends the query, so it may itself contain slashes and question marks.
        end = s.find('#', i);
        if (end == std::string::npos)
            end = s.size();
        r.query = s.substr(i + 1, end - i - 1);
        i = end;
    }
    if (i < s.size() && s[i] == '#') {
        r.hasFragment = true;
        r.fragment = s.substr(i + 1);
    }
    return r;
}

// Moves segments from in to out, and each round shortens in, so the loop ends. For "/a/b/../c",
// out grows to "/a/b", the ".." cuts it back to "/a", and the result is "/a/c".
std::string RemoveDotSegments(std::string in)
{
    std::string out;
    while (!in.empty()) {
        if (in.compare(0, 3, "../") == 0)
            in.erase(0, 3);
        else if (in.compare(0, 2, "./") == 0)
            in.erase(0, 2);
        else if (in.compare(0, 3, "/./") == 0)
            in.erase(0, 2);
        else if (in == "/.")
            in.pop_back();  // leaves "/"
        else if (in.compare(0, 4, "/../") == 0 || in == "/..") {
            in.erase(1, 3);  // "/../x" to "/x", "/.." to "/"
            size_t slash = out.rfind('/');
            // With nothing left to remove, a surplus ".." simply vanishes: "/../x" becomes "/x".
            out.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..")
            in.clear();
        else {
            // A segment takes its leading slash along and stops before the next one, so "/b/c"
            // gives up "/b" and keeps "/c".
            size_t start = in[0] == '/' ? 1 : 0;
            size_t next = in.find('/', start);
            if (next == std::string::npos)
                next = in.size();
            out += in.substr(0, next);
            in.erase(0, next);
        }
    }
    return out;
}

std::string Merge(const Reference &base, const std::string &path)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return base.path.substr(0, slash + 1) + path;
}

std::string Compose(const Reference &t)
{
    std::string s;
    if (t.hasScheme)
        s += t.scheme + ":";
    if (t.hasAuthority)
        s += "//" + t.authority;
    s += t.path;
    if (t.hasQuery)
        s += "?" + t.query;
    if (t.hasFragment)
        s += "#" + t.fragment;
    return s;
}

}  // namespace

namespace hostops {

// Resolves value against baseURL (RFC 3986 section 5.2) into a pooled text.
std::string ResolveReference(const std::string &baseURL, const std::string &value)
{
    Reference r = Split(value);
    Reference b = Split(baseURL);
    Reference t;
    // A value with its own scheme takes nothing from the base, even when both schemes are the
    // same.
    if (r.hasScheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t.hasAuthority = true;
            t.authority = r.authority;
            t.path = RemoveDotSegments(r.path);
            t.hasQuery = r.hasQuery;
            t.query = r.query;
        } else {
            if (r.path.empty()) {
                // "?x" keeps the base path but brings its own query, while "#f" keeps the base
                // query too.
                t.path = b.path;
                t.hasQuery = r.hasQuery || b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                t.path = r.path[0] == '/' ? RemoveDotSegments(r.path) : RemoveDotSegments(Merge(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    // The fragment comes from the value alone; one on the base is never carried over.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return Compose(t);
}

STRPTR ResolveURL(IHost *, APTR pool, CONST_STRPTR value, CONST_STRPTR baseURL)
{
    if (!pool || !value)
        return nullptr;
    // Without a base, a relative value stays relative, with no scheme or host added.
    std::string resolved = ResolveReference(baseURL ? baseURL : "", value);
    return CV_StrDupPooled(pool, resolved.c_str());
}

// Identity 0 and 8 are the browser itself; the others are the identities the
// user may have the browser pretend to.
CONST_STRPTR GetUserAgent(IHost *, LONG identity, LONG)
{
    // The texts are string literals, so callers must neither change nor free them. Unlisted
    // numbers, negative ones included, get the short default.
    switch (identity) {
    case 0:
    case 8:
        return "Corvane/25.0 (AmigaOS 4.1; PowerPC)";
    case 1:
        return "Mozilla/5.0 (compatible; Corvane/25.0)";
    case 2:
        return "Mozilla/5.0 (AmigaOS; PowerPC; rv:102.0) Gecko/20100101";
    default:
        return "Mozilla/5.0";
    }
}

}  // namespace hostops
