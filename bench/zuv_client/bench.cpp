// Volumes decoding plus mapping into the interface's JSON (bulk readers and
// writer against a plain nlohmann DOM path), and a 100,000-bar candle history
// through the command against the fake service on loopback.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "fakes/fake_zuv.h"
#include "fakes/run_sync.h"
#include "app/commands.h"
#include "net/http_client.h"
#include "zuv_client/decode.h"
#include "zuv_client/json_out.h"
#include "zuv_client/markets.h"

// ---- allocation accounting (current and peak bytes on the heap) ----------------------
namespace {
std::atomic<std::size_t> g_current{0}, g_peak{0};
// Counts the usable size, which can be larger than the size asked for. The same query on release
// gives the same number, so no header is needed. A null pointer is ignored, which the nothrow form
// of new relies on.
void note_alloc(void* p) {
  if (!p) return;
  auto now = g_current.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
  auto peak = g_peak.load();
  // When the exchange fails, peak holds the newer value, and the loop stops once that is no lower
  // than now.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
// Must run before std::free, because the size is read from a block that is still allocated.
void note_free(void* p) {
  if (p) g_current.fetch_sub(malloc_usable_size(p));
}
void* counted(std::size_t n) {
  // malloc(0) may return null, which the next line would take for running out of memory; asking
  // for one byte avoids that.
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  void* p = std::malloc(n ? n : 1);
  note_alloc(p);
  return p;
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// The comma operator fixes the order: the size is noted first, then the block is released.
void operator delete(void* p) noexcept { note_free(p), std::free(p); }
void operator delete[](void* p) noexcept { note_free(p), std::free(p); }
void operator delete(void* p, std::size_t) noexcept { note_free(p), std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { note_free(p), std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { note_free(p), std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { note_free(p), std::free(p); }

namespace {

using namespace ordvane;
using namespace ordvane::zuv_client;
using json = nlohmann::json;

constexpr int kRecords = 50'000;
constexpr int kLevels = 20;  // 1,000,000 cluster rows in all

// Built once from a fixed starting number, so each run decodes the same data and the figures can
// be compared between runs.
const json& volumes_reply() {
  static const json reply = [] {
    json data = json::array();
    std::uint64_t x = 12345;
    for (int i = 0; i < kRecords; ++i) {
      json p = json::array(), b = json::array(), s = json::array();
      // The price repeats after 1000 records: i = 1234 gives 60000 + 234 x 0.1 = 60023.4, and the
      // 20 levels then reach up to 60025.3.
      const double base = 60000.0 + (i % 1000) * 0.1;
      for (int j = 0; j < kLevels; ++j) {
        // A linear congruential step; the unsigned overflow wraps modulo 2^64 and is part of the
        // method. The low bits of such a generator repeat quickly, so the values below are taken
        // from higher ones. They range from 0 to 99.999.
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        p.push_back(base + j * 0.1);
        b.push_back(static_cast<double>((x >> 33) % 100000) / 1000.0);
        s.push_back(static_cast<double>((x >> 13) % 100000) / 1000.0);
      }
      data.push_back({{"t", 1700000000 + i * 60}, {"p", p}, {"b", b}, {"s", s}, {"pg", 0.1}});
    }
    return json{{"data", data}};
  }();
  return reply;
}

const std::string& json_body() {
  static const std::string body = [] {
    std::string s = volumes_reply().dump();
    // Leaves at least 64 spare bytes behind the text. simdjson reads a little past the end of its
    // input, and the capacity passed along with the body tells it that this room exists. A copy of
    // the string might not keep the room.
    s.reserve(s.size() + 64);
    return s;
  }();
  return body;
}
const std::string& msgpack_body() {
  static const std::string body = [] {
    auto v = json::to_msgpack(volumes_reply());
    return std::string(v.begin(), v.end());
  }();
  return body;
}

// Counters: rows and body bytes per second; the peak of extra heap during the
// run as a multiple of the body, and the interface text's own size likewise.
template <class Fn>
void measured(benchmark::State& state, const std::string& body, Fn fn) {
  std::size_t peak = 0, out = 0;
  for (auto _ : state) {
    const std::size_t before = g_current.load();
    // Resets the peak to the current level, so that each iteration measures its own growth; the
    // largest one is kept.
    g_peak.store(before);
    std::string text = fn();
    benchmark::DoNotOptimize(text.data());
    peak = std::max(peak, g_peak.load() - before);
    out = text.size();
  }
  const double iters = static_cast<double>(state.iterations());
  const double size = static_cast<double>(body.size());
  // kIsRate divides by the elapsed time. An iteration counts as 1,000,000 rows, so 50 ms for one
  // would show as 20 million rows/s.
  state.counters["rows/s"] = benchmark::Counter(iters * kRecords * kLevels, benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(iters * size / 1e6, benchmark::Counter::kIsRate);
  // A value of 3 means the run needed three times the body's size in extra heap at its highest
  // point.
  state.counters["peak_x_body"] = static_cast<double>(peak) / size;
  state.counters["text_x_body"] = static_cast<double>(out) / size;
}

void BM_Volumes_Json_Bulk(benchmark::State& state) {
  const std::string& body = json_body();
  measured(state, body, [&] {
    // The decoded records are still alive while the text is written, so the peak covers both
    // together.
    auto records = decode_records<ZuvVolume>(BodyFormat::Json, body, body.capacity());
    return volume_rows_text(records.value());
  });
}

void BM_Volumes_Msgpack_Bulk(benchmark::State& state) {
  const std::string& body = msgpack_body();
  measured(state, body, [&] {
    auto records = decode_records<ZuvVolume>(BodyFormat::Msgpack, body);
    return volume_rows_text(records.value());
  });
}

// The DOM path: parse, build each row as a sorted object, dump.
json dom_rows(const json& reply) {
  json rows = json::array();
  for (const auto& r : reply.at("data"))
    rows.push_back({{"t", r.at("t")}, {"p", r.at("p")}, {"b", r.at("b")}, {"s", r.at("s")}, {"pg", r.value("pg", 0.0)}});
  return rows;
}

void BM_Volumes_Json_NlohmannDom(benchmark::State& state) {
  const std::string& body = json_body();
  // The parsed reply and the rows are temporaries that live until the full expression ends, so
  // they count in the peak along with the dumped text.
  measured(state, body, [&] { return dom_rows(json::parse(body)).dump(); });
}

void BM_Volumes_Msgpack_NlohmannDom(benchmark::State& state) {
  const std::string& body = msgpack_body();
  measured(state, body, [&] { return dom_rows(json::from_msgpack(body)).dump(); });
}

BENCHMARK(BM_Volumes_Json_Bulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes_Json_NlohmannDom)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes_Msgpack_Bulk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes_Msgpack_NlohmannDom)->Unit(benchmark::kMillisecond);

// ---- candle history through the command ---------------------------------------------------

struct CandleSetup {
  fakes::FakeZuv fake;
  App app{Context{}, 1};
  std::int64_t end_ms = 0;
  CandleSetup() {
    ::setenv("ORDVANE_ZUV_ORIGIN", fake.origin().c_str(), 1);
    // Integer division cuts the time down to a full minute: 1700000030 s becomes 28333333 minutes,
    // which is 1699999980000 ms.
    end_ms = (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count() / 60) * 60 * 1000;
  }
  json args() const {
    // The window starts 100,000 minutes back and stops one millisecond short of end_ms, so a bar
    // opening exactly at end_ms is outside and 100,000 opening times remain.
    return {{"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", end_ms - 100'000LL * 60'000}, {"endMs", end_ms - 1}};
  }
};

CandleSetup& candle_setup() {
  static CandleSetup s;
  return s;
}

// Covers the command from decoding its arguments to the finished text. Set beside the two
// benchmarks below, it shows how much is spent beyond making and transferring the reply.
void BM_Candles100k_Command(benchmark::State& state) {
  auto& s = candle_setup();
  const CommandSpec* spec = command_table().find("fetch_zuv_candles");
  std::size_t bars = 0;
  for (auto _ : state) {
    // Decoded again in each iteration because the task takes the arguments by move.
    Args a = decode_args("fetch_zuv_candles", spec->args, Payload{s.args(), false});
    json out = fakes::run_sync(spec->task_body(s.app, std::move(a)));
    std::string text = result_json_text(std::move(out));  // what the transport sends
    benchmark::DoNotOptimize(text.data());
    // Counting the bars needs a full parse of the text, so it is done once and with the clock
    // stopped. An answer without bars would be counted again in the next iteration.
    if (bars == 0) {
      state.PauseTiming();
      bars = json::parse(text).size();
      state.ResumeTiming();
    }
  }
  state.counters["bars"] = static_cast<double>(bars);
}

// The fake's own time to make the same reply, and the raw exchange on loopback.
void BM_Candles100k_FakeServes(benchmark::State& state) {
  auto& s = candle_setup();
  const std::int64_t to = s.end_ms / 1000;
  fakes::FakeRequest q;
  q.method = "GET";
  q.path = "/api/v1/candles";
  q.query = {{"exchange", "binancef"}, {"symbol", "btc/usd"}, {"tf", "1m"},
             {"from", std::to_string(to - 100'000LL * 60)}, {"to", std::to_string(to)}};
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = s.fake.serve(q);
    bytes = reply.body.size();
    benchmark::DoNotOptimize(reply.body.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Sends the same query over HTTP and leaves the body undecoded, so the time beyond
// BM_Candles100k_FakeServes is the cost of the exchange itself.
void BM_Candles100k_RawHttpGet(benchmark::State& state) {
  auto& s = candle_setup();
  const std::int64_t to = s.end_ms / 1000;
  net::HttpRequest r;
  r.url = s.fake.origin() + "/api/v1/candles?exchange=binancef&symbol=btc/usd&tf=1m&from=" +
          std::to_string(to - 100'000LL * 60) + "&to=" + std::to_string(to);
  for (auto _ : state) {
    auto reply = fakes::run_sync(net::http_request(r));
    benchmark::DoNotOptimize(reply.ok());
  }
}

BENCHMARK(BM_Candles100k_FakeServes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles100k_RawHttpGet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles100k_Command)->Unit(benchmark::kMillisecond);

}  // namespace



namespace {
// The two halves apart: reading only, and writing only.
void BM_Volumes_Json_DecodeOnly(benchmark::State& state) {
  const std::string& body = json_body();
  for (auto _ : state) benchmark::DoNotOptimize(decode_records<ZuvVolume>(BodyFormat::Json, body, body.capacity()).ok());
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * body.size() / 1e6,
                                              benchmark::Counter::kIsRate);
}
void BM_Volumes_WriteOnly(benchmark::State& state) {
  // Decoded once before the loop, which leaves just the writer inside the measurement.
  auto records = decode_records<ZuvVolume>(BodyFormat::Json, json_body()).value();
  for (auto _ : state) benchmark::DoNotOptimize(volume_rows_text(records).size());
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRecords * kLevels,
                                                benchmark::Counter::kIsRate);
}
// The physical reference: a bare simdjson on-demand walk over the same body,
// touching every number once (its index built by the CPU's best kernel).
void BM_Volumes_Json_BareOnDemandWalk(benchmark::State& state) {
  const std::string& body = json_body();
  namespace od = simdjson::ondemand;
  // Kept outside the loop so that its internal buffers are reused and not allocated again for each
  // pass.
  od::parser parser;
  double sum = 0;
  for (auto _ : state) {
    // The view does not copy; it passes the capacity so that simdjson can check for the spare room
    // json_body() reserved.
    od::document doc = parser.iterate(simdjson::padded_string_view(body.data(), body.size(), body.capacity()));
    for (od::object rec : doc["data"].get_array()) {
      // Takes the fields in the order they appear, without looking up names. On-demand values are
      // parsed when read, so the walk has to fetch each number for its cost to count.
      for (auto field : rec) {
        od::value v = field.value();
        if (v.type() == od::json_type::array) {
          for (double d : v.get_array()) sum += d;
        } else {
          sum += v.get_double();
        }
      }
    }
    // Makes the sum observable; otherwise the compiler could drop the additions.
    benchmark::DoNotOptimize(sum);
  }
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * body.size() / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Volumes_Json_DecodeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes_Json_BareOnDemandWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Volumes_WriteOnly)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
