// The WebSocket frame reader over any bytes a server sends: it never faults,
// never hands out a message over its cap (or a control payload over 125
// bytes), and the same bytes give the same messages and the same error whether
// they come in one read or in reads of any sizes.
//   byte 0: the message cap (small ones, so that the cap is reached)
//   byte 1: picks the sizes of the reads
//   the rest: what the server sent
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "zuv_ws/frame_reader.h"

using namespace ordvane::zuv_ws;

namespace {

std::size_t cap_of(std::uint8_t b) {
  if (b == 0xff) return FrameReader::kDefaultMaxMessage;
  return std::size_t{b} * 8;  // 0 .. 2032 bytes
}

void check_sizes(const std::vector<WsIncoming>& out, std::size_t cap) {
  for (const auto& m : out) {
    const bool control = m.kind == WsIncoming::Kind::Ping || m.kind == WsIncoming::Kind::Pong ||
                         m.kind == WsIncoming::Kind::Close;
    if (m.payload.size() > (control ? 125 : cap)) std::abort();
  }
}

bool same(const std::vector<WsIncoming>& a, const std::vector<WsIncoming>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].payload != b[i].payload || a[i].close_code != b[i].close_code) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t cap = cap_of(data[0]);
  std::uint32_t seed = data[1] * 2654435761u + 1;
  const std::string_view wire(reinterpret_cast<const char*>(data + 2), size - 2);

  // All at once.
  std::vector<WsIncoming> whole;
  boost::system::error_code whole_ec;
  {
    FrameReader r(cap);
    r.feed(wire);
    whole_ec = r.parse(whole);
    check_sizes(whole, cap);
  }

  // In reads of 1 to 64 bytes (now and then a larger one), parsing after each.
  std::vector<WsIncoming> pieces;
  boost::system::error_code pieces_ec;
  {
    FrameReader r(cap);
    std::string_view rest = wire;
    while (!rest.empty() && !pieces_ec) {
      seed = seed * 1103515245u + 12345u;
      std::size_t want = (seed >> 16) % 8 == 0 ? (seed >> 8) % 4096 + 1 : (seed >> 16) % 64 + 1;
      auto room = r.prepare();
      if (room.empty()) std::abort();
      const std::size_t n = std::min({want, room.size(), rest.size()});
      std::memcpy(room.data(), rest.data(), n);
      r.commit(n);
      rest.remove_prefix(n);
      pieces_ec = r.parse(pieces);
    }
    check_sizes(pieces, cap);
  }

  if (whole_ec != pieces_ec || !same(whole, pieces)) std::abort();
  return 0;
}
