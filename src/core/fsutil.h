// File helpers: whole-file reads and atomic replacement.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "core/outcome.h"

namespace ordvane {

// Reads the whole file; the failure text is the system's.
Outcome<std::string> read_whole_file(const std::filesystem::path& path);

// Writes `contents` to a new temporary file in the same folder, flushes it to
// disk with the given mode, then renames it over `path`: readers see the old
// or the new content, never a part. The failure text is the system's.
Outcome<void> write_file_atomic(const std::filesystem::path& path, std::string_view contents,
                                mode_t mode = 0644);

// Creates the folder and its missing parents; the failure text is the system's.
Outcome<void> create_folders(const std::filesystem::path& dir);

}  // namespace ordvane
