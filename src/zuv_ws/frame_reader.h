// The client side of WebSocket framing once the upgrade is done: incoming
// server frames parsed straight from the socket's bytes, as many as one read
// completes, and the masked frames we send. The checks are the ones Beast's
// own stream makes for a client without compression; errors carry Beast's
// WebSocket error codes, so that what is logged stays the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/error_code.hpp>

namespace ordvane::zuv_ws {

struct WsIncoming {
  enum class Kind { Text, Binary, Ping, Pong, Close };
  Kind kind = Kind::Text;
  std::string payload;          // the message, or the ping's payload to echo
  std::uint16_t close_code = 0;  // Close: the server's code, 0 when it sent none
};

class FrameReader {
 public:
  // Beast's default cap on one message.
  static constexpr std::size_t kDefaultMaxMessage = 16 * 1024 * 1024;
  // At most this much is asked from the socket in one read.
  static constexpr std::size_t kReadSize = 256 * 1024;

  explicit FrameReader(std::size_t max_message = kDefaultMaxMessage);

  // Room for the next socket read (at most kReadSize bytes); commit what was read.
  std::span<char> prepare();
  void commit(std::size_t n);
  // Takes bytes that came before the reading started (after the upgrade answer).
  void feed(std::string_view bytes);
  // Bytes the buffer holds room for.
  std::size_t capacity() const { return buf_.size(); }

  // Every complete frame held, in order, into `out`; stops after a close frame.
  // An error is final: the connection must go.
  boost::system::error_code parse(std::vector<WsIncoming>& out);

 private:
  std::vector<char> buf_;
  std::size_t begin_ = 0, end_ = 0;  // unparsed bytes
  std::size_t want_ = 0;             // bytes the frame at begin_ needs in all
  std::size_t max_message_;
  bool in_message_ = false;          // a fragmented message is open
  bool text_ = false;                // ... and it is text
  bool closed_ = false;
  std::string message_;              // its fragments so far
};

enum class WsOpcode : std::uint8_t { Text = 1, Pong = 10, Close = 8 };

// One complete client frame (FIN set, masked with `mask`).
std::string client_frame(WsOpcode op, std::string_view payload, std::uint32_t mask);
// A close frame's payload: the code, big-endian, or nothing for 0.
std::string close_payload(std::uint16_t code);

}  // namespace ordvane::zuv_ws
