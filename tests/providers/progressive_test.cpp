// The progressive volume fetch: chunk plans, progress events, merging, the
// retry of a failing chunk, cancellation and the cancel-flag table.
#include <climits>

#include "fakes/run_sync.h"
#include "harness.h"
#include "providers/progressive.h"

namespace ordvane::testing_providers {
namespace {

using providers::CancelFlags;
using providers::chunk_bounds;
using providers::plan_chunks;

using Bounds = std::pair<std::int64_t, std::int64_t>;

TEST(ChunkPlan, ChunksFollowTheEndpointTheClampAndTheBarLength) {
  const std::int64_t now = 1'800'000'000;
  // Without an endpoint, 1m, 30 days ending now: 2,592,001 s in chunks of 1,080,000 s.
  auto p = plan_chunks(false, now - 2'592'000, now + 1, 60, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 3u);
  EXPECT_EQ(p->length, 1'080'000);
  EXPECT_EQ(chunk_bounds(*p, 0), Bounds(now - 2'592'000, now - 1'512'000));
  EXPECT_EQ(chunk_bounds(*p, 2), Bounds(now - 432'000, now + 1));
  // With an endpoint, 1h, seven days: eight one-day chunks, the last one second long.
  p = plan_chunks(true, 1000, 1000 + 604'801, 3600, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 8u);
  EXPECT_EQ(chunk_bounds(*p, 7), Bounds(1000 + 604'800, 1000 + 604'801));
  // A window ending more than 89 days ago: one request for (to, to).
  p = plan_chunks(false, now - 200 * 86'400, now - 100 * 86'400, 60, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 1u);
  EXPECT_EQ(p->start, now - 100 * 86'400);
  EXPECT_EQ(p->to, now - 100 * 86'400);
  // Beginning long ago and ending now: requests start 89 days back.
  p = plan_chunks(false, 0, now + 1, 60, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->start, now - 7'689'600);
  // A week's bars (7d): 10,886,400,000 s per chunk, a single request.
  p = plan_chunks(false, now - 80 * 86'400, now, 604'800, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 1u);
  // Bars so long that the chunk length passes 64 bits: still a single request.
  p = plan_chunks(false, now - 86'400, now, LLONG_MAX / 2, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 1u);
  // A start after the end: one request, unchanged.
  p = plan_chunks(true, 5000, 10, 60, now);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->count, 1u);
  EXPECT_EQ(chunk_bounds(*p, 0), Bounds(5000, 10));

  for (std::int64_t bar : {std::int64_t{0}, std::int64_t{-300}, std::int64_t{LLONG_MIN}})
    EXPECT_FALSE(plan_chunks(true, 0, 100, bar, now).ok()) << bar;
  // Windows of more chunks than allowed, up to the 64-bit limits, are refused.
  for (auto [from, to] : {Bounds(LLONG_MIN, LLONG_MAX), Bounds(LLONG_MIN / 1000, LLONG_MAX / 1000 + 1),
                          Bounds(0, std::int64_t{100'001} * 86'400)}) {
    auto refused = plan_chunks(true, from, to, 60, now);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().rfind("Window too long for a chunked fetch: ", 0), 0u) << refused.error();
  }
  EXPECT_EQ(plan_chunks(true, 0, std::int64_t{100'000} * 86'400, 60, now)->count, 100'000u);
  EXPECT_FALSE(plan_chunks(false, LLONG_MIN, LLONG_MAX, 60, LLONG_MIN + 5).ok());  // the clamp underflows
}

// ---- through the command ---------------------------------------------------------------------

json row(std::int64_t t, double pg) {
  return {{"t", t}, {"p", {100.0}}, {"b", {1.0}}, {"s", {2.0}}, {"pg", pg}};
}

class Progressive : public Connectors {
 protected:
  static constexpr std::int64_t kDay = 86'400;

  void SetUp() override {
    Connectors::SetUp();
    start = now_s() - 10 * kDay;
    register_server(server->origin());
  }
  // Serves the streaming server's volume chunks: `rows(k, from, to)` gives the
  // rows of chunk k (from its `from`), or nothing to fail the request with 500.
  void serve_chunks(std::function<std::optional<json>(std::int64_t, std::int64_t, std::int64_t, int)> rows) {
    server->set_hook([this, rows](const FakeRequest& q) -> std::optional<FakeReply> {
      if (q.path != "/api/v1/volumes") return std::nullopt;
      const std::int64_t from = std::stoll(*q.param("from")), to = std::stoll(*q.param("to"));
      const std::int64_t k = (from - start) / kDay;
      const int attempt = ++attempts[k];
      auto body = rows(k, from, to, attempt);
      if (!body) return FakeReply::text(500, "down");
      return FakeReply::json(json{{"data", *body}}.dump());
    });
  }
  json fetch_args(std::int64_t days, std::string id = "p1", std::string connector = "streaming") {
    return {{"connector", connector}, {"symbol", "BTCUSDT"},         {"interval", "1h"},
            {"startMs", start * 1000}, {"endMs", (start + days * kDay) * 1000}, {"requestId", id}};
  }
  std::vector<json> progress() {
    std::vector<json> out;
    for (auto& e : events->named("fetch-progress")) out.push_back(e.payload);
    return out;
  }
  static json step(std::uint64_t loaded, std::uint64_t total, std::optional<std::uint64_t> failed = {}) {
    json p{{"requestId", "p1"}, {"chunksLoaded", loaded}, {"chunksTotal", total}, {"done", loaded >= total}};
    if (failed) p["chunksFailed"] = *failed;
    return p;
  }
  std::vector<std::int64_t> times(const json& rows) {
    std::vector<std::int64_t> out;
    for (auto& r : rows) out.push_back(r["t"].get<std::int64_t>() - start);
    return out;
  }

  std::int64_t start = 0;
  std::map<std::int64_t, int> attempts;
};

TEST_F(Progressive, ChunksAreMergedByBarTimeWithProgressAfterEach) {
  // Each chunk answers newest first and repeats the previous chunk's last bar.
  serve_chunks([](std::int64_t k, std::int64_t from, std::int64_t to, int) {
    return std::optional<json>(json::array({row(to, static_cast<double>(k)), row(from, static_cast<double>(k))}));
  });
  json rows = ok("fetch_volumes_progressive", fetch_args(4));
  const std::vector<std::int64_t> want = {0, kDay, 2 * kDay, 3 * kDay, 4 * kDay, 4 * kDay + 1};
  EXPECT_EQ(times(rows), want);
  std::vector<double> pg;
  for (auto& r : rows) pg.push_back(r["pg"].get<double>());
  EXPECT_EQ(pg, (std::vector<double>{0, 0, 1, 2, 3, 4}));  // the earlier chunk's row stays
  EXPECT_EQ(rows[0].dump(), row(start, 0).dump());

  EXPECT_EQ(progress(), (std::vector<json>{step(0, 5), step(1, 5), step(2, 5), step(3, 5), step(4, 5),
                                           step(5, 5, 0)}));
  auto sent = server->requests_to("/api/v1/volumes");
  ASSERT_EQ(sent.size(), 5u);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].param("from"), std::to_string(start + static_cast<std::int64_t>(i) * kDay));
    EXPECT_EQ(sent[i].param("tf"), "1h");
  }
  EXPECT_EQ(sent[4].param("to"), std::to_string(start + 4 * kDay + 1));
}

TEST_F(Progressive, AFailingChunkIsRetriedOnceThenSkippedAndCounted) {
  // Rows of distinct times per chunk, so a skipped chunk is a visible hole.
  auto rows_of = [](std::int64_t, std::int64_t from, std::int64_t) {
    return json::array({row(from + 60, 1), row(from + 120, 1)});
  };
  // Chunk 3 of 5 fails on both tries.
  serve_chunks([&](std::int64_t k, std::int64_t from, std::int64_t to, int) -> std::optional<json> {
    if (k == 2) return std::nullopt;
    return rows_of(k, from, to);
  });
  ::testing::internal::CaptureStderr();
  json rows = ok("fetch_volumes_progressive", fetch_args(4));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[progressive] chunk 3/5 failed: ZUV volumes HTTP 500 Internal Server Error: down\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(times(rows), (std::vector<std::int64_t>{60, 120, kDay + 60, kDay + 120, 3 * kDay + 60, 3 * kDay + 120,
                                                    4 * kDay + 60, 4 * kDay + 120}));
  EXPECT_EQ(progress().back(), step(5, 5, 1));
  EXPECT_EQ(progress()[3], step(3, 5));
  EXPECT_EQ(attempts[2], 2);
  EXPECT_EQ(server->requests_to("/api/v1/volumes").size(), 6u);

  // A chunk that fails once comes in on its retry: no hole.
  events->clear();
  attempts.clear();
  serve_chunks([&](std::int64_t k, std::int64_t from, std::int64_t to, int attempt) -> std::optional<json> {
    if (k == 1 && attempt == 1) return std::nullopt;
    return rows_of(k, from, to);
  });
  ::testing::internal::CaptureStderr();
  rows = ok("fetch_volumes_progressive", fetch_args(4));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(rows.size(), 10u);
  EXPECT_EQ(progress().back(), step(5, 5, 0));
}

TEST_F(Progressive, AFailureBeforeAnyRowEndsTheFetchWithItsText) {
  // Chunk 1 has no rows, chunk 2 fails twice.
  serve_chunks([](std::int64_t k, std::int64_t, std::int64_t, int) -> std::optional<json> {
    if (k == 1) return std::nullopt;
    return json::array();
  });
  EXPECT_EQ(error("fetch_volumes_progressive", fetch_args(4)), "ZUV volumes HTTP 500 Internal Server Error: down");
  EXPECT_EQ(progress(), (std::vector<json>{step(0, 5), step(1, 5)}));
  EXPECT_EQ(server->requests_to("/api/v1/volumes").size(), 3u);
}

TEST_F(Progressive, CancellingBetweenChunksStopsFurtherRequests) {
  serve_chunks([](std::int64_t, std::int64_t from, std::int64_t, int) {
    return std::optional<json>(json::array({row(from, 1)}));
  });
  // Cancel as soon as chunk 1 of 4 has been reported (the call runs inline).
  app->add_listener([this](const std::string& name, const std::string& payload) {
    auto p = json::parse(payload);
    if (name == "fetch-progress" && p["chunksLoaded"] == 1)
      invoke_handler(*app, "cancel_progressive_fetch", Payload{{{"requestId", "p1"}}, false},
                     [](CallResult r) { EXPECT_TRUE(r.ok) << r.error; });
  });
  EXPECT_EQ(error("fetch_volumes_progressive", fetch_args(3)), "Cancelled");
  EXPECT_EQ(progress(), (std::vector<json>{step(0, 4), step(1, 4)}));
  EXPECT_EQ(server->requests_to("/api/v1/volumes").size(), 1u);

  // Unknown, finished or repeated ids are no error.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ok("cancel_progressive_fetch", {{"requestId", "p1"}}), json(nullptr));
    EXPECT_EQ(ok("cancel_progressive_fetch", {{"requestId", "never"}}), json(nullptr));
  }
  EXPECT_EQ(error("cancel_progressive_fetch", json::object()),
            "command cancel_progressive_fetch missing required key requestId");
}

TEST_F(Progressive, WithoutAnEndpointTheWindowIsClampedAndCutIn18000Bars) {
  zuv->set_hook([](const FakeRequest& q) -> std::optional<FakeReply> {
    if (q.path != "/api/v1/volumes") return std::nullopt;
    return FakeReply::json(R"({"data":[]})");
  });
  const std::int64_t now = now_s();
  json args = {{"connector", "zuv"}, {"symbol", "BTCUSDT"}, {"interval", "1m"}, {"startMs", (now - 2'592'000) * 1000},
               {"endMs", now * 1000}, {"requestId", "p1"}};
  EXPECT_EQ(ok("fetch_volumes_progressive", args), json::array());
  auto p = progress();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p.back(), step(3, 3, 0));
  auto sent = zuv->requests_to("/api/v1/volumes");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].param("from"), std::to_string(now - 2'592'000));
  EXPECT_FALSE(sent[0].header("accept").value_or("").find("msgpack") != std::string::npos);

  // A short window: one request, reported as (0, 1) and (1, 1) even when it fails.
  events->clear();
  args["startMs"] = (now - 3600) * 1000;
  args["interval"] = "1w";
  zuv->clear_scripts();
  zuv->script("/api/v1/volumes", FakeReply::text(500, "x"));
  EXPECT_EQ(error("fetch_volumes_progressive", args), "ZUV volumes HTTP 500 Internal Server Error: x");
  EXPECT_EQ(progress(), (std::vector<json>{step(0, 1), step(1, 1, 1)}));
  EXPECT_EQ(zuv->requests_to("/api/v1/volumes").back().param("tf"), "7d");
  events->clear();
  args["interval"] = "1m";
  EXPECT_FALSE(ok("fetch_volumes_progressive", args).empty());
  EXPECT_EQ(progress(), (std::vector<json>{step(0, 1), step(1, 1, 0)}));
}

TEST_F(Progressive, BarsOfNoLengthAreRefusedBeforeAnyRequest) {
  for (const char* connector : {"zuv", "streaming"})
    for (const char* interval : {"0m", "-5m", "0h", "-1w"}) {
      json args = fetch_args(2, "p1", connector);
      args["interval"] = interval;
      EXPECT_EQ(error("fetch_volumes_progressive", args),
                std::string("Invalid interval ") + interval + ": a bar must last at least one second");
    }
  EXPECT_TRUE(progress().empty());
  EXPECT_TRUE(zuv->requests().empty());
  EXPECT_TRUE(server->requests().empty());
}

TEST_F(Progressive, TheFlagTableIsEmptiedAfterEachFetchAndABrokenTableRefuses) {
  serve_chunks([](std::int64_t, std::int64_t from, std::int64_t, int) {
    return std::optional<json>(json::array({row(from, 1)}));
  });
  CancelFlags flags;
  providers::ProgressiveRequest r{server->origin(), "BTCUSDT", "1h", start * 1000, (start + 2 * kDay) * 1000, "own",
                                  std::nullopt};
  auto rows = fakes::run_sync(providers::fetch_volumes_progressive(r, flags, *app));
  ASSERT_TRUE(rows.ok()) << rows.error();
  EXPECT_EQ(rows->size(), 3u);
  std::size_t entries = 99;
  ASSERT_TRUE(flags.locked([&](CancelFlags::Map& m) { entries = m.size(); }).ok());
  EXPECT_EQ(entries, 0u);

  // Two fetches under one id: the later flag takes the entry, so a cancel
  // reaches only the later fetch.
  auto earlier = std::make_shared<std::atomic<bool>>(false), later = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(flags.insert("same", earlier).ok());
  ASSERT_TRUE(flags.insert("same", later).ok());
  ASSERT_TRUE(flags.cancel("same").ok());
  ASSERT_TRUE(flags.cancel("other").ok());
  EXPECT_FALSE(earlier->load());
  EXPECT_TRUE(later->load());
  ASSERT_TRUE(flags.remove("same").ok());

  EXPECT_THROW((void)flags.locked([](CancelFlags::Map&) { throw std::runtime_error("failed inside"); }),
               std::runtime_error);
  events->clear();
  server->clear_requests();
  rows = fakes::run_sync(providers::fetch_volumes_progressive(r, flags, *app));
  ASSERT_FALSE(rows.ok());
  EXPECT_EQ(rows.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(events->count("fetch-progress"), 0u);
  EXPECT_TRUE(server->requests().empty());
  EXPECT_EQ(flags.cancel("own").error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace ordvane::testing_providers
