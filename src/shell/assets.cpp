/*
 * Answers interface requests from Brotli-compressed entries. map_asset_request decodes the path,
 * tries a few keys through AssetSet::find, and lets get unpack the entry it settles on, with the
 * MIME type taken from that entry's key and not from the request. Unknown paths fall back to the
 * entry page.
 */
#include "shell/assets.h"

#include <algorithm>

#include <brotli/decode.h>

namespace ordvane {

const AssetEntry* AssetSet::find(std::string_view key) const {
  // Binary search: the span must be sorted by key in byte order, or existing keys are missed.
  // lower_bound gives the first key not below the wanted one, hence the equality test.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, std::string_view k) { return e.key < k; });
  if (it == entries_.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const AssetEntry* e = find(key);
  if (!e) return std::nullopt;
  std::string out(e->unpacked_size, '\0');
  std::size_t out_size = out.size();
  // out_size goes in as the buffer's capacity and comes back as the bytes written, so a stream
  // shorter than recorded is refused too.
  if (BrotliDecoderDecompress(e->stored_size, e->data, &out_size,
                              reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != e->unpacked_size)
    return std::nullopt;
  return out;
}

std::string_view mime_for_key(std::string_view key) {
  struct Kind {
    std::string_view ext, mime;
  };
  static constexpr Kind kinds[] = {
      {".html", "text/html"},       {".js", "text/javascript"},  {".mjs", "text/javascript"},
      {".css", "text/css"},         {".ico", "image/vnd.microsoft.icon"},
      {".png", "image/png"},        {".svg", "image/svg+xml"},   {".json", "application/json"},
      {".woff2", "font/woff2"},     {".woff", "font/woff"},      {".webp", "image/webp"},
      {".jpg", "image/jpeg"},       {".txt", "text/plain"},      {".wasm", "application/wasm"},
  };
  for (const auto& k : kinds)
    if (key.size() >= k.ext.size() && key.substr(key.size() - k.ext.size()) == k.ext) return k.mime;
  return "application/octet-stream";
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // An incomplete or non-hex escape stays as written, and decoded text is not scanned again:
    // "%252F" gives "%2F".
    if (in[i] == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]), lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

AssetResponse map_asset_request(const AssetSet& set, std::string_view path) {
  std::string p = percent_decode(path);
  if (!p.empty() && p.back() == '/') p.pop_back();
  if (!p.empty() && p.front() != '/') p.insert(p.begin(), '/');
  // "/docs/" tries "/docs", "/docs.html" and "/docs/index.html"; "/" has become empty by now and
  // goes straight to the entry page.
  std::string candidates[] = {p, p + ".html", p + "/index.html"};
  const AssetEntry* hit = nullptr;
  if (!p.empty())
    for (const auto& c : candidates)
      if ((hit = set.find(c))) break;
  if (!hit) hit = set.find("/index.html");
  AssetResponse r;
  if (!hit) {
    r.mime = "text/html";
    return r;
  }
  r.key = std::string(hit->key);
  r.mime = std::string(mime_for_key(hit->key));
  r.body = set.get(hit->key).value_or(std::string());
  return r;
}

}  // namespace ordvane
