/*
 * Cuts a long volume window into chunks, fetches them in order and merges the rows into one list
 * sorted by time. fetch_volumes_progressive converts and checks the request, plans the chunks and
 * registers a cancel flag before run_chunks starts requesting. That flag is shared between the
 * running fetch and the CancelFlags table, so a cancel from elsewhere is seen before the next
 * chunk or retry. The entry leaves the table when the fetch ends, whatever its outcome.
 */
#include "providers/progressive.h"

#include <algorithm>
#include <iostream>
#include <unordered_set>

#include "zuv_client/api.h"
#include "zuv_client/frame.h"

namespace ordvane::providers {

namespace zc = zuv_client;
using json = nlohmann::json;

// ---- cancel flags ----------------------------------------------------------------------

Outcome<void> CancelFlags::locked(const std::function<void(Map&)>& fn) {
  // The mutex is not recursive and stays held while fn runs, so fn must not call back into this
  // table.
  std::lock_guard lock(mutex_);
  if (poisoned_) return fail(kPoisonedText);
  try {
    fn(map_);
  } catch (...) {
    // A throw may leave the map half changed; from here on each call is refused before it touches
    // the map.
    poisoned_ = true;
    throw;
  }
  return {};
}

Outcome<void> CancelFlags::insert(const std::string& id, Flag flag) {
  // A repeated id overwrites the earlier flag.
  return locked([&](Map& m) { m[id] = std::move(flag); });
}

// The running fetch holds the same atomic through its shared pointer, so the store reaches it
// without another look-up.
Outcome<void> CancelFlags::cancel(const std::string& id) {
  return locked([&](Map& m) {
    if (auto it = m.find(id); it != m.end()) it->second->store(true);
  });
}

Outcome<void> CancelFlags::remove(const std::string& id) {
  return locked([&](Map& m) { m.erase(id); });
}

CancelFlags& cancel_flags() {
  // Built on the first call; the language makes that safe when several threads arrive at once.
  static CancelFlags flags;
  return flags;
}

// ---- chunk plan ------------------------------------------------------------------------

Outcome<ChunkPlan> plan_chunks(bool with_endpoint, std::int64_t from, std::int64_t to, std::int64_t bar_seconds,
                               std::int64_t now) {
  if (bar_seconds <= 0) return fail("Invalid bar length for a chunked fetch: " + std::to_string(bar_seconds) + "s");
  ChunkPlan plan;
  plan.to = to;
  if (with_endpoint) {
    plan.start = from;
    plan.length = kEndpointChunkSeconds;
  } else {
    plan.start = zc::clamp_from(from, to, now);
    // A length past the 64-bit range (0 from volume_chunk_seconds) makes every
    // window a single request.
    plan.length = zc::volume_chunk_seconds(false, bar_seconds);
    if (plan.length == 0) plan.length = INT64_MAX;
  }
  // Taken in 128 bits because the difference of two 64-bit times can overflow. A window that is
  // empty, reversed or no longer than one chunk keeps the default count of 1.
  const __int128 span = static_cast<__int128>(plan.to) - plan.start;
  if (span <= plan.length) return plan;
  // Rounds up so that the remainder gets its own chunk: 200,000 s in chunks of 86,400 s gives
  // 286,399 / 86,400 = 3.
  const __int128 count = (span + plan.length - 1) / plan.length;
  if (count > static_cast<__int128>(kMaxChunks))
    return fail("Window too long for a chunked fetch: " + std::to_string(static_cast<std::uint64_t>(count)) + " chunks of " +
                std::to_string(plan.length) + "s (at most " + std::to_string(kMaxChunks) + ")");
  plan.count = static_cast<std::uint64_t>(count);
  return plan;
}

std::pair<std::int64_t, std::int64_t> chunk_bounds(const ChunkPlan& plan, std::uint64_t i) {
  if (plan.count <= 1) return {plan.start, plan.to};
  // count <= kMaxChunks and count * length stays within the span, so no overflow.
  const std::int64_t a = plan.start + static_cast<std::int64_t>(i) * plan.length;
  // The last chunk ends at the window's end: with start 0 and to 200,000, chunk 2 starts at
  // 172,800, has 27,200 s left and stops at 200,000. Neighbouring chunks share their boundary
  // second.
  const std::int64_t b = (plan.to - a > plan.length) ? a + plan.length : plan.to;
  return {a, b};
}

// ---- the fetch ---------------------------------------------------------------------------

namespace {

using Rows = std::vector<zc::ZuvVolume>;
using Result = Outcome<Rows>;

json progress_payload(const std::string& id, std::uint64_t loaded, std::uint64_t total,
                      std::optional<std::uint64_t> failed = std::nullopt) {
  // Skipped chunks count as loaded too, so three chunks with one skipped still end at 3 of 3 and
  // done, with chunksFailed 1.
  json p{{"requestId", id}, {"chunksLoaded", loaded}, {"chunksTotal", total}, {"done", loaded >= total}};
  if (failed) p["chunksFailed"] = *failed;
  return p;
}

struct Removal {
  CancelFlags& flags;
  const std::string& id;
  // An exception leaving a destructor would end the process, so it is swallowed here.
  ~Removal() {
    try {
      (void)flags.remove(id);  // a broken table keeps the entry; the outcome stands
    } catch (...) {
    }
  }
};

// The reference parameters must outlive every suspension; the caller ensures this by awaiting the
// run inside its own frame.
boost::asio::awaitable<Result> run_chunks(const ProgressiveRequest& r, const std::string& tf, const ChunkPlan& plan,
                                          const CancelFlags::Flag& flag, EventSink& events) {
  auto progress = [&](const json& payload) { (void)events.emit("fetch-progress", payload); };
  auto request = [&](std::int64_t from, std::int64_t to) {
    zc::Window w;
    w.base_url = r.endpoint;
    w.symbol = r.symbol;
    w.timeframe = tf;
    w.from = from;
    w.to = to;
    w.exchange = r.exchange;
    return zc::fetch_volumes(std::move(w));
  };

  if (plan.count <= 1) {
    progress(progress_payload(r.request_id, 0, 1));
    auto rows = co_await request(plan.start, plan.to);
    // Reported for success and failure alike, so a listener sees the end in both cases; the
    // outcome itself is returned unchanged.
    progress(progress_payload(r.request_id, 1, 1, rows.ok() ? 0u : 1u));
    co_return rows;
  }

  const std::uint64_t n = plan.count;
  progress(progress_payload(r.request_id, 0, n));
  Rows collected;
  std::unordered_set<std::int64_t> seen;
  std::uint64_t failed = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const auto [from, to] = chunk_bounds(plan, i);
    // Read before the request starts; a request already under way is not interrupted. Rows
    // collected so far are dropped on cancellation.
    if (flag->load()) co_return fail("Cancelled");
    auto part = co_await request(from, to);
    if (!part) {
      // One more try before the chunk becomes a hole in the answer.
      if (flag->load()) co_return fail("Cancelled");
      part = co_await request(from, to);
    }
    if (!part) {
      // With no rows yet there is nothing partial to return, so the error ends the fetch, even if
      // earlier chunks succeeded but were empty.
      if (collected.empty()) co_return fail(part.error());
      std::cerr << "[progressive] chunk " << (i + 1) << "/" << n << " failed: " << part.error() << std::endl;
      ++failed;
    } else {
      // A bar on a shared boundary can arrive in both chunks; the first row with a given t is kept
      // and later ones are ignored.
      for (auto& row : part.value())
        if (seen.insert(row.t).second) collected.push_back(std::move(row));
    }
    const bool last = i + 1 == n;
    // Only the last report carries the failure count, which is 0 when no chunk was skipped.
    progress(progress_payload(r.request_id, i + 1, n, last ? std::optional<std::uint64_t>(failed) : std::nullopt));
  }
  if (collected.size() >= 2)
    std::sort(collected.begin(), collected.end(),
              [](const zc::ZuvVolume& a, const zc::ZuvVolume& b) { return a.t < b.t; });
  co_return collected;
}

}  // namespace

boost::asio::awaitable<Result> fetch_volumes_progressive(ProgressiveRequest r, CancelFlags& flags,
                                                         EventSink& events) {
  const std::int64_t from = zc::span_from(r.start_ms);
  const std::int64_t to = zc::span_to(r.end_ms);
  const std::string tf = zc::normalize_tf(r.interval);
  // A bar length of zero or less would never advance the chunks: refused before
  // anything is registered or requested.
  const std::int64_t bar = zc::tf_seconds(tf);
  if (bar <= 0) co_return fail("Invalid interval " + r.interval + ": a bar must last at least one second");
  // Planned before the flag is inserted, so a refused window leaves no entry behind.
  auto plan = plan_chunks(r.endpoint.has_value(), from, to, bar, zc::unix_now());
  if (!plan) co_return fail(plan.error());

  auto flag = std::make_shared<std::atomic<bool>>(false);
  if (auto ok = flags.insert(r.request_id, flag); !ok) co_return fail(ok.error());
  // Created only after a successful insert. It refers to r.request_id, which outlives it because
  // parameters are destroyed after local variables.
  Removal removal{flags, r.request_id};
  // Awaited here rather than handed back, so the entry stays registered, and tf, plan and flag
  // stay alive, until the last chunk is done.
  co_return co_await run_chunks(r, tf, plan.value(), flag, events);
}

}  // namespace ordvane::providers
