// Calls per second of `ping` through the serve transport against a bare Beast
// HTTP echo server in the same run, and the in-process dispatch cost of a call
// with argument decoding against a plain function call.
#include <benchmark/benchmark.h>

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
  EchoServer() : acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
    asio::co_spawn(ioc_, accept(), asio::detached);
    thread_ = std::thread([this] { ioc_.run(); });
  }
  ~EchoServer() {
    ioc_.stop();
    thread_.join();
  }
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::awaitable<void> accept() {
    while (true) {
      auto s = co_await acceptor_.async_accept(asio::use_awaitable);
      asio::co_spawn(ioc_, session(std::move(s)), asio::detached);
    }
  }
  asio::awaitable<void> session(tcp::socket s) {
    beast::flat_buffer buf;
    try {
      while (true) {
        http::request<http::string_body> req;
        co_await http::async_read(s, buf, req, asio::use_awaitable);
        http::response<http::string_body> res{http::status::ok, 11};
        res.set(http::field::content_type, "application/json");
        res.body() = "\"pong\"";
        res.keep_alive(true);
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

void post_loop(benchmark::State& state, unsigned short port, const std::string& token) {
  asio::io_context ioc;
  tcp::socket sock(ioc);
  sock.connect({asio::ip::make_address("127.0.0.1"), port});
  std::string host = "127.0.0.1:" + std::to_string(port);
  beast::flat_buffer buf;
  for (auto _ : state) {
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
  state.SetItemsProcessed(state.iterations());
}

App& bench_app() {
  static App app(generate_context(embedded_assets()));
  return app;
}

void BM_ServePing(benchmark::State& state) {
  static ShellBuilder shell;
  ServeServer server(bench_app(), shell, 0);
  server.start_thread();
  post_loop(state, server.port(), server.token());
}

void BM_BareBeastEcho(benchmark::State& state) {
  EchoServer echo;
  post_loop(state, echo.port(), "unused");
}

// In-process: one dispatch call with its argument decoding.
void BM_DispatchWithDecoding(benchmark::State& state) {
  App& app = bench_app();
  json args = {{"requestId", "bench-1"}, {"extra", 1}};
  for (auto _ : state) {
    Payload p;
    p.value = args;
    json out;
    invoke_handler(app, "cancel_progressive_fetch", std::move(p), [&](CallResult r) { out = std::move(r.value); });
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}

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

class Collect : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate, ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.benchmark_name()] = it->second;
      ns[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
  }
};

}  // namespace

BENCHMARK(BM_ServePing)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareBeastEcho)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_DispatchWithDecoding);
BENCHMARK(BM_PlainFunctionCall);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto get = [&](auto& m, const char* k) { return m.count(k) ? m.at(k) : 0.0; };
  double serve = get(reporter.rate, "BM_ServePing/min_time:1.000/real_time");
  double echo = get(reporter.rate, "BM_BareBeastEcho/min_time:1.000/real_time");
  if (serve > 0 && echo > 0)
    std::printf("serve ping: %.0f calls/s, bare Beast echo: %.0f calls/s, ratio %.2f (aim >= 0.70)\n", serve, echo,
                serve / echo);
  double d = get(reporter.ns, "BM_DispatchWithDecoding"), p = get(reporter.ns, "BM_PlainFunctionCall");
  if (d > 0 && p > 0)
    std::printf("in-process dispatch: %.0f ns/call, plain function call: %.0f ns/call, ratio %.1f\n", d, p, d / p);
  benchmark::Shutdown();
  return 0;
}
