/*
 * Checks that request paths lead to the right asset body and MIME type, and that the embedded
 * assets equal the files in the dist folder. The mapping test packs a handful of short texts with
 * Brotli and looks them up through an AssetSet. The second test walks dist on disk and compares
 * each file with its embedded entry, so it needs a built interface.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <deque>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "shell/assets.h"

using namespace ordvane;

namespace {

// A small set built the way the generator builds the embedded one.
struct TestSet {
  // Deques, because the entries point into these strings: push_back on a deque leaves existing
  // elements where they are, while a growing vector could move short strings along with their
  // inline bytes.
  std::deque<std::string> keys, packed;
  std::vector<AssetEntry> entries;
  explicit TestSet(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [key, raw] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 64, '\0');
      // Goes in as the capacity of the buffer and comes back as the number of bytes written, which
      // the resize below trims to.
      std::size_t n = out.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                            reinterpret_cast<const uint8_t*>(raw.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
      out.resize(n);
      keys.push_back(key);
      packed.push_back(out);
      // Records both sizes, packed and original.
      entries.push_back({keys.back(), reinterpret_cast<const unsigned char*>(packed.back().data()), n, raw.size()});
    }
  }
  AssetSet set() const { return AssetSet(entries); }
};

}  // namespace

TEST(Assets, RequestMapping) {
  TestSet t({{"/index.html", "ENTRY"},
             {"/assets/app-1.js", "JS"},
             {"/assets/app-1.css", "CSS"},
             {"/favicon.ico", "ICO"},
             {"/logo.png", "PNG"},
             {"/mark.svg", "SVG"},
             {"/docs.html", "DOCS"},
             {"/guide/index.html", "GUIDE"},
             {"/my file.json", "SPACE"}});
  AssetSet set = t.set();
  struct Case {
    const char* path;
    const char* body;
    const char* mime;
  } cases[] = {
      {"/", "ENTRY", "text/html"},
      {"", "ENTRY", "text/html"},
      {"index.html", "ENTRY", "text/html"},
      {"/index.html", "ENTRY", "text/html"},
      {"/assets/app-1.js", "JS", "text/javascript"},
      {"/assets/app-1.css", "CSS", "text/css"},
      {"/favicon.ico", "ICO", "image/vnd.microsoft.icon"},
      {"/logo.png", "PNG", "image/png"},
      {"/mark.svg", "SVG", "image/svg+xml"},
      {"/docs", "DOCS", "text/html"},           // + ".html"
      {"/guide/", "GUIDE", "text/html"},        // trailing "/" removed, + "/index.html"
      {"/my%20file.json", "SPACE", "application/json"},
      {"/assets/missing-2.js", "ENTRY", "text/html"},  // unknown: the entry page
      {"/default-config.json", "ENTRY", "text/html"},
      {"/ASSETS/APP-1.JS", "ENTRY", "text/html"},      // keys match exactly
  };
  for (const auto& c : cases) {
    // Bodies come back unpacked, so they compare directly with the original texts. An unknown path
    // yields the entry page, never an empty result.
    auto r = map_asset_request(set, c.path);
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.mime, c.mime) << c.path;
  }
}

TEST(Assets, EmbeddedSetMatchesTheBuiltInterfaceByteForByte) {
  const AssetSet& set = embedded_assets();
  std::filesystem::path dist = std::filesystem::path(ORDVANE_SOURCE_DIR) / "dist";
  // Stops here when dist is missing, since the directory iterator below would throw.
  ASSERT_TRUE(std::filesystem::exists(dist / "index.html")) << "build the interface first";
  std::size_t files = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(dist)) {
    if (!e.is_regular_file()) continue;
    ++files;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream raw;
    raw << in.rdbuf();
    // Turns dist/assets/a.js into "/assets/a.js", with forward slashes on every platform.
    std::string key = "/" + std::filesystem::relative(e.path(), dist).generic_string();
    auto got = set.get(key);
    ASSERT_TRUE(got) << key;
    EXPECT_TRUE(*got == raw.str()) << key;
    // Packing may enlarge tiny or incompressible files a little, so up to 63 extra bytes are
    // allowed.
    EXPECT_LT(set.find(key)->stored_size, raw.str().size() + 64) << key;
  }
  // The loop proves that each file is embedded; equal counts also rule out embedded entries with
  // no file behind them.
  EXPECT_EQ(set.entries().size(), files);
}
