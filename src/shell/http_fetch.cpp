/*
 * Performs one HTTP GET as a coroutine and returns the status with the whole body, or a failure
 * with a message. http_get splits the address, resolves and connects, then hands a plain or a TLS
 * stream to the exchange template, which sends the request and reads the reply. Redirects are not
 * followed and an error status still counts as a reply, so callers have to look at the status
 * themselves.
 */
#include "shell/http_fetch.h"

#include <chrono>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>

namespace ordvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Renewed for each read, so a long download may take far more than 30 seconds in total as long as
// data keeps arriving.
constexpr auto kStepTimeout = std::chrono::seconds(30);
// Errors come back as the first element of the result instead of being thrown, which is why a
// check follows each such await.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Beast keeps a stream's deadline timer waiting after the last step; ending the
// deadline lets the runtime wind down at once.
struct DeadlineOff {
  // A reference, so the guard has to be declared after its stream: it is then destroyed first.
  beast::tcp_stream& tcp;
  ~DeadlineOff() {
    tcp.expires_never();
    boost::system::error_code ec;
    // http_get and exchange both guard the same socket, so this can run twice; closing a closed
    // socket does nothing. The error-code form keeps the destructor from throwing.
    tcp.socket().close(ec);
  }
};

// `tcp` is the lowest layer of `stream`, or the same object without TLS. Deadlines are set on
// `tcp`, while data goes through `stream`.
template <class Stream>
asio::awaitable<Outcome<HttpReply>> exchange(Stream& stream, beast::tcp_stream& tcp, const std::string& host,
                                             const std::string& target, std::size_t max_body,
                                             const FetchProgress& progress) {
  DeadlineOff off{tcp};
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, host);
  req.set(http::field::user_agent, "Ordvane updater");
  tcp.expires_after(kStepTimeout);
  auto [wec, wn] = co_await http::async_write(stream, req, use_tuple);
  if (wec) co_return fail("the update request could not be sent: " + wec.message());

  // Shared by the header and body reads, because reading the header may already pull in the first
  // bytes of the body.
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Has to be set before the first read. A body that grows past the limit ends the read with an
  // error.
  parser.body_limit(max_body);
  tcp.expires_after(kStepTimeout);
  auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
  if (hec) co_return fail("the update server did not answer: " + hec.message());
  // The header is read on its own so that the length can be announced before the body arrives.
  if (progress) progress(true, parser.content_length() ? static_cast<std::size_t>(*parser.content_length()) : 0);
  std::size_t seen = 0;
  while (!parser.is_done()) {
    tcp.expires_after(kStepTimeout);
    auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, use_tuple);
    if (ec) co_return fail("the update download failed: " + ec.message());
    std::size_t now = parser.get().body().size();
    // A read may bring no body bytes, for example only chunk framing, and is then not reported.
    // Growth from 4096 to 10240 bytes reports 6144.
    if (progress && now > seen) progress(false, now - seen);
    seen = now;
  }
  HttpReply r;
  r.status = parser.get().result_int();
  r.body = std::move(parser.get().body());
  co_return r;
}

}  // namespace

// `url` is taken by value so that it lives in the coroutine frame: the body starts only when
// awaited, and `parsed` is a view into the string.
asio::awaitable<Outcome<HttpReply>> http_get(std::string url, std::size_t max_body, FetchProgress progress) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) co_return fail("invalid update address");
  std::string scheme = parsed->scheme();
  bool tls = scheme == "https";
  if (!tls && scheme != "http") co_return fail("invalid update address");
  std::string host = parsed->host();
  std::string port = parsed->has_port() ? std::string(parsed->port()) : (tls ? "443" : "80");
  std::string target = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
  std::string host_header = parsed->has_port() ? host + ":" + port : host;

  auto ex = co_await asio::this_coro::executor;
  asio::ip::tcp::resolver resolver(ex);
  auto [rec, endpoints] = co_await resolver.async_resolve(host, port, use_tuple);
  if (rec) co_return fail("the update server cannot be found: " + rec.message());

  if (!tls) {
    beast::tcp_stream stream(ex);
    DeadlineOff off{stream};
    stream.expires_after(kStepTimeout);
    auto [cec, ep] = co_await stream.async_connect(endpoints, use_tuple);
    if (cec) co_return fail("the update server cannot be reached: " + cec.message());
    co_return co_await exchange(stream, stream, host_header, target, max_body, progress);
  }
  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_default_verify_paths();
  // The certificate chain must lead to one of the system's roots, and the callback below also
  // requires the certificate to name `host`, without the port.
  ctx.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(ex, ctx);
  stream.set_verify_callback(asio::ssl::host_name_verification(host));
  DeadlineOff off{beast::get_lowest_layer(stream)};
  // Tells the server which host is wanted so that it can choose the matching certificate; this has
  // to happen before the handshake.
  if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str()))
    co_return fail("the update server's name cannot be used for TLS");
  beast::get_lowest_layer(stream).expires_after(kStepTimeout);
  auto [cec, ep] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, use_tuple);
  if (cec) co_return fail("the update server cannot be reached: " + cec.message());
  // No new deadline is set here, so connecting and the handshake share one span of 30 seconds.
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, use_tuple);
  if (hec) co_return fail("the update server's certificate is not accepted: " + hec.message());
  co_return co_await exchange(stream, beast::get_lowest_layer(stream), host_header, target, max_body, progress);
}

}  // namespace ordvane
