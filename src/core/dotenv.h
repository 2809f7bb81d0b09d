// The .env loader of the start-up routine.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordvane {

// The values of one file may expand to this many bytes in all, no more.
inline constexpr std::size_t kMaxDotenvExpanded = 1 << 20;

struct DotenvParse {
  std::vector<std::pair<std::string, std::string>> vars;  // in file order
  bool complete = true;  // false: a malformed line ended the parse there
  bool too_large = false;  // the values grew past kMaxDotenvExpanded: the parse stopped
};

// Parses .env text: KEY=VALUE lines, optional "export " prefix, "#" comments,
// single quotes (literal), double quotes (escapes, ${VAR} and $VAR) and
// unquoted values (trailing " #" comments, $VAR). A leading UTF-8 byte-order
// mark is skipped. `lookup` resolves substitutions not defined earlier in the file.
DotenvParse parse_dotenv(std::string_view text,
                         const std::function<std::optional<std::string>(const std::string&)>& lookup);

// Finds ".env" in `start` or its nearest ancestor. A file is skipped (and the
// search goes on above it) when it is not owned by this user or others may
// write it, the starting folder's own file included.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Looks for the file from the working folder and loads it into the process
// environment; variables already set keep their values. Every failure is
// ignored; a file whose values expand past the cap is skipped whole, with one
// line on standard error.
void load_dotenv();
void load_dotenv_from(const std::filesystem::path& start);

}  // namespace ordvane
