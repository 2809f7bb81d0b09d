// The one HTTP client of the backend: a single request/reply exchange as a
// coroutine on the caller's executor, over http:// or https:// (peer and host
// name verified, SNI on). The Beast, Asio-socket and OpenSSL code sits in
// http_client.cpp; this header stays light.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/outcome.h"

namespace ordvane::net {

struct Header {
  std::string name;
  std::string value;
};

// Case-insensitive ASCII comparison of header names.
bool header_name_equals(std::string_view a, std::string_view b);

inline constexpr std::size_t kDefaultBodyCap = std::size_t{512} << 20;  // decoded bytes
// Spare bytes kept behind every reply body, so JSON readers that need padding
// past the text's end can read it in place.
inline constexpr std::size_t kBodyPadding = 64;

struct HttpRequest {
  std::string method = "GET";
  std::string url;  // absolute http:// or https:// URL, query already encoded
  std::vector<Header> headers;
  std::string body;
  // The whole exchange (resolve, connect, handshake, redirects, reading the body).
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  int max_redirects = 5;
  std::size_t body_cap = kDefaultBodyCap;
  // Header names (besides X-API-Key, Authorization, Cookie and
  // Proxy-Authorization, which always are) never carried to another origin.
  std::vector<std::string> secret_headers;
  // When set, a reply whose status and headers arrived but whose body could not
  // be read (cut short, above the cap, a broken content coding, the time limit)
  // comes back with `body_error` set and an empty body instead of failing.
  bool deliver_body_errors = false;
  // Extra trusted certificates (PEM text and/or a file), added to the system store.
  std::string extra_ca_pem;
  std::string extra_ca_file;
};

struct HttpResponse {
  int status = 0;
  std::string reason;  // as the server sent it
  std::vector<Header> headers;
  std::string body;  // content coding already undone
  std::string url;   // the URL the reply came from, after redirects
  std::optional<std::string> body_error;  // see HttpRequest::deliver_body_errors

  // The first header of that name (case-insensitive), or nothing.
  std::optional<std::string_view> header(std::string_view name) const;
};

// Sends the request and reads the whole reply. The client adds Host,
// User-Agent, Accept: */* (unless the caller sets Accept), Accept-Encoding:
// gzip, deflate and Content-Length; it inflates gzip/deflate bodies and refuses
// a body above the cap. Failures are texts naming the origin and what failed,
// never the query or a header value.
boost::asio::awaitable<Outcome<HttpResponse>> http_request(HttpRequest request);

// "403 Forbidden", "404 Not Found", "599 <unknown status code>".
std::string status_text(int code);
// The standard reason phrase, or empty when the code has none.
std::string_view standard_reason(int code);

}  // namespace ordvane::net
