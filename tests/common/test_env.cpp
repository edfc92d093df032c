#include "common/test_env.h"
#include "common/peers.h"

#include <sys/stat.h>

#include <cstdlib>

namespace cvtest {

namespace {

struct OwnOpenSslConfig {
    std::string Dir;
    OwnOpenSslConfig()
    {
        Dir = MakePeerDir("openssl");
        std::string path = Dir + "/openssl.cnf";
        mkdir((Dir + "/certs").c_str(), 0755);
        // The library's defaults at a security level that still lets the
        // fallback cases offer the older suites they test.
        WriteFile(path,
                  "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = sys\n"
                  "[sys]\nCipherString = DEFAULT:@SECLEVEL=1\n");
        setenv("OPENSSL_CONF", path.c_str(), 1);
    }
    ~OwnOpenSslConfig() { RemoveTree(Dir); }
};

}  // namespace

const std::string &UseOwnOpenSslConfig()
{
    static OwnOpenSslConfig config;
    return config.Dir;
}

}  // namespace cvtest
