/*
 * Sends an HTTP/1.1 request and follows its redirects, opening a new connection for each hop.
 * http_request checks the method and headers, then loops: parse_target splits the URL,
 * exchange_once resolves, connects and, for https, does the TLS handshake, talk writes the request
 * and reads the reply, and decode_content undoes the content coding. One deadline, taken at the
 * start, bounds the network steps of all hops together. Network failures come back as Outcome
 * texts rather than exceptions, because each asynchronous step is awaited with kNoThrow.
 */
#include "net/http_client.h"
#include "net/tls.h"

#include <algorithm>
#include <array>
#include <memory>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#ifndef ORDVANE_VERSION
// Fallback for builds that do not define the version; it ends up in the User-Agent as
// "Ordvane/dev".
#define ORDVANE_VERSION "dev"
#endif

namespace ordvane::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace urls = boost::urls;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Makes co_await return the error code as the first tuple element instead of throwing it, so every
// caller has to look at that element.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

bool header_name_equals(std::string_view a, std::string_view b) {
  // The size check must come first: std::equal walks b for as many characters as a has. Case is
  // folded by hand for A to Z only, so the result does not depend on the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The returned view points into this response's own header list, so it is valid only while the
// response lives and its headers stay unchanged.
std::optional<std::string_view> HttpResponse::header(std::string_view name) const {
  for (const auto& h : headers)
    if (header_name_equals(h.name, name)) return std::string_view(h.value);
  return std::nullopt;
}

std::string_view standard_reason(int code) {
  static constexpr std::pair<int, std::string_view> kReasons[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
      {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"},
  };
  // The views refer to string literals in a static table, so callers may keep them. A code outside
  // the table, such as 599, gives an empty view, which status_text turns into its placeholder.
  for (const auto& [c, text] : kReasons)
    if (c == code) return text;
  return {};
}

std::string status_text(int code) {
  auto reason = standard_reason(code);
  return std::to_string(code) + " " + (reason.empty() ? std::string("<unknown status code>") : std::string(reason));
}

namespace {

// ---- URL target ------------------------------------------------------------------

struct Target {
  // Chooses both the default port and whether exchange_once wraps the socket in TLS.
  bool tls = false;
  std::string host;  // without IPv6 brackets
  std::string port;
  // Host and port as written in the URL, IPv6 brackets included, unlike host, which is the bare
  // form that the resolver and the certificate check take.
  std::string host_header;
  std::string resource;  // path and query
  std::string origin;    // scheme://host[:port] as written
  std::string origin_key;  // normalised, for same-origin checks
  // An IP address gets no server name in the handshake and is matched against the certificate's IP
  // entries instead of its DNS names.
  bool host_is_ip = false;
};

Outcome<Target> parse_target(std::string_view url) {
  // The bytes are read as unsigned so that values above 0x7F do not turn negative and match the
  // lower test; those are left for the URL parser to judge.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return fail("invalid URL: it contains a control character or a space");
  // The absolute-URI grammar has no fragment, so a URL with "#..." fails here. That is why the
  // redirect code strips the fragment before calling this.
  auto parsed = urls::parse_absolute_uri(url);
  if (!parsed) return fail("invalid URL: " + parsed.error().message());
  Target t;
  if (parsed->scheme_id() == urls::scheme::https)
    t.tls = true;
  else if (parsed->scheme_id() != urls::scheme::http)
    return fail("invalid URL: the scheme must be http or https");
  if (parsed->encoded_host().empty()) return fail("invalid URL: no host");
  // The address accessor gives the IPv6 text without brackets: "[::1]" in the URL becomes "::1".
  if (parsed->host_type() == urls::host_type::ipv6) {
    t.host = std::string(parsed->encoded_host_address());
    t.host_is_ip = true;
  } else {
    t.host = parsed->host();
    t.host_is_ip = parsed->host_type() == urls::host_type::ipv4;
  }
  // Host names ignore case, so lowering them lets origin_key be compared as plain text.
  std::transform(t.host.begin(), t.host.end(), t.host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const char* default_port = t.tls ? "443" : "80";
  t.port = parsed->has_port() && !parsed->port().empty() ? std::string(parsed->port()) : default_port;
  t.host_header = std::string(parsed->encoded_host_and_port());
  t.resource = std::string(parsed->encoded_target());
  if (t.resource.empty() || t.resource.front() != '/') t.resource.insert(0, "/");
  t.origin = std::string(parsed->scheme()) + "://" + std::string(parsed->encoded_host_and_port());
  t.origin_key = (t.tls ? "https://" : "http://") + t.host + ":" + t.port;
  return t;
}

// ---- content coding ----------------------------------------------------------------

// Inflates a gzip, zlib or raw deflate stream (window_bits picks which).
Outcome<std::string> inflate_with(std::string_view in, int window_bits, std::size_t cap) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return fail("inflate set-up failed");
  std::string out;
  // First guess of four times the input, at least 4096 and at most cap: 100 bytes start with 4096,
  // 10,000 bytes with 40,000.
  out.resize(std::min<std::size_t>(cap, std::max<std::size_t>(in.size() * 4, 4096)));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(0);
  std::size_t in_left = in.size();
  std::size_t produced = 0;
  int rc = Z_OK;
  while (true) {
    // zlib counts input in a uInt, which can be narrower than size_t, so long input is fed in
    // pieces of at most 1 GiB. next_in needs no update because inflate advances it itself.
    if (z.avail_in == 0 && in_left > 0) {
      auto chunk = std::min<std::size_t>(in_left, 1u << 30);
      z.avail_in = static_cast<uInt>(chunk);
      in_left -= chunk;
    }
    // The buffer is full while the stream has not ended: double it, or give up if it already has
    // cap bytes.
    if (produced == out.size()) {
      if (out.size() >= cap) {
        inflateEnd(&z);
        return fail("body exceeds " + std::to_string(cap) + " bytes once decoded");
      }
      out.resize(std::min(cap, out.size() * 2));
    }
    auto room = std::min<std::size_t>(out.size() - produced, 1u << 30);
    // Set again on every pass because resize may have moved the buffer.
    z.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    // avail_out is now what was left over, so the difference is what this call wrote.
    produced += room - z.avail_out;
    if (rc == Z_STREAM_END) break;
    // With no input left and room in the output, Z_BUF_ERROR means zlib can make no more progress.
    // Without this break the loop would spin forever.
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && in_left == 0) break;  // input ended early
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;
  }
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return fail(rc == Z_BUF_ERROR ? "compressed body is truncated" : "compressed body is corrupt");
  out.resize(produced);
  return out;
}

// The cap applies to decoded bytes here; talk has already applied the same number to the bytes
// received. A coding outside the ones handled below is an error, so the caller never gets
// undecoded data as the body.
Outcome<std::string> decode_content(std::string body, std::string_view coding, std::size_t cap) {
  std::string c(coding);
  std::transform(c.begin(), c.end(), c.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  // A blank value survives both erases: the first gets npos and empties the string, then npos + 1
  // wraps to 0 in the second.
  c.erase(0, c.find_first_not_of(" \t"));
  c.erase(c.find_last_not_of(" \t") + 1);
  if (c.empty() || c == "identity") return body;
  // In zlib's window_bits, 15 is the largest window with a zlib wrapper, adding 16 expects a gzip
  // wrapper, and a negative value means raw deflate.
  if (c == "gzip" || c == "x-gzip") return inflate_with(body, 15 + 16, cap);
  if (c == "deflate") {
    // Servers send either the zlib wrapper (correct) or raw deflate.
    auto wrapped = inflate_with(body, 15, cap);
    // A body over the cap is not tried again as raw deflate, since that would replace the real
    // reason with a misleading one. The test looks for "exceeds" in the text from inflate_with, so
    // the two must change together.
    if (wrapped.ok() || wrapped.error().find("exceeds") != std::string::npos) return wrapped;
    return inflate_with(body, -15, cap);
  }
  return fail("unsupported content encoding " + c);
}

// ---- one exchange ------------------------------------------------------------------

struct Exchange {
  const Target& target;
  // Fixed point in time used by the steps, while timeout below only serves to word the error.
  Clock::time_point deadline;
  std::chrono::milliseconds timeout;
  std::size_t cap;
  bool deliver_body_errors;
};

std::string timed_out(const Exchange& x) {
  auto ms = x.timeout.count();
  // Whole seconds are shown as such: 30000 gives "30 s", 1500 gives "1500 ms".
  std::string limit = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return "request timed out after " + limit + " (" + x.target.origin + ")";
}

std::string failed(const Exchange& x, std::string_view stage, const boost::system::error_code& ec) {
  // An aborted operation is worded as a timeout too, whatever cancelled it.
  if (ec == beast::error::timeout || ec == asio::error::operation_aborted) return timed_out(x);
  return std::string(stage) + " failed (" + x.target.origin + "): " + ec.message();
}

// A reply before decoding. When body_error is set, the status and headers are good and the body is
// empty.
struct Raw {
  http::response<http::string_body> res;
  std::optional<std::string> body_error;
};

// Runs over either the plain or the TLS stream; the deadline is set on the TCP layer beneath,
// which does the timing for both. The header is read separately from the body so that a later
// failure can still deliver the status and headers.
template <class Stream>
asio::awaitable<Outcome<Raw>> talk(Stream& stream, const Exchange& x, const http::request<http::string_body>& req) {
  auto& lowest = beast::get_lowest_layer(stream);
  lowest.expires_at(x.deadline);
  auto [wec, written] = co_await http::async_write(stream, req, kNoThrow);
  if (wec) co_return fail(failed(x, "sending the request", wec));
  // The header read may already pull in part of the body. Those bytes wait in this buffer, so the
  // body read must be given the same one.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.header_limit(256 * 1024);
  parser.body_limit(x.cap);
  lowest.expires_at(x.deadline);
  auto [hec, hread] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
  if (hec == http::error::end_of_stream)
    co_return fail("connection closed before a reply (" + x.target.origin + ")");
  // body_limit with a finished header is let through: the header is usable, and the code below
  // decides whether the error fails the call or is delivered with the reply.
  if (hec && !(hec == http::error::body_limit && parser.is_header_done()))
    co_return fail(failed(x, "reading the reply", hec));
  // A Content-Length above the cap is refused as soon as the header is read.
  boost::system::error_code rec = hec;
  if (!rec) {
    // Room for the padding from the start, so the body is not copied to add it
    // later (the string body's own reserve of the length does not shrink it).
    if (auto n = parser.content_length(); n && !parser.is_done()) parser.get().body().reserve(*n + kBodyPadding);
    std::tie(rec, std::ignore) = co_await http::async_read(stream, buffer, parser, kNoThrow);
  }
  if (!rec) co_return Raw{parser.release(), std::nullopt};
  std::string why = rec == http::error::body_limit
                        ? "read error (" + x.target.origin + "): body exceeds " + std::to_string(x.cap) + " bytes"
                        : failed(x, "reading the reply body", rec);
  if (!x.deliver_body_errors) co_return fail(why);
  Raw partial{parser.release(), std::move(why)};
  // Drops whatever part had arrived, so a caller cannot mistake it for the whole body.
  partial.res.body().clear();
  co_return partial;
}

asio::awaitable<Outcome<Raw>> exchange_once(const Exchange& x,
                                                                          const http::request<http::string_body>& req,
                                                                          const HttpRequest& options) {
  using namespace asio::experimental::awaitable_operators;
  auto ex = co_await asio::this_coro::executor;
  const Target& t = x.target;

  tcp::resolver resolver(ex);
  asio::steady_timer timer(ex);
  timer.expires_at(x.deadline);
  // The resolver has no expiry of its own, so it races a timer set to the deadline; the loser is
  // cancelled. Since neither side throws, the first to finish wins: index 0 is the resolver, 1 the
  // timer.
  auto raced = co_await (resolver.async_resolve(t.host, t.port, kNoThrow) || timer.async_wait(kNoThrow));
  if (raced.index() == 1) co_return fail(timed_out(x));
  auto [rec, endpoints] = std::get<0>(std::move(raced));
  if (rec) co_return fail(failed(x, "resolving the host", rec));

  beast::tcp_stream tcp_stream(ex);
  tcp_stream.expires_at(x.deadline);
  // Tries the resolved addresses in turn until one accepts, all under the one deadline.
  auto [cec, ep] = co_await tcp_stream.async_connect(endpoints, kNoThrow);
  if (cec) co_return fail(failed(x, "connecting", cec));

  if (!t.tls) {
    auto reply = co_await talk(tcp_stream, x, req);
    // The reply is already in hand, so an error while closing is ignored.
    boost::system::error_code ignored;
    tcp_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    co_return reply;
  }

  auto ctx = tls_context(options.extra_ca_pem, options.extra_ca_file);
  if (!ctx) co_return fail(ctx.error());
  // The socket moves into the TLS stream; from here on it is reached only through
  // get_lowest_layer.
  beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp_stream), *ctx.value());
  SSL* native = stream.native_handle();
  // The server name lets a host serving several sites pick the right certificate, so it must be
  // set before the handshake. The extension does not allow IP addresses.
  if (!t.host_is_ip && !SSL_set_tlsext_host_name(native, t.host.c_str()))
    co_return fail("TLS set-up failed (" + t.origin + "): cannot set the server name");
  X509_VERIFY_PARAM* param = SSL_get0_param(native);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // Peer verification alone only proves that a trusted authority signed the certificate. This adds
  // the check that it was issued for this host, and it too must precede the handshake.
  int set = t.host_is_ip ? X509_VERIFY_PARAM_set1_ip_asc(param, t.host.c_str())
                         : X509_VERIFY_PARAM_set1_host(param, t.host.c_str(), t.host.size());
  if (set != 1) co_return fail("TLS set-up failed (" + t.origin + "): cannot set the expected host name");
  beast::get_lowest_layer(stream).expires_at(x.deadline);
  auto [hec] = co_await stream.async_handshake(ssl::stream_base::client, kNoThrow);
  if (hec) co_return fail(failed(x, "TLS handshake", hec));
  auto reply = co_await talk(stream, x, req);
  boost::system::error_code ignored;
  // Closes the TCP socket directly, without waiting for the peer to answer a TLS close message.
  beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
  co_return reply;
}

bool is_redirect(unsigned status) {
  // Other 3xx replies, such as 300 and 304, are handed to the caller as they are.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Used for the method and header names: printable ASCII without separators, so neither can contain
// a space, a colon or a line break.
bool valid_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) !=
                                      std::string_view::npos)
      return false;
  return true;
}

bool valid_header_value(std::string_view s) {
  // Tab is the one control character allowed. Refusing CR and LF keeps a value from starting a new
  // header line.
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

bool is_secret(const HttpRequest& r, std::string_view name) {
  for (std::string_view s : {"x-api-key", "authorization", "proxy-authorization", "cookie"})
    if (header_name_equals(name, s)) return true;
  for (const auto& s : r.secret_headers)
    if (header_name_equals(name, s)) return true;
  return false;
}

}  // namespace

// The request is taken by value: the coroutine needs it across suspensions, and redirects change
// its method, body and headers.
asio::awaitable<Outcome<HttpResponse>> http_request(HttpRequest request) {
  // Taken once, outside the loop, so a chain of redirects cannot extend the time allowed.
  const auto deadline = Clock::now() + request.timeout;
  if (!valid_token(request.method)) co_return fail("invalid HTTP method");
  for (const auto& h : request.headers) {
    if (!valid_token(h.name)) co_return fail("invalid header name");
    if (!valid_header_value(h.value)) co_return fail("invalid value for header " + h.name);
  }

  std::string url = request.url;
  for (int hop = 0;; ++hop) {
    auto target = parse_target(url);
    if (!target) co_return fail(target.error());
    const Target& t = target.value();

    http::request<http::string_body> req;
    req.method_string(request.method);
    req.target(t.resource);
    req.version(11);
    req.set(http::field::host, t.host_header);
    req.set(http::field::user_agent, "Ordvane/" ORDVANE_VERSION);
    req.set(http::field::accept, "*/*");
    req.set(http::field::accept_encoding, "gzip, deflate");
    // Each hop has its own connection, so the server is told not to keep it open.
    req.set(http::field::connection, "close");
    for (const auto& h : request.headers) {
      // These two are computed here; a caller's value could contradict the URL or the body
      // actually sent.
      if (header_name_equals(h.name, "host") || header_name_equals(h.name, "content-length")) continue;
      // set replaces, so a caller's header overrides the defaults above, and the last of several
      // with the same name wins.
      req.set(h.name, h.value);
    }
    // An empty POST or PUT goes through here as well, so that it carries "Content-Length: 0".
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
      req.body() = request.body;
      req.prepare_payload();
    }

    Exchange x{t, deadline, request.timeout, request.body_cap, request.deliver_body_errors};
    auto raw = co_await exchange_once(x, req, request);
    if (!raw) co_return fail(raw.error());
    auto& res = raw->res;

    const unsigned status = res.result_int();
    auto location = res.find(http::field::location);
    // With max_redirects at 0, or without a Location, the redirect reply itself is returned.
    if (is_redirect(status) && location != res.end() && request.max_redirects > 0) {
      // With a limit of 5, hops 0 to 4 may redirect; a redirect answering the sixth request fails.
      if (hop >= request.max_redirects) co_return fail("too many redirects (" + t.origin + ")");
      auto base = urls::parse_absolute_uri(url);
      auto ref = urls::parse_uri_reference(location->value());
      if (!base || !ref) co_return fail("redirect to an invalid location (" + t.origin + ")");
      urls::url next;
      auto resolved = urls::resolve(*base, *ref, next);
      if (!resolved) co_return fail("redirect to an invalid location (" + t.origin + ")");
      next.remove_fragment();
      auto next_target = parse_target(next.buffer());
      if (!next_target) co_return fail("redirect to an invalid location (" + t.origin + ")");
      if (t.tls && !next_target->tls) co_return fail("redirect from https to http refused (" + t.origin + ")");
      // The headers are erased from the request itself, so they stay gone even if a later hop
      // returns to the first origin.
      if (next_target->origin_key != t.origin_key)
        std::erase_if(request.headers, [&](const Header& h) { return is_secret(request, h.name); });
      // These cases go on as a GET without a body, so the content type goes too; 307 and 308
      // repeat the method and body unchanged.
      if (status == 303 || ((status == 301 || status == 302) && request.method == "POST")) {
        request.method = "GET";
        request.body.clear();
        std::erase_if(request.headers, [](const Header& h) { return header_name_equals(h.name, "content-type"); });
      }
      url = std::string(next.buffer());
      continue;
    }

    HttpResponse out;
    out.status = static_cast<int>(status);
    out.reason = std::string(res.reason());
    out.url = url;
    out.headers.reserve(std::distance(res.begin(), res.end()));
    std::string coding;
    for (const auto& f : res) {
      // Headers are copied as received, so after inflating, Content-Length and Content-Encoding
      // still describe the body as it was sent.
      out.headers.push_back({std::string(f.name_string()), std::string(f.value())});
      if (f.name() == http::field::content_encoding) coding = std::string(f.value());
    }
    if (raw->body_error) {
      out.body_error = std::move(raw->body_error);
      co_return out;
    }
    auto body = decode_content(std::move(res.body()), coding, request.body_cap);
    if (!body) {
      std::string why = "read error (" + t.origin + "): " + body.error();
      if (!request.deliver_body_errors) co_return fail(why);
      out.body_error = std::move(why);
      co_return out;
    }
    out.body = std::move(body.value());
    // Spare room behind the body lets JSON readers that need padding use it in
    // place; already there unless the body was chunked or inflated.
    out.body.reserve(out.body.size() + kBodyPadding);
    co_return out;
  }
}

}  // namespace ordvane::net
