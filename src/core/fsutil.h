// File helpers: whole-file reads and atomic replacement.
#pragma once

#include <cstddef>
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

// ---- opening exactly a checked path -------------------------------------------------
// For paths that a scope check resolved (absolute, "." and ".." gone, links
// resolved): every folder on the way and the file itself are opened without
// following a link, so a link put in place after the check fails the call
// instead of leading elsewhere. Failure texts are the system's, or the two below.

// Reads a regular file of at most `max_bytes`: "not a regular file" for a pipe,
// socket or device (opened without waiting), "the file is larger than N MiB".
Outcome<std::string> read_file_nofollow(const std::filesystem::path& path, std::size_t max_bytes);

// Replaces (or creates) a regular file atomically as write_file_atomic does,
// keeping an existing file's mode; missing folders on the way are made. A pipe,
// socket or device in its place is refused ("not a regular file").
Outcome<void> write_file_nofollow(const std::filesystem::path& path, std::string_view contents);

}  // namespace ordvane
