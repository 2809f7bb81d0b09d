// The WebSocket client of the stream sessions: one connection over ws:// or
// wss:// (peer certificate and host name verified, SNI on), opened on the
// caller's executor within the connect time limit. Beast sends the upgrade
// request and reads its answer; the frames that follow are read straight from
// the socket (zuv_ws/frame_reader.h), every frame one read completes at once.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"
#include "zuv_ws/options.h"

namespace ordvane::zuv_ws {

struct WsMessage {
  enum class Kind {
    Text,   // a text message
    Other,  // binary message, ping or pong
    Close,  // the server's close message
    Error,  // read error (the connection is gone)
  };
  Kind kind = Kind::Text;
  std::string text;  // Text: the message; Error: the error description
};

class WsConnection {
 public:
  virtual ~WsConnection() = default;
  // One read at a time: appends every message the next socket read completes
  // (at least one), in order. Pings are answered inside and show up as Other;
  // after Close or Error nothing more comes.
  virtual boost::asio::awaitable<void> read(std::vector<WsMessage>& out) = 0;
  virtual boost::asio::awaitable<Outcome<void>> write_text(std::string text) = 0;
  // Sends a close message without code or reason and waits for the server's
  // answer; bounded by `limit`. Data messages read meanwhile are dropped.
  virtual boost::asio::awaitable<void> close(std::chrono::milliseconds limit) = 0;
  // Tears the connection down at once; a pending read ends with an error.
  virtual void abort() = 0;
};

// Opens the connection; failures are the client's error texts (never the URL's query).
boost::asio::awaitable<Outcome<std::shared_ptr<WsConnection>>> ws_connect(std::string url,
                                                                           const StreamOptions& options);

// The URL as logs may show it: everything from the first '?' left out.
std::string url_without_query(std::string_view url);

}  // namespace ordvane::zuv_ws
