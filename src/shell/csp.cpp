#include "shell/csp.h"

#include <cctype>

#include <boost/url/parse.hpp>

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

std::string content_security_policy(std::string_view update_origin) {
  std::string connect = "connect-src 'self' https: wss:";
  if (std::string extra = plain_http_origin(update_origin); !extra.empty()) connect += " " + extra;
  return "default-src 'self'; "
         "script-src 'self'; "
         "object-src 'none'; "
         "base-uri 'self'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' data: blob: https:; "
         "media-src 'self' data: blob:; "
         "worker-src 'self' blob:; "
         "frame-src https:; " +
         connect;
}

}  // namespace ordvane
