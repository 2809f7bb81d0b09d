// Repairing broken UTF-8: each byte that starts no valid sequence becomes U+FFFD.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace ordvane {
namespace {

// A refused sequence costs one replacement for each of its bytes, not one for the whole: F4 90 80
// 80 gives four, because once the lead byte is refused the three continuation bytes stand alone
// and start nothing.
TEST(ReplaceInvalidUtf8, KeepsValidSequencesAndReplacesEveryBadByte) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  };
  // Literals such as "a\x80" "b" are split because a hex escape takes in every hex digit that
  // follows, and b is one.
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "plain text\t1", "plain text\t1"},
      {"two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"a Latin-1 byte", "caf\xE9", "caf" + r},
      {"a lone continuation byte", "a\x80" "b", "a" + r + "b"},
      {"overlong two bytes", "\xC0\xAF", r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"overlong four bytes", "\xF0\x80\x80\xAF", r + r + r + r},
      {"a surrogate", "\xED\xA0\x80", r + r + r},
      {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"a five-byte lead", "\xF8\x88\x80\x80\x80", r + r + r + r + r},
      {"cut short at the end", "a\xE2\x82", "a" + r + r},
      {"cut short before ASCII", "\xE2\x82" "a", r + r + "a"},
      {"a bad byte then a valid sequence", "\xFF\xC3\xA9", r + "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace ordvane
