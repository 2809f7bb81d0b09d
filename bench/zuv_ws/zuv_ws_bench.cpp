// Stream benchmarks.
//  - Frames to events: messages per second from a fake sending at full speed,
//    through the stream task's decoding and event emission, beside a bare
//    parse of the same kind of frames in the same run.
//  - Soak (--soak): a fake at 2000 messages per second that drops the
//    connection every minute; prints messages received against sent,
//    reconnects and resident memory at start and end.
//    --soak_seconds=N (default 600), --soak_rate=N (2000), --soak_drop_every=N (60).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "fakes/fake_stream.h"
#include "fakes/run_sync.h"
#include "app/app.h"
#include "app/test_app.h"
#include "shell/assets.h"
#include "shell/context.h"
#include "zuv_ws/stream.h"

namespace {

using namespace ordvane;
using namespace std::chrono_literals;

// Makes 999 frames, 333 of each of the three kinds, so that cycling through them keeps the mix
// even.
std::vector<std::string> sample_frames() {
  std::vector<std::string> out;
  double p = 30000;
  for (int i = 0; i < 999; ++i) {
    // The steps run from -3 to 3 and add up to zero over seven frames, so the price stays between
    // 29994 and 30000 and the frames keep a similar length.
    p += (i % 7) - 3;
    json f{{"exchange", "binancef"}, {"symbol", "btc/usd"}};
    switch (i % 3) {
      case 0:
        f["channel"] = "candles", f["tf"] = "1m";
        f["data"] = {{"t", 1700000000 + i}, {"o", p}, {"h", p + 1}, {"l", p - 1}, {"c", p}, {"vb", 1.5}, {"vs", 2.5}};
        break;
      case 1:
        f["channel"] = "trades";
        f["data"] = {{"t", 1700000000 + i}, {"p", p}, {"q", 0.01}, {"b", i % 2 == 0}, {"tc", 1}};
        break;
      default:
        f["channel"] = "volumes", f["tf"] = "1m";
        f["data"] = {{"t", 1700000000 + i}, {"p", {p, p + 0.5}}, {"b", {1.0, 2.0}}, {"s", {0.5, 1.5}}, {"pg", 0.5}};
    }
    out.push_back(f.dump());
  }
  return out;
}

zuv_ws::SubList all_channels() {
  return zuv_ws::to_ws_subs(json::parse(R"([{"symbol":"BTCUSDT","interval":"1m"}])"));
}

// Connects the fake, the stream client and an app whose listener counts what arrives. The order of
// the members matters: the channels are made on the app's executor, so the app has to come before
// them.
struct StreamRig {
  fakes::FakeStream fake;
  App app{generate_context(embedded_assets()), 2};
  std::atomic<std::uint64_t> data_events{0};
  std::atomic<std::uint64_t> connects{0};
  zuv_ws::SubChannelPair candles = zuv_ws::make_sub_channel(app.executor());
  zuv_ws::SubChannelPair volumes = zuv_ws::make_sub_channel(app.executor());

  StreamRig() {
    // Added before the client is spawned, so the first connection is counted too; soak relies on
    // that when it subtracts one. Status events are kept out of data_events.
    app.add_listener([this](const std::string& name, const std::string& payload) {
      if (name == "zuv-ws-status") {
        // Looks for the exact text, so it depends on the payload being written without a space
        // after the colon.
        if (payload.find("\"connected\":true") != std::string::npos) connects.fetch_add(1);
        return;
      }
      data_events.fetch_add(1, std::memory_order_relaxed);
    });
    // The receivers move into the client; the senders stay here and deliver the subscriptions just
    // below.
    zuv_ws::spawn_ws_client(app.executor(), app, std::move(candles.receiver), std::move(volumes.receiver), "streaming",
                            fake.ws_url());
    (void)fakes::run_sync(candles.sender.send(all_channels()));
    (void)fakes::run_sync(volumes.sender.send(all_channels()));
    // Waits for the fake to report three active entries before the caller sets a sending rate.
    ordvane::testing::eventually([&] { return fake.active().size() == 3; });
  }
};

void BM_BareParse(benchmark::State& state) {
  // Prepared outside the loop, so that building the frames is not measured.
  auto frames = sample_frames();
  std::size_t i = 0;
  for (auto _ : state) {
    json v = json::parse(frames[i++ % frames.size()]);
    benchmark::DoNotOptimize(v);
  }
  state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareParse);

// Lets the stream run for two seconds and compares counters taken before and after. Reporting the
// fake's rate next to the client's shows whether the client kept up.
void BM_FramesToEvents(benchmark::State& state) {
  StreamRig rig;
  rig.fake.set_rate(-1);
  std::this_thread::sleep_for(200ms);  // warm up
  for (auto _ : state) {
    // Baselines, so that the frames of the warm-up do not count. Frames in flight at either end
    // may shift the two rates slightly against each other.
    auto start_events = rig.data_events.load();
    auto start_sent = rig.fake.frames_sent();
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(secs);
    state.counters["msgs_per_s"] = static_cast<double>(rig.data_events.load() - start_events) / secs;
    state.counters["fake_sent_per_s"] = static_cast<double>(rig.fake.frames_sent() - start_sent) / secs;
  }
  rig.fake.set_rate(0);
}
// Sleeping uses hardly any CPU time, so the iteration reports its own wall time; one pass is
// enough as it already averages over two seconds.
BENCHMARK(BM_FramesToEvents)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The second number in statm is the resident size in pages. With pages of 4096 bytes each counts
// as 4 KiB, so 2500 pages give 10,000 KiB. If the file cannot be read the result is 0.
long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int soak(long seconds, double rate, long drop_every) {
  StreamRig rig;
  const long rss_start = rss_kib();
  rig.fake.set_rate(rate);
  auto t0 = std::chrono::steady_clock::now();
  long drops = 0;
  for (long s = 1; s <= seconds; ++s) {
    // Sleeps to a point counted from t0, so the time spent on drops does not add up over a long
    // run.
    std::this_thread::sleep_until(t0 + std::chrono::seconds(s));
    // No drop falls on the last second, which leaves the client time to reconnect. With 600 s and
    // a drop at each 60 s that makes 9 drops, at 60 to 540. A value of 0 turns them off.
    if (drop_every > 0 && s % drop_every == 0 && s < seconds) {
      rig.fake.drop_connections();
      ++drops;
    }
  }
  rig.fake.set_rate(0);
  std::this_thread::sleep_for(500ms);  // let the last frames arrive
  // Read after sending has stopped and the wait is over, so frames still on their way are not
  // reported as lost.
  const auto sent = rig.fake.frames_sent();
  const auto received = rig.data_events.load();
  std::printf("soak: %lds at %.0f msg/s, drop every %lds\n", seconds, rate, drop_every);
  // The counts are made signed before the subtraction, so a surplus shows as a negative number and
  // does not wrap around.
  std::printf("  messages sent %llu, received %llu, lost %lld (%.4f%%)\n", static_cast<unsigned long long>(sent),
              static_cast<unsigned long long>(received), static_cast<long long>(sent) - static_cast<long long>(received),
              sent ? 100.0 * (static_cast<double>(sent) - static_cast<double>(received)) / static_cast<double>(sent) : 0.0);
  // The first connection is not a reconnect, hence the minus one.
  std::printf("  drops %ld, reconnects %llu\n", drops, static_cast<unsigned long long>(rig.connects.load() - 1));
  std::printf("  resident memory: start %ld KiB, end %ld KiB\n", rss_start, rss_kib());
  return 0;
}

// Finds a flag given alone or as name=value, removes it from argv and reports whether it was
// there. The value is written just for the form with '=', so otherwise the caller's default stays.
// It stops at the first match.
bool take_flag(int& argc, char** argv, const char* name, std::string* value) {
  const std::size_t n = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    // The character after the name must be the end or '='. That keeps --soak from matching
    // --soak_seconds=60, where a '_' follows.
    if (std::strncmp(argv[i], name, n) != 0 || (argv[i][n] != '\0' && argv[i][n] != '=')) continue;
    if (value && argv[i][n] == '=') *value = argv[i] + n + 1;
    // Moves the later arguments down by one place to close the gap.
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string seconds = "600", rate = "2000", drop_every = "60";
  // The soak flags are taken out first, because the check for unrecognized arguments further down
  // would reject them.
  take_flag(argc, argv, "--soak_seconds", &seconds);
  take_flag(argc, argv, "--soak_rate", &rate);
  take_flag(argc, argv, "--soak_drop_every", &drop_every);
  if (take_flag(argc, argv, "--soak", nullptr)) return soak(std::stol(seconds), std::stod(rate), std::stol(drop_every));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
