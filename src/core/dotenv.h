// The .env loader of the start-up routine.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ordvane {

struct DotenvParse {
  std::vector<std::pair<std::string, std::string>> vars;  // in file order
  bool complete = true;  // false: a malformed line ended the parse there
};

// Parses .env text: KEY=VALUE lines, optional "export " prefix, "#" comments,
// single quotes (literal), double quotes (escapes, ${VAR} and $VAR) and
// unquoted values (trailing " #" comments, $VAR). A leading UTF-8 byte-order
// mark is skipped. `lookup` resolves substitutions not defined earlier in the file.
DotenvParse parse_dotenv(std::string_view text,
                         const std::function<std::optional<std::string>(const std::string&)>& lookup);

// Finds ".env" in `start` or its nearest ancestor. A file in an ancestor folder is
// skipped (and the search goes on above it) when it is not owned by this user or
// others may write it.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Looks for the file from the working folder and loads it into the process
// environment; variables already set keep their values. Every failure is ignored.
void load_dotenv();
void load_dotenv_from(const std::filesystem::path& start);

}  // namespace ordvane
