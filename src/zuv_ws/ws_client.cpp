/*
 * Opens a client WebSocket over plain TCP or TLS and does the framing on it directly. ws_connect
 * parses the URL, resolves, connects, does the TLS handshake for wss and calls upgrade, which
 * checks the HTTP answer and passes surplus bytes to the FrameReader. From then on read turns
 * bytes into messages and answers pings and closes itself. Its answers, write_text and close all
 * write through send, which lets one frame out at a time. The flags they share have no lock, so
 * all calls must run on one strand.
 */
#include "zuv_ws/ws_client.h"
#include "net/tls.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/detail/hybi13.hpp>
#include <boost/beast/websocket/detail/prng.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/url/parse.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "core/log.h"
#include "zuv_ws/frame_reader.h"

namespace ordvane::zuv_ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;
// Makes each awaited operation hand back its error code as a value instead of throwing, so
// failures can be turned into result texts or messages.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::string url_without_query(std::string_view url) { return std::string(url.substr(0, url.find('?'))); }

namespace {

struct Target {
  bool tls = false;
  // Decides whether the certificate is matched against an address or a name, and whether a server
  // name is sent at all.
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
  // Address literals are rebuilt from their parsed value, which drops the brackets of IPv6: [::1]
  // becomes ::1, the form the resolver and the certificate check take. The Host header below keeps
  // the brackets.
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

// The close code our answer to a failed read carries, as Beast's stream sends it.
std::uint16_t failure_close_code(const error_code& ec) {
  // Standard close codes: 1009 for a message that is too big, 1007 for a payload that does not fit
  // its type, such as text that is not UTF-8, and 1002, protocol error, for the rest.
  if (ec == websocket::error::message_too_big) return 1009;
  if (ec == websocket::error::bad_frame_payload) return 1007;
  return 1002;
}

// One connection after the upgrade. Everything runs on the session's strand:
// one read at a time, and writes take turns (a pong, our close and the
// session's frames never overlap on the stream).
template <class Stream>
class RawConnection final : public WsConnection, public std::enable_shared_from_this<RawConnection<Stream>> {
 public:
  // The context is null for plain TCP. The remaining arguments build the stream, whose executor
  // the timers then take, so stream_ must be declared before them.
  template <class... A>
  explicit RawConnection(std::shared_ptr<ssl::context> ctx, A&&... a)
      : ctx_(std::move(ctx)),
        stream_(std::forward<A>(a)...),
        write_done_(stream_.get_executor()),
        read_done_(stream_.get_executor()),
        close_limit_(stream_.get_executor()) {
    // These two timers serve as wake-up signals: they never expire by themselves, and cancel()
    // resumes whoever waits. A cancel with nobody waiting is not remembered, so waiters test the
    // flags in a loop.
    write_done_.expires_at(asio::steady_timer::time_point::max());
    read_done_.expires_at(asio::steady_timer::time_point::max());
  }

  Stream& stream() { return stream_; }
  FrameReader& frames() { return frames_; }

  // Appends at least one message before returning. Frames already buffered, including those
  // upgrade fed in, are parsed before the socket is read. After a close or an error, a further
  // call yields a "closed" error without touching the stream.
  asio::awaitable<void> read(std::vector<WsMessage>& out) override {
    reading_ = true;
    const std::size_t first = out.size();
    while (out.size() == first) {
      if (ended_) {
        out.push_back({WsMessage::Kind::Error, make_error_code(websocket::error::closed).message()});
        break;
      }
      incoming_.clear();
      // A parse can yield good frames and an error together; the good ones are handled first, and
      // the error ends the reading afterwards.
      const error_code bad = frames_.parse(incoming_);
      for (auto& in : incoming_) {
        // once we said goodbye, only the server's close still matters
        if (in.kind == WsIncoming::Kind::Text) {
          if (!close_sent_) out.push_back({WsMessage::Kind::Text, std::move(in.payload)});
        } else if (in.kind == WsIncoming::Kind::Binary || in.kind == WsIncoming::Kind::Pong) {
          if (!close_sent_) out.push_back({WsMessage::Kind::Other, {}});
        } else {
          co_await answer(in, out);
          // Frames that arrived behind the server's close, or behind a ping whose pong could not
          // be sent, are dropped.
          if (ended_) break;
        }
      }
      if (ended_) break;
      if (bad) {
        if (!close_sent_) {
          close_sent_ = true;
          (void)co_await send(client_frame(WsOpcode::Close, close_payload(failure_close_code(bad)), mask()));
        }
        end_reading(bad, out);
        break;
      }
      // When all that arrived was text dropped after our close, nothing was appended and the loop
      // reads on, waiting for the server's close.
      if (out.size() != first) break;
      auto room = frames_.prepare();
      auto [ec, n] = co_await stream_.async_read_some(asio::buffer(room.data(), room.size()), kNoThrow);
      if (ec) {
        end_reading(ec, out);
        break;
      }
      frames_.commit(n);
    }
  }

  asio::awaitable<Outcome<void>> write_text(std::string text) override {
    // no data frame follows our close (sent on our own or in answer to the
    // server's), as Beast's stream refuses a write once it is closing
    if (close_sent_) co_return fail(make_error_code(websocket::error::closed).message());
    // client_frame builds the whole masked frame as a new string, which send then owns for the
    // length of the write.
    error_code ec = co_await send(client_frame(WsOpcode::Text, text, mask()));
    if (ec) co_return fail(ec.message());
    co_return Outcome<void>{};
  }

  // Sends our close unless one went out already, then waits until the reading has ended, by the
  // server's close or an error. The wait is skipped when read was never called, as nobody would
  // see the answer.
  asio::awaitable<void> close(std::chrono::milliseconds limit) override {
    // Past the limit the connection is torn down, which ends the waits below.
    close_limit_.expires_after(limit);
    // The handler holds a weak pointer, so a pending timer does not keep the connection alive.
    // When the timer is cancelled, ec is set and abort is not called.
    close_limit_.async_wait([w = this->weak_from_this()](error_code ec) {
      if (auto self = w.lock(); self && !ec) self->abort();
    });
    if (!close_sent_ && !broken_) {
      // Set before the send suspends, so that a read running meanwhile does not send a second
      // close and write_text refuses new frames at once.
      close_sent_ = true;
      (void)co_await send(client_frame(WsOpcode::Close, {}, mask()));
    }
    while (reading_ && !ended_ && !aborted_) co_await read_done_.async_wait(kNoThrow);
    // Reading ended in time, so the timer must not go on to abort.
    close_limit_.cancel();
  }

  // Drops the TCP socket at once, without a WebSocket close or a TLS shutdown. Pending reads and
  // writes then complete with an error. Errors are ignored, so repeated calls are harmless.
  void abort() override {
    // Set before read_done_ is cancelled, so the woken close sees it and leaves its loop.
    aborted_ = true;
    error_code ignored;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).socket().close(ignored);
    read_done_.cancel();
  }

 private:
  // Masks come from Beast's secure generator, as its own stream takes them:
  // a server or proxy on the way must not be able to predict the next one.
  std::uint32_t mask() { return websocket::detail::make_prng(true)(); }

  // A ping gets its pong, a close our close with the server's code.
  asio::awaitable<void> answer(WsIncoming& in, std::vector<WsMessage>& out) {
    switch (in.kind) {
      case WsIncoming::Kind::Ping: {
        if (close_sent_) break;
        error_code ec = co_await send(client_frame(WsOpcode::Pong, in.payload, mask()));
        if (ec) {
          end_reading(ec, out);
          co_return;
        }
        // The ping is reported as Other, so the session sees that the server is alive and its read
        // timeout starts over.
        out.push_back({WsMessage::Kind::Other, {}});
        break;
      }
      case WsIncoming::Kind::Close:
        if (!close_sent_) {
          // The flag goes up before the answer is sent, so no second close follows. A close with
          // code 0 is answered with 1000, normal closure.
          close_sent_ = true;
          (void)co_await send(client_frame(WsOpcode::Close, close_payload(in.close_code ? in.close_code : 1000), mask()));
        }
        out.push_back({WsMessage::Kind::Close, {}});
        ended_ = true;
        read_done_.cancel();
        break;
      default: break;
    }
  }

  void end_reading(const error_code& ec, std::vector<WsMessage>& out) {
    out.push_back({WsMessage::Kind::Error, ec.message()});
    ended_ = true;
    // The first error is kept: later sends return the original cause instead of a follow-on one.
    if (!broken_) broken_ = true, broken_ec_ = ec;
    read_done_.cancel();
  }

  // Writes one frame whole, after any write still under way; a connection
  // whose write or read failed takes no more.
  asio::awaitable<error_code> send(std::string frame) {
    while (writing_) co_await write_done_.async_wait(kNoThrow);
    // Checked after the wait for a turn, because the write before this one may have failed or the
    // connection been aborted in the meantime.
    if (broken_) co_return broken_ec_;
    if (aborted_) co_return make_error_code(asio::error::operation_aborted);
    writing_ = true;
    auto [ec, n] = co_await asio::async_write(stream_, asio::buffer(frame), kNoThrow);
    writing_ = false;
    // This wakes all waiting writers. The first to resume sets writing_ again, and the others find
    // it set and go back to waiting.
    write_done_.cancel();
    if (ec && !broken_) broken_ = true, broken_ec_ = ec;
    co_return ec;
  }

  std::shared_ptr<ssl::context> ctx_;  // outlives the stream that uses it
  Stream stream_;
  FrameReader frames_;
  std::vector<WsIncoming> incoming_;
  asio::steady_timer write_done_;   // wakes writers waiting for their turn
  asio::steady_timer read_done_;    // wakes a close waiting for the reading to end
  asio::steady_timer close_limit_;
  bool writing_ = false, broken_ = false, close_sent_ = false;
  // reading_ means that read was called at least once and is never cleared; ended_ means that no
  // more messages will come from the stream.
  bool reading_ = false, ended_ = false, aborted_ = false;
  error_code broken_ec_;
};

// Beast reports a passed stream deadline as its own timeout error; that gets the same text as a
// resolver timeout, whatever step it hit.
std::string failed(std::string_view what, const error_code& ec, const StreamOptions& o) {
  if (ec == beast::error::timeout)
    return "connect timeout (" + logs::seconds_text(o.connect_timeout) + "s)";
  return std::string(what) + ": " + ec.message();
}

// The answer to the upgrade request, checked as Beast's own handshake does.
error_code check_upgrade(const http::response<http::string_body>& res, std::string_view key) {
  if (res.result() != http::status::switching_protocols) return websocket::error::upgrade_declined;
  // Beast writes HTTP/1.1 as 11.
  if (res.version() != 11) return websocket::error::bad_http_version;
  auto connection = res.find(http::field::connection);
  if (connection == res.end()) return websocket::error::no_connection;
  // The header is a comma-separated list matched without regard to case, so "keep-alive, Upgrade"
  // passes.
  if (!http::token_list{connection->value()}.exists("upgrade")) return websocket::error::no_connection_upgrade;
  auto upgrade = res.find(http::field::upgrade);
  if (upgrade == res.end()) return websocket::error::no_upgrade;
  if (!http::token_list{upgrade->value()}.exists("websocket")) return websocket::error::no_upgrade_websocket;
  auto accept = res.find(http::field::sec_websocket_accept);
  if (accept == res.end()) return websocket::error::no_sec_accept;
  websocket::detail::sec_ws_accept_type expected;
  // The accept value is a hash of the key we sent and a fixed text, so a match shows that the
  // server handled this very request as a WebSocket upgrade.
  websocket::detail::make_sec_ws_accept(expected, key);
  if (beast::string_view(expected.data(), expected.size()) != accept->value()) return websocket::error::bad_sec_accept;
  return {};
}

template <class Conn>
asio::awaitable<Outcome<void>> upgrade(Conn& conn, const Target& t, const StreamOptions& o) {
  websocket::detail::sec_ws_key_type key;
  websocket::detail::make_sec_ws_key(key);
  const std::string_view key_text(key.data(), key.size());
  http::request<http::empty_body> req{http::verb::get, t.resource, 11};
  req.set(http::field::host, t.host_hdr);
  req.set(http::field::upgrade, "websocket");
  req.set(http::field::connection, "upgrade");
  req.set(http::field::sec_websocket_key, key_text);
  req.set(http::field::sec_websocket_version, "13");
  auto [wec, wn] = co_await http::async_write(conn.stream(), req, kNoThrow);
  if (wec) co_return fail(failed("WebSocket handshake failed", wec, o));
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  auto [rec, rn] = co_await http::async_read(conn.stream(), buffer, res, kNoThrow);
  // The answer is checked only if it was read whole; either kind of error then takes the same path
  // out.
  if (!rec) rec = check_upgrade(res, key_text);
  if (rec) co_return fail(failed("WebSocket handshake failed", rec, o));
  // Lifts the connect deadline, which would otherwise cut off the established connection; quiet
  // periods are the session's concern from here on.
  beast::get_lowest_layer(conn.stream()).expires_never();
  // frames the server sent right behind its answer
  const auto rest = buffer.data();
  conn.frames().feed(std::string_view(static_cast<const char*>(rest.data()), rest.size()));
  co_return Outcome<void>{};
}

}  // namespace

asio::awaitable<Outcome<std::shared_ptr<WsConnection>>> ws_connect(std::string url, const StreamOptions& options) {
  auto target = parse_target(url);
  if (!target) co_return fail(target.error());
  const Target& t = *target;
  auto ex = co_await asio::this_coro::executor;
  // One point in time bounds all the steps: with 10 seconds, a resolve that takes 4 leaves 6 for
  // the rest.
  const auto deadline = std::chrono::steady_clock::now() + options.connect_timeout;

  tcp::resolver resolver(ex);
  asio::steady_timer timer(ex);
  timer.expires_at(deadline);
  // The resolver has no deadline of its own, so it races a timer and the loser is cancelled. Index
  // 0 is the resolver, even if it failed; index 1 is the timeout.
  auto raced = co_await (resolver.async_resolve(t.host, t.port, kNoThrow) || timer.async_wait(kNoThrow));
  if (raced.index() == 1) co_return fail("connect timeout (" + logs::seconds_text(options.connect_timeout) + "s)");
  auto [rec, endpoints] = std::get<0>(std::move(raced));
  if (rec) co_return fail(failed("resolving the host failed", rec, options));

  beast::tcp_stream tcp_stream(ex);
  tcp_stream.expires_at(deadline);
  auto [cec, ep] = co_await tcp_stream.async_connect(endpoints, kNoThrow);
  if (cec) co_return fail(failed("connect failed", cec, options));
  // Subscription frames and pongs are small; without this, the system may hold them back to merge
  // them with later data.
  tcp_stream.socket().set_option(tcp::no_delay(true));

  if (!t.tls) {
    auto conn = std::make_shared<RawConnection<beast::tcp_stream>>(nullptr, std::move(tcp_stream));
    auto up = co_await upgrade(*conn, t, options);
    if (!up) co_return fail(up.error());
    co_return std::shared_ptr<WsConnection>(conn);
  }

  auto ctx = net::tls_context(options.extra_ca_pem, {});
  if (!ctx) co_return fail(ctx.error());
  // The connection shares ownership of the context, while the TLS stream itself is built from a
  // plain reference to it.
  auto conn = std::make_shared<RawConnection<beast::ssl_stream<beast::tcp_stream>>>(*ctx, std::move(tcp_stream), **ctx);
  auto& tls = conn->stream();
  SSL* native = tls.native_handle();
  // The server name extension carries DNS names, not addresses, so it is left out for an address
  // literal.
  if (!t.host_is_ip && !SSL_set_tlsext_host_name(native, t.host.c_str()))
    co_return fail("TLS set-up failed: cannot set the server name");
  X509_VERIFY_PARAM* param = SSL_get0_param(native);
  // Refuses certificate names whose wildcard is just part of a label, such as w*.host.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  // A valid certificate chain alone does not tie a certificate to this host; this gives OpenSSL
  // the name or address it must carry. It has to be set before the handshake, where the check
  // takes place.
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
