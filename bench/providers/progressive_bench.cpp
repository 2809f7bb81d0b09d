// A progressive fetch of 30 days of 1-minute cluster volumes from the fake
// service on loopback, through the dispatcher. Figures: the wall time of the
// fetch against the sum of the fake's own serving times for the same chunks
// (what remains is the client's overhead: requests, decoding, merging, the
// answer's JSON), and the peak heap growth of the client during the fetch
// against the size of the merged answer as JSON text.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <new>

#include "fakes/fake_zuv.h"
#include "app/commands.h"
#include "app/setup.h"
#include "zuv_client/frame.h"
#include "zuv_client/markets.h"

// ---- heap accounting: live bytes and their peak, the fake's own thread left out ----------

namespace {

std::atomic<long long> g_live{0}, g_peak{0};
// Set by the fake's hook on the thread that runs it; allocations made on that thread from then on
// stay out of the figures.
thread_local bool t_uncounted = false;

// Sits in front of each block. The alignment pads it to 16 bytes on a 64-bit platform, so the
// address after it keeps the 16-byte alignment malloc gives.
struct alignas(16) Header {
  std::size_t size;
  bool counted;
};

// Asks malloc for the header plus n bytes and returns the address behind the header. A request for
// 100 bytes adds 100 to g_live, so the header's own size is not in the figures.
void* counted_alloc(std::size_t n) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + n));
  if (!h) throw std::bad_alloc();
  h->size = n;
  // Remembered per block because it may be freed on another thread. The free then subtracts
  // exactly what was added, whichever thread does it.
  h->counted = !t_uncounted;
  if (h->counted) {
    // fetch_add returns the value from before, so n is added again to get the live total at this
    // moment.
    long long now = g_live.fetch_add(static_cast<long long>(n)) + static_cast<long long>(n);
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends either when this total is stored or when
    // another thread has recorded one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
  }
  return h + 1;
}

// Steps back to the header to find the size and the start of the malloc block, so it may only be
// given pointers from counted_alloc.
void counted_free(void* p) {
  if (!p) return;
  auto* h = static_cast<Header*>(p) - 1;
  if (h->counted) g_live.fetch_sub(static_cast<long long>(h->size));
  std::free(h);
}

}  // namespace

// The allocating and releasing forms are replaced together because the blocks carry a header:
// memory from one of these passed to plain free, or the reverse, would be off by the header's
// size.
void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
// The size passed in is ignored, as the header already holds it.
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

using namespace ordvane;

namespace {

// Holds the fake service and the app that talks to it. The hook keeps a pointer to this object, so
// it must stay in place; rig() ensures that with a static.
struct Rig {
  Rig() {
    // The process id keeps runs that overlap from sharing a data directory.
    auto dir = std::filesystem::temp_directory_path() / ("ordvane-providers-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("ORDVANE_DATA_DIR", dir.c_str(), 1);
    fakes::FakeZuvOptions options;
    options.history_limit_seconds = 0;
    fake = std::make_unique<fakes::FakeZuv>(options);
    fake->set_hook([this](const fakes::FakeRequest& q) -> std::optional<fakes::FakeReply> {
      // Comes before the path test, so the thread is marked by a request for another path as well.
      t_uncounted = true;
      if (q.path != "/api/v1/volumes") return std::nullopt;
      auto t0 = std::chrono::steady_clock::now();
      // Calls the fake directly to time the making of the reply alone, without the socket work
      // around it.
      auto reply = fake->serve(q);
      serve_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
      ++chunks;
      return reply;
    });
    ::setenv("ORDVANE_ZUV_ORIGIN", fake->origin().c_str(), 1);
    app = std::make_unique<App>(Context{}, 2);
    setup_app(*app);
    // Needs the commands that setup_app installs and the fake's address, so it comes last.
    call("register_streaming_provider", {{"endpoint", fake->origin()}});
  }

  // Turns the callback into a blocking call. The callback holds done by reference, which stays
  // valid because get() waits for the result.
  CallResult call(const std::string& name, json args) {
    std::promise<CallResult> done;
    auto f = done.get_future();
    invoke_handler(*app, name, Payload{std::move(args), false}, [&](CallResult r) { done.set_value(std::move(r)); });
    return f.get();
  }

  std::unique_ptr<fakes::FakeZuv> fake;
  std::unique_ptr<App> app;
  std::atomic<long long> serve_ns{0};
  std::atomic<long long> chunks{0};
};

Rig& rig() {
  static Rig r;
  return r;
}

// Times and sizes are means over the iterations; chunks and rows come from the last one.
struct Figures {
  double wall_s = 0, serve_s = 0, chunks = 0, peak_mb = 0, answer_mb = 0, rows = 0;
};
std::map<std::string, Figures> g_figures;

void progressive(benchmark::State& state, const char* connector) {
  Rig& r = rig();
  // Read once before the loop, so the iterations ask for the same window: 30 x 86,400 s is
  // 2,592,000 s, or 43,200 minutes.
  const std::int64_t now = zuv_client::unix_now();
  json args = {{"connector", connector}, {"symbol", "BTCUSDT"}, {"interval", "1m"},
               {"startMs", (now - 30 * 86'400) * 1000}, {"endMs", now * 1000}, {"requestId", "bench"}};
  Figures f;
  int n = 0;
  for (auto _ : state) {
    // Clears what an earlier iteration may have cached, so that the runs start alike.
    zuv_client::reset_markets_cache();
    r.serve_ns = 0;
    r.chunks = 0;
    const long long base = g_live.load();
    // Lowers the peak to the present level, so the difference taken later is the growth during
    // this fetch and not memory that was live before.
    g_peak.store(base);
    auto t0 = std::chrono::steady_clock::now();
    CallResult out = r.call("fetch_volumes_progressive", args);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Read before the answer is turned into text below, so the heap used for that text does not
    // count as the fetch's.
    const long long peak = g_peak.load() - base;
    if (!out.ok) {
      state.SkipWithError(out.error.c_str());
      // Leaves before g_figures is filled, so a connector that failed has no lines in the summary.
      return;
    }
    // Measuring the answer serialises it, which is costly; the pause keeps that out of the
    // library's time. wall was already taken.
    state.PauseTiming();
    f.wall_s += wall;
    f.serve_s += static_cast<double>(r.serve_ns.load()) / 1e9;
    f.chunks = static_cast<double>(r.chunks.load());
    f.peak_mb += static_cast<double>(peak) / 1e6;
    f.answer_mb += static_cast<double>(result_json_text(out.value).size()) / 1e6;
    f.rows = static_cast<double>(result_value(out.value).size());
    ++n;
    state.ResumeTiming();
  }
  if (n > 0) {
    // The sums become means here: three fetches of 1.2, 1.3 and 1.4 s give 1.3 s.
    f.wall_s /= n, f.serve_s /= n, f.peak_mb /= n, f.answer_mb /= n;
    g_figures[connector] = f;
    state.counters["rows"] = f.rows;
    state.counters["chunks"] = f.chunks;
    state.counters["serve_s"] = f.serve_s;
    state.counters["peak_MB"] = f.peak_mb;
    state.counters["answer_MB"] = f.answer_mb;
  }
}

void BM_ProgressiveStreamingServer(benchmark::State& state) { progressive(state, "streaming"); }
void BM_ProgressiveZuv(benchmark::State& state) { progressive(state, "zuv"); }

}  // namespace

BENCHMARK(BM_ProgressiveStreamingServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ProgressiveZuv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto& [connector, f] : g_figures) {
    std::printf(
        "progressive fetch, 30 days of 1m volumes via %s: %.0f rows in %.0f chunks; wall %.3f s, fake's serving "
        "%.3f s, ratio %.2f (client overhead %.3f s)\n",
        connector.c_str(), f.rows, f.chunks, f.wall_s, f.serve_s, f.serve_s > 0 ? f.wall_s / f.serve_s : 0.0,
        f.wall_s - f.serve_s);
    std::printf("  peak client heap growth %.1f MB, merged answer %.1f MB of JSON text, ratio %.1f\n", f.peak_mb,
                f.answer_mb, f.answer_mb > 0 ? f.peak_mb / f.answer_mb : 0.0);
  }
  benchmark::Shutdown();
  // _Exit does not flush the standard streams, so output still in the buffer would be lost without
  // this.
  std::fflush(stdout);
  // Also skips the destructors of statics, so the rig is not torn down while its threads run.
  std::_Exit(0);  // the rig's threads stay up to the end
}
