// Certificates made at test time: a throw-away CA and a server certificate it
// signed, for HTTPS and WSS fakes on 127.0.0.1.
#pragma once

#include <string>
#include <vector>

#include "fakes/http_server.h"

namespace ordvane::fakes {

struct TestPki {
  std::string ca_pem;   // trust this to accept the server
  TlsIdentity server;   // certificate chain and key for the server
};

// Server names: "DNS:localhost" and "IP:127.0.0.1" style entries.
TestPki make_test_pki(const std::vector<std::string>& subject_alt_names = {"DNS:localhost", "IP:127.0.0.1"});

}  // namespace ordvane::fakes
