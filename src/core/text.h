// Small text helpers shared by the backend.
#pragma once

#include <string>
#include <string_view>

namespace ordvane {

// Removes leading and trailing Unicode white space (the White_Space property)
// from UTF-8 text. Invalid sequences are kept as they are.
std::string_view trim_unicode(std::string_view s);

bool is_valid_utf8(std::string_view s);
// The text with every byte that starts no valid UTF-8 sequence (overlong forms,
// surrogates and code points above U+10FFFF included) replaced by U+FFFD.
std::string replace_invalid_utf8(std::string_view s);

// The system's text for an errno value, as "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace ordvane
