// A small real HTTP(S) server on 127.0.0.1 for tests and the fake binaries.
// Each request goes to a handler that answers with a scripted reply: status,
// headers, body, a delay, a gzip-coded body, a truncated body or a dropped
// connection. It runs its own I/O thread; the handler runs there too. A plain
// server can hand WebSocket upgrade requests, with their connection, to
// another server (FakeStream::adopt).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ordvane::fakes {

struct FakeRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // decoded path
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  std::optional<std::string> header(std::string_view name) const;  // case-insensitive
  std::optional<std::string> param(std::string_view key) const;    // first value
};

struct FakeReply {
  enum class Mode {
    Normal,
    Drop,      // close the connection without answering
    Truncate,  // announce the full length, send only `truncate_at` body bytes, close
  };
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0};
  Mode mode = Mode::Normal;
  std::size_t truncate_at = 0;
  bool gzip = false;     // send the body gzip-coded (Content-Encoding: gzip)
  bool deflate = false;  // send the body zlib-deflate-coded

  static FakeReply text(int status, std::string body, std::string content_type = "text/plain");
  static FakeReply json(std::string body, int status = 200);
};

// A certificate and its private key, both PEM.
struct TlsIdentity {
  std::string cert_pem;
  std::string key_pem;
};

class HttpServer {
 public:
  using Handler = std::function<FakeReply(const FakeRequest&)>;
  // Takes a WebSocket upgrade request and its connection's descriptor, which
  // it owns from then on. Called on the server's I/O thread.
  using UpgradeHandler = std::function<void(int fd, const FakeRequest& request)>;

  // Listens on 127.0.0.1, port 0 (any free port) unless given. Upgrade
  // requests go to `upgrade` when it is set and the server is plain.
  explicit HttpServer(Handler handler, std::optional<TlsIdentity> tls = std::nullopt, unsigned short port = 0,
                      UpgradeHandler upgrade = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  unsigned short port() const;
  // "http://127.0.0.1:PORT" (or https).
  std::string origin() const;
  // Every request received so far, in arrival order.
  std::vector<FakeRequest> requests() const;
  std::size_t request_count() const;
  void clear_requests();
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// gzip- and zlib-coding of a body (for scripted replies and tests).
std::string gzip_bytes(std::string_view data);
std::string deflate_bytes(std::string_view data);

}  // namespace ordvane::fakes
