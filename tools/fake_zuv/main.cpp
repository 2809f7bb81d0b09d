// The fake market-data service as a program: `fake_zuv [--port N]
// [--require-key KEY] [--account-token TOKEN]` prints http://127.0.0.1:PORT as
// its first line and serves until SIGINT or SIGTERM: the REST paths, the live
// stream at /api/v1/ws (?api_key=KEY when a key is required) and a streaming
// server's /api/v1/forming and /api/v1/digest, all from one trade walk. The same
// origin serves the fake account service (Bearer TOKEN, default
// "e2e-account-token") and the fake update feed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "fakes/fake_zuv.h"

int main(int argc, char** argv) {
  unsigned long port = 0;
  ordvane::fakes::FakeZuvOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) {
        std::cerr << "fake_zuv: invalid port\n";
        return 2;
      }
    } else if (a == "--require-key" && i + 1 < argc) {
      options.required_key = argv[++i];
    } else if (a == "--account-token" && i + 1 < argc) {
      options.account_token = argv[++i];
    } else {
      std::cerr << "usage: fake_zuv [--port N] [--require-key KEY] [--account-token TOKEN]\n";
      return 2;
    }
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the server thread starts

  ordvane::fakes::FakeZuv fake(options, static_cast<unsigned short>(port));
  std::cout << fake.origin() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  return 0;
}
