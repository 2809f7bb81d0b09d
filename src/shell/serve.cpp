#include "shell/serve.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "core/json_guard.h"
#include "core/settings.h"
#include "shell/assets.h"
#include "shell/csp.h"
#include "core/log.h"

namespace ordvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

namespace {

std::string random_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness for the serve token");
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) t += hex[b >> 4], t += hex[b & 15];
  return t;
}

bool same_secret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

Response text_response(const Request& req, http::status status, std::string body) {
  Response res{status, req.version()};
  res.set(http::field::content_type, "text/plain; charset=utf-8");
  res.set(http::field::cache_control, "no-store");
  res.keep_alive(req.keep_alive());
  res.body() = std::move(body);
  res.prepare_payload();
  return res;
}

// A JSON text of an event frame: {"event":NAME,"payload":VALUE}.
std::string event_frame(const std::string& name, const std::string& payload_json) {
  return "{\"event\":" + json(name).dump() + ",\"payload\":" + payload_json + "}";
}

}  // namespace

spdlog::logger& serve_log() {
  static const auto logger = logs::module_logger("app_lib::serve");
  return *logger;
}

struct ServeServer::Impl {
  Dispatcher& app;
  const ShellBuilder& shell;
  ServeOptions options;
  std::size_t open_connections = 0;  // sessions alive (the I/O thread alone counts them)
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::string token;
  std::uint16_t port = 0;
  std::thread thread;
  const std::string csp = content_security_policy(update_origin());

  Impl(Dispatcher& a, const ShellBuilder& s, ServeOptions o) : app(a), shell(s), options(o) {}

  bool host_allowed(std::string_view host) const {
    std::string p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }
  bool origin_allowed(std::string_view origin) const {
    std::string p = std::to_string(port);
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }

  asio::awaitable<void> accept_loop() {
    asio::steady_timer pause(ioc);
    auto backoff = options.accept_backoff;
    bool failing = false;
    while (true) {
      auto [ec, socket] = co_await acceptor.async_accept(use_tuple);
      if (ec) {
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        // Out of descriptors, most likely: trying again at once would spin.
        if (!failing) serve_log().warn("[serve] accepting a connection failed: {}; retrying with back-off", ec.message());
        failing = true;
        pause.expires_after(backoff);
        co_await pause.async_wait(use_tuple);
        backoff = std::min(backoff * 2, options.accept_backoff_cap);
        continue;
      }
      failing = false;
      backoff = options.accept_backoff;
      if (open_connections >= options.max_connections) {
        asio::co_spawn(ioc, refuse(std::move(socket)), asio::detached);
        continue;
      }
      asio::co_spawn(ioc, session(std::move(socket)), asio::detached);
    }
  }

  // One connection past the cap: a 503 with a clear text, then the connection closes.
  asio::awaitable<void> refuse(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    Request r;
    r.version(11);
    auto res = text_response(r, http::status::service_unavailable, "too many connections");
    res.keep_alive(false);
    stream.expires_after(options.header_timeout);
    co_await http::async_write(stream, res, use_tuple);
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // What the client sent is read and dropped until it closes (or the time is
    // up), so that the answer is not lost to a reset.
    char sink[4096];
    for (;;) {
      auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), use_tuple);
      if (ec) break;
    }
  }

  asio::awaitable<CallResult> call(const std::string& name, Payload payload) {
    using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, CallResult)>;
    auto ch = std::make_shared<Channel>(ioc, 1);
    shell_invoke(app, shell, name, std::move(payload),
                 [ch](CallResult r) { ch->try_send(boost::system::error_code{}, std::move(r)); });
    auto [ec, result] = co_await ch->async_receive(use_tuple);
    if (ec) co_return CallResult::failure("the call was dropped");
    co_return result;
  }

  asio::awaitable<Response> invoke(const Request& req, std::string name) {
    auto auth = req[http::field::authorization];
    constexpr std::string_view bearer = "Bearer ";
    if (auth.substr(0, bearer.size()) != bearer || !same_secret(auth.substr(bearer.size()), token))
      co_return text_response(req, http::status::unauthorized, "missing or wrong token");
    Payload payload;
    std::string_view type = req[http::field::content_type];
    if (type.substr(0, 24) == "application/octet-stream") {
      payload.is_bytes = true;
    } else if (!req.body().empty()) {
      // Nesting is bounded before anything copies the value, and keys given
      // twice are noted for the argument decoder.
      auto parsed = parse_args_text(req.body());
      if (!parsed)
        co_return text_response(req, http::status::bad_request,
                                parsed.error() == too_deep_text()
                                    ? "command " + name + " received a body " + too_deep_text()
                                    : "command " + name + " received a body that is not valid JSON");
      payload.value = std::move(parsed->value);
      payload.repeated = std::move(parsed->repeated);
      if (!payload.value.is_object())
        co_return text_response(req, http::status::bad_request,
                                "command " + name + " expected a JSON object of arguments");
    }
    CallResult result = co_await call(name, std::move(payload));
    if (!result.ok) co_return text_response(req, http::status::bad_request, result.error);
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, "application/json");
    res.set(http::field::cache_control, "no-store");
    res.keep_alive(req.keep_alive());
    res.body() = result_json_text(result.value);
    res.prepare_payload();
    co_return res;
  }

  Response asset(const Request& req, std::string_view path) {
    const AssetSet* set = app.context().assets;
    AssetResponse a = set ? map_asset_request(*set, path) : AssetResponse{{}, "text/html", {}};
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, a.mime);
    res.set(http::field::cache_control, a.key == "/index.html" || a.key.empty() ? "no-cache" : "max-age=3600");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", csp);
    res.keep_alive(req.keep_alive());
    if (req.method() != http::verb::head) res.body() = std::move(a.body);
    res.prepare_payload();
    return res;
  }

  asio::awaitable<void> events(tcp::socket socket, Request req) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    auto [ec] = co_await ws.async_accept(req, use_tuple);
    if (ec) co_return;

    // Frames from any thread are queued here and written in order by this session.
    // A page that falls so far behind that the queue fills is disconnected
    // (the page reconnects) rather than fed a stream with holes.
    using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code, std::string)>;
    auto queue = std::make_shared<Channel>(ioc, options.event_queue);
    auto overflowed = std::make_shared<std::atomic<bool>>(false);
    int listener = app.add_listener([queue, overflowed](const std::string& name, const std::string& payload) {
      if (overflowed->load() || !queue->is_open()) return;
      if (queue->try_send(boost::system::error_code{}, event_frame(name, payload))) return;
      if (queue->is_open() && !overflowed->exchange(true)) {
        serve_log().warn("[serve] a page fell {} events behind on /events: disconnecting it", queue->capacity());
        queue->close();
      }
    });
    struct Unlisten {
      Dispatcher& app;
      int id;
      ~Unlisten() { app.remove_listener(id); }
    } unlisten{app, listener};

    // Reader: notices the peer closing (the interface sends nothing else here),
    // then ends the writer below by closing the queue.
    using Done = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    auto reader_done = std::make_shared<Done>(ioc, 1);
    asio::co_spawn(
        ioc,
        [&ws, queue, reader_done]() -> asio::awaitable<void> {
          beast::flat_buffer buf;
          while (true) {
            auto [rec, n] = co_await ws.async_read(buf, use_tuple);
            if (rec) break;
            buf.consume(buf.size());
          }
          queue->close();
          reader_done->try_send(boost::system::error_code{});
        },
        asio::detached);
    ws.text(true);
    while (true) {
      auto [rec, frame] = co_await queue->async_receive(use_tuple);
      if (rec) {
        if (overflowed->load()) beast::get_lowest_layer(ws).close();
        break;
      }
      auto [wec, n] = co_await ws.async_write(asio::buffer(frame), use_tuple);
      if (wec) {
        beast::get_lowest_layer(ws).close();
        break;
      }
    }
    app.remove_listener(listener);
    co_await reader_done->async_receive(use_tuple);
  }

  asio::awaitable<void> session(tcp::socket socket) {
    ++open_connections;
    struct Count {
      std::size_t& n;
      ~Count() { --n; }
    } count{open_connections};
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    while (true) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kMaxBody);
      parser.header_limit(64 * 1024);
      // The header within its time limit (also the idle time of a kept-alive
      // connection), then the body within its own.
      stream.expires_after(options.header_timeout);
      auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
      if (!ec && !parser.is_done()) {
        stream.expires_after(options.body_timeout);
        std::tie(ec, n) = co_await http::async_read(stream, buffer, parser, use_tuple);
      }
      if (ec == http::error::body_limit) {
        Request r;
        r.version(11);
        auto res = text_response(r, http::status::payload_too_large, "request body too large");
        res.keep_alive(false);
        stream.expires_after(options.write_timeout);
        co_await http::async_write(stream, res, use_tuple);
        co_return;
      }
      if (ec) co_return;
      stream.expires_never();
      Request req = parser.release();

      Response res;
      auto host = req[http::field::host];
      auto origin = req[http::field::origin];
      auto target = boost::urls::parse_origin_form(req.target());
      // A second Host or Origin header is not judged by the first: refused.
      if (req.count(http::field::host) > 1 || !host_allowed(host)) {
        res = text_response(req, http::status::forbidden, "forbidden host");
      } else if (req.count(http::field::origin) > 1 || (!origin.empty() && !origin_allowed(origin))) {
        res = text_response(req, http::status::forbidden, "forbidden origin");
      } else if (!target) {
        res = text_response(req, http::status::bad_request, "bad request target");
      } else {
        std::string path(target->encoded_path());
        if (path == "/events" && websocket::is_upgrade(req)) {
          auto params = target->params();
          auto it = params.find("token");
          if (it == params.end() || !same_secret((*it).value, token)) {
            res = text_response(req, http::status::unauthorized, "missing or wrong token");
          } else {
            co_await events(stream.release_socket(), std::move(req));
            co_return;
          }
        } else if (path.rfind("/invoke/", 0) == 0) {
          if (req.method() != http::verb::post) {
            res = text_response(req, http::status::method_not_allowed, "use POST");
          } else {
            auto segs = target->segments();  // percent-decoded
            std::string name = segs.size() == 2 ? std::string(*std::next(segs.begin())) : std::string();
            res = co_await invoke(req, std::move(name));
          }
        } else if (req.method() == http::verb::get || req.method() == http::verb::head) {
          res = asset(req, path);
        } else {
          res = text_response(req, http::status::method_not_allowed, "method not allowed");
        }
      }
      bool keep = res.keep_alive();
      stream.expires_after(options.write_timeout);
      auto [wec, wn] = co_await http::async_write(stream, res, use_tuple);
      if (wec || !keep) break;
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }
};

ServeServer::ServeServer(Dispatcher& app, const ShellBuilder& shell, std::uint16_t port, std::string token,
                         ServeOptions options)
    : impl_(std::make_unique<Impl>(app, shell, options)) {
  // Native dialogs cannot open here: a script file may answer them, else they are cancelled.
  if (std::string script = dialog_script_path(); !script.empty()) {
    std::lock_guard lock(shell.services->mutex);
    shell.services->dialogs = std::make_shared<FileScriptedDialogProvider>(script);
  }
  impl_->token = token.empty() ? random_token() : std::move(token);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
}

ServeServer::~ServeServer() {
  stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t ServeServer::port() const { return impl_->port; }
const std::string& ServeServer::token() const { return impl_->token; }
std::string ServeServer::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void ServeServer::run() { impl_->ioc.run(); }
void ServeServer::start_thread() {
  impl_->thread = std::thread([this] { impl_->ioc.run(); });
}
void ServeServer::stop() {
  asio::post(impl_->ioc, [impl = impl_.get()] {
    boost::system::error_code ec;
    impl->acceptor.close(ec);
    impl->ioc.stop();
  });
}

Outcome<void> run_serve(Dispatcher& app, const ShellBuilder& shell, std::uint16_t port) {
  try {
    ServeServer server(app, shell, port);
    std::printf("serving %s\n", server.url().c_str());
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return {};
}

}  // namespace ordvane
