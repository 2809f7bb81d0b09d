// The embedded interface: every file of the built interface, Brotli-compressed
// into the executable at build time, looked up by exact key ("/index.html").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ordvane {

struct AssetEntry {
  std::string_view key;          // "/" + path inside dist/
  const unsigned char* data;     // Brotli stream
  std::size_t stored_size;
  std::size_t unpacked_size;
};

class AssetSet {
 public:
  // Entries sorted by key.
  explicit AssetSet(std::span<const AssetEntry> entries) : entries_(entries) {}
  const AssetEntry* find(std::string_view key) const;
  // The decompressed bytes, or nothing when the key is absent.
  std::optional<std::string> get(std::string_view key) const;
  std::span<const AssetEntry> entries() const { return entries_; }

 private:
  std::span<const AssetEntry> entries_;
};

// The set compiled into this executable.
const AssetSet& embedded_assets();

std::string_view mime_for_key(std::string_view key);

struct AssetResponse {
  std::string key;   // the entry that answered, empty when the set has no entry page
  std::string mime;
  std::string body;
};

// Maps a request path of the local origin (query already removed) to an entry:
// one trailing "/" removed, percent escapes decoded, then the path, the path
// with ".html", the path with "/index.html", and at last the entry page.
AssetResponse map_asset_request(const AssetSet& set, std::string_view path);

}  // namespace ordvane
