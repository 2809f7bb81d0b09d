/*
 * Serves the interface over HTTP on the loopback address: static assets, calls under /invoke/ and
 * an event socket on /events. The accept loop starts a coroutine per connection, which reads
 * requests, checks host and origin, and for calls and events also the token. The coroutines share
 * the one thread that runs the io_context; replies and events may come from other threads and
 * cross over through concurrent channels and the locked EventQueue. Constructing the server binds
 * the port, but connections are handled once run or start_thread is called, and stop ends that
 * loop.
 */
#include "shell/serve.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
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
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include "core/json_guard.h"
#include "core/settings.h"
#include "shell/assets.h"
#include "shell/csp.h"
#include "shell/stand_in_window.h"
#include "core/log.h"

namespace ordvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::use_awaitable;
// Makes an awaited operation return its error code as part of a tuple instead of throwing, so a
// closed connection is handled as an ordinary result.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

namespace {

// Turns 24 random bytes into 48 hex digits, high half of a byte first: 0x4f becomes "4f". Hex
// needs no escaping in the query of the page's address.
std::string random_token() {
  unsigned char bytes[24];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no randomness for the serve token");
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (unsigned char b : bytes) t += hex[b >> 4], t += hex[b & 15];
  return t;
}

// For texts of equal length the time taken does not depend on where they differ. The length test
// must come first, because CRYPTO_memcmp reads the same number of bytes from both.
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
  // Sets Content-Length from the body, so it has to follow the assignment of the body.
  res.prepare_payload();
  return res;
}

// The header of an unmasked, final server frame of `size` payload bytes.
void append_frame_header(std::string& out, unsigned opcode, std::size_t size) {
  // 0x80 marks the frame as final; a text frame starts with 0x81. A size up to 125 fits the second
  // byte. A size of 300 gives 126, 0x01, 0x2c, and 65536 gives 127 and eight bytes, high byte
  // first.
  out.push_back(static_cast<char>(0x80 | opcode));
  if (size < 126) {
    out.push_back(static_cast<char>(size));
  } else if (size <= 0xffff) {
    out.push_back(static_cast<char>(126));
    out.push_back(static_cast<char>(size >> 8));
    out.push_back(static_cast<char>(size & 0xff));
  } else {
    out.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((size >> shift) & 0xff));
  }
}

// Events waiting for a page's socket, as ready WebSocket frames in one buffer,
// filled from any thread. The session's writer takes them all at once.
struct EventQueue {
  using Wake = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  // The wake channel holds one signal. `signalled` keeps a second from being sent until take() has
  // emptied the queue, so one signal stands for any number of frames.
  EventQueue(asio::io_context& ioc, std::size_t limit) : wake(ioc, 1), limit(limit) {}

  enum class Push { Queued, Dropped, Overflowed };

  // Appends {"event":NAME,"payload":VALUE} as one text frame (event names are
  // plain ASCII, so the name needs no escaping).
  Push push(std::string_view name, std::string_view payload) {
    {
      std::lock_guard lock(mutex);
      if (is_ended) return Push::Dropped;
      if (count >= limit) {
        // Reaching the limit ends the queue for good. Later pushes return Dropped, so the listener
        // reports the overflow once.
        is_ended = overflowed = true;
        wake.close();
        return Push::Overflowed;
      }
      constexpr std::string_view head = "{\"event\":\"", middle = "\",\"payload\":";
      // The size must match the bytes appended below; the final 1 is the closing brace. Name
      // "tick" with payload 1 gives 10 + 4 + 12 + 1 + 1 = 28.
      append_frame_header(frames, 0x1, head.size() + name.size() + middle.size() + payload.size() + 1);
      frames.append(head).append(name).append(middle).append(payload).push_back('}');
      ++count;
      if (signalled) return Push::Queued;
      signalled = true;
    }
    wake.try_send(boost::system::error_code{});
    return Push::Queued;
  }

  // A control frame of ours (a ping, a pong, the close reply), sent before the events.
  void control(unsigned opcode, std::string_view payload) {
    {
      std::lock_guard lock(mutex);
      // Nothing may follow a close reply, so later control frames are dropped.
      if (is_ended || close_reply) return;
      append_frame_header(controls, opcode, payload.size());
      controls.append(payload);
      if (opcode == 0x8) close_reply = true;
      if (signalled) return;
      signalled = true;
    }
    wake.try_send(boost::system::error_code{});
  }

  // The peer is gone or the session is over: the writer stops.
  void end() {
    std::lock_guard lock(mutex);
    is_ended = true;
    wake.close();
  }
  bool ended() {
    std::lock_guard lock(mutex);
    return is_ended;
  }

  struct Taken {
    bool close_reply = false, ended = false, overflowed = false;
  };
  // Everything queued, into `out` (cleared first); after a close reply no
  // event frame follows.
  Taken take(std::string& out) {
    out.clear();
    std::lock_guard lock(mutex);
    // Swapping hands over the control frames without copying, and `controls` takes the emptied
    // buffer. Controls go in front of the events, so a pong does not wait behind a long backlog.
    out.swap(controls);
    if (!close_reply) out.append(frames);
    frames.clear();
    count = 0;
    signalled = false;
    return {close_reply, is_ended, overflowed};
  }

  Wake wake;
  const std::size_t limit;
  std::mutex mutex;
  std::string frames, controls;
  std::size_t count = 0;
  bool signalled = false, is_ended = false, overflowed = false, close_reply = false;
};

// Reads the page's frames until it closes or goes: pings are answered, a close
// is answered and ends the reading, anything else is read and dropped.
asio::awaitable<void> read_page_frames(tcp::socket& sock, EventQueue& queue,
                                       std::chrono::steady_clock::time_point& last_input) {
  // The largest header: 2 fixed bytes, 8 of extended size and 4 of mask key.
  unsigned char head[14];
  char scratch[4096];
  for (;;) {
    auto [ec, n] = co_await asio::async_read(sock, asio::buffer(head, 2), use_tuple);
    if (ec) co_return;
    last_input = std::chrono::steady_clock::now();
    const unsigned opcode = head[0] & 0x0f;
    const bool masked = head[1] & 0x80;
    std::uint64_t size = head[1] & 0x7f;
    // A masked frame of 300 bytes announces size 126, so 2 + 4 = 6 more header bytes follow. After
    // the size is decoded, `p` points at the mask key.
    const std::size_t extra = (size == 126 ? 2 : size == 127 ? 8 : 0) + (masked ? 4 : 0);
    if (extra) {
      std::tie(ec, n) = co_await asio::async_read(sock, asio::buffer(head + 2, extra), use_tuple);
      if (ec) co_return;
    }
    const unsigned char* p = head + 2;
    if (size >= 126) {
      const std::size_t bytes = size == 126 ? 2 : 8;
      size = 0;
      for (std::size_t i = 0; i < bytes; ++i) size = (size << 8) | *p++;
    }
    const bool is_control = opcode >= 0x8;
    // Pages mask what they send; control frames are short and whole.
    if (!masked || (is_control && (size > 125 || !(head[0] & 0x80)))) {
      queue.control(0x8, std::string_view("\x03\xea", 2));  // protocol error
      co_return;
    }
    if (!is_control) {
      while (size > 0) {
        // Read in pieces of at most 4096 bytes, so a large frame costs no more memory than a small
        // one. The content is not unmasked, since it is not used.
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof scratch));
        std::tie(ec, n) = co_await asio::async_read(sock, asio::buffer(scratch, part), use_tuple);
        if (ec) co_return;
        size -= part;
      }
      continue;
    }
    if (size) {
      std::tie(ec, n) = co_await asio::async_read(sock, asio::buffer(scratch, size), use_tuple);
      if (ec) co_return;
      // The 4-byte mask key repeats over the payload. The size is at most 125 here, checked above,
      // so it fits in `scratch`.
      for (std::size_t i = 0; i < size; ++i) scratch[i] = static_cast<char>(scratch[i] ^ p[i % 4]);
    }
    const std::string_view body(scratch, size);
    if (opcode == 0x9) {
      queue.control(0xA, body);
    } else if (opcode == 0x8) {
      // The close reply echoes the peer's status code.
      queue.control(0x8, body.substr(0, std::min<std::size_t>(body.size(), 2)));
      co_return;
    }
  }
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
  // Declared before `ioc` and so destroyed after it: sessions still suspended at shutdown are
  // destroyed with the io_context, and their counters write here.
  std::size_t open_connections = 0;  // sessions alive (the I/O thread alone counts them)
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  std::string token;
  std::uint16_t port = 0;
  std::thread thread;
  const std::string csp = deployment_content_security_policy();

  Impl(Dispatcher& a, const ShellBuilder& s, ServeOptions o) : app(a), shell(s), options(o) {}

  // The host must match with its port, so a request addressed by another name is refused even if
  // that name resolves to this machine.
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
        // The wait doubles with each failure in a row up to the cap, and a successful accept
        // resets it. Just the first failure of such a run is logged.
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
    // One deadline covers both the write and the draining below, so a client that does not close
    // cannot hold the connection longer. Refused connections are not counted in open_connections.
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
    // Shared, because the reply may come later and from another thread. Room for one result means
    // that a reply given before async_receive starts is kept. While this coroutine waits, other
    // sessions go on, but the part of a handler that runs inside shell_invoke holds up the I/O
    // thread.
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
    // The token is checked before the body is parsed, so a caller without it learns nothing about
    // the call or its arguments.
    if (auth.substr(0, bearer.size()) != bearer || !same_secret(auth.substr(bearer.size()), token))
      co_return text_response(req, http::status::unauthorized, "missing or wrong token");
    Payload payload;
    std::string_view type = req[http::field::content_type];
    // The type is 24 characters long, so comparing that much accepts parameters after it.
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
    res.body() = result_json_text(std::move(result.value));
    res.prepare_payload();
    co_return res;
  }

  Response asset(const Request& req, std::string_view path) {
    const AssetSet* set = app.context().assets;
    // Without an asset set the answer is an empty HTML page with status 200.
    AssetResponse a = set ? map_asset_request(*set, path) : AssetResponse{{}, "text/html", {}};
    Response res{http::status::ok, req.version()};
    res.set(http::field::content_type, a.mime);
    // The index page must be revalidated on each use, while other assets may be reused for an
    // hour.
    res.set(http::field::cache_control, a.key == "/index.html" || a.key.empty() ? "no-cache" : "max-age=3600");
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Content-Security-Policy", csp);
    res.keep_alive(req.keep_alive());
    if (req.method() != http::verb::head) res.body() = std::move(a.body);
    res.prepare_payload();
    return res;
  }

  // The page's event socket. Beast answers the upgrade; after it the frames are
  // ours: every event is one unmasked text frame, and whatever has queued up
  // since the last write goes out in one socket write.
  asio::awaitable<void> events(tcp::socket socket, Request req) {
    websocket::stream<tcp::socket> ws(std::move(socket));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    auto [ec] = co_await ws.async_accept(req, use_tuple);
    if (ec) co_return;
    tcp::socket& sock = ws.next_layer();

    // Frames from any thread are queued here and written in order by this session.
    // A page that falls so far behind that the queue fills is disconnected
    // (the page reconnects) rather than fed a stream with holes.
    auto queue = std::make_shared<EventQueue>(ioc, options.event_queue);
    // Runs on whichever thread emits the event. It holds the queue by shared pointer, so a call in
    // progress at disconnect still has a valid queue.
    int listener = app.add_listener([queue](const std::string& name, const std::string& payload) {
      if (queue->push(name, payload) == EventQueue::Push::Overflowed)
        serve_log().warn("[serve] a page fell {} events behind on /events: disconnecting it", queue->limit);
    });
    // Removes the listener on exits that skip the explicit removal at the end, such as an
    // exception.
    struct Unlisten {
      Dispatcher& app;
      int id;
      ~Unlisten() { app.remove_listener(id); }
    } unlisten{app, listener};

    // Reader: answers pings, notices the peer closing or going (the interface
    // sends nothing else here), and keeps the idle clock.
    using Done = asio::experimental::concurrent_channel<void(boost::system::error_code)>;
    auto reader_done = std::make_shared<Done>(ioc, 1);
    auto last_input = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    asio::co_spawn(
        ioc,
        [&sock, queue, reader_done, last_input]() -> asio::awaitable<void> {
          co_await read_page_frames(sock, *queue, *last_input);
          // Wakes the writer once reading is over. A close reply queued just before is still sent,
          // because the writer takes the queue before it looks at the end flag.
          queue->end();
          reader_done->try_send(boost::system::error_code{});
        },
        asio::detached);
    // Idle clock: a ping after half the idle time without input, the end after all of it.
    asio::steady_timer idle(ioc);
    asio::co_spawn(
        ioc,
        [&idle, queue, last_input]() -> asio::awaitable<void> {
          constexpr auto kIdle = std::chrono::seconds(300);
          for (;;) {
            idle.expires_after(kIdle / 2);
            auto [tec] = co_await idle.async_wait(use_tuple);
            if (tec || queue->ended()) co_return;
            const auto quiet = std::chrono::steady_clock::now() - *last_input;
            // The clock is looked at every 150 seconds. A check that finds at least 150 seconds of
            // silence sends a ping, and one that finds 300 ends the session. The pong counts as
            // input, so a quiet but living page stays connected.
            if (quiet >= kIdle) {
              queue->end();
              co_return;
            }
            if (quiet >= kIdle / 2) queue->control(0x9, {});
          }
        },
        asio::detached);

    std::string batch;
    bool closing = false;
    while (!closing) {
      auto [rec] = co_await queue->wake.async_receive(use_tuple);
      // Taken even when the channel reports that it was closed, since a last close reply may be
      // waiting. After an overflow the batch is thrown away instead.
      EventQueue::Taken t = queue->take(batch);
      closing = t.close_reply || t.ended || rec;
      if (t.overflowed) break;
      if (!batch.empty()) {
        auto [wec, n] = co_await asio::async_write(sock, asio::buffer(batch), use_tuple);
        if (wec) break;
      }
    }
    boost::system::error_code ignored;
    idle.cancel();
    // Closing the socket makes the reader's pending read fail, which lets it finish if the page
    // has not gone yet.
    sock.shutdown(tcp::socket::shutdown_both, ignored);
    sock.close(ignored);
    app.remove_listener(listener);
    // The reader uses `sock` by reference, and the socket belongs to this coroutine's frame.
    // Returning before the reader is done would leave it with a destroyed socket.
    co_await reader_done->async_receive(use_tuple);
  }

  asio::awaitable<void> session(tcp::socket socket) {
    ++open_connections;
    // Lowers the count on whichever way the session ends. An event socket runs inside this
    // session, so it occupies a connection for as long as it is open.
    struct Count {
      std::size_t& n;
      ~Count() { --n; }
    } count{open_connections};
    beast::tcp_stream stream(std::move(socket));
    // Kept across requests: a read may bring in the start of the next one. The parser is new for
    // each request because it holds a single message.
    beast::flat_buffer buffer;
    while (true) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kMaxBody);
      parser.header_limit(64 * 1024);
      // The header within its time limit (also the idle time of a kept-alive
      // connection), then the body within its own.
      stream.expires_after(options.header_timeout);
      auto [ec, n] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
      // A request without a body is complete after its header, so the second read is skipped.
      if (!ec && !parser.is_done()) {
        stream.expires_after(options.body_timeout);
        std::tie(ec, n) = co_await http::async_read(stream, buffer, parser, use_tuple);
      }
      // Raised by either read, as a Content-Length can already announce too much. The rest of the
      // body stays unread, so the connection cannot be kept for another request.
      if (ec == http::error::body_limit) {
        Request r;
        r.version(11);
        auto res = text_response(r, http::status::payload_too_large, "request body too large");
        res.keep_alive(false);
        stream.expires_after(options.write_timeout);
        co_await http::async_write(stream, res, use_tuple);
        co_return;
      }
      // Other errors, including a timeout and a client that closed, end the session without an
      // answer.
      if (ec) co_return;
      // No time limit while the call is handled, as a command may take long; the write gets its
      // own limit below.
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
            // "/invoke/plugin%3Adialog%7Copen" gives the name "plugin:dialog|open". Decoding
            // follows the split, so an encoded slash stays inside the name. Other segment counts
            // give an empty name.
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
  // No window either: a stand-in keeps a window's state on a monitor of the configured size.
  {
    std::lock_guard lock(shell.services->mutex);
    if (!shell.services->stand_in_window)
      shell.services->stand_in_window = std::make_shared<StandInWindow>(
          parse_monitor_setting(serve_monitor_setting()).value_or(StandInMonitor{}), window_log_path());
  }
  impl_->token = token.empty() ? random_token() : std::move(token);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  // Has to be set before bind. It lets a restarted server take the port while old connections are
  // still winding down.
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  // With port 0 the system chooses one, so the real number is read back for url() and for the host
  // and origin checks.
  impl_->port = impl_->acceptor.local_endpoint().port();
  // This queues the accept loop; it starts when the io_context runs.
  asio::co_spawn(impl_->ioc, impl_->accept_loop(), asio::detached);
}

// The join comes before impl_ is destroyed, because both the thread and the posted stop use it by
// plain pointer.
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
  // Posted, so that the acceptor is closed on the I/O thread and not while that thread uses it.
  // stop() returns at once and may be called from another thread.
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
    // Output to a pipe is held back in a buffer, and run() blocks; without the flush a program
    // waiting for the address would not see it.
    std::fflush(stdout);
    server.run();
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  return {};
}

}  // namespace ordvane
