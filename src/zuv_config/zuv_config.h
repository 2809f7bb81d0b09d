// The stored API key of the market-data service: zuv_config.json in the
// application data folder, read afresh on every use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace ordvane::zuv_config {

inline constexpr const char* kKeyFileName = "zuv_config.json";

// CONFIG_DIR: set at most once; the first value stays.
void set_config_dir(const std::filesystem::path& dir);
std::optional<std::filesystem::path> config_dir();

// The trimmed, non-empty key, or nothing. Never fails.
std::optional<std::string> load_api_key();
// Reads the key from a key file's text by the same rules.
std::optional<std::string> parse_key_file(std::string_view text);

// Writes the trimmed key to DIR/zuv_config.json (owner-only, atomically).
Outcome<void> save_api_key(const std::filesystem::path& dir, std::string_view key);

// The text written for a key.
std::string key_file_text(std::string_view trimmed_key);

}  // namespace ordvane::zuv_config
