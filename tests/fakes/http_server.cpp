/*
 * Serves HTTP/1.1 on loopback, with one coroutine per connection. accept_loop() spawns a
 * session(), which does the TLS handshake if there is an identity and then runs serve(): read a
 * request, record it, ask the handler, shape the reply, write it, and repeat while the connection
 * is kept alive. All of this runs on one thread, so a handler that blocks stalls every connection.
 * The recorded requests are shared with the callers' threads and are guarded by a mutex. The
 * constructor starts the thread once the socket listens, and stop() joins it.
 */
#include "fakes/http_server.h"

#include <sstream>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/url/parse.hpp>
#include <zlib.h>

#include "net/http_client.h"

namespace ordvane::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
// Makes awaited operations return their error code as the first tuple element instead of throwing,
// so a peer that goes away is an ordinary branch in the coroutines.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

std::optional<std::string> FakeRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (net::header_name_equals(k, name)) return v;
  return std::nullopt;
}

std::optional<std::string> FakeRequest::param(std::string_view key) const {
  for (const auto& [k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
  FakeReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", std::move(content_type));
  return r;
}

FakeReply FakeReply::json(std::string body, int status) { return text(status, std::move(body), "application/json"); }

namespace {

// window_bits also picks the wrapper: 15 gives a zlib header and trailer, and adding 16 gives gzip
// ones. The output is sized from deflateBound() up front, so one deflate() call with Z_FINISH does
// the whole job without a loop.
std::string compress(std::string_view data, int window_bits) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

FakeRequest to_fake(const http::request<http::string_body>& req) {
  FakeRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  // A target of "/a%20b?x=1&y" gives path "/a b" and query {x, "1"}, {y, ""}. A target that is not
  // in origin form, such as "*", is kept raw as the path and leaves the query empty.
  if (auto u = boost::urls::parse_origin_form(r.target)) {
    r.path = u->path();
    for (auto p : u->params()) r.query.emplace_back(p.key, p.has_value ? p.value : std::string());
  } else {
    r.path = r.target;
  }
  for (const auto& f : req) r.headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
  r.body = req.body();
  return r;
}

std::string serialise(const FakeReply& reply, bool keep_alive) {
  http::response<http::string_body> res;
  res.result(static_cast<unsigned>(reply.status));
  res.version(11);
  // insert() keeps repeated names as separate fields, so a reply can script several Set-Cookie
  // headers. The set() calls below replace a scripted Content-Encoding instead. If both coding
  // flags are on, gzip wins.
  for (const auto& [k, v] : reply.headers) res.insert(k, v);
  if (reply.gzip) {
    res.body() = gzip_bytes(reply.body);
    res.set(http::field::content_encoding, "gzip");
  } else if (reply.deflate) {
    res.body() = deflate_bytes(reply.body);
    res.set(http::field::content_encoding, "deflate");
  } else {
    res.body() = reply.body;
  }
  res.keep_alive(keep_alive);
  // Has to follow the body assignment, because it derives Content-Length from the body as coded.
  res.prepare_payload();
  std::ostringstream os;
  os << res;
  return std::move(os).str();
}

}  // namespace

std::string gzip_bytes(std::string_view data) { return compress(data, 15 + 16); }
std::string deflate_bytes(std::string_view data) { return compress(data, 15); }

// The mutex guards only `seen`. The handlers, TLS context and port are set before the thread
// starts and are read without a lock. `io` is declared before `acceptor`, which is constructed
// from it.
struct HttpServer::Impl {
  Handler handler;
  UpgradeHandler upgrade;
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::optional<ssl::context> tls;
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<FakeRequest> seen;
  unsigned short port = 0;

  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    // Lives as long as the connection, since one read may already pull in bytes of the next
    // request. The parser handles a single message and is therefore made anew each time round.
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(64 * 1024 * 1024);
      auto [ec, n] = co_await http::async_read(stream, buffer, parser, kNoThrow);
      // Also the normal way out when the client closes a kept-alive connection.
      if (ec) co_return;
      auto req = parser.release();
      FakeRequest fake = to_fake(req);
      {
        // Recorded before the handler runs, so a request counts even if its reply is dropped or
        // the handler throws. The lock is released before the handler is called, which may
        // therefore read the recorded requests itself.
        std::lock_guard lock(mutex);
        seen.push_back(fake);
      }
      // Only a bare TCP socket can give up its descriptor, so this branch is not compiled for TLS
      // streams.
      if constexpr (std::is_same_v<Stream, tcp::socket>) {
        if (upgrade && beast::websocket::is_upgrade(req)) {
          boost::system::error_code ec;
          // After release() the descriptor belongs to the upgrade handler. The socket object no
          // longer holds it, so the shutdown in session() does not touch the handed-over
          // connection.
          const int fd = stream.release(ec);
          if (!ec) upgrade(fd, fake);
          co_return;
        }
      }
      FakeReply reply;
      try {
        reply = handler(fake);
      } catch (const std::exception& e) {
        reply = FakeReply::text(500, std::string("fake handler failed: ") + e.what());
      }
      if (reply.delay.count() > 0) {
        // Suspends only this connection; the others keep being served on the same thread during
        // the delay.
        asio::steady_timer timer(co_await asio::this_coro::executor);
        timer.expires_after(reply.delay);
        co_await timer.async_wait(kNoThrow);
      }
      if (reply.mode == FakeReply::Mode::Drop) co_return;
      const bool keep_alive = req.keep_alive() && reply.mode == FakeReply::Mode::Normal;
      std::string wire = serialise(reply, keep_alive);
      if (reply.mode == FakeReply::Mode::Truncate) {
        // The cut is made after serialising, so Content-Length still announces the full body. With
        // a 100-byte body and truncate_at 30, 70 bytes are cut and 30 are sent. If truncate_at is
        // at least the body size, nothing is cut. The cut applies to uncoded bodies only.
        std::size_t body_size = reply.gzip || reply.deflate ? 0 : reply.body.size();
        std::size_t cut = body_size > reply.truncate_at ? body_size - reply.truncate_at : 0;
        wire.resize(wire.size() - cut);
      }
      auto [wec, w] = co_await asio::async_write(stream, asio::buffer(wire), kNoThrow);
      if (wec || !keep_alive) co_return;
    }
  }

  asio::awaitable<void> session(tcp::socket socket) {
    if (!tls) {
      co_await serve(socket);
      boost::system::error_code ignored;
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      co_return;
    }
    // The stream takes over the socket, so `socket` must not be used past this point.
    ssl::stream<tcp::socket> stream(std::move(socket), *tls);
    auto [hec] = co_await stream.async_handshake(ssl::stream_base::server, kNoThrow);
    if (hec) co_return;
    co_await serve(stream);
    boost::system::error_code ignored;
    stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
  }

  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor.async_accept(kNoThrow);
      // Closing the acceptor in stop() ends up here too. Any accept error ends the loop for good.
      if (ec) co_return;
      asio::co_spawn(io, session(std::move(socket)), asio::detached);
    }
  }
};

// Binding and listening happen before the constructor returns, so port() is final and clients can
// connect at once. A port in use or a bad PEM throws to the caller.
HttpServer::HttpServer(Handler handler, std::optional<TlsIdentity> tls, unsigned short port, UpgradeHandler upgrade)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->upgrade = std::move(upgrade);
  if (tls) {
    impl_->tls.emplace(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(tls->cert_pem));
    impl_->tls->use_private_key(asio::buffer(tls->key_pem), ssl::context::pem);
  }
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Queued before the thread starts, because io.run() returns as soon as it has no work.
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HttpServer::~HttpServer() { stop(); }

// A second call finds the thread already joined and returns, so the destructor may follow an
// explicit stop(). The close is posted because the acceptor is in use on the I/O thread. Do not
// call this from a handler: the thread would be joining itself. Sessions in progress, delayed
// replies included, are abandoned.
void HttpServer::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  asio::post(impl_->io, [impl = impl_.get()] {
    boost::system::error_code ignored;
    impl->acceptor.close(ignored);
    impl->io.stop();
  });
  impl_->thread.join();
}

unsigned short HttpServer::port() const { return impl_->port; }

std::string HttpServer::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

// Returns a copy, as the I/O thread may append to the list as soon as the lock is released.
std::vector<FakeRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen;
}

std::size_t HttpServer::request_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->seen.size();
}

void HttpServer::clear_requests() {
  std::lock_guard lock(impl_->mutex);
  impl_->seen.clear();
}

}  // namespace ordvane::fakes
