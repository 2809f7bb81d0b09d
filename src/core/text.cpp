/*
 * Validates, repairs and trims UTF-8 text and words system errors. The three UTF-8 functions share
 * decode_at, so they agree on what is valid; its result 0 means invalid, and each of them must
 * handle that to keep moving or stop.
 */
#include "core/text.h"

#include <cstring>

namespace ordvane {

namespace {

bool is_ws(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point starting at s[i]; returns its length, 0 when invalid.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  // Reads s[i] unchecked, so i must be below s.size().
  unsigned char c = b(i);
  if (c < 0x80) { out = c; return 1; }
  std::size_t len;
  char32_t cp, min;
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past U+10FFFF. The bytes C0 80 decode to 0,
  // below the two-byte minimum 0x80, and so fail.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = decode_at(s, i, cp);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    if (std::size_t n = decode_at(s, i, cp)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // Moves on by one byte only, so valid text right after a bad byte survives: E2 82 41 becomes
      // two replacement characters and "A".
      ++i;
    }
  }
  return out;
}

std::string_view trim_unicode(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp;
    std::size_t n = decode_at(s, begin, cp);
    if (!n || !is_ws(cp)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // step back to the start of the last code point
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp;
    std::size_t n = decode_at(s, start, cp);
    // The code point must end exactly at end. With a space followed by a stray 80, the space
    // decodes to one byte and falls short, so trimming stops and both bytes stay.
    if (!n || start + n != end || !is_ws(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

// On Linux, error 2 typically reads "No such file or directory (os error 2)".
std::string os_error_text(int err) {
  return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

}  // namespace ordvane
