// The serve transport: the embedded interface, the commands and the events over
// HTTP and one WebSocket on 127.0.0.1, guarded by a per-launch token and by
// Host and Origin checks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/dispatcher.h"
#include "shell/plugins.h"

namespace ordvane {

// Limits of the serve transport; the defaults are the production values, tests shorten them.
struct ServeOptions {
  // A request's header must arrive within this time of the wait for it (an
  // idle kept-alive connection ends then too), its body within the next.
  std::chrono::milliseconds header_timeout{std::chrono::seconds(10)};
  std::chrono::milliseconds body_timeout{std::chrono::seconds(60)};
  // Writing one response.
  std::chrono::milliseconds write_timeout{std::chrono::seconds(60)};
  // Connections open at once (the event socket included); one more is
  // answered 503 and closed.
  std::size_t max_connections = 64;
  // After a failed accept (descriptors used up) the loop waits this long
  // before it tries again, doubling up to the cap.
  std::chrono::milliseconds accept_backoff{std::chrono::milliseconds(50)};
  std::chrono::milliseconds accept_backoff_cap{std::chrono::seconds(2)};
  // Event frames queued for a page; a page that falls further behind is disconnected.
  std::size_t event_queue = 1024;
};

class ServeServer {
 public:
  // Binds 127.0.0.1:port (0: any free port) at once; throws on failure.
  ServeServer(Dispatcher& app, const ShellBuilder& shell, std::uint16_t port = 0, std::string token = {},
              ServeOptions options = {});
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
