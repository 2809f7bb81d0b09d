// The integrity checker: watched series, their forming-candle and digest
// snapshots, and the background task that polls a self-hosted server for a
// stalled live stream and changed history.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/executor.h"
#include "core/outcome.h"
#include "net/url.h"

namespace ordvane::integrity {

using json = nlohmann::json;

struct IntegritySub {
  std::string exchange;
  std::string symbol;
  std::string tf;
  std::string server_url;
};

struct FormingSnapshot {
  std::int64_t server_ts = 0;
  std::int64_t candle_ts = 0;
  double close = 0;
  std::uint32_t unchanged = 0;
};

struct DigestSnapshot {
  std::string hash;
  std::uint64_t count = 0;
  std::int64_t from = 0;  // the window the digest was taken for
  std::int64_t to = 0;
};

// Shared by the commands and the checker. Each lock is held only for a copy or
// one lookup-and-store, never across a wait.
struct IntegrityState {
  std::mutex subs_mutex;
  std::vector<IntegritySub> subs;
  std::mutex forming_mutex;
  std::map<std::string, FormingSnapshot> forming;
  std::mutex digests_mutex;
  std::map<std::string, DigestSnapshot> digests;
  std::atomic<bool> running{false};

  void replace_subs(std::vector<IntegritySub> next);
  std::vector<IntegritySub> copy_subs();
};

// Timings of the checker; the defaults are the production values.
struct IntegrityOptions {
  std::chrono::milliseconds pass_interval{std::chrono::seconds(5)};
  std::chrono::milliseconds request_timeout{std::chrono::seconds(5)};
  std::uint64_t recent_every = 12;    // level 2 on every 12th pass
  std::uint64_t history_every = 720;  // level 3 on every 720th pass
  // Unix seconds now; the system clock when empty.
  std::function<std::int64_t()> clock;
};

// The decoded `subs` argument (objects with the four texts).
std::vector<IntegritySub> integrity_subs_from_json(const json& subs);

// Replies of the two endpoints; nothing when unreadable.
struct FormingReply {
  bool has_candle = false;
  std::int64_t t = 0;
  double c = 0;
  std::int64_t server_ts = 0;
  bool has_data = false;
};
struct DigestReply {
  std::uint64_t count = 0;
  std::string hash;
};
std::optional<FormingReply> parse_forming(std::string_view body);
std::optional<DigestReply> parse_digest(std::string_view body);

// Every byte other than ASCII letters, digits and -._~ as %XX.
using net::encode_component;
std::string forming_url(const IntegritySub& s);
std::string digest_url(const IntegritySub& s, std::int64_t from, std::int64_t to, std::string_view kind);
// The same for the bars of interval `tf` (the checker's own digests are of 1m bars).
std::string digest_url(const IntegritySub& s, std::int64_t from, std::int64_t to, std::string_view tf,
                       std::string_view kind);

// One digest as the interface's bar-count check asks for it (the web view does
// not reach a self-hosted server's origin): the server's JSON object, or the
// failure as text. `kind` is "candles" or "volumes"; the server address must be
// http or https, and trailing "/" characters are dropped.
boost::asio::awaitable<Outcome<json>> fetch_window_digest(IntegritySub s, std::int64_t from, std::int64_t to,
                                                          std::string tf, std::string kind,
                                                          std::chrono::milliseconds timeout);

// One pass's checks of one series (level 1, and levels 2 and 3 with `recent`
// true or false); each emits integrity-event when it finds something.
boost::asio::awaitable<void> check_forming(EventSink& events, IntegrityState& state, const IntegritySub& sub,
                                           const IntegrityOptions& options);
boost::asio::awaitable<void> check_digests(EventSink& events, IntegrityState& state, const IntegritySub& sub, bool recent,
                                           const IntegrityOptions& options);

// The task body: never returns.
boost::asio::awaitable<void> run_integrity_checker(EventSink& events, std::shared_ptr<IntegrityState> state,
                                                   IntegrityOptions options);

// Starts the checker once per state; later calls only log.
void spawn_integrity_checker(Executor executor, EventSink& events, std::shared_ptr<IntegrityState> state,
                             IntegrityOptions options = {});

}  // namespace ordvane::integrity
