// The progressive volume fetch: a long window of cluster volumes requested in
// consecutive chunks, one at a time, with a progress report after each chunk,
// cancellation between chunks, and the rows merged by bar time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/outcome.h"
#include "zuv_client/records.h"

namespace ordvane::providers {

inline constexpr const char* kPoisonedText = "poisoned lock: another task failed inside";

// Running progressive fetches by request id, each with its shared cancel flag.
// The lock is held only for one insert, flag store or removal. A holder that
// fails inside marks the table broken for good.
class CancelFlags {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  using Map = std::unordered_map<std::string, Flag>;

  // Runs `fn` on the map under the lock; a broken table answers kPoisonedText.
  // An exception thrown by `fn` breaks the table and passes on.
  Outcome<void> locked(const std::function<void(Map&)>& fn);

  Outcome<void> insert(const std::string& id, Flag flag);
  // Sets the flag of an existing entry; an unknown id changes nothing.
  Outcome<void> cancel(const std::string& id);
  Outcome<void> remove(const std::string& id);

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  Map map_;
};

// The process-wide table.
CancelFlags& cancel_flags();

// How a window is cut into requests.
struct ChunkPlan {
  std::int64_t start = 0;   // first request's from
  std::int64_t to = 0;      // last request's to
  std::int64_t length = 0;  // seconds per chunk
  std::uint64_t count = 1;  // 1: a single request for (start, to)
};

inline constexpr std::uint64_t kMaxChunks = 100'000;
inline constexpr std::int64_t kEndpointChunkSeconds = 86'400;

// With an endpoint: one-day chunks from `from`. Without: the window starts no
// earlier than 89 days before `now` (zuv_client::clamp_from) and each chunk holds
// 18,000 bars (zuv_client::volume_chunk_seconds without a base URL). Refuses a
// bar length that is not positive and a window of more than kMaxChunks chunks.
Outcome<ChunkPlan> plan_chunks(bool with_endpoint, std::int64_t from, std::int64_t to, std::int64_t bar_seconds,
                               std::int64_t now);
// The (from, to) of chunk i (0-based) of a plan.
std::pair<std::int64_t, std::int64_t> chunk_bounds(const ChunkPlan& plan, std::uint64_t i);

struct ProgressiveRequest {
  std::optional<std::string> endpoint;
  std::string symbol;
  std::string interval;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string request_id;
  std::optional<std::string> exchange;
};

// Runs one progressive fetch with its cancel flag registered in `flags`,
// emitting `fetch-progress` before the first chunk and after each. A failing
// chunk is tried once more; a chunk that fails twice after rows were collected
// is skipped with a line on standard error, and the final progress report
// counts it under `chunksFailed`.
boost::asio::awaitable<Outcome<std::vector<zuv_client::ZuvVolume>>> fetch_volumes_progressive(
    ProgressiveRequest request, CancelFlags& flags, EventSink& events);

}  // namespace ordvane::providers
