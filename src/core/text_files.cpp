/*
 * Turns input text into a filesystem path: a file: URL is parsed and decoded, and each refusal on
 * that way falls back to the input as given.
 */
#include "core/text_files.h"

#include <boost/url/parse.hpp>

#include "core/text.h"

namespace ordvane {

namespace {

std::optional<std::filesystem::path> file_url_to_path(std::string_view text) {
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return std::nullopt;
  const auto& url = *parsed;
  if (url.scheme() != "file") return std::nullopt;
  if (url.has_authority()) {
    std::string host = url.host();
    if (!host.empty() && host != "localhost") return std::nullopt;
    if (url.has_port() || url.has_userinfo()) return std::nullopt;
  }
  std::string path;
  for (auto segment : url.segments()) {  // decoded segments
    std::string s(segment);
    // A decoded %00 would cut the path short in C calls.
    if (s.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += s;
  }
  // A URL without segments names the root.
  if (path.empty()) path = "/";
  if (!is_valid_utf8(path)) return std::nullopt;
  return std::filesystem::path(path);
}

}  // namespace

std::filesystem::path path_from_input(std::string_view input) {
  std::string_view trimmed = trim_unicode(input);
  if (trimmed.substr(0, 6) == "file:/") {
    if (auto p = file_url_to_path(trimmed)) return *p;
  }
  return std::filesystem::path(std::string(input));
}

}  // namespace ordvane
