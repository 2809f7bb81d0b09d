#include "core/text_files.h"

#include <boost/url/parse.hpp>

#include "core/fsutil.h"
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

Outcome<std::string> read_file_from_path(std::string_view input) {
  auto path = path_from_input(input);
  auto text = read_whole_file(path);
  if (!text) return fail(path.string() + ": " + text.error());
  if (!is_valid_utf8(*text)) return fail(path.string() + ": stream did not contain valid UTF-8");
  return std::move(text).value();
}

Outcome<void> write_file_to_path(std::string_view input, std::string_view contents) {
  auto path = path_from_input(input);
  if (path.has_parent_path()) {
    if (auto made = create_folders(path.parent_path()); !made) return made;
  }
  // Replace through a link's target, keeping an existing file's mode.
  std::error_code ec;
  mode_t mode = 0644;
  auto st = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::is_regular_file(st)) {
    mode = static_cast<mode_t>(st.permissions()) & 07777;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
      path = std::filesystem::canonical(path, ec);
  }
  return write_file_atomic(path, contents, mode);
}

}  // namespace ordvane
