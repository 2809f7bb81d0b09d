/*
 * Polls servers for the watched series and compares their replies with earlier ones, emitting an
 * integrity-event for repeated unchanged forming candles or a changed digest.
 * run_integrity_checker copies the list of series on each pass, runs check_forming for them, and
 * runs check_digests on the passes the options select. A check fetches a body, parses it, and only
 * then locks the snapshots in IntegrityState to compare and store. A failed request or unreadable
 * reply leaves the snapshot as it was. fetch_window_digest stands apart: it makes one request for
 * a caller and touches no shared state.
 */
#include "integrity/integrity.h"

#include <cmath>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/json_guard.h"
#include "net/http_client.h"
#include "core/log.h"

namespace ordvane::integrity {

namespace asio = boost::asio;

// A pass already under way goes on with its own copy, so the new list takes effect at the next
// pass. Snapshots are left alone: a series that is removed and later returns is compared with its
// old one.
void IntegrityState::replace_subs(std::vector<IntegritySub> next) {
  std::lock_guard lock(subs_mutex);
  subs = std::move(next);
}

// The copy is made before the lock is released, which lets the checker wait on requests without
// blocking replace_subs.
std::vector<IntegritySub> IntegrityState::copy_subs() {
  std::lock_guard lock(subs_mutex);
  return subs;
}

std::vector<IntegritySub> integrity_subs_from_json(const json& subs) {
  std::vector<IntegritySub> out;
  if (!subs.is_array()) return out;
  // A missing key gives an empty text, but value() throws if an element is not an object or a
  // present key holds something other than a string.
  for (const auto& s : subs)
    out.push_back({s.value("exchange", ""), s.value("symbol", ""), s.value("tf", ""), s.value("server_url", "")});
  return out;
}

namespace {

// is_number_integer is also true for unsigned numbers, so those are split off and checked for
// range: 9223372036854775807 passes, 9223372036854775808 gives nothing. A number with a fraction
// part, even 5.0, is refused.
std::optional<std::int64_t> as_i64(const json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() && v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  return std::nullopt;
}

std::optional<std::uint64_t> as_u64(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // A negative number gives nothing; a plain cast would turn -1 into 18446744073709551615.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

// The reader's failure text is dropped, as callers here only distinguish a value from none.
std::optional<json> parse_json(std::string_view body) {
  auto v = parse_json_bounded(body);
  if (!v) return std::nullopt;
  return std::move(v).value();
}

// The field of a reply record: by key, or by position in the array form.
const json* field(const json& v, const char* key, std::size_t index, std::size_t arity) {
  // The pointer refers into v, so v must outlive it.
  if (v.is_object()) {
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
  }
  // The length must match exactly, or positions could not be trusted: with arity 3, index 1 of a
  // three-element array is server_ts, while a two-element array gives null for every field.
  if (v.is_array() && v.size() == arity) return &v[index];
  return nullptr;
}

std::int64_t now_seconds(const IntegrityOptions& o) {
  if (o.clock) return o.clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// This is a count of passes times the interval, not measured time: 3 passes of 5 s give 15 s,
// leaving out what the requests took.
std::string pass_seconds(const IntegrityOptions& o, std::uint32_t passes) {
  return logs::seconds_text(o.pass_interval * passes);
}

void emit_event(EventSink& events, const IntegritySub& s, int level, const char* kind, const std::string& detail,
                const std::string& refetch_kind, std::int64_t from, std::int64_t to) {
  // ordered_json keeps the keys in the order they are set here. The dump replaces invalid UTF-8
  // because the default handler would throw on it.
  nlohmann::ordered_json e;
  e["exchange"] = s.exchange;
  e["symbol"] = s.symbol;
  e["tf"] = s.tf;
  e["level"] = level;
  e["kind"] = kind;
  e["detail"] = detail;
  e["should_refetch"] = true;
  e["refetch_kind"] = refetch_kind;
  e["refetch_from"] = from;
  e["refetch_to"] = to;
  (void)events.emit_json_text("integrity-event", e.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

// Both parameters are references held across the wait, so the caller's objects must live until it
// ends; the checks do this by awaiting the call directly. A failed request and a status outside
// 200 to 299 look the same to them.
asio::awaitable<std::optional<std::string>> get_body(const std::string& url, const IntegrityOptions& o) {
  net::HttpRequest req;
  req.url = url;
  req.timeout = o.request_timeout;
  auto reply = co_await net::http_request(std::move(req));
  if (!reply || reply->status < 200 || reply->status > 299) co_return std::nullopt;
  co_return std::move(reply->body);
}

}  // namespace

std::optional<FormingReply> parse_forming(std::string_view body) {
  auto v = parse_json(body);
  if (!v || !(v->is_object() || v->is_array())) return std::nullopt;
  const json* candle = field(*v, "candle", 0, 3);
  const json* ts = field(*v, "server_ts", 1, 3);
  const json* has = field(*v, "has_data", 2, 3);
  // The candle may be absent, but the server time and the flag may not; without them the whole
  // reply is unreadable.
  if (!ts || !has || !has->is_boolean()) return std::nullopt;
  auto server_ts = as_i64(*ts);
  if (!server_ts) return std::nullopt;
  FormingReply r;
  r.server_ts = *server_ts;
  r.has_data = has->get<bool>();
  // A candle that is present counts even when its fields cannot be read; t and c then stay 0.
  if (candle && !candle->is_null()) {
    r.has_candle = true;
    if (candle->is_object()) {
      if (auto t = candle->find("t"); t != candle->end()) r.t = as_i64(*t).value_or(0);
      if (auto c = candle->find("c"); c != candle->end() && c->is_number()) r.c = c->get<double>();
    }
  }
  return r;
}

std::optional<DigestReply> parse_digest(std::string_view body) {
  auto v = parse_json(body);
  if (!v || !(v->is_object() || v->is_array())) return std::nullopt;
  const json* count = field(*v, "count", 0, 5);
  const json* first = field(*v, "first_ts", 1, 5);
  const json* last = field(*v, "last_ts", 2, 5);
  const json* hash = field(*v, "hash", 3, 5);
  const json* tf = field(*v, "tf", 4, 5);
  if (!count || !first || !last || !hash || !tf) return std::nullopt;
  auto n = as_u64(*count);
  // The two times and the interval are checked but not kept. A reply with one of them malformed is
  // rejected whole, so its hash never replaces a stored snapshot.
  if (!n || !as_i64(*first) || !as_i64(*last) || !hash->is_string() || !tf->is_string()) return std::nullopt;
  return DigestReply{*n, hash->get<std::string>()};
}

// server_url is joined as it stands. The other texts are escaped so that each stays one query
// value: BTC/USDT becomes BTC%2FUSDT.
std::string forming_url(const IntegritySub& s) {
  return s.server_url + "/api/v1/forming?exchange=" + encode_component(s.exchange) +
         "&symbol=" + encode_component(s.symbol) + "&tf=" + encode_component(s.tf);
}

std::string digest_url(const IntegritySub& s, std::int64_t from, std::int64_t to, std::string_view kind) {
  // The interval of the series itself, s.tf, plays no part in this form of the request.
  return digest_url(s, from, to, "1m", kind);
}

std::string digest_url(const IntegritySub& s, std::int64_t from, std::int64_t to, std::string_view tf,
                       std::string_view kind) {
  return s.server_url + "/api/v1/digest?exchange=" + encode_component(s.exchange) +
         "&symbol=" + encode_component(s.symbol) + "&from=" + std::to_string(from) + "&to=" + std::to_string(to) +
         "&tf=" + encode_component(tf) + "&kind=" + encode_component(kind);
}

// The parameters are taken by value because the coroutine outlives the call expression and must
// own them across the wait; it also edits its copy of the address.
asio::awaitable<Outcome<json>> fetch_window_digest(IntegritySub s, std::int64_t from, std::int64_t to, std::string tf,
                                                   std::string kind, std::chrono::milliseconds timeout) {
  // The kind and the address are checked before anything is sent, so a bad argument costs no
  // request.
  if (kind != "candles" && kind != "volumes") co_return fail("Unknown digest kind: " + kind);
  while (!s.server_url.empty() && s.server_url.back() == '/') s.server_url.pop_back();
  if (!s.server_url.starts_with("http://") && !s.server_url.starts_with("https://"))
    co_return fail("The streaming server address must begin with http:// or https://");
  net::HttpRequest req;
  req.url = digest_url(s, from, to, tf, kind);
  req.timeout = timeout;
  auto reply = co_await net::http_request(std::move(req));
  if (!reply) co_return fail("Digest request failed: " + reply.error());
  if (reply->status < 200 || reply->status > 299)
    co_return fail("Digest request failed: HTTP " + std::to_string(reply->status));
  auto v = parse_json(reply->body);
  // Only the object form is accepted here, unlike in parse_digest, and its fields go to the caller
  // unchecked.
  if (!v || !v->is_object()) co_return fail("Digest reply is not a JSON object");
  co_return std::move(*v);
}

asio::awaitable<void> check_forming(EventSink& events, IntegrityState& state, const IntegritySub& sub,
                                    const IntegrityOptions& options) {
  const std::string url = forming_url(sub);
  auto body = co_await get_body(url, options);
  if (!body) co_return;
  auto reply = parse_forming(*body);
  // A reply without data or without a candle says nothing about the stream, so the snapshot and
  // its count stay untouched.
  if (!reply || !reply->has_data || !reply->has_candle) co_return;

  const std::string key = sub.exchange + ":" + sub.symbol + ":" + sub.tf;
  // Nothing below suspends, so the lock can be held to the end and keeps the map entry valid. The
  // event is emitted under it, so the sink must not take this mutex itself.
  std::lock_guard lock(state.forming_mutex);
  auto it = state.forming.find(key);
  // The first reply has nothing to be compared with and is only recorded.
  if (it == state.forming.end()) {
    logs::integrity().info("[integrity] L1 first snapshot: {} {} — ts={}, close={}", sub.exchange, sub.symbol,
                           reply->t, reply->c);
    state.forming[key] = FormingSnapshot{reply->server_ts, reply->t, reply->c, 0};
    co_return;
  }
  FormingSnapshot& snap = it->second;
  const bool unchanged = reply->t == snap.candle_ts && std::fabs(reply->c - snap.close) < 1e-12 &&
                         reply->server_ts - snap.server_ts >= 15;
  if (!unchanged) {
    snap = FormingSnapshot{reply->server_ts, reply->t, reply->c, 0};
    co_return;
  }
  ++snap.unchanged;
  snap.server_ts = reply->server_ts;
  if (snap.unchanged >= 3) {
    const std::string secs = pass_seconds(options, snap.unchanged);
    logs::integrity().warn("[integrity] L1 WS_DEAD: {} {} — forming candle unchanged for {}s", sub.exchange,
                           sub.symbol, secs);
    emit_event(events, sub, 1, "ws_dead",
               "Forming candle unchanged for " + secs + "s (server advancing), WS may be dead", "candles", 0, 0);
    // Counting starts over after an event, so a further one needs three more unchanged replies.
    snap.unchanged = 0;
  }
}

asio::awaitable<void> check_digests(EventSink& events, IntegrityState& state, const IntegritySub& sub, bool recent,
                                    const IntegrityOptions& options) {
  // Closed windows only, so that successive checks of one key compare the same
  // history: level 2 the last complete hour, level 3 the last complete UTC day.
  const std::int64_t now = now_seconds(options);
  const std::int64_t unit = recent ? 3600 : 86400;
  // Rounds down to a whole unit. With now = 1700000000 and an hour, the remainder is 800, so to =
  // 1699999200 and from = 1699995600. Adding unit before the second remainder keeps it
  // non-negative for times before 1970: now = -100 gives 3500 and to = -3600.
  const std::int64_t to = now - (((now % unit) + unit) % unit);
  const std::int64_t from = to - unit;
  const char* level = recent ? "L2" : "L3";
  const char* window = recent ? "recent" : "history";
  for (const char* kind : {"candles", "volumes"}) {
    const std::string url = digest_url(sub, from, to, kind);
    auto body = co_await get_body(url, options);
    // Candles and volumes are independent, so a failure of one still lets the other be checked.
    if (!body) continue;
    auto reply = parse_digest(*body);
    if (!reply) continue;
    // Window and kind are part of the key, so the four digests of one series do not overwrite each
    // other.
    const std::string key = sub.exchange + ":" + sub.symbol + ":" + sub.tf + ":" + window + ":" + kind;
    std::lock_guard lock(state.digests_mutex);
    auto it = state.digests.find(key);
    // A digest of another window is no evidence of change: it starts afresh.
    if (it == state.digests.end() || it->second.from != from || it->second.to != to) {
      logs::integrity().info("[integrity] {} first snapshot: {} {} — {} {} = {} bars", level, sub.exchange,
                             sub.symbol, window, kind, reply->count);
    } else if (it->second.hash == reply->hash) {
      if (recent)
        logs::integrity().debug("[integrity] L2 OK: {} {} — recent {} digest matches ({} bars)", sub.exchange,
                                sub.symbol, kind, reply->count);
      else
        logs::integrity().info("[integrity] L3 OK: {} {} — history {} digest matches ({} bars)", sub.exchange,
                               sub.symbol, kind, reply->count);
    } else {
      // The hash alone decides; the counts only serve the text, so a mismatch can read "60 bars
      // (was 60)" when values changed but the number of bars did not.
      const std::uint64_t was = it->second.count;
      if (recent)
        logs::integrity().warn("[integrity] L2 DIGEST_MISMATCH: {} {} — recent {} digest: {} bars (was {})",
                               sub.exchange, sub.symbol, kind, reply->count, was);
      else
        logs::integrity().warn("[integrity] L3 HISTORY_MISMATCH: {} {} — history {} changed: {} bars (was {})",
                               sub.exchange, sub.symbol, kind, reply->count, was);
      std::string detail = std::string(recent ? "Recent " : "History ") + kind + " digest changed: " +
                           std::to_string(reply->count) + " bars (was " + std::to_string(was) + ")";
      // The window and kind are passed on as the range to refetch.
      emit_event(events, sub, recent ? 2 : 3, "digest_mismatch", detail, kind, from, to);
    }
    // Storing on every path means a change is reported once: the next reply with the same new hash
    // and window matches. It also moves the snapshot on when the hour or day turns.
    state.digests[key] = DigestSnapshot{reply->hash, reply->count, from, to};
  }
}

// The coroutine owns its share of the state and its copy of the options, but holds events by
// reference, so the sink must outlive the task.
asio::awaitable<void> run_integrity_checker(EventSink& events, std::shared_ptr<IntegrityState> state,
                                            IntegrityOptions options) {
  asio::steady_timer sleep(co_await asio::this_coro::executor);
  for (std::uint64_t tick = 0;;) {
    sleep.expires_after(options.pass_interval);
    // as_tuple returns a timer error as a value, which is ignored here, where otherwise it would
    // be thrown and end the loop.
    co_await sleep.async_wait(asio::as_tuple(asio::use_awaitable));
    // Passes are counted even while no series is watched, so the level 2 and 3 schedule does not
    // restart when the list fills.
    ++tick;
    std::vector<IntegritySub> subs = state->copy_subs();
    if (subs.empty()) continue;
    // With recent_every at 12 this logs on passes 1, 13, 25. Reducing the 1 as well matters when
    // it is 1: the remainder is then 0 on every pass and would not equal a plain 1. Both periods
    // must be nonzero, as they are divisors.
    if (tick % options.recent_every == 1 % options.recent_every)
      logs::integrity().info("[integrity] active: {} subs, tick={}", subs.size(), tick);
    // The series are checked one after another and the timer is set again only after the last, so
    // slow servers stretch the time between passes beyond pass_interval.
    for (const auto& s : subs) co_await check_forming(events, *state, s, options);
    if (tick % options.recent_every == 0)
      for (const auto& s : subs) co_await check_digests(events, *state, s, true, options);
    // At the defaults, pass 720 runs all three levels, since 720 is also a multiple of 12.
    if (tick % options.history_every == 0)
      for (const auto& s : subs) co_await check_digests(events, *state, s, false, options);
  }
}

void spawn_integrity_checker(Executor executor, EventSink& events, std::shared_ptr<IntegrityState> state,
                             IntegrityOptions options) {
  // exchange sets the flag and reads its old value in one step, so of two simultaneous callers
  // just one starts the task.
  if (state->running.exchange(true)) {
    logs::integrity().info("[integrity] checker already running, skipping");
    return;
  }
  logs::integrity().info("[integrity] starting background checker");
  // Nobody awaits the detached task, so its findings reach others only through the sink, the log
  // and the shared state.
  asio::co_spawn(executor, run_integrity_checker(events, std::move(state), std::move(options)), asio::detached);
}

}  // namespace ordvane::integrity
