// Named secrets of the current user (the bot token, the range-service key),
// sealed with libsodium's secretbox under a per-user key file. Both files live
// in the data folder, owner-only, and are replaced atomically.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace ordvane::secret_store {

inline constexpr const char* kKeyFileName = "secrets.key";
inline constexpr const char* kStoreFileName = "secrets.sealed";

class SecretStore {
 public:
  explicit SecretStore(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The value, nothing when the name is not stored, or an error when the store
  // cannot be read (it then reads as empty).
  Outcome<std::optional<std::string>> get(std::string_view name) const;
  // Stores or replaces one value. A damaged store is started afresh.
  Outcome<void> set(std::string_view name, std::string_view value) const;
  // Removes one value; an absent name or a damaged store leaves the files as they are.
  Outcome<void> remove(std::string_view name) const;

  std::filesystem::path key_path() const { return dir_ / kKeyFileName; }
  std::filesystem::path store_path() const { return dir_ / kStoreFileName; }

 private:
  std::filesystem::path dir_;
};

}  // namespace ordvane::secret_store
