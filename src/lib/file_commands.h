// The file commands: read and write whole text files named by a plain path or a
// file: URL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/outcome.h"

namespace ordvane {

// Text to path: a trimmed "file:/" URL (host absent or "localhost") becomes its
// percent-decoded POSIX path; anything else, including a URL that does not
// convert, is used unchanged (not trimmed).
std::filesystem::path path_from_input(std::string_view input);

// Files bigger than this are not read ("the file is larger than 64 MiB").
inline constexpr std::size_t kMaxFileCommandBytes = std::size_t{64} << 20;

// Both check the path against the file scope once ("forbidden path: {}") and
// then open exactly what the check resolved, following no link: a path holding
// a NUL byte, or a link swapped in after the check, cannot lead out of the
// scope. Only regular files are read (a pipe is refused at once), and only up
// to the size cap.
Outcome<std::string> read_file_from_path(std::string_view input);
Outcome<void> write_file_to_path(std::string_view input, std::string_view contents);

}  // namespace ordvane
