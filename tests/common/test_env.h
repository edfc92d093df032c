// Shared set-up for test programs: the library directory of this build and
// TLS settings of the test's own.
#pragma once

#include "exec/exec.h"

#include <string>

namespace cvtest {
inline void UseBuildLibraries() { SetLibraryPath(CV_TEST_LIB_DIR); }

// An OpenSSL configuration of this test process's own, named by
// OPENSSL_CONF in its environment from the first call on, so neither the
// peers it starts, the openssl tool, nor the TLS library in the process read
// the machine's system-wide settings (which may remove suites). Written once
// into a fresh directory, removed at exit; returns that directory, which
// also holds an empty certs/ to stand in for the system's trusted store.
const std::string &UseOwnOpenSslConfig();
}  // namespace cvtest
