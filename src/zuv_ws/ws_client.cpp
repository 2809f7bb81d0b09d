#include "zuv_ws/ws_client.h"
#include "net/tls.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/buffered_read_stream.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/log.h"

// The socket is read in large pieces below the WebSocket layer (which asks for
// little at a time); closing the connection is the wrapped stream's own.
namespace boost::beast {

template <class Stream, class Buffer>
void teardown(role_type role, buffered_read_stream<Stream, Buffer>& s, boost::system::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, s.next_layer(), ec);
}

template <class Stream, class Buffer, class Handler>
void async_teardown(role_type role, buffered_read_stream<Stream, Buffer>& s, Handler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, s.next_layer(), std::forward<Handler>(handler));
}

}  // namespace boost::beast

namespace ordvane::zuv_ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
// Bytes taken from the socket in one read: many frames of a busy stream.
constexpr std::size_t kSocketRead = 64 * 1024;
template <class Stream>
using Buffered = beast::buffered_read_stream<Stream, beast::flat_buffer>;

std::string url_without_query(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

namespace {

struct Target {
  bool tls = false;
  bool host_is_ip = false;
  std::string host;      // for resolving, SNI and verification
  std::string port;
  std::string host_hdr;  // Host header of the upgrade request
  std::string resource;  // path and query
};

Outcome<Target> parse_target(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return fail("invalid WebSocket URL: " + parsed.error().message());
  Target t;
  std::string scheme(parsed->scheme());
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme == "wss") t.tls = true;
  else if (scheme != "ws") return fail("unsupported URL scheme: " + scheme);
  switch (parsed->host_type()) {
    case boost::urls::host_type::ipv4: t.host = parsed->host_ipv4_address().to_string(); t.host_is_ip = true; break;
    case boost::urls::host_type::ipv6: t.host = parsed->host_ipv6_address().to_string(); t.host_is_ip = true; break;
    default: t.host = parsed->host(); break;
  }
  if (t.host.empty()) return fail("invalid WebSocket URL: no host");
  t.port = parsed->has_port() ? std::string(parsed->port()) : (t.tls ? "443" : "80");
  t.host_hdr = std::string(parsed->encoded_host_and_port());
  t.resource = std::string(parsed->encoded_target());
  if (t.resource.empty() || t.resource.front() != '/') t.resource.insert(0, "/");
  return t;
}

template <class NextLayer>
class BeastConnection final : public WsConnection {
 public:
  template <class... A>
  explicit BeastConnection(std::shared_ptr<ssl::context> ctx, A&&... a) : ctx_(std::move(ctx)), ws_(std::forward<A>(a)...) {
    ws_.next_layer().capacity(kSocketRead);
    ws_.next_layer().buffer().reserve(kSocketRead);
  }

  websocket::stream<NextLayer>& ws() { return ws_; }

  asio::awaitable<WsMessage> read() override {
    auto [ec, n] = co_await ws_.async_read(buffer_, kNoThrow);
    if (!ec) {
      WsMessage m;
      if (ws_.got_text()) {
        m.kind = WsMessage::Kind::Text;
        m.text = beast::buffers_to_string(buffer_.data());
      } else {
        m.kind = WsMessage::Kind::Other;
      }
      buffer_.consume(buffer_.size());
      co_return m;
    }
    if (ec == websocket::error::closed) co_return WsMessage{WsMessage::Kind::Close, {}};
    co_return WsMessage{WsMessage::Kind::Error, ec.message()};
  }

  void on_control(std::function<void()> f) override {
    ws_.control_callback([f = std::move(f)](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::close && f) f();
    });
  }

  asio::awaitable<Outcome<void>> write_text(std::string text) override {
    ws_.text(true);
    auto [ec, n] = co_await ws_.async_write(asio::buffer(text), kNoThrow);
    if (ec) co_return fail(ec.message());
    co_return Outcome<void>{};
  }

  asio::awaitable<void> close(std::chrono::milliseconds limit) override {
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    const websocket::close_reason no_reason;
    co_await (ws_.async_close(no_reason, kNoThrow) || timer.async_wait(kNoThrow));
  }

  void abort() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  std::shared_ptr<ssl::context> ctx_;  // outlives the stream that uses it
  websocket::stream<NextLayer> ws_;
  beast::flat_buffer buffer_;
};

std::string failed(std::string_view what, const boost::system::error_code& ec, const StreamOptions& o) {
  if (ec == beast::error::timeout)
    return "connect timeout (" + logs::seconds_text(o.connect_timeout) + "s)";
  return std::string(what) + ": " + ec.message();
}

template <class Conn>
asio::awaitable<Outcome<void>> upgrade(Conn& conn, const Target& t, const StreamOptions& o) {
  auto [ec] = co_await conn.ws().async_handshake(t.host_hdr, t.resource, kNoThrow);
  if (ec) co_return fail(failed("WebSocket handshake failed", ec, o));
  beast::get_lowest_layer(conn.ws()).expires_never();
  conn.ws().set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                       websocket::stream_base::none(), false});
  co_return Outcome<void>{};
}

}  // namespace

asio::awaitable<Outcome<std::shared_ptr<WsConnection>>> ws_connect(std::string url, const StreamOptions& options) {
  auto target = parse_target(url);
  if (!target) co_return fail(target.error());
  const Target& t = *target;
  auto ex = co_await asio::this_coro::executor;
  const auto deadline = std::chrono::steady_clock::now() + options.connect_timeout;

  tcp::resolver resolver(ex);
  asio::steady_timer timer(ex);
  timer.expires_at(deadline);
  auto raced = co_await (resolver.async_resolve(t.host, t.port, kNoThrow) || timer.async_wait(kNoThrow));
  if (raced.index() == 1) co_return fail("connect timeout (" + logs::seconds_text(options.connect_timeout) + "s)");
  auto [rec, endpoints] = std::get<0>(std::move(raced));
  if (rec) co_return fail(failed("resolving the host failed", rec, options));

  beast::tcp_stream tcp_stream(ex);
  tcp_stream.expires_at(deadline);
  auto [cec, ep] = co_await tcp_stream.async_connect(endpoints, kNoThrow);
  if (cec) co_return fail(failed("connect failed", cec, options));
  tcp_stream.socket().set_option(tcp::no_delay(true));

  if (!t.tls) {
    auto conn = std::make_shared<BeastConnection<Buffered<beast::tcp_stream>>>(nullptr, std::move(tcp_stream));
    auto up = co_await upgrade(*conn, t, options);
    if (!up) co_return fail(up.error());
    co_return std::shared_ptr<WsConnection>(conn);
  }

  auto ctx = net::tls_context(options.extra_ca_pem, {});
  if (!ctx) co_return fail(ctx.error());
  auto conn = std::make_shared<BeastConnection<Buffered<beast::ssl_stream<beast::tcp_stream>>>>(
      *ctx, std::move(tcp_stream), **ctx);
  auto& tls = conn->ws().next_layer().next_layer();
  SSL* native = tls.native_handle();
  if (!t.host_is_ip && !SSL_set_tlsext_host_name(native, t.host.c_str()))
    co_return fail("TLS set-up failed: cannot set the server name");
  X509_VERIFY_PARAM* param = SSL_get0_param(native);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  int set = t.host_is_ip ? X509_VERIFY_PARAM_set1_ip_asc(param, t.host.c_str())
                         : X509_VERIFY_PARAM_set1_host(param, t.host.c_str(), t.host.size());
  if (set != 1) co_return fail("TLS set-up failed: cannot set the expected host name");
  auto [hec] = co_await tls.async_handshake(ssl::stream_base::client, kNoThrow);
  if (hec) co_return fail(failed("TLS handshake failed", hec, options));
  auto up = co_await upgrade(*conn, t, options);
  if (!up) co_return fail(up.error());
  co_return std::shared_ptr<WsConnection>(conn);
}

}  // namespace ordvane::zuv_ws
