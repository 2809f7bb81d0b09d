#include "shell/csp.h"

#include <algorithm>
#include <cctype>

#include <boost/url/parse.hpp>

#include "core/settings.h"

namespace ordvane {

namespace {

// "http://host[:port]" of a plain http address, or empty for anything else
// (https is covered already; a text that is no URL adds nothing).
std::string plain_http_origin(std::string_view address) {
  auto u = boost::urls::parse_absolute_uri(address);
  if (!u || u->scheme_id() != boost::urls::scheme::http || u->encoded_host().empty()) return {};
  std::string host_port(u->encoded_host_and_port());
  // A host name may hold characters that end a policy source (";", ","): only
  // plain names, addresses and a port go in.
  for (char c : host_port)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']')
      return {};
  return "http://" + host_port;
}

}  // namespace

std::string content_security_policy(std::string_view update_origin, const std::vector<std::string>& frame_origins) {
  std::vector<std::string> extras;
  for (const auto& o : frame_origins)
    if (std::string extra = plain_http_origin(o); !extra.empty() && std::ranges::find(extras, extra) == extras.end())
      extras.push_back(std::move(extra));
  std::string frames = "frame-src https:";
  for (const auto& e : extras) frames += " " + e;
  std::string connect = "connect-src 'self' https: wss:";
  if (std::string extra = plain_http_origin(update_origin); !extra.empty()) connect += " " + extra;
  return "default-src 'self'; "
         // the interface compiles its own pixel kernels (WebAssembly bytes bundled with its scripts)
         "script-src 'self' 'wasm-unsafe-eval'; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' data: blob: https:; "
         "media-src 'self' data: blob:; "
         "worker-src 'self' blob:; " +
         frames + "; " + connect;
}

std::string deployment_content_security_policy() {
  std::vector<std::string> frames;
  for (auto& site : liquidation_map_sites()) frames.push_back(std::move(site.origin));
  return content_security_policy(update_origin(), frames);
}

}  // namespace ordvane
