// Calls per second of `ping` through the serve transport against a bare Beast
// HTTP echo server in the same run, the in-process dispatch cost of a call
// with argument decoding against a plain function call, and event frames per
// second reaching a page's WebSocket reader from the serve transport against a
// bare Beast WebSocket server writing the same frames.
#include <benchmark/benchmark.h>

#include <atomic>
#include <future>
#include <iostream>
#include <map>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "app/commands.h"
#include "shell/serve.h"

using namespace ordvane;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The baseline: the least HTTP server Beast makes, answering every POST with its body.
class EchoServer {
 public:
  // Members are built in declaration order, so ioc_ exists before acceptor_ uses it. Port 0 lets
  // the system pick a free port. accept() is spawned before the thread starts, so run() already
  // has work and does not return at once.
  EchoServer() : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
    asio::co_spawn(ioc_, accept(), asio::detached);
    thread_ = std::thread([this] { ioc_.run(); });
  }
  // The accept loop never finishes by itself, so stop() is what makes run() return. The join must
  // come before the members are destroyed, because the thread still runs on ioc_ until then.
  ~EchoServer() {
    ioc_.stop();
    thread_.join();
  }
  // Asks the bound socket for the port, since the constructor requested 0 and the system chose the
  // number.
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  // Hands each connection to its own coroutine and goes straight back to accepting, so a
  // long-lived session does not hold up the next client. Everything runs on the one thread in
  // thread_.
  asio::awaitable<void> accept() {
    while (true) {
      auto s = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(ioc_, session(std::move(s)), asio::detached);
    }
  }
  // Takes the socket by value, so the coroutine frame owns it and closes it when the session ends.
  // The reply is the same fixed text whatever the request holds, and it is the text post_loop
  // compares against.
  asio::awaitable<void> session(tcp::socket s) {
    // Lives across requests because a read may pull in bytes of the following request; they stay
    // here for the next async_read.
    beast::flat_buffer buf;
    try {
      while (true) {
        http::request<http::string_body> req;
        co_await http::async_read(s, buf, req, asio::use_awaitable);
        http::response<http::string_body> res{http::status::ok, 11};
        res.set(http::field::content_type, "application/json");
        res.body() = "\"pong\"";
        res.keep_alive(true);
        // Sets Content-Length from the body, so it has to follow the body assignment. Without a
        // length the client could not tell where the answer ends on a connection that stays open.
        res.prepare_payload();
        co_await http::async_write(s, res, asio::use_awaitable);
      }
    } catch (...) {
    }
  }
  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
};

// Sends one request at a time over one kept-open connection, so the rate is the inverse of the
// round-trip time: 50 us a call would read as 20,000 calls/s. Both servers are driven by this same
// loop, which makes the client's cost equal on the two sides.
void post_loop(benchmark::State& state, unsigned short port, const std::string& token) {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string host = "127.0.0.1:" + std::to_string(port);
  beast::flat_buffer buf;
  for (auto _ : state) {
    // Built afresh in each iteration, so the cost of making the request is part of both measured
    // rates.
    http::request<http::string_body> req{http::verb::post, "/invoke/ping", 11};
    req.set(http::field::host, host);
    req.set(http::field::authorization, "Bearer " + token);
    req.set(http::field::content_type, "application/json");
    req.body() = "{}";
    req.prepare_payload();
    http::write(sock, req);
    http::response<http::string_body> res;
    http::read(sock, buf, res);
    if (res.body() != "\"pong\"") state.SkipWithError("unexpected answer");
  }
  // Makes the library produce the items_per_second counter, which Collect picks up for the ratio
  // printed in main.
  state.SetItemsProcessed(state.iterations());
}

// Built on first use and shared by the benchmarks that need an App, so its construction is paid
// once and stays outside their timed loops.
App& bench_app() {
  static App app(generate_context(embedded_assets()));
  return app;
}

// The library may call this function several times while it searches for an iteration count. The
// shell is kept between those calls, while the server is made anew and its port and token are read
// back after the start.
void BM_ServePing(benchmark::State& state) {
  static ShellBuilder shell;
  ServeServer server(bench_app(), shell, 0);
  server.start_thread();
  post_loop(state, server.port(), server.token());
}

// The token is a placeholder, as the echo session does not look at the headers. It keeps the
// request in the same form as the one for the serve transport.
void BM_BareBeastEcho(benchmark::State& state) {
  EchoServer echo;
  post_loop(state, echo.port(), "unused");
}

// In-process: one dispatch call with its argument decoding.
void BM_DispatchWithDecoding(benchmark::State& state) {
  App& app = bench_app();
  json args = {{"requestId", "bench-1"}, {"extra", 1}};
  for (auto _ : state) {
    // The handler takes the payload by move, so a new one is filled from args in each iteration.
    // That copy is part of the measured time.
    Payload p;
    p.value = args;
    json out;
    // The callback writes to out by reference and out is read right after the call, so the figure
    // relies on this command answering before invoke_handler returns.
    invoke_handler(app, "cancel_progressive_fetch", std::move(p), [&](CallResult r) { out = std::move(r.value); });
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

// Kept out of line so that a real call is measured; passing the address of args to DoNotOptimize
// stops the compiler from dropping the argument.
__attribute__((noinline)) json plain_ping(const json& args) {
  benchmark::DoNotOptimize(&args);
  return "pong";
}

void BM_PlainFunctionCall(benchmark::State& state) {
  json args = {{"requestId", "bench-1"}, {"extra", 1}};
  for (auto _ : state) {
    json copy = args;  // the dispatcher receives its own copy of the arguments too
    json out = plain_ping(copy);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}


// ---- events to the page ----------------------------------------------------------

namespace websocket = beast::websocket;

const std::string& trade_payload() {
  static const std::string p =
      R"({"data":{"t":1700000000,"p":30123.5,"q":0.01,"b":true,"tc":1},"exchange":"binancef","source":"zuv","symbol":"btc/usd"})";
  return p;
}
// The text a page is expected to receive for trade_payload. read_until compares lengths with it,
// so a change in the transport's envelope must be matched here.
const std::string& trade_frame() {
  static const std::string f = "{\"event\":\"zuv-trade\",\"payload\":" + trade_payload() + "}";
  return f;
}

// The page's side: reads frames for `seconds`, counting them.
struct PageReader {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  // Atomic because the emitter thread in BM_ServeEvents reads it for pacing while the benchmark
  // thread counts.
  std::atomic<std::uint64_t> frames{0};
  // Blocks until the server has accepted the upgrade, and throws if the connection or the
  // handshake fails.
  PageReader(unsigned short port, const std::string& target) {
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws.handshake("127.0.0.1:" + std::to_string(port), target);
  }
  // Reads until `until`; false when a frame was not the expected one.
  bool read_until(std::chrono::steady_clock::time_point until) {
    beast::flat_buffer buf;
    while (std::chrono::steady_clock::now() < until) {
      boost::system::error_code ec;
      ws.read(buf, ec);
      if (ec) return false;
      if (buf.size() != trade_frame().size()) return false;
      // ws.read appends to the buffer, so without this the second frame would bring the size to
      // two frames and fail the length test.
      buf.consume(buf.size());
      frames.fetch_add(1, std::memory_order_relaxed);
    }
    return true;
  }
};

constexpr auto kEventSeconds = std::chrono::seconds(2);

// Each iteration reads frames for kEventSeconds and reports them per second.
void read_frames(benchmark::State& state, PageReader& page) {
  for (auto _ : state) {
    // Taken as a baseline because BM_ServeEvents has already counted its first frame by this
    // point.
    const auto start = page.frames.load();
    const auto t0 = std::chrono::steady_clock::now();
    if (!page.read_until(t0 + kEventSeconds)) state.SkipWithError("the event stream broke");
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(secs);
    state.counters["frames_per_s"] = static_cast<double>(page.frames.load() - start) / secs;
  }
}

void BM_ServeEvents(benchmark::State& state) {
  static ShellBuilder shell;
  ServeServer server(bench_app(), shell, 0);
  server.start_thread();
  PageReader page(server.port(), "/events?token=" + server.token());
  // The listener registers right after the handshake: emit, a few at a time,
  // until the first frame arrives (an event emitted before it is lost).
  {
    std::atomic<bool> flowing{false};
    std::thread warm([&] {
      while (!flowing.load()) {
        (void)bench_app().emit_json_text("zuv-trade", trade_payload());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    beast::flat_buffer buf;
    page.ws.read(buf);
    // Set before the join, since the warm-up thread loops until it sees this flag.
    flowing = true;
    warm.join();
    // The first frame was read directly, not through read_until, so it is added by hand.
    page.frames.fetch_add(1);
  }
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> emitted{page.frames.load()};
  // Emits as fast as the page takes them, keeping under the queue's bound.
  std::thread emitter([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // Compares what was emitted with what the page has counted. A difference of exactly 512
      // still lets a batch through, so by this count it can reach 576 before the thread yields.
      if (emitted.load() - page.frames.load(std::memory_order_relaxed) > 512) {
        std::this_thread::yield();
        continue;
      }
      for (int i = 0; i < 64; ++i) (void)bench_app().emit_json_text("zuv-trade", trade_payload());
      emitted.fetch_add(64);
    }
  });
  read_frames(state, page);
  stop = true;
  // The emitter uses stop, emitted and page by reference, so it has to end before the socket is
  // closed and these locals go away.
  emitter.join();
  page.ws.next_layer().close();
  server.stop();
}

// The baseline: a bare Beast WebSocket server writing the same frame, one write each.
void BM_BareBeastEvents(benchmark::State& state) {
  asio::io_context ioc;
  // This constructor already binds and listens, so the page can connect even if the server thread
  // has not reached accept() yet. The io_context is never run, because the calls here are blocking
  // ones.
  tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  std::atomic<bool> stop{false};
  std::thread server([&] {
    tcp::socket s = acceptor.accept();
    websocket::stream<tcp::socket> ws(std::move(s));
    ws.accept();
    ws.text(true);
    // With an error code a closed connection just ends the loop; the throwing overload would let
    // an exception leave the thread and terminate the program.
    boost::system::error_code ec;
    while (!stop.load(std::memory_order_relaxed) && !ec) ws.write(asio::buffer(trade_frame()), ec);
  });
  PageReader page(acceptor.local_endpoint().port(), "/");
  read_frames(state, page);
  stop = true;
  // Closing comes before the join because the server may be blocked in a write on a full socket
  // buffer, where it cannot see stop. The close makes that write fail.
  page.ws.next_layer().close();
  server.join();
}

// Prints to the console as usual and also keeps the figures by benchmark name, so that main can
// set two runs against each other.
class Collect : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate, ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
      if (auto f = r.counters.find("frames_per_s"); f != r.counters.end()) rate[r.benchmark_name()] = f->second;
      ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
};

}  // namespace

// Real time is used because much of the work happens on the server's thread, which the benchmark
// thread's CPU time would miss. The options become part of the name, so changing the minimum time
// also changes the key main has to look up.
BENCHMARK(BM_ServePing)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareBeastEcho)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DispatchWithDecoding);
BENCHMARK(BM_PlainFunctionCall);
// One iteration already lasts kEventSeconds, and its length is the one reported by
// SetIterationTime.
BENCHMARK(BM_ServeEvents)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_BareBeastEvents)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Gives 0 for a benchmark that did not run, for example under a filter, and the checks below
  // then leave out that comparison instead of dividing by zero.
  auto get = [&](auto& m, const char* k) { return m.count(k) ? m.at(k) : 0.0; };
  double serve = get(reporter.rate, "BM_ServePing/min_time:1.000/real_time");
  double echo = get(reporter.rate, "BM_BareBeastEcho/min_time:1.000/real_time");
  if (serve > 0 && echo > 0)
    std::printf("serve ping: %.0f calls/s, bare Beast echo: %.0f calls/s, ratio %.2f (aim >= 0.70)\n", serve, echo,
                serve / echo);
  double d = get(reporter.ns, "BM_DispatchWithDecoding"), p = get(reporter.ns, "BM_PlainFunctionCall");
  if (d > 0 && p > 0)
    std::printf("in-process dispatch: %.0f ns/call, plain function call: %.0f ns/call, ratio %.1f\n", d, p, d / p);
  double ev = get(reporter.rate, "BM_ServeEvents/iterations:1/manual_time");
  double bare = get(reporter.rate, "BM_BareBeastEvents/iterations:1/manual_time");
  if (ev > 0 && bare > 0)
    std::printf("serve events: %.0f frames/s, bare Beast WebSocket server: %.0f frames/s, ratio %.2f (aim >= 0.70)\n",
                ev, bare, ev / bare);
  benchmark::Shutdown();
  return 0;
}
