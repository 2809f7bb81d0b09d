// Paths named by a plain path or a file: URL, as the file commands and the fs
// plugin take them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace ordvane {

// Text to path: a trimmed "file:/" URL (host absent or "localhost") becomes its
// percent-decoded POSIX path; anything else, including a URL that does not
// convert, is used unchanged (not trimmed).
std::filesystem::path path_from_input(std::string_view input);

// Files bigger than this are not read ("the file is larger than 64 MiB").
inline constexpr std::size_t kMaxFileCommandBytes = std::size_t{64} << 20;

}  // namespace ordvane
