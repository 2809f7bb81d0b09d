// Whole text files named by a plain path or a file: URL, as the file commands
// and the fs plugin read and write them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace ordvane {

// Text to path: a trimmed "file:/" URL (host absent or "localhost") becomes its
// percent-decoded POSIX path; anything else, including a URL that does not
// convert, is used unchanged (not trimmed).
std::filesystem::path path_from_input(std::string_view input);

Outcome<std::string> read_file_from_path(std::string_view input);
Outcome<void> write_file_to_path(std::string_view input, std::string_view contents);

}  // namespace ordvane
