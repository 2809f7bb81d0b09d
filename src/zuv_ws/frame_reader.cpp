/*
 * Gathers socket bytes in one buffer, cuts them into checked WebSocket messages, and builds the
 * masked frames that go the other way. A caller takes room from prepare, reads into it, commits
 * the count and then calls parse, which consumes the complete frames and leaves the rest. For an
 * incomplete frame parse notes the size needed, and the next prepare makes room by it. Payloads
 * are copied out, so results do not depend on the buffer.
 */
#include "zuv_ws/frame_reader.h"

#include <algorithm>
#include <cstring>

#include <boost/beast/websocket/error.hpp>
#include <simdjson.h>

namespace ordvane::zuv_ws {

namespace {

namespace wserr = boost::beast::websocket;
using boost::system::error_code;

error_code err(wserr::error e) { return make_error_code(e); }

bool valid_utf8(std::string_view s) { return simdjson::validate_utf8(s.data(), s.size()); }

// Close codes a peer may send (the reserved and the unassigned ones are refused).
bool valid_close_code(std::uint16_t v) {
  // 1014 to 2999 fall through to the last test and are refused: 1000 and 3000 pass, 1005 and 1014
  // do not.
  if (v >= 1000 && v <= 1013) return v != 1004 && v != 1005 && v != 1006;
  return v >= 3000;
}

std::uint64_t big_endian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

FrameReader::FrameReader(std::size_t max_message) : buf_(kReadSize), max_message_(max_message) {}

// A call may move the held bytes or replace the buffer, so a span from an earlier call must not be
// used after it.
std::span<char> FrameReader::prepare() {
  const std::size_t held = end_ - begin_;
  if (!held) begin_ = end_ = 0;
  // A buffer grown for one large message is not kept for the connection's
  // life: once what is held (often the start of the next frame, which the
  // same read brought) needs no more than a read's room, it moves to a buffer
  // of the usual size.
  if (buf_.size() > 2 * kReadSize && std::max(want_, held) <= kReadSize) {
    // held is at most kReadSize here, so the new buffer has at most 2 * kReadSize bytes and does
    // not itself meet the test above.
    std::vector<char> fresh(held + kReadSize);
    std::memcpy(fresh.data(), buf_.data() + begin_, held);
    buf_.swap(fresh);
    begin_ = 0, end_ = held;
  }
  // The frame at the front must fit, and a read must find room: move the
  // unparsed bytes to the front, or grow the buffer for a large frame.
  const std::size_t need = std::max(want_, held) + kReadSize;
  if (buf_.size() - end_ < kReadSize || (want_ && buf_.size() - begin_ < want_)) {
    if (begin_) {
      std::memmove(buf_.data(), buf_.data() + begin_, held);
      begin_ = 0, end_ = held;
    }
    // With 10 bytes held of a frame that needs 1,000,000, the buffer grows to 1,000,000 + 262,144
    // = 1,262,144 bytes, and later reads of that frame need no further growth.
    if (buf_.size() < need && buf_.size() - end_ < kReadSize) buf_.resize(need);
  }
  return {buf_.data() + end_, std::min(kReadSize, buf_.size() - end_)};
}

void FrameReader::commit(std::size_t n) { end_ += n; }

void FrameReader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    auto room = prepare();
    const std::size_t n = std::min(room.size(), bytes.size());
    std::memcpy(room.data(), bytes.data(), n);
    commit(n);
    bytes.remove_prefix(n);
  }
}

error_code FrameReader::parse(std::vector<WsIncoming>& out) {
  while (!closed_ && end_ - begin_ >= 2) {
    const auto* p = reinterpret_cast<const unsigned char*>(buf_.data() + begin_);
    const std::size_t avail = end_ - begin_;
    const bool fin = p[0] & 0x80;
    const bool rsv = p[0] & 0x70;
    const unsigned op = p[0] & 0x0f;
    const bool masked = p[1] & 0x80;
    std::uint64_t len = p[1] & 0x7f;
    // A length field of 126 means that 2 more bytes hold the length, 127 means 8, so an unmasked
    // header takes 2, 4 or 10 bytes.
    const std::size_t ext = len == 126 ? 2 : len == 127 ? 8 : 0;
    const std::size_t head = 2 + ext + (masked ? 4 : 0);
    // Nothing is consumed when the header is cut short; the next call reads it again from its
    // first byte.
    if (avail < head) {
      want_ = head;
      break;
    }
    const bool control = op >= 8;
    switch (op) {
      case 1:
      case 2:
        if (in_message_) return err(wserr::error::bad_data_frame);
        if (rsv) return err(wserr::error::bad_reserved_bits);
        break;
      case 0:
        if (!in_message_) return err(wserr::error::bad_continuation);
        if (rsv) return err(wserr::error::bad_reserved_bits);
        break;
      default:
        if ((op >= 3 && op <= 7) || op >= 11) return err(wserr::error::bad_opcode);
        if (!fin) return err(wserr::error::bad_control_fragment);
        if (len > 125) return err(wserr::error::bad_control_size);
        if (rsv) return err(wserr::error::bad_reserved_bits);
    }
    if (masked) return err(wserr::error::bad_masked_frame);
    if (ext) {
      len = big_endian(p + 2, static_cast<int>(ext));
      // A length must use its shortest form: 100 in the 2-byte field is refused, 126 is accepted.
      if (len < (ext == 2 ? 126u : 65536u)) return err(wserr::error::bad_size);
    }
    if (!control) {
      const std::uint64_t so_far = op == 0 ? message_.size() : 0;
      // Tested from the header alone, before the payload is waited for or room is made for it.
      // Subtracting avoids an overflow in the sum: with a limit of 100, 70 bytes gathered and a
      // frame of 40, 70 > 60 refuses it.
      if (len > max_message_ || so_far > max_message_ - len) return err(wserr::error::message_too_big);
    }
    const std::size_t total = head + static_cast<std::size_t>(len);
    if (avail < total) {
      want_ = total;
      break;
    }
    want_ = 0;
    const std::string_view payload(buf_.data() + begin_ + head, static_cast<std::size_t>(len));
    // The payload view stays good after this step, because only prepare moves or replaces the
    // bytes.
    begin_ += total;

    if (!control) {
      // Continuation frames keep the type that the first frame of the message set.
      if (op != 0) text_ = op == 1;
      if (fin && op != 0) {
        // a whole message in one frame: the common case, no gathering
        if (text_ && !valid_utf8(payload)) return err(wserr::error::bad_frame_payload);
        out.push_back({text_ ? WsIncoming::Kind::Text : WsIncoming::Kind::Binary, std::string(payload), 0});
        continue;
      }
      if (op != 0) message_.clear();
      message_.append(payload);
      in_message_ = !fin;
      if (fin) {
        // Checked over the whole message, since a fragment may end in the middle of a character.
        if (text_ && !valid_utf8(message_)) return err(wserr::error::bad_frame_payload);
        out.push_back({text_ ? WsIncoming::Kind::Text : WsIncoming::Kind::Binary, std::move(message_), 0});
        message_ = std::string();
      }
      continue;
    }
    // Control frames may arrive between the fragments of a message, so this part leaves message_
    // and in_message_ alone.
    if (op == 9) {
      out.push_back({WsIncoming::Kind::Ping, std::string(payload), 0});
    } else if (op == 10) {
      out.push_back({WsIncoming::Kind::Pong, {}, 0});
    } else {
      WsIncoming close{WsIncoming::Kind::Close, {}, 0};
      if (payload.size() == 1) return err(wserr::error::bad_close_size);
      if (payload.size() >= 2) {
        close.close_code = static_cast<std::uint16_t>(big_endian(reinterpret_cast<const unsigned char*>(payload.data()), 2));
        if (!valid_close_code(close.close_code)) return err(wserr::error::bad_close_code);
        if (!valid_utf8(payload.substr(2))) return err(wserr::error::bad_close_payload);
      }
      out.push_back(std::move(close));
      // Later calls return at once without an error, and bytes behind the close frame stay
      // unparsed.
      closed_ = true;
    }
  }
  return {};
}

std::string client_frame(WsOpcode op, std::string_view payload, std::uint32_t mask) {
  std::string f;
  // 14 is the longest header: 2 fixed bytes, 8 of length and 4 of mask.
  f.reserve(payload.size() + 14);
  f.push_back(static_cast<char>(0x80 | static_cast<unsigned>(op)));
  const std::size_t n = payload.size();
  if (n < 126) {
    f.push_back(static_cast<char>(0x80 | n));
  } else if (n < 65536) {
    f.push_back(static_cast<char>(0x80 | 126));
    for (int s = 8; s >= 0; s -= 8) f.push_back(static_cast<char>((n >> s) & 0xff));
  } else {
    f.push_back(static_cast<char>(0x80 | 127));
    for (int s = 56; s >= 0; s -= 8) f.push_back(static_cast<char>((static_cast<std::uint64_t>(n) >> s) & 0xff));
  }
  const unsigned char key[4] = {static_cast<unsigned char>(mask >> 24), static_cast<unsigned char>(mask >> 16),
                                static_cast<unsigned char>(mask >> 8), static_cast<unsigned char>(mask)};
  f.append(reinterpret_cast<const char*>(key), 4);
  const std::size_t at = f.size();
  f.append(payload);
  // The key is sent high byte first and applied in that same order, repeating every 4 bytes: with
  // mask 0x01020304, payload bytes 0 and 4 both use 0x01.
  for (std::size_t i = 0; i < n; ++i) f[at + i] = static_cast<char>(f[at + i] ^ key[i & 3]);
  return f;
}

std::string close_payload(std::uint16_t code) {
  if (!code) return {};
  // 1000 becomes the bytes 0x03 and 0xE8.
  return {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
}

}  // namespace ordvane::zuv_ws
