/*
 * Keeps one process-wide folder behind a mutex, and reads and writes an API key in a small JSON
 * file. Loading goes from the stored folder through the file's text to the parsed key, and a
 * failure at any step yields nothing. Saving takes its folder from the caller, not from the stored
 * one.
 */
#include "zuv_config/zuv_config.h"

#include <mutex>

#include <nlohmann/json.hpp>

#include "core/fsutil.h"
#include "core/text.h"

namespace ordvane::zuv_config {

namespace {
std::mutex g_dir_mutex;
std::optional<std::filesystem::path> g_dir;
}  // namespace

void set_config_dir(const std::filesystem::path& dir) {
  std::lock_guard lock(g_dir_mutex);
  if (!g_dir) g_dir = dir;
}

std::optional<std::filesystem::path> config_dir() {
  std::lock_guard lock(g_dir_mutex);
  return g_dir;
}

std::optional<std::string> parse_key_file(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto it = doc.find("zuv_api_key");
  if (it == doc.end() || !it->is_string()) return std::nullopt;
  std::string_view key = trim_unicode(it->get_ref<const std::string&>());
  if (key.empty()) return std::nullopt;
  // Copied, because the trimmed view refers to text that doc owns and doc ends with this call.
  return std::string(key);
}

std::optional<std::string> load_api_key() {
  auto dir = config_dir();
  if (!dir) return std::nullopt;
  auto text = read_whole_file(*dir / kKeyFileName);
  if (!text) return std::nullopt;
  return parse_key_file(*text);
}

std::string key_file_text(std::string_view trimmed_key) {
  nlohmann::json doc = {{"zuv_api_key", std::string(trimmed_key)}};
  return doc.dump(2);
}

Outcome<void> save_api_key(const std::filesystem::path& dir, std::string_view key) {
  std::string_view trimmed = trim_unicode(key);
  // Tested before anything touches the disk, so a blank key leaves an existing file as it was.
  if (trimmed.empty()) return fail("Ключ не может быть пустым");
  if (auto made = create_folders(dir); !made) return made;
  return write_file_atomic(dir / kKeyFileName, key_file_text(trimmed), 0600);
}

}  // namespace ordvane::zuv_config
