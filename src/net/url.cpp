/*
 * Joins a base, a path and query pairs into one http or https URL and cuts a URL down to its
 * origin. build_url checks the raw base and path, has the joined text parsed, and appends the
 * encoded query only once scheme and host are accepted.
 */
#include "net/url.h"

#include <boost/url/encode.hpp>
#include <boost/url/grammar/lut_chars.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <boost/url/url.hpp>

namespace ordvane::net {

namespace urls = boost::urls;

namespace {

// Safe inside a query key or value: unreserved characters plus the delimiters
// that carry no meaning there. `&`, `=`, `+`, `#`, `%` and `?` are encoded.
constexpr urls::grammar::lut_chars kValueChars = urls::unreserved_chars + urls::grammar::lut_chars(":/@!$'()*,;");

bool has_control_or_space(std::string_view s) {
  // Read as unsigned, or bytes from 0x80 up could turn negative and count as controls.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7F) return true;
  return false;
}

}  // namespace

std::string encode_query_value(std::string_view value) { return urls::encode(value, kValueChars); }

// "a/b c" becomes "a%2Fb%20c" here but "a/b%20c" in encode_query_value.
std::string encode_component(std::string_view text) { return urls::encode(text, urls::unreserved_chars); }

Outcome<std::string> build_url(std::string_view base, std::string_view path, const std::vector<QueryParam>& query) {
  if (has_control_or_space(base)) return fail("invalid base URL: it contains a control character or a space");
  if (has_control_or_space(path)) return fail("invalid URL path: it contains a control character or a space");
  std::string joined;
  joined.reserve(base.size() + path.size());
  joined.append(base).append(path);
  auto parsed = urls::parse_absolute_uri(joined);
  if (!parsed) return fail("invalid base URL: " + parsed.error().message());
  if (parsed->scheme_id() != urls::scheme::http && parsed->scheme_id() != urls::scheme::https)
    return fail("invalid base URL: the scheme must be http or https");
  if (parsed->encoded_host().empty()) return fail("invalid base URL: no host");
  // The parse result only views the text in joined; changing the URL needs an owning copy.
  urls::url u(*parsed);
  // The encoded view takes pairs that are already encoded, so their "%" is not encoded twice. They
  // follow any query in the path: "/p?x=1" plus a = "b&c" ends in "?x=1&a=b%26c".
  auto params = u.encoded_params();
  for (const auto& p : query)
    params.append(urls::param_pct_view(urls::pct_string_view(urls::encode(p.key, kValueChars)),
                                       urls::pct_string_view(urls::encode(p.value, kValueChars))));
  return std::string(u.buffer());
}

// User info before the host is left out as well as path and query.
std::string url_origin(std::string_view url) {
  auto parsed = urls::parse_absolute_uri(url);
  if (!parsed) return {};
  std::string out(parsed->scheme());
  out += "://";
  out += parsed->encoded_host_and_port();
  return out;
}

}  // namespace ordvane::net
