// The host's reference resolution for redirect targets: the examples of
// RFC 3986 section 5.4 against the base http://a/b/c/d;p?q.
#include "host/hostops.h"

#include <gtest/gtest.h>

namespace {

TEST(ResolveURL, Rfc3986Examples)
{
    const char *base = "http://a/b/c/d;p?q";
    struct Case {
        const char *ref, *want;
    } cases[] = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"http://other.test:81/x/../y", "http://other.test:81/y"},
    };
    for (auto &c : cases)
        EXPECT_EQ(hostops::ResolveReference(base, c.ref), c.want) << c.ref;
}

}  // namespace
