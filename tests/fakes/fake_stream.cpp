/*
 * Runs an HTTP and WebSocket server whose coroutines share one I/O thread. An accepted socket goes
 * through serve to handle, an adopted one straight to handle, which either answers a plain request
 * or moves the stream into a Conn. There the reader records frames and keeps the subscription
 * list, while the writer sends queued text, pings, a close or generated data. Test threads change
 * connection state by posting to the I/O thread and waiting; the records of what arrived sit
 * behind one mutex, and the simple switches are atomics.
 */
#include "fakes/fake_stream.h"

#include <atomic>
#include <cmath>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

namespace ordvane::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
// Completions yield the error code as the first tuple element instead of throwing, so a lost
// connection is an ordinary branch in each coroutine.
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

namespace {

// The socket under a stream: the TLS stream sits on a plain socket, the plain one on Beast's stream.
tcp::socket& socket_of(beast::tcp_stream& s) { return s.socket(); }
tcp::socket& socket_of(tcp::socket& s) { return s; }

// The view of a connection that does not depend on its stream type, so that plain and TLS
// connections fit in one map. The flags are requests that the writer picks up on its next pass;
// they have no lock because they are touched on the I/O thread.
struct ConnBase {
  virtual ~ConnBase() = default;
  std::deque<std::string> outbox;
  bool want_ping = false;
  bool want_close = false;
  bool dead = false;
  virtual void wake() = 0;
  virtual void drop() = 0;
};

// Missing or non-string fields become empty, so a trades frame without tf gives "trades|x|y|".
// Subscribe and unsubscribe frames match when these four fields agree, whatever else they carry.
std::string sub_key(const json& f) {
  auto text = [&](const char* k) { return f.contains(k) && f[k].is_string() ? f[k].get<std::string>() : ""; };
  return text("channel") + "|" + text("exchange") + "|" + text("symbol") + "|" + text("tf");
}

}  // namespace

struct FakeStream::Impl {
  Options options;
  // Holds the requested port until listen() writes the bound one back, which is how a later
  // listen() gets the same port again.
  unsigned short port = 0;

  // Guards the records below that both the test threads and the I/O thread use. It is not held
  // across a co_await.
  mutable std::mutex mutex;
  std::vector<json> received;
  std::vector<json> received_newest;
  std::set<std::string> active;  // of the newest connection
  std::size_t connections = 0;
  std::size_t open = 0;
  std::size_t close_messages = 0;
  std::vector<std::string> upgrade_targets;
  std::vector<HttpCall> http_calls;
  HttpHandler http_handler;
  std::map<std::string, std::pair<std::string, std::uint64_t>> digests;
  std::int64_t forming_clock = 1'700'000'000;
  std::uint64_t conn_seq = 0;
  // Ids start at 1, so 0 means that no connection has been upgraded yet.
  std::uint64_t newest_conn = 0;

  std::atomic<double> rate{0};
  std::atomic<bool> silent{false};
  std::atomic<bool> refuse{false};
  std::atomic<std::uint64_t> sent{0};

  std::unique_ptr<ssl::context> tls;
  std::map<std::uint64_t, std::shared_ptr<ConnBase>> conns;  // I/O thread only
  std::unique_ptr<tcp::acceptor> acceptor;                   // I/O thread only
  std::thread thread;
  // Declared last: destroyed first, taking every pending coroutine with it.
  std::unique_ptr<asio::io_context> ioc = std::make_unique<asio::io_context>(1);
  // Keeps run() from returning while nothing is pending, as on a server that does not listen and
  // has no adopted connection yet.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(*ioc);

  // Runs f on the I/O thread and blocks until it has finished, which is why f may capture locals
  // by reference. Calling it from the I/O thread itself, for example inside an HTTP handler or a
  // live source, would wait forever.
  template <class F>
  void on_io(F f) {
    std::promise<void> done;
    asio::post(*ioc, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }

  // Runs in the constructor before the I/O thread starts, and later on that thread through on_io.
  void listen() {
    acceptor = std::make_unique<tcp::acceptor>(*ioc);
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    acceptor->open(ep.protocol());
    // Lets the same port be bound again while connections from the previous listener are still
    // winding down.
    acceptor->set_option(asio::socket_base::reuse_address(true));
    acceptor->bind(ep);
    acceptor->listen();
    // With port 0 the system picks a free port at bind, so the real number can be read only now.
    port = acceptor->local_endpoint().port();
    asio::co_spawn(*ioc, accept_loop(acceptor.get()), asio::detached);
  }

  // Closing the acceptor completes the pending accept with an error, which ends this loop; the
  // next listen() starts a new one on its own acceptor.
  asio::awaitable<void> accept_loop(tcp::acceptor* a) {
    for (;;) {
      auto [ec, socket] = co_await a->async_accept(kNoThrow);
      if (ec) co_return;
      if (tls)
        asio::co_spawn(*ioc, serve_tls(std::move(socket)), asio::detached);
      else
        asio::co_spawn(*ioc, serve_plain(beast::tcp_stream(std::move(socket))), asio::detached);
    }
  }

  // TLS runs on the plain socket: a WebSocket stream that reads and writes at once over
  // TLS on Beast's stream trips its check against two pending reads (the TLS layer issues
  // a zero-length read of its own to complete an operation), which aborted the tests'
  // server under load. The handshake keeps its limit through a timer that closes the socket.
  asio::awaitable<void> serve_tls(tcp::socket socket) {
    beast::ssl_stream<tcp::socket> stream(std::move(socket), *tls);
    asio::steady_timer limit(stream.get_executor());
    limit.expires_after(std::chrono::seconds(10));
    // A cancelled wait arrives here with an error and leaves the stream alone. Only a real expiry
    // closes the socket, which in turn makes the pending handshake fail.
    limit.async_wait([&stream](boost::system::error_code ec) {
      boost::system::error_code ignored;
      if (!ec) stream.next_layer().close(ignored);
    });
    auto [ec] = co_await stream.async_handshake(ssl::stream_base::server, kNoThrow);
    limit.cancel();
    if (ec) co_return;
    co_await serve(stream);
  }

  asio::awaitable<void> serve_plain(beast::tcp_stream stream) { co_await serve(stream); }

  // Reads a single request per connection; plain answers are sent with keep-alive off, so there is
  // no loop for a second one.
  template <class Stream>
  asio::awaitable<void> serve(Stream& stream) {
    beast::flat_buffer buffer;
    http::request<http::string_body> req;
    auto [ec, n] = co_await http::async_read(stream, buffer, req, kNoThrow);
    if (ec) co_return;
    co_await handle(stream, req);
  }

  // Splits the target into path and decoded query: "/api/v1/digest?kind=a" gives that path and
  // kind = "a". If a key repeats, the last value stays. A target that does not parse leaves the
  // path empty, which ends in a 404 unless a handler answers.
  template <class Stream>
  asio::awaitable<void> handle(Stream& stream, const http::request<http::string_body>& req) {
    HttpCall call;
    call.target = std::string(req.target());
    if (auto u = boost::urls::parse_origin_form(req.target())) {
      call.path = std::string(u->path());
      for (auto p : u->params()) call.query[std::string(p.key)] = std::string(p.value);
    }
    if (websocket::is_upgrade(req)) {
      std::string key_param = call.query.count("api_key") ? call.query["api_key"] : "";
      {
        // Recorded before the checks below, so refused upgrades show up in the list as well.
        std::lock_guard lock(mutex);
        upgrade_targets.push_back(call.target);
      }
      // 0 means accept. The first matching case wins: a wrong path gives 404 even while upgrades
      // are refused, and a refusal gives 403 even when the key is wrong too.
      int status = 0;
      if (call.path != "/api/v1/ws") status = 404;
      else if (refuse) status = 403;
      else if (!options.api_key.empty() && key_param != options.api_key) status = 401;
      if (status) {
        co_await answer(stream, req, status, "refused");
        co_return;
      }
      // The stream moves into the connection here, so the caller's reference must not be used for
      // I/O afterwards.
      auto conn = std::make_shared<Conn<Stream>>(*this, websocket::stream<Stream>(std::move(stream)));
      co_await run_ws(conn, req);
      co_return;
    }
    HttpAnswer a = http_answer(call);
    // Returning without a write lets the owning coroutine end and destroy the stream, so the
    // client sees the connection go away without a response.
    if (a.drop) co_return;
    co_await answer(stream, req, a.status, std::move(a.body));
  }

  // A connection another server accepted, with the request it read.
  asio::awaitable<void> serve_adopted(beast::tcp_stream stream, http::request<http::string_body> req) {
    // Stream and request live in this coroutine's frame, so the references that handle takes stay
    // valid until it finishes.
    co_await handle(stream, req);
  }

  template <class Stream>
  asio::awaitable<void> answer(Stream& stream, const http::request<http::string_body>& req, int status,
                               std::string body) {
    http::response<http::string_body> res{static_cast<http::status>(status), req.version()};
    res.set(http::field::content_type, "application/json");
    res.keep_alive(false);
    res.body() = std::move(body);
    res.prepare_payload();
    co_await http::async_write(stream, res, kNoThrow);
    boost::system::error_code ignored;
    // Ends the sending side of the underlying socket, so the client reads the response and then
    // end of stream. Errors are ignored because the client may already have left.
    socket_of(beast::get_lowest_layer(stream)).shutdown(tcp::socket::shutdown_send, ignored);
  }

  // Records the call and copies the handler under the lock, then calls it without the lock, so a
  // handler may use accessors such as received() or http_calls() without blocking itself.
  HttpAnswer http_answer(const HttpCall& call) {
    HttpHandler handler;
    {
      std::lock_guard lock(mutex);
      http_calls.push_back(call);
      handler = http_handler;
    }
    if (handler) return handler(call);
    std::lock_guard lock(mutex);
    if (call.path == "/api/v1/forming") {
      // The first call moves the clock to 1700000060; its remainder by 60 is 20, so the candle
      // opens at 1700000040.
      forming_clock += 60;
      json candle{{"t", forming_clock - forming_clock % 60}, {"o", 100.0}, {"h", 101.0}, {"l", 99.0}, {"c", 100.5}};
      return {200, json{{"candle", candle}, {"server_ts", forming_clock}, {"has_data", true}}.dump()};
    }
    if (call.path == "/api/v1/digest") {
      auto kind = call.query.count("kind") ? call.query.at("kind") : "";
      // A kind that was never set answers with hash "h0" and count 60; a request without kind
      // looks up the empty string.
      auto it = digests.find(kind);
      std::string hash = it == digests.end() ? "h0" : it->second.first;
      std::uint64_t count = it == digests.end() ? 60 : it->second.second;
      return {200, json{{"count", count}, {"first_ts", 0}, {"last_ts", 0}, {"hash", hash}, {"tf", "1m"}}.dump()};
    }
    return {404, "{\"error\":\"not found\"}"};
  }

  template <class Stream>
  struct Conn final : ConnBase {
    Conn(Impl& i, websocket::stream<Stream> s) : impl(i), ws(std::move(s)), timer(ws.get_executor()) {}
    Impl& impl;
    std::uint64_t id = 0;
    websocket::stream<Stream> ws;
    // The writer sleeps on this; cancelling it makes the writer look at its queue and flags at
    // once.
    asio::steady_timer timer;
    // A repeated subscribe is stored again and so gets a larger share of the frames; one
    // unsubscribe removes all entries with its key.
    std::vector<json> subs;  // active, in subscription order
    std::size_t cursor = 0;
    double price = 30000;
    // The fixed seed gives each connection the same sequence of steps. It must not be 0, since a
    // xorshift generator never leaves that state.
    std::uint64_t rng = 88172645463325252ull;
    // Stays fixed: the generated frames all carry this time, and only the price moves.
    std::int64_t t = 1'700'000'000;

    void wake() override { timer.cancel(); }
    void drop() override {
      boost::system::error_code ignored;
      // Closes the socket beneath the WebSocket and TLS layers, so no close message goes out and
      // pending reads and writes fail.
      socket_of(beast::get_lowest_layer(ws)).close(ignored);
      dead = true;
      timer.cancel();
    }

    // One xorshift round mapped to a price move from -1.0 to 1.0 in steps of 0.001: a remainder of
    // 1500 gives 0.5.
    double step() {
      rng ^= rng << 13, rng ^= rng >> 7, rng ^= rng << 17;
      return (static_cast<double>(rng % 2001) - 1000.0) / 1000.0;
    }

    // At full speed the walk is rendered once and replayed, so that the
    // fake is not what limits the rate.
    std::vector<std::string> replay;
    std::size_t replay_subs = 0;

    std::string next_frame(bool full_speed) {
      if (full_speed) {
        if (replay_subs != subs.size()) replay.clear(), replay_subs = subs.size();
        if (replay.size() < 3000) replay.push_back(render());
        return replay[cursor++ % replay.size()];
      }
      return render();
    }

    // The replay as WebSocket frames (server frames are unmasked), written
    // kBlockFrames at a time.
    static constexpr std::size_t kBlockFrames = 100;
    std::string wire;
    // Offset of each frame in wire, plus a last entry for the end, so the end of the final block
    // can be looked up like any other.
    std::vector<std::size_t> wire_starts;
    std::size_t wire_subs = 0, wire_next = 0;

    // Needs at least one subscription. The view points into wire and holds until a later call
    // renders it again, which happens when the number of subscriptions has changed.
    std::string_view next_block() {
      if (wire_subs != subs.size() || wire.empty()) {
        wire.clear(), wire_starts.clear(), wire_next = 0, wire_subs = subs.size();
        for (std::size_t i = 0; i < 30 * kBlockFrames; ++i) {
          const std::string text = render();
          wire_starts.push_back(wire.size());
          // First header byte of an unfragmented text frame.
          wire.push_back(static_cast<char>(0x81));
          // Lengths below 126 fit in the second byte. Longer ones put 126 there and follow with 16
          // bits, high byte first: 300 is written as 126, 1, 44. That form reaches up to 65535
          // bytes.
          if (text.size() < 126) {
            wire.push_back(static_cast<char>(text.size()));
          } else {
            wire.push_back(static_cast<char>(126));
            wire.push_back(static_cast<char>(text.size() >> 8));
            wire.push_back(static_cast<char>(text.size() & 0xff));
          }
          wire += text;
        }
        wire_starts.push_back(wire.size());
      }
      const std::size_t from = wire_starts[wire_next], to = wire_starts[wire_next + kBlockFrames];
      // With 3000 frames, the block that starts at 2900 ends at entry 3000, and the next start
      // wraps to 0.
      wire_next = (wire_next + kBlockFrames) % (wire_starts.size() - 1);
      return std::string_view(wire).substr(from, to - from);
    }

    // Takes the subscriptions in turn, so subs must not be empty or the modulo divides by zero.
    // The price never falls below 1.
    std::string render() {
      const json& s = subs[cursor++ % subs.size()];
      price = std::max(1.0, price + step());
      json f{{"channel", s["channel"]}, {"exchange", s.value("exchange", "")}, {"symbol", s.value("symbol", "")}};
      const std::string ch = s.value("channel", "");
      // Trades carry no tf. Channels other than candles and trades get the last shape, in which p,
      // b and s are arrays of two.
      if (ch != "trades") f["tf"] = s.value("tf", "");
      if (ch == "candles")
        f["data"] = {{"t", t}, {"o", price}, {"h", price + 1}, {"l", price - 1}, {"c", price}, {"vb", 1.5}, {"vs", 2.5}};
      else if (ch == "trades")
        f["data"] = {{"t", t}, {"p", price}, {"q", 0.01}, {"b", rng % 2 == 0}, {"tc", 1}};
      else
        f["data"] = {{"t", t}, {"p", {price, price + 0.5}}, {"b", {1.0, 2.0}}, {"s", {0.5, 1.5}}, {"pg", 0.5}};
      return f.dump();
    }

    static std::int64_t wall_ms() {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    }

    // The only sender of queued and generated frames. After each send the loop starts over, which
    // sets the priority: queued text first, then a ping, then a close, then generated data. A
    // requested close therefore waits until the outbox is empty.
    asio::awaitable<void> writer() {
      auto next_due = std::chrono::steady_clock::now();
      auto next_live = next_due;
      std::int64_t live_from = wall_ms();
      while (!dead) {
        if (impl.options.live && !impl.silent && std::chrono::steady_clock::now() >= next_live) {
          const std::int64_t to = wall_ms();
          std::vector<std::string> frames;
          if (!subs.empty()) frames = impl.options.live(subs, live_from, to);
          // The end of one span becomes the start of the next, so no time is skipped or covered
          // twice. While silent this does not advance, so the first tick afterwards covers the
          // whole pause.
          live_from = to;
          next_live = std::chrono::steady_clock::now() + impl.options.live_tick;
          // a quiet tick still shows the client that the connection lives
          if (frames.empty()) want_ping = true;
          for (auto& f : frames) outbox.push_back(std::move(f));
        }
        if (!outbox.empty()) {
          // Moved into the coroutine frame because the bytes must stay alive until the write
          // completes, while other code may add to the outbox.
          std::string text = std::move(outbox.front());
          outbox.pop_front();
          ws.text(true);
          auto [ec, n] = co_await ws.async_write(asio::buffer(text), kNoThrow);
          if (ec) break;
          continue;
        }
        if (want_ping) {
          want_ping = false;
          auto [ec] = co_await ws.async_ping({}, kNoThrow);
          if (ec) break;
          continue;
        }
        if (want_close) {
          co_await ws.async_close(websocket::close_code::normal, kNoThrow);
          break;
        }
        const double rate = impl.rate.load();
        if (!impl.silent && rate != 0 && !subs.empty()) {
          if (rate > 0) {
            auto now = std::chrono::steady_clock::now();
            // Sleeps until the next frame is due. A wake-up cuts the wait short, and starting over
            // then serves the outbox and flags first.
            if (now < next_due) {
              timer.expires_at(next_due);
              co_await timer.async_wait(kNoThrow);
              continue;
            }
            // A rate of 50 puts frames 20 ms apart. Adding to the due time rather than to now
            // makes up for small delays; once more than a second behind, the schedule restarts at
            // now instead of sending a long burst.
            next_due += std::chrono::nanoseconds(static_cast<std::int64_t>(1e9 / rate));
            if (next_due < now - std::chrono::seconds(1)) next_due = now;
          }
          if (rate < 0) {
            // Full speed: many ready-made frames in one socket write, so that
            // the fake sends faster than any client reads.
            const std::string_view block = next_block();
            // The block already consists of WebSocket frames, so it goes to the layer below; sent
            // through ws it would be wrapped in another frame.
            auto [ec, n] = co_await asio::async_write(ws.next_layer(), asio::buffer(block), kNoThrow);
            if (ec) break;
            // Counts generated frames only: text from the outbox, live frames included, does not
            // add to it.
            impl.sent.fetch_add(kBlockFrames);
            continue;
          }
          std::string frame = next_frame(false);
          ws.text(true);
          auto [ec, n] = co_await ws.async_write(asio::buffer(frame), kNoThrow);
          if (ec) break;
          impl.sent.fetch_add(1);
          continue;
        }
        // Nothing to send: look again every 2 ms, which is how a new rate, the end of silence or a
        // first subscription is noticed. Resetting the due time keeps the idle period from
        // counting as a backlog.
        timer.expires_after(std::chrono::milliseconds(2));
        co_await timer.async_wait(kNoThrow);
        next_due = std::chrono::steady_clock::now();
      }
      dead = true;
    }

    asio::awaitable<void> reader() {
      beast::flat_buffer buffer;
      for (;;) {
        auto [ec, n] = co_await ws.async_read(buffer, kNoThrow);
        if (ec) {
          // Counts a WebSocket close only; a connection that just breaks off gives another error.
          if (ec == websocket::error::closed) {
            std::lock_guard lock(impl.mutex);
            ++impl.close_messages;
          }
          break;
        }
        // Invalid JSON gives a discarded value instead of an exception. It is still recorded
        // below, then skipped because it is not an object.
        json f = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        // Each read appends to the buffer, so leftovers would be joined to the next message.
        buffer.consume(buffer.size());
        std::lock_guard lock(impl.mutex);
        impl.received.push_back(f);
        if (impl.newest_conn == id) impl.received_newest.push_back(f);
        if (!f.is_object()) continue;
        std::string type = f.value("type", "");
        std::string key = sub_key(f);
        if (type == "subscribe") {
          subs.push_back(f);
          // Frames from an older connection still change its own subs, but not the set reported
          // for the newest one.
          if (impl.newest_conn == id) impl.active.insert(key);
        } else if (type == "unsubscribe") {
          std::erase_if(subs, [&](const json& s) { return sub_key(s) == key; });
          if (impl.newest_conn == id) impl.active.erase(key);
        }
      }
      // Tells the writer to stop, and cancels its wait so that it notices now.
      dead = true;
      timer.cancel();
    }
  };

  template <class Stream>
  asio::awaitable<void> run_ws(std::shared_ptr<Conn<Stream>> conn, const http::request<http::string_body>& req) {
    // The upgrade request was already taken off the socket by the HTTP read, so it is passed in
    // rather than read again.
    auto [ec] = co_await conn->ws.async_accept(req, kNoThrow);
    if (ec) co_return;
    {
      std::lock_guard lock(mutex);
      // The new id and the cleared records change under one lock, so a test cannot see the old
      // connection's subscriptions attributed to the new one.
      conn->id = ++conn_seq;
      newest_conn = conn->id;
      active.clear();
      received_newest.clear();
      ++connections;
      ++open;
    }
    conns[conn->id] = conn;
    asio::co_spawn(*ioc, conn->writer(), asio::detached);
    // The connection stays registered as long as its reader runs; a close or a broken socket ends
    // the reader, and only then does open go down.
    co_await conn->reader();
    conns.erase(conn->id);
    std::lock_guard lock(mutex);
    --open;
  }

  // Returns once f has been applied and the writers have been woken, not once anything has been
  // sent. Dropping inside the loop is fine for the iteration, because entries are erased later by
  // run_ws.
  void each_conn(const std::function<void(ConnBase&)>& f) {
    on_io([&] {
      for (auto& [id, c] : conns) {
        f(*c);
        c->wake();
      }
    });
  }
};

FakeStream::FakeStream() : FakeStream(Options{}) {}

FakeStream::FakeStream(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->port = impl_->options.port;
  if (impl_->options.tls) {
    impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(impl_->options.tls->cert_pem));
    impl_->tls->use_private_key(asio::buffer(impl_->options.tls->key_pem), ssl::context::pem);
  }
  // Binding before the thread starts makes port() valid when the constructor returns, and a failed
  // bind throws to the caller.
  if (impl_->options.listen) impl_->listen();
  impl_->thread = std::thread([i = impl_.get()] { i->ioc->run(); });
}

// The order matters: on_io needs the thread still running, and stop and join must come before the
// context is destroyed.
FakeStream::~FakeStream() {
  impl_->on_io([&] {
    if (impl_->acceptor) impl_->acceptor->close();
    for (auto& [id, c] : impl_->conns) c->drop();
    impl_->conns.clear();
    impl_->acceptor.reset();
  });
  impl_->work.reset();
  impl_->ioc->stop();
  impl_->thread.join();
  // Destroys the coroutines that are still suspended while the Impl members they refer to still
  // exist.
  impl_->ioc.reset();
}

unsigned short FakeStream::port() const { return impl_->port; }

// Rebuilds the request as HTTP/1.1 and hands it over without waiting for the result. The
// connection is served as plain TCP, even when the server has a TLS identity.
void FakeStream::adopt(int fd, const FakeRequest& request) {
  http::request<http::string_body> req;
  req.method_string(request.method);
  req.target(request.target);
  req.version(11);
  for (const auto& [k, v] : request.headers) req.insert(k, v);
  req.body() = request.body;
  asio::post(*impl_->ioc, [impl = impl_.get(), fd, req = std::move(req)]() mutable {
    tcp::socket socket(*impl->ioc);
    boost::system::error_code ec;
    socket.assign(tcp::v4(), fd, ec);
    // The socket owns the descriptor only after a successful assign, so on failure it has to be
    // closed by hand.
    if (ec) {
      ::close(fd);
      return;
    }
    asio::co_spawn(*impl->ioc, impl->serve_adopted(beast::tcp_stream(std::move(socket)), std::move(req)),
                   asio::detached);
  });
}
std::string FakeStream::origin() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}
std::string FakeStream::ws_url() const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(impl_->port) + "/api/v1/ws";
}

std::vector<json> FakeStream::received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}
// Leaves the newest connection's own list as it is; that one is cleared by the next upgrade.
void FakeStream::clear_received() {
  std::lock_guard lock(impl_->mutex);
  impl_->received.clear();
}
std::vector<json> FakeStream::received_on_newest() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received_newest;
}
std::set<std::string> FakeStream::active() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->active;
}
std::size_t FakeStream::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}
std::size_t FakeStream::open_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->open;
}
std::vector<std::string> FakeStream::upgrade_targets() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->upgrade_targets;
}
std::size_t FakeStream::close_messages() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->close_messages;
}
void FakeStream::set_rate(double fps) { impl_->rate = fps; }
std::uint64_t FakeStream::frames_sent() const { return impl_->sent.load(); }
void FakeStream::send_text(std::string text) {
  impl_->each_conn([&](ConnBase& c) { c.outbox.push_back(text); });
}
void FakeStream::send_ping() {
  impl_->each_conn([](ConnBase& c) { c.want_ping = true; });
}
// Stops generated data and the live source with its quiet-tick pings. Text and pings queued by a
// test still go out.
void FakeStream::set_silent(bool silent) { impl_->silent = silent; }
void FakeStream::drop_connections() {
  impl_->each_conn([](ConnBase& c) { c.drop(); });
}
void FakeStream::close_connections() {
  impl_->each_conn([](ConnBase& c) { c.want_close = true; });
}
void FakeStream::refuse_upgrade(bool refuse) { impl_->refuse = refuse; }
void FakeStream::stop_listening() {
  impl_->on_io([&] {
    if (impl_->acceptor) impl_->acceptor->close();
    impl_->acceptor.reset();
  });
}
// Does nothing while already listening. It also opens a server that was created with listen set to
// false.
void FakeStream::start_listening() {
  impl_->on_io([&] {
    if (!impl_->acceptor) impl_->listen();
  });
}
// Listening stops first, so a client that reconnects as soon as it is dropped cannot reach the old
// listener.
void FakeStream::restart() {
  stop_listening();
  drop_connections();
  start_listening();
}

// The handler runs on the I/O thread, so it must not call functions that wait for that thread,
// such as send_text. An empty handler brings back the default answers.
void FakeStream::set_http_handler(HttpHandler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->http_handler = std::move(handler);
}
void FakeStream::set_digest(const std::string& kind, std::string hash, std::uint64_t count) {
  std::lock_guard lock(impl_->mutex);
  impl_->digests[kind] = {std::move(hash), count};
}
std::vector<FakeStream::HttpCall> FakeStream::http_calls() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->http_calls;
}

}  // namespace ordvane::fakes
