// A fake Zuv market-data service on 127.0.0.1: every REST path of the API with
// synthetic but consistent data. Each exchange and symbol has a deterministic
// walk of trades; candles, cluster rows, statistics, open interest and heatmap
// rows all aggregate the same trades, so a candle's volume equals the sum of its
// cluster rows. Replies are JSON, or MessagePack when the request's Accept asks
// for it. Tests can script any reply ahead of the data. The same origin serves
// the account service and the update feed (fake_account.h); every reply
// carries CORS headers for the request's Origin.
//
// The walk runs in real time: a bar holds the trades up to now, and the live
// stream at /api/v1/ws (FakeStream, with the same key check) sends each
// subscribed series' forming candle and cluster row once a tick and every
// trade once its time has come, so live bars continue the history. As a
// self-hosted streaming server would, it also answers /api/v1/forming and
// /api/v1/digest from the walk, without a key.
//
// Control paths for tests that drive the binary:
//   POST /__fake/script  {"path", "status", "body", "times", "drop"}: scripted replies
//   POST /__fake/stream  {"drop": bool, "refuse": bool}: drop the live connections,
//                        refuse (or accept again) new upgrades
//   POST /__fake/orderbook {"books": [reply, ...]}: a sequence of order-book replies;
//                        each /api/v1/orderbook request takes the next one and the
//                        last repeats; an empty list returns to the walk's book.
//                        Answers (as does GET) {"served", "length"}
// The origin also stands in for the Telegram Bot API: POST /bot{token}/sendMessage
// answers {"ok":true,...} unless a script says otherwise, and
//   GET  /__fake/telegram/messages  every sendMessage so far: [{path, contentType, body}]
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fakes/fake_account.h"
#include "fakes/fake_stream.h"
#include "fakes/http_server.h"

namespace ordvane::fakes {

struct FakeMarket {
  std::string exchange;  // "binancef"
  std::string symbol;    // API symbol, "btc/usd"
  std::optional<std::string> exchange_ticker;
  std::optional<double> tick_size;
  double base_price = 100.0;
};

struct FakeZuvOptions {
  // Requests must carry this X-API-Key (else 401); none: any or no key is served.
  std::optional<std::string> required_key;
  // History the service serves: a window starting earlier is refused with a
  // TIER_RESTRICTED 403 naming the earliest allowed time. 0: no limit.
  std::int64_t history_limit_seconds = 90 * 86400;
  std::vector<FakeMarket> markets = default_markets();
  // MessagePack series replies carry a NaN (as float64) and an infinity (as
  // float32) in the first two float fields of their first record.
  bool non_finite_in_msgpack = false;
  // The Bearer token of the account service's workspace requests.
  std::string account_token = "e2e-account-token";
  // Unix seconds now; the system clock when empty. Tests that compare answers
  // given a moment apart pin it, since the forming bar grows with time.
  std::function<std::int64_t()> clock;
  // How often the live stream sends its frames.
  std::chrono::milliseconds live_tick{1000};

  static std::vector<FakeMarket> default_markets();
};

// One trade of the walk.
struct FakeTrade {
  std::int64_t time = 0;  // Unix seconds
  double price = 0;
  double qty = 0;  // whole units, so sums are exact
  bool buy = false;
};

class FakeZuv {
 public:
  explicit FakeZuv(FakeZuvOptions options = {}, unsigned short port = 0);
  ~FakeZuv();

  std::string origin() const { return server_->origin(); }
  unsigned short port() const { return server_->port(); }
  HttpServer& server() { return *server_; }
  // The live stream (its connections, the frames it received, drops).
  FakeStream& stream() { return *stream_; }
  std::vector<FakeRequest> requests() const { return server_->requests(); }
  void clear_requests() { server_->clear_requests(); }
  // Requests whose path is `path`.
  std::vector<FakeRequest> requests_to(std::string_view path) const;

  // A scripted reply for the next `times` requests whose path is `path` (an
  // empty path matches every path). Scripts are used in the order given.
  void script(std::string path, FakeReply reply, int times = 1);
  // A hook that may answer any request before the data does.
  void set_hook(std::function<std::optional<FakeReply>(const FakeRequest&)> hook);
  void clear_scripts();

  // The walk, and the records built from it (the service's own view).
  std::vector<FakeTrade> trades(const std::string& exchange, const std::string& symbol, std::int64_t from,
                                std::int64_t to) const;
  nlohmann::json candles(const std::string& exchange, const std::string& symbol, std::int64_t tf_secs,
                         std::int64_t from, std::int64_t to) const;
  nlohmann::json volumes(const std::string& exchange, const std::string& symbol, std::int64_t tf_secs,
                         std::int64_t from, std::int64_t to) const;
  nlohmann::json markets_body() const;
  // The frames of one live tick for a connection's subscriptions: trades with
  // times in [from_ms, to_ms), then the forming candle and cluster row of each
  // candle and volume subscription as of to_ms.
  std::vector<std::string> live_frames(const std::vector<nlohmann::json>& subs, std::int64_t from_ms,
                                       std::int64_t to_ms) const;
  std::int64_t now() const;

  // Answers one request as the service would (without scripts).
  FakeReply serve(const FakeRequest& request) const;

 private:
  FakeReply handle(const FakeRequest& request);
  FakeReply route(const FakeRequest& request);
  FakeReply control(const FakeRequest& request);
  FakeReply telegram_messages() const;
  FakeReply book_sequence(const FakeRequest& request);
  FakeReply integrity_reply(const FakeRequest& request) const;

  FakeZuvOptions options_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, FakeReply>> scripts_;
  std::function<std::optional<FakeReply>(const FakeRequest&)> hook_;
  std::vector<nlohmann::json> books_;  // the scripted order-book sequence
  std::size_t books_served_ = 0;
  FakeAccountService account_;
  std::unique_ptr<FakeStream> stream_;
  std::unique_ptr<HttpServer> server_;
};

// Timeframe text to seconds as the service reads it ("1m", "4h", "7d").
std::int64_t fake_tf_seconds(const std::string& tf);

}  // namespace ordvane::fakes
