// The stream side of the fake market-data server: a WebSocket endpoint at
// /api/v1/ws on 127.0.0.1 (port 0 unless given) that records the
// subscription frames it receives and sends candle, trade and volume frames
// from a deterministic random walk at a rate the test sets, plus the
// integrity endpoints /api/v1/forming and /api/v1/digest. It can go silent,
// drop or close its connections, refuse the upgrade, stop listening and
// listen again on the same port. Instead of its random walk it can send the
// frames of a live source (the fake market-data service's own trade walk),
// and it can take over connections that another server accepted (adopt).
// One I/O thread runs everything.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/http_server.h"

namespace ordvane::fakes {

class FakeStream {
 public:
  // The frames of a live source for one connection and one tick: called on the
  // I/O thread with the connection's subscribe frames (in subscription order)
  // and the span of wall-clock time, in ms, that the tick covers [from, to).
  using LiveSource =
      std::function<std::vector<std::string>(const std::vector<nlohmann::json>& subs, std::int64_t from_ms,
                                             std::int64_t to_ms)>;

  struct Options {
    std::string api_key;              // when not empty, the upgrade needs ?api_key= with it
    std::optional<TlsIdentity> tls;   // wss / https
    unsigned short port = 0;
    bool listen = true;               // false: only adopted connections
    LiveSource live;                  // set: every tick sends its frames (a ping when there are none)
    std::chrono::milliseconds live_tick{1000};
  };

  // One request to the integrity endpoints and the scripted answer.
  struct HttpCall {
    std::string path;
    std::string target;
    std::map<std::string, std::string> query;  // decoded
  };
  struct HttpAnswer {
    int status = 200;
    std::string body;
    bool drop = false;  // close without answering
  };
  using HttpHandler = std::function<HttpAnswer(const HttpCall&)>;

  FakeStream();
  explicit FakeStream(Options options);
  ~FakeStream();
  FakeStream(const FakeStream&) = delete;
  FakeStream& operator=(const FakeStream&) = delete;

  unsigned short port() const;
  std::string origin() const;  // http://127.0.0.1:PORT (https with TLS)
  std::string ws_url() const;  // ws://127.0.0.1:PORT/api/v1/ws (wss with TLS), no key

  // ---- what arrived ----
  std::vector<nlohmann::json> received() const;  // every text frame, parsed, across connections
  void clear_received();
  std::vector<nlohmann::json> received_on_newest() const;  // text frames of the newest connection
  // The subscriptions of the newest connection, as "channel|exchange|symbol|tf"
  // (tf empty for trades), built from its subscribe and unsubscribe frames.
  std::set<std::string> active() const;
  std::size_t connections() const;       // upgrades accepted so far
  std::size_t open_connections() const;  // upgrades still open
  std::vector<std::string> upgrade_targets() const;  // path and query of every upgrade request
  std::size_t close_messages() const;    // close messages received from clients

  // Serves a connection accepted elsewhere whose request (a WebSocket upgrade)
  // was already read; takes ownership of the descriptor. Any thread.
  void adopt(int fd, const FakeRequest& request);

  // ---- what it sends ----
  // Data frames per second on each connection, cycling through its active
  // subscriptions (candles, trades, volumes); 0 stops, a negative rate sends
  // as fast as the socket takes them.
  void set_rate(double frames_per_second);
  std::uint64_t frames_sent() const;  // data frames written, all connections
  void send_text(std::string text);   // to every open connection
  void send_ping();
  void set_silent(bool silent);       // no data frames, no pings
  void drop_connections();            // TCP closed, no close message
  void close_connections();           // a close message from the server
  void refuse_upgrade(bool refuse);   // answer 403 to the upgrade request
  void stop_listening();              // refuses new connections (open ones stay)
  void start_listening();             // on the same port again
  void restart();                     // drop everything, listen again on the same port

  // ---- integrity endpoints ----
  // Replaces the default answers (a forming candle whose server clock moves
  // by 60 per call; digests from set_digest).
  void set_http_handler(HttpHandler handler);
  void set_digest(const std::string& kind, std::string hash, std::uint64_t count);
  std::vector<HttpCall> http_calls() const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace ordvane::fakes
