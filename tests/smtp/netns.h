// The SMTP tests run in a network namespace of their own, where the fixed
// port 25 on 127.0.0.1 is theirs alone.
#pragma once

#include <string>

namespace smtptest {

// True when the process entered its own network namespace with loopback up
// (done once, before any test runs); else why not.
bool InPrivateNetwork(std::string *why = nullptr);

}  // namespace smtptest
