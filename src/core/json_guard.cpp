#include "core/json_guard.h"

#include <cstdint>
#include <set>

namespace ordvane {

using json = nlohmann::json;

std::string too_deep_text() { return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"; }

bool json_too_deep(std::string_view text, std::size_t max) {
  // A text with no more brackets in all than the bound cannot nest deeper
  // (most texts, found by a count the compiler vectorises).
  if (text.size() <= max) return false;
  std::size_t opens = 0;
  for (const char c : text) opens += (c == '[') | (c == '{');
  if (opens <= max) return false;
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > max) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

namespace {

// Big-endian unsigned of n bytes at p.
std::uint64_t read_be(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

bool msgpack_too_deep(std::string_view bytes, std::size_t max) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t pos = 0;
  // Values still owed by each open container, innermost last.
  std::vector<std::uint64_t> open;
  auto need = [&](std::size_t n) { return size - pos >= n; };
  while (pos < size) {
    const unsigned char b = p[pos++];
    std::uint64_t skip = 0;      // payload bytes after the header
    std::uint64_t children = 0;  // values inside a container
    bool container = false;
    if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3) {
    } else if (b <= 0x8f) {
      container = true, children = 2u * (b & 0x0fu);
    } else if (b <= 0x9f) {
      container = true, children = b & 0x0fu;
    } else if (b <= 0xbf) {
      skip = b & 0x1fu;
    } else {
      std::size_t len_bytes = 0;  // a length field that follows
      switch (b) {
        case 0xc4: case 0xd9: len_bytes = 1; break;
        case 0xc5: case 0xda: len_bytes = 2; break;
        case 0xc6: case 0xdb: len_bytes = 4; break;
        case 0xc7: len_bytes = 1, skip = 1; break;  // ext: length, then type byte
        case 0xc8: len_bytes = 2, skip = 1; break;
        case 0xc9: len_bytes = 4, skip = 1; break;
        case 0xca: skip = 4; break;
        case 0xcb: skip = 8; break;
        case 0xcc: case 0xd0: skip = 1; break;
        case 0xcd: case 0xd1: skip = 2; break;
        case 0xce: case 0xd2: skip = 4; break;
        case 0xcf: case 0xd3: skip = 8; break;
        case 0xd4: skip = 2; break;
        case 0xd5: skip = 3; break;
        case 0xd6: skip = 5; break;
        case 0xd7: skip = 9; break;
        case 0xd8: skip = 17; break;
        case 0xdc: case 0xde: len_bytes = 2, container = true; break;
        case 0xdd: case 0xdf: len_bytes = 4, container = true; break;
        default: return false;  // 0xc1: never used; the parser refuses it
      }
      if (len_bytes) {
        if (!need(len_bytes)) return false;
        const std::uint64_t n = read_be(p + pos, len_bytes);
        pos += len_bytes;
        if (container)
          children = (b == 0xde || b == 0xdf) ? 2 * n : n;
        else
          skip += n;
      }
    }
    if (skip > size - pos) return false;
    pos += static_cast<std::size_t>(skip);
    if (container && children > 0) {
      open.push_back(children);
      if (open.size() > max) return true;
      continue;
    }
    // A whole value is done: it pays its container, which may then be done too.
    while (!open.empty() && --open.back() == 0) open.pop_back();
  }
  return false;
}

Outcome<json> parse_json_bounded(std::string_view text) {
  if (json_too_deep(text)) return fail(too_deep_text());
  json v = json::parse(text, nullptr, false);
  if (v.is_discarded()) return fail("invalid JSON");
  return v;
}

Outcome<json> parse_msgpack_bounded(std::string_view bytes) {
  if (msgpack_too_deep(bytes)) return fail(too_deep_text());
  json v = json::from_msgpack(bytes, true, false);
  if (v.is_discarded()) return fail("invalid MessagePack");
  return v;
}

namespace {

// Builds the value with nlohmann's own DOM builder and watches the structure
// on the way: the depth, and the keys of every open object.
class ArgsSax {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  explicit ArgsSax(ArgsText& out) : out_(out), dom_(out.value, false) {}

  bool too_deep = false;

  bool null() { return enter() && dom_.null(); }
  bool boolean(bool v) { return enter() && dom_.boolean(v); }
  bool number_integer(number_integer_t v) { return enter() && dom_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return enter() && dom_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return enter() && dom_.number_float(v, s); }
  bool string(string_t& v) { return enter() && dom_.string(v); }
  bool binary(binary_t& v) { return enter() && dom_.binary(v); }

  bool start_object(std::size_t n) { return open(false) && dom_.start_object(n); }
  bool key(string_t& k) {
    Frame& top = frames_.back();
    if (!top.keys.insert(k).second) {
      KeyPath path;
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i) path.push_back(frames_[i].current);
      path.push_back(k);
      out_.repeated.push_back(std::move(path));
    }
    top.current = k;
    return dom_.key(k);
  }
  bool end_object() {
    frames_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return open(true) && dom_.start_array(n); }
  bool end_array() {
    frames_.pop_back();
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
    return dom_.parse_error(at, token, e);
  }

 private:
  struct Frame {
    bool array = false;
    std::size_t next = 0;   // arrays: the position of the next element
    std::string current;    // the key or position of the value being read
    std::set<std::string> keys;
  };

  // A value starts: in an array it takes the next position.
  bool enter() {
    if (!frames_.empty() && frames_.back().array) frames_.back().current = std::to_string(frames_.back().next++);
    return true;
  }
  bool open(bool array) {
    enter();
    if (frames_.size() >= kMaxJsonDepth) {
      too_deep = true;
      return false;
    }
    frames_.push_back(Frame{array, 0, {}, {}});
    return true;
  }

  ArgsText& out_;
  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Frame> frames_;
};

}  // namespace

Outcome<ArgsText> parse_args_text(std::string_view text) {
  ArgsText out;
  ArgsSax sax(out);
  const bool ok = json::sax_parse(text, &sax, nlohmann::detail::input_format_t::json, true);
  if (sax.too_deep) return fail(too_deep_text());
  if (!ok || out.value.is_discarded()) return fail("invalid JSON");
  return out;
}

}  // namespace ordvane
