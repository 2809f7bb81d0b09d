// The serve transport: the embedded interface, the commands and the events over
// HTTP and one WebSocket on 127.0.0.1, guarded by a per-launch token and by
// Host and Origin checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/dispatcher.h"
#include "shell/plugins.h"

namespace ordvane {

class ServeServer {
 public:
  // Binds 127.0.0.1:port (0: any free port) at once; throws on failure.
  ServeServer(Dispatcher& app, const ShellBuilder& shell, std::uint16_t port = 0, std::string token = {});
  ~ServeServer();
  ServeServer(const ServeServer&) = delete;
  ServeServer& operator=(const ServeServer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  std::string url() const;  // http://127.0.0.1:PORT/?token=TOKEN

  void run();          // serves on the calling thread until stop()
  void start_thread(); // serves on a thread of its own (tests)
  void stop();

  static constexpr std::size_t kMaxBody = 64 * 1024 * 1024;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Prints "serving http://127.0.0.1:PORT/?token=TOKEN" and serves until ended.
Outcome<void> run_serve(Dispatcher& app, const ShellBuilder& shell, std::uint16_t port);

}  // namespace ordvane
