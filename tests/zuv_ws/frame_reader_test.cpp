/*
 * Hands raw server bytes to FrameReader and compares the messages or the error it yields, then
 * takes the output of client_frame and close_payload apart byte by byte. The table tests build
 * their bytes with frame and close_frame, push them through read_all and reduce the result with
 * plain to the compared fields. Bytes go in by a fixed sequence: prepare offers writable room,
 * commit says how much of it was filled, and parse appends finished messages to a vector the
 * caller keeps. The two buffer tests run that loop by hand, because they check the room or the
 * capacity between reads.
 */
#include <cstring>

#include <boost/beast/websocket/error.hpp>
#include <gtest/gtest.h>

#include "zuv_ws/frame_reader.h"

namespace ordvane::zuv_ws {
namespace {

using boost::system::error_code;
using Kind = WsIncoming::Kind;
namespace wserr = boost::beast::websocket;

// One server frame: the first byte as given, the length in its shortest form
// unless `form` forces 126 or 127, optionally masked.
std::string frame(unsigned char b0, std::string_view payload, int form = 0, bool masked = false) {
  // The caller's byte holds the final bit, the reserved bits and the opcode together: 0x81 is a
  // whole text frame, 0x01 the first fragment of a text, 0x80 a final continuation, 0xc1 a text
  // with a reserved bit set.
  std::string f(1, static_cast<char>(b0));
  const std::uint64_t n = payload.size();
  const unsigned char m = masked ? 0x80 : 0;
  // A payload of 200 picks 126 and one of 70000 picks 127, while 125 still fits the second byte
  // itself. A forced form skips this choice, which is how "short" gets its length of 5 written in
  // two bytes.
  if (form == 0) form = n < 126 ? 0 : n < 65536 ? 126 : 127;
  if (form == 0) {
    f.push_back(static_cast<char>(m | n));
  } else if (form == 126) {
    f.push_back(static_cast<char>(m | 126));
    // The most significant byte goes first, so 200 is written as 0x00 0xc8.
    for (int s = 8; s >= 0; s -= 8) f.push_back(static_cast<char>((n >> s) & 0xff));
  } else {
    f.push_back(static_cast<char>(m | 127));
    // The length is held in 64 bits because a shift by 56 would be undefined on a narrower type.
    for (int s = 56; s >= 0; s -= 8) f.push_back(static_cast<char>((n >> s) & 0xff));
  }
  if (masked) f.append(4, '\0');  // a zero key leaves the payload as it is
  f.append(payload);
  return f;
}

// Code 1000 with reason "bye" gives the payload 03 e8 62 79 65, so the frame's length byte is 5.
// The code is not checked here, which lets the tests send ones the reader must refuse.
std::string close_frame(std::uint16_t code, std::string_view reason = "") {
  return frame(0x88, close_payload(code) + std::string(reason));
}

// The defaulted equality lets whole vectors be compared, and the default code of 0 keeps the rows
// for other kinds short.
struct Got {
  Kind kind;
  std::string payload;
  std::uint16_t code = 0;
  bool operator==(const Got&) const = default;
};

// Order and count are kept, so a missing, extra or misplaced message fails a comparison just as
// wrong content does.
std::vector<Got> plain(const std::vector<WsIncoming>& in) {
  std::vector<Got> out;
  for (const auto& i : in) out.push_back({i.kind, i.payload, i.close_code});
  return out;
}

// Feeds `wire` in pieces of `step` bytes (0: all at once), parsing after each.
error_code read_all(const std::string& wire, std::vector<WsIncoming>& out, std::size_t step = 0,
                    std::size_t max_message = FrameReader::kDefaultMaxMessage) {
  // A reader of its own for each call keeps an open fragment or an earlier close from leaking into
  // the next case.
  FrameReader r(max_message);
  std::string_view rest = wire;
  do {
    const std::size_t n = step ? std::min(step, rest.size()) : rest.size();
    auto room = r.prepare();
    // The reader decides how much room it offers, so a piece can be cut down again. What did not
    // fit stays in `rest` for the next round, even when step is 0.
    const std::size_t k = std::min(n, room.size());
    std::memcpy(room.data(), rest.data(), k);
    r.commit(k);
    rest.remove_prefix(k);
    if (auto ec = r.parse(out)) return ec;
  } while (!rest.empty());
  return {};
}

// The result must not depend on where the network cuts the bytes, so each wire is replayed with
// three different cuts.
TEST(FrameReader, ValidFramesBecomeTheirMessagesWholeOrByteByByte) {
  const std::string big(70000, 'x'), mid(200, 'y');
  // A ping inside a fragmented message comes out before that message, which is complete only at
  // its last fragment. UTF-8 is judged over the joined text, so a code point may be split between
  // fragments. A pong is reported without its payload, a close without a code as 0, and bytes
  // after a close are ignored even when they are malformed.
  struct Case {
    const char* name;
    std::string wire;
    std::vector<Got> want;
  } cases[] = {
      {"text", frame(0x81, "hi"), {{Kind::Text, "hi"}}},
      {"empty text", frame(0x81, ""), {{Kind::Text, ""}}},
      {"binary", frame(0x82, "\x01\x02"), {{Kind::Binary, "\x01\x02"}}},
      {"16-bit length", frame(0x81, mid), {{Kind::Text, mid}}},
      {"64-bit length", frame(0x81, big), {{Kind::Text, big}}},
      {"several in one piece", frame(0x81, "a") + frame(0x81, "b") + frame(0x82, "c"),
       {{Kind::Text, "a"}, {Kind::Text, "b"}, {Kind::Binary, "c"}}},
      {"fragments", frame(0x01, "ab") + frame(0x00, "cd") + frame(0x80, "ef"), {{Kind::Text, "abcdef"}}},
      {"binary fragments", frame(0x02, "\xff") + frame(0x80, "\xfe"), {{Kind::Binary, "\xff\xfe"}}},
      {"a ping between fragments", frame(0x01, "ab") + frame(0x89, "p") + frame(0x80, "cd"),
       {{Kind::Ping, "p"}, {Kind::Text, "abcd"}}},
      {"a code point split over fragments", frame(0x01, "\xc3") + frame(0x80, "\xa9"), {{Kind::Text, "\xc3\xa9"}}},
      {"utf-8 text", frame(0x81, "\xe2\x82\xac 1"), {{Kind::Text, "\xe2\x82\xac 1"}}},
      {"ping", frame(0x89, "abc"), {{Kind::Ping, "abc"}}},
      {"pong", frame(0x8a, "abc"), {{Kind::Pong, ""}}},
      {"close with code and reason", close_frame(1000, "bye"), {{Kind::Close, "", 1000}}},
      {"close without code", frame(0x88, ""), {{Kind::Close, "", 0}}},
      {"close with an application code", close_frame(4000), {{Kind::Close, "", 4000}}},
      {"nothing read after a close", close_frame(1001) + frame(0x81, "late") + "\xff\xff",
       {{Kind::Close, "", 1001}}},
  };
  for (const auto& c : cases) {
    // Step 1 cuts inside every header and payload longer than a byte; step 7 splits the ten-byte
    // header of the 70000-byte message after its seventh byte.
    for (std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      std::vector<WsIncoming> out;
      EXPECT_FALSE(read_all(c.wire, out, step)) << c.name << " step " << step;
      EXPECT_EQ(plain(out), c.want) << c.name << " step " << step;
    }
  }
}

// Where a row needs two frames, the first is valid and only sets the state: 0x01 opens the message
// that 0x81 then wrongly interrupts.
TEST(FrameReader, RefusesWhatBeastRefuses) {
  struct Case {
    const char* name;
    std::string wire;
    wserr::error want;
    // The last two rows lower this to 10. One sends 11 bytes in a single frame, the other 6 and
    // then 5, so the cap has to count the message and not the frame.
    std::size_t max_message = FrameReader::kDefaultMaxMessage;
  } cases[] = {
      {"masked server frame", frame(0x81, "hi", 0, true), wserr::error::bad_masked_frame},
      {"reserved bit on text", frame(0xc1, "hi"), wserr::error::bad_reserved_bits},
      {"reserved bit on a continuation", frame(0x01, "a") + frame(0xa0, "b"), wserr::error::bad_reserved_bits},
      {"reserved bit on a ping", frame(0x99, ""), wserr::error::bad_reserved_bits},
      {"reserved data opcode", frame(0x83, ""), wserr::error::bad_opcode},
      {"reserved control opcode", frame(0x8b, ""), wserr::error::bad_opcode},
      {"stray continuation", frame(0x80, "x"), wserr::error::bad_continuation},
      {"data frame inside a fragmented message", frame(0x01, "a") + frame(0x81, "b"), wserr::error::bad_data_frame},
      {"fragmented ping", frame(0x09, "p"), wserr::error::bad_control_fragment},
      {"oversized ping", frame(0x89, std::string(126, 'p')), wserr::error::bad_control_size},
      {"16-bit length below 126", frame(0x81, "short", 126), wserr::error::bad_size},
      {"64-bit length below 65536", frame(0x81, std::string(200, 'z'), 127), wserr::error::bad_size},
      {"close of one byte", frame(0x88, "\x03"), wserr::error::bad_close_size},
      {"close code 1005", close_frame(1005), wserr::error::bad_close_code},
      {"close code 1015", close_frame(1015), wserr::error::bad_close_code},
      {"close code 999", close_frame(999), wserr::error::bad_close_code},
      {"close code 2999", close_frame(2999), wserr::error::bad_close_code},
      {"close reason not utf-8", close_frame(1000, "\xc3"), wserr::error::bad_close_payload},
      {"text not utf-8", frame(0x81, "a\xff"), wserr::error::bad_frame_payload},
      {"fragmented text not utf-8", frame(0x01, "a") + frame(0x80, "\xc3"), wserr::error::bad_frame_payload},
      {"message over the cap", frame(0x82, std::string(11, 'b')), wserr::error::message_too_big, 10},
      {"fragments over the cap", frame(0x01, "123456") + frame(0x80, "78901"), wserr::error::message_too_big, 10},
  };
  for (const auto& c : cases) {
    std::vector<WsIncoming> out;
    // Comparing error codes compares their category too, so an equal number from another library
    // would not pass.
    EXPECT_EQ(read_all(c.wire, out, 0, c.max_message), make_error_code(c.want)) << c.name;
  }
}

// The announced length alone must be enough to refuse; otherwise the reader would go on buffering
// a message it can never deliver.
TEST(FrameReader, OversizedMessageIsRefusedFromItsHeaderAlone) {
  FrameReader r(1000);
  // A length of 70000 takes the 64-bit form, so ten bytes are exactly the first byte, the marker
  // and eight length bytes, with no payload.
  const std::string head = frame(0x81, std::string(70000, 'x')).substr(0, 10);
  r.feed(head);
  std::vector<WsIncoming> out;
  EXPECT_EQ(r.parse(out), make_error_code(wserr::error::message_too_big));
}

TEST(FrameReader, MessageLargerThanOneReadGrowsTheBuffer) {
  // The extra 5 bytes keep the text from being a whole number of reads. The small frames on both
  // sides share the buffer with its start and its end, so growing must not lose or repeat their
  // bytes.
  const std::string text(3 * FrameReader::kReadSize + 5, 'q');
  const std::string wire = frame(0x81, "first") + frame(0x81, text) + frame(0x81, "last");
  FrameReader r;
  std::vector<WsIncoming> out;
  std::size_t at = 0;
  while (at < wire.size()) {
    auto room = r.prepare();
    // Without room n would be 0 and the loop would never end.
    ASSERT_GT(room.size(), 0u);
    const std::size_t n = std::min(room.size(), wire.size() - at);
    std::memcpy(room.data(), wire.data() + at, n);
    r.commit(n);
    at += n;
    // An error_code is true when it holds an error, so this stops at the first failed parse.
    ASSERT_FALSE(r.parse(out));
  }
  EXPECT_EQ(plain(out), (std::vector<Got>{{Kind::Text, "first"}, {Kind::Text, text}, {Kind::Text, "last"}}));
}

// The read that completes a large message may bring the start of the next
// frame too: the grown buffer goes all the same, and the next frame is whole.
TEST(FrameReader, BufferGrownForALargeMessageGoesOnceItIsRead) {
  const std::string text(3 * FrameReader::kReadSize, 'q');
  const std::string big = frame(0x82, text), next = frame(0x81, "next");
  struct Case {
    const char* name;
    std::size_t next_bytes;  // of `next`, in the read that ends the large frame
  } cases[] = {{"nothing after it", 0}, {"one header byte after it", 1}, {"most of a frame after it", next.size() - 1}};
  for (const auto& c : cases) {
    const std::string wire = big + next;
    // The offset in `wire` where the read that completes the large frame stops. `next` has 6
    // bytes, so the last case leaves only its final letter for the following read.
    const std::size_t first_cut = big.size() + c.next_bytes;
    FrameReader r;
    std::vector<WsIncoming> out;
    std::size_t at = 0;
    while (at < wire.size()) {
      auto room = r.prepare();
      ASSERT_GT(room.size(), 0u) << c.name;
      // At this offset the large message has been parsed and room for the next read has just been
      // requested. Checking after prepare also accepts a buffer that is replaced only when room is
      // next needed.
      if (at == first_cut) EXPECT_LE(r.capacity(), 2 * FrameReader::kReadSize) << c.name;
      // The first phase is clipped at first_cut so that no read runs past it; the second takes
      // what remains.
      const std::size_t n = std::min(room.size(), (at < first_cut ? first_cut : wire.size()) - at);
      std::memcpy(room.data(), wire.data() + at, n);
      r.commit(n);
      at += n;
      ASSERT_FALSE(r.parse(out)) << c.name;
    }
    EXPECT_LE(r.capacity(), 2 * FrameReader::kReadSize) << c.name;
    EXPECT_EQ(plain(out), (std::vector<Got>{{Kind::Binary, text}, {Kind::Text, "next"}})) << c.name;
  }
}

TEST(FrameReader, ClientFramesAreMaskedWithTheShortestLength) {
  // The sizes sit on both sides of each change of length form: 125 and 126, then 65535 and 65536.
  // Zero covers a frame that ends with its key.
  for (std::size_t n : {0, 5, 125, 126, 65535, 65536}) {
    const std::string payload(n, 'm');
    const std::string f = client_frame(WsOpcode::Text, payload, 0x01020304);
    const auto* p = reinterpret_cast<const unsigned char*>(f.data());
    EXPECT_EQ(p[0], 0x81);
    EXPECT_TRUE(p[1] & 0x80);
    const std::size_t ext = n < 126 ? 0 : n < 65536 ? 2 : 8;
    EXPECT_EQ(p[1] & 0x7f, n < 126 ? n : n < 65536 ? 126u : 127u);
    // The lines below index by computed offsets and would read past the end of a frame that is too
    // short.
    ASSERT_EQ(f.size(), 2 + ext + 4 + n);
    const unsigned char* key = p + 2 + ext;
    // The key is sent with its highest byte first, so 0x01020304 appears in reading order.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key), 4), "\x01\x02\x03\x04");
    std::string unmasked(n, '\0');
    // The four key bytes repeat over the payload, and i & 3 is i modulo 4. With n = 126 there are
    // 2 length bytes, so the payload begins at offset 8.
    for (std::size_t i = 0; i < n; ++i) unmasked[i] = static_cast<char>(p[6 + ext + i] ^ key[i & 3]);
    EXPECT_EQ(unmasked, payload) << n;
  }
  // 1000 is 3 * 256 + 232, hence 03 e8. A code of 0 means that there is none and gives an empty
  // payload.
  EXPECT_EQ(close_payload(1000), std::string("\x03\xe8", 2));
  EXPECT_EQ(close_payload(0), "");
}

}  // namespace
}  // namespace ordvane::zuv_ws
