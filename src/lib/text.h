// Small text helpers shared by the backend.
#pragma once

#include <string>
#include <string_view>

namespace ordvane {

// Removes leading and trailing Unicode white space (the White_Space property)
// from UTF-8 text. Invalid sequences are kept as they are.
std::string_view trim_unicode(std::string_view s);

bool is_valid_utf8(std::string_view s);

// The system's text for an errno value, as "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace ordvane
