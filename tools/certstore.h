// The certificate store cvhost gives the components: a directory of the
// project's own, made on first use from copies of the system's CA
// certificates, so https trusts what it trusted before while the certificate
// pages can change the store without touching the system's.
#pragma once

#include <string>

// Makes home (owner only) with certs/ holding each certificate found in the
// files of systemCerts once, as <subject hash>.<n>, numbered from 0 without
// gaps. An existing home is left as it is. The store appears whole or not at
// all. False, with the reason in *error, when it cannot be made.
bool EnsureCertificateStore(const std::string &home, const std::string &systemCerts, std::string *error);
