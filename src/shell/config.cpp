/*
 * Turns fixed texts into the application configuration and wraps it in a Context. generate_context
 * calls build_app_config, which checks the version and the development address and throws if
 * either does not parse, so a Context that comes back holds a parsed version. The one window takes
 * its settings from WindowConfig's defaults.
 */
#include "shell/config.h"

#include <charconv>
#include <stdexcept>

#include <boost/url/parse.hpp>

#include "shell/context.h"

namespace ordvane {

namespace {
constexpr const char* kProductName = "Ordvane";
constexpr const char* kVersion = "0.3.6";
constexpr const char* kIdentifier = "io.zuv.ordvane";
constexpr const char* kDevUrl = "http://localhost:5173/";
constexpr const char* kUpdateEndpoint =
    "https://updates.zuv.io/api/v1/updater/{{target}}/{{arch}}/{{current_version}}";
// Public half of the project's minisign update-signing key.
// (base64 of the minisign public key file; key id FC7E78ECDE8919B6)
constexpr const char* kUpdatePubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRkM3RTc4RUNERTg5MTlCNgpSV1MyR1luZTdIaCsvTzUyT3A4WU9QT28rUHdJR1hPZHFLWThuZU9pcGE1cG10UlhtSzh6eTQvdAo=";
}  // namespace

std::string Version::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::optional<Version> parse_version(const std::string& text) {
  Version v;
  // Lets one loop fill the three fields in order: "0.3.6" gives 0, 3 and 6.
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return std::nullopt;  // no leading zeros
    // Reports an error for a number too large for unsigned instead of wrapping it, so 4294967296
    // is refused where unsigned has 32 bits.
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    if (ec != std::errc()) return std::nullopt;
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Text left after the third number refuses the whole, so "1.2.3-beta" gives nothing.
  if (p != end) return std::nullopt;
  return v;
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = kProductName;
  auto v = parse_version(kVersion);
  if (!v) throw std::runtime_error("invalid version in the application configuration");
  c.version = *v;
  c.identifier = kIdentifier;
  c.windows.push_back(WindowConfig{});
  c.frontend_dist = "../dist";
  // Only a check: the parsed address is dropped and the text itself is stored.
  if (!boost::urls::parse_absolute_uri(kDevUrl))
    throw std::runtime_error("invalid development-server address in the application configuration");
  c.dev_url = kDevUrl;
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
             "icons/icon.ico"};
  c.updater.endpoints = {kUpdateEndpoint};
  c.updater.pubkey = kUpdatePubkey;
  return c;
}

Context generate_context(const AssetSet& assets) {
  Context ctx;
  ctx.config = build_app_config();
  ctx.package.name = ctx.config.product_name;
  ctx.package.version = ctx.config.version;
  // Borrowed, not owned: the asset set must outlive the Context and its copies.
  ctx.assets = &assets;
  return ctx;
}

}  // namespace ordvane
