#include "lib/file_commands.h"

#include <boost/url/parse.hpp>

#include "lib/fsutil.h"
#include "lib/text.h"
#include "shell/scope.h"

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
    if (s.find('\0') != std::string::npos) return std::nullopt;
    path += '/';
    path += s;
  }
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

// The path checked once against the file scope; the file commands then open
// exactly what the check resolved, following no link on the way.
Outcome<std::filesystem::path> scoped(const std::filesystem::path& path) { return FileScope::standard().resolve(path); }

Outcome<std::string> read_file_from_path(std::string_view input) {
  auto path = path_from_input(input);
  auto resolved = scoped(path);
  if (!resolved) return fail(resolved.error());
  auto text = read_file_nofollow(*resolved, kMaxFileCommandBytes);
  if (!text) return fail(path.string() + ": " + text.error());
  if (!is_valid_utf8(*text)) return fail(path.string() + ": stream did not contain valid UTF-8");
  return std::move(text).value();
}

Outcome<void> write_file_to_path(std::string_view input, std::string_view contents) {
  // The check resolved a link to an existing file into its target, which is
  // then replaced, keeping its mode; missing folders are made on the way.
  auto resolved = scoped(path_from_input(input));
  if (!resolved) return fail(resolved.error());
  return write_file_nofollow(*resolved, contents);
}

}  // namespace ordvane
