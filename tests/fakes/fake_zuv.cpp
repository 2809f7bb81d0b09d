/*
 * Answers requests from a synthetic trade walk that is a pure function of market and minute, with
 * scripted replies laid over it. A request enters at handle, which adds the CORS headers, and goes
 * through route, where control paths, the account service, scripts, order-book sequences and the
 * hook each get a turn before serve builds the data. The series records come from trades through
 * bars_of, so they agree with each other for the same clock reading. The live stream calls
 * live_frames, which reads the same walk. mutex_ guards the scripts, the hook and the order-book
 * sequence; the walk reads only options_ and needs no lock.
 */
#include "fakes/fake_zuv.h"
#include "fakes/fake_telegram.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

namespace ordvane::fakes {

using json = nlohmann::json;

namespace {

// A SplitMix64 step: nearby inputs give unrelated outputs, so callers can pass consecutive minutes
// or indices and still get varied values. Unsigned arithmetic wraps, which the mixing relies on.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// The walk's identity for one market: changing this hash changes every trade. The colon keeps
// pairs such as "ab","c" and "a","bc" apart, and the unsigned cast keeps bytes above 127 from
// being sign-extended.
std::uint64_t seed_of(const std::string& exchange, const std::string& symbol) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : exchange + ":" + symbol) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Rounds towards negative infinity, where plain division rounds towards zero: floor_div(-1, 60) is
// -1, not 0. Times before 1970 therefore still fall in the right minute or bar. b must not be
// zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The longest window, in bars, that serve and integrity_reply accept; they check it before bars_of
// runs, since the cost grows with the window. At "1m" it is about 1389 days.
constexpr std::int64_t kMaxBars = 2'000'000;

// The totals and the levels are filled from the same trades, so the buys over all levels add up to
// vb and the sells to vs. bars_of returns a Bar only if it holds at least one trade.
struct Bar {
  std::int64_t t = 0;
  double o = 0, h = 0, l = 0, c = 0, vb = 0, vs = 0;
  std::int64_t tb = 0, ts = 0;
  // Keyed by price divided by tick, rounded to an integer, so trades at one price share an entry
  // without comparing doubles, and iteration runs from the lowest price up.
  std::map<std::int64_t, std::pair<double, double>> levels;  // tick level -> (buy, sell)
};

// value is taken by copy because the non-finite values are written into it. The flag has no effect
// on a JSON reply, as JSON has no form for NaN or infinity.
FakeReply body_reply(const FakeRequest& q, json value, bool non_finite = false) {
  FakeReply r;
  auto accept = q.header("accept").value_or("");
  if (accept.find("msgpack") != std::string::npos) {
    if (non_finite && value.contains("data") && !value["data"].empty() && value["data"][0].is_object()) {
      // nlohmann writes NaN as float64 and an infinity as float32.
      int n = 0;
      // Keys come in alphabetical order and integers are skipped, so in a candle c becomes NaN and
      // h infinity. A cluster row has a single float at its top level, pg, and gets only the NaN.
      for (auto& [k, v] : value["data"][0].items())
        if (v.is_number_float() && n < 2) v = n++ == 0 ? std::nan("") : HUGE_VAL;
    }
    auto bytes = json::to_msgpack(value);
    r.body.assign(bytes.begin(), bytes.end());
    r.headers.emplace_back("Content-Type", "application/msgpack");
  } else {
    r.body = value.dump();
    r.headers.emplace_back("Content-Type", "application/json");
  }
  return r;
}

// The code text stays BAD_REQUEST for a 404 or 405 too; only the status and the message tell these
// errors apart.
FakeReply error_reply(int status, const std::string& message) {
  return FakeReply::json(json{{"error", {{"code", "BAD_REQUEST"}, {"message", message}}}}.dump(), status);
}

}  // namespace

// Returns 0 for text it can't read, so callers must reject s <= 0 before dividing by it. "4h"
// gives 4 * 3600 = 14400; "h", "4x" and "0m" all give 0.
std::int64_t fake_tf_seconds(const std::string& tf) {
  if (tf.size() < 2) return 0;
  std::int64_t n = 0;
  for (std::size_t i = 0; i + 1 < tf.size(); ++i) {
    if (tf[i] < '0' || tf[i] > '9') return 0;
    n = n * 10 + (tf[i] - '0');
  }
  switch (tf.back()) {
    case 'm': return n * 60;
    case 'h': return n * 3600;
    case 'd': return n * 86400;
    case 'w': return n * 604800;
    default: return 0;
  }
}

// The entries differ in ways the code depends on: sol/usd has no ticker, the ticker of pepe/usd
// can't be derived from its symbol, and btc/usd is on two exchanges with different ticks and so
// has two separate walks.
std::vector<FakeMarket> FakeZuvOptions::default_markets() {
  return {
      {"binancef", "btc/usd", "BTCUSDT", 0.1, 60000.0},
      {"binancef", "eth/usd", "ETHUSDT", 0.01, 3000.0},
      {"binancef", "sol/usd", std::nullopt, 0.001, 150.0},
      {"binancef", "pepe/usd", "1000PEPEUSDT", 0.0000001, 0.01},
      {"bybitf", "btc/usd", "BTCUSDT", 0.5, 60010.0},
  };
}

// account_ reads options_ and not the parameter, which has been moved from by then. This works
// because options_ is declared before account_ in the class.
FakeZuv::FakeZuv(FakeZuvOptions options, unsigned short port)
    : options_(std::move(options)), account_(options_.account_token) {
  FakeStream::Options live;
  live.api_key = options_.required_key.value_or("");
  // The stream opens no port of its own; its connections are handed over by the server's upgrade
  // callback, so both share one origin.
  live.listen = false;
  live.live_tick = options_.live_tick;
  live.live = [this](const std::vector<json>& subs, std::int64_t from_ms, std::int64_t to_ms) {
    return live_frames(subs, from_ms, to_ms);
  };
  stream_ = std::make_unique<FakeStream>(std::move(live));
  // Created last, because a request may arrive as soon as it exists and its callbacks use stream_
  // and account_.
  server_ = std::make_unique<HttpServer>([this](const FakeRequest& q) { return handle(q); }, std::nullopt, port,
                                         [this](int fd, const FakeRequest& q) { stream_->adopt(fd, q); });
}

// The server goes first since its handlers and upgrade callback dereference stream_. The stream
// goes next, while options_, which its live callback reads, still exists.
FakeZuv::~FakeZuv() {
  server_->stop();
  stream_.reset();
}

// Reads the clock anew at each call. candles and volumes call it themselves, so with an unpinned
// clock two calls within one request may see different seconds.
std::int64_t FakeZuv::now() const { return options_.clock ? options_.clock() : now_seconds(); }

std::vector<FakeRequest> FakeZuv::requests_to(std::string_view path) const {
  std::vector<FakeRequest> out;
  for (auto& r : server_->requests())
    if (r.path == path) out.push_back(r);
  return out;
}

// Stores one copy per use, and route erases a copy when it answers with it. A count of zero or
// less adds nothing.
void FakeZuv::script(std::string path, FakeReply reply, int times) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < times; ++i) scripts_.emplace_back(path, reply);
}

// An empty function removes the hook. A request that has already copied the old hook may still run
// it after this returns, so what the hook captures must outlive such requests.
void FakeZuv::set_hook(std::function<std::optional<FakeReply>(const FakeRequest&)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

// Drops the hook as well as the scripts. The order-book sequence stays; posting an empty list of
// books ends that.
void FakeZuv::clear_scripts() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  hook_ = nullptr;
}

FakeReply FakeZuv::handle(const FakeRequest& q) {
  FakeReply r;
  // Preflights never reach route, so they don't use up a script meant for the request that
  // follows.
  if (q.method == "OPTIONS") r.status = 204;  // a preflight, on any path
  else r = route(q);
  // Added after route so that scripted and error replies carry them too; without them a browser
  // page would be unable to read those replies. The origin is echoed, hence the Vary header for
  // caches.
  if (auto origin = q.header("origin")) {
    r.headers.emplace_back("Access-Control-Allow-Origin", *origin);
    r.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
    r.headers.emplace_back("Access-Control-Allow-Methods", "GET, PUT, DELETE, OPTIONS");
    r.headers.emplace_back("Vary", "Origin");
  }
  return r;
}

FakeReply FakeZuv::control(const FakeRequest& q) {
  // With exceptions turned off, bad JSON parses to a discarded value, which is not an object and
  // so gets the 400. An empty body counts as {}.
  json body = json::parse(q.body.empty() ? "{}" : q.body, nullptr, false);
  if (!body.is_object()) return error_reply(400, "control body must be a JSON object");
  if (q.path == "/__fake/script") {
    FakeReply r;
    if (body.value("drop", false)) r.mode = FakeReply::Mode::Drop;
    r.status = body.value("status", 200);
    r.body = body.value("body", "");
    r.headers.emplace_back("Content-Type", "application/json");
    // The defaults make {} a valid script: an empty 200 reply for the next request on whatever
    // path, since an empty path matches all.
    script(body.value("path", ""), std::move(r), body.value("times", 1));
    return FakeReply::json("{}");
  }
  // Refusal changes only when the key is present, so {"drop": true} leaves it as it was. The
  // counts in the reply are read after both actions.
  if (body.contains("refuse")) stream_->refuse_upgrade(body.value("refuse", false));
  if (body.value("drop", false)) stream_->drop_connections();
  return FakeReply::json(json{{"open", stream_->open_connections()}, {"connections", stream_->connections()}}.dump());
}

// Filters the server's request log instead of keeping a list, so clear_requests empties this too.
FakeReply FakeZuv::telegram_messages() const {
  json out = json::array();
  for (const auto& r : server_->requests())
    if (is_bot_send_message(r.method, r.path))
      out.push_back({{"path", r.path}, {"contentType", r.header("content-type").value_or("")}, {"body", r.body}});
  return FakeReply::json(out.dump());
}

// GET only reports; POST replaces the list and restarts the count. A malformed body returns before
// either is touched, so the old sequence goes on. served counts requests, not books: three
// requests against two books give served 3, length 2.
FakeReply FakeZuv::book_sequence(const FakeRequest& q) {
  std::lock_guard lock(mutex_);
  if (q.method == "POST") {
    json body = json::parse(q.body.empty() ? "{}" : q.body, nullptr, false);
    if (!body.is_object() || !body.value("books", json::array()).is_array())
      return error_reply(400, "control body must be an object with a list of books");
    books_ = body.value("books", json::array()).get<std::vector<json>>();
    books_served_ = 0;
  }
  return FakeReply::json(json{{"served", books_served_}, {"length", books_.size()}}.dump());
}

// The order decides who wins. Control paths come first, so a script with an empty path can't
// swallow them. The account service comes before the scripts, so a request it answers is never
// scripted. Scripts, order books and the hook all precede serve and with it the key check.
FakeReply FakeZuv::route(const FakeRequest& q) {
  if (q.method == "POST" && (q.path == "/__fake/script" || q.path == "/__fake/stream")) return control(q);
  if ((q.method == "POST" || q.method == "GET") && q.path == "/__fake/orderbook") return book_sequence(q);
  if (q.method == "GET" && q.path == "/__fake/telegram/messages") return telegram_messages();
  if (auto r = account_.handle(q, origin())) return *r;
  // Copied under the lock and called after its release: mutex_ is not recursive, so a hook that
  // calls script or set_hook would otherwise deadlock.
  std::function<std::optional<FakeReply>(const FakeRequest&)> hook;
  {
    std::lock_guard lock(mutex_);
    for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
      if (it->first.empty() || it->first == q.path) {
        // The reply is moved out before the erase destroys its entry, and the return leaves the
        // loop before the invalid iterator could be advanced.
        FakeReply r = std::move(it->second);
        scripts_.erase(it);
        return r;
      }
    }
    hook = hook_;
    if (q.path == "/api/v1/orderbook" && !books_.empty()) {
      // The index stops at the last book: with two books, requests get 0, 1, 1 and so on. The
      // check for an empty list keeps size() - 1 from wrapping.
      json book = books_[std::min(books_served_, books_.size() - 1)];
      ++books_served_;
      return body_reply(q, std::move(book));
    }
  }
  if (hook)
    if (auto r = hook(q)) return *r;
  return serve(q);
}

// Each trade depends on the market, its minute and its index in that minute, never on from or to,
// so overlapping windows return identical trades. An unlisted market still gets a walk, with base
// 100 and tick 0.01.
std::vector<FakeTrade> FakeZuv::trades(const std::string& exchange, const std::string& symbol, std::int64_t from,
                                       std::int64_t to) const {
  std::vector<FakeTrade> out;
  const FakeMarket* market = nullptr;
  for (const auto& m : options_.markets)
    if (m.exchange == exchange && m.symbol == symbol) market = &m;
  const double tick = market && market->tick_size && *market->tick_size > 0 ? *market->tick_size : 0.01;
  const double base = market ? market->base_price : 100.0;
  const std::uint64_t seed = seed_of(exchange, symbol);
  // Starts at the minute holding from, so its trades are generated whole and filtered below. For
  // [130, 180) only minute 2 is built, and its trades from 120 to 129 are dropped.
  for (std::int64_t minute = floor_div(from, 60); minute * 60 < to; ++minute) {
    const std::uint64_t hm = mix(seed ^ static_cast<std::uint64_t>(minute));
    // One to four trades, so a finished minute is never empty. The current minute can be, until
    // the second of its first trade has come.
    const int count = 1 + static_cast<int>(hm % 4);
    // Two slow waves, of about 1954 and 232 minutes, which move the price by at most 4 percent
    // around the base.
    const double mid = base * (1.0 + 0.03 * std::sin(minute / 311.0) + 0.01 * std::sin(minute / 37.0));
    for (int j = 0; j < count; ++j) {
      const std::uint64_t h = mix(hm + static_cast<std::uint64_t>(j) * 7919);
      FakeTrade t;
      t.time = minute * 60 + static_cast<std::int64_t>((h >> 8) % 60);
      // Maps 0..2000 to -1..1 and scales it to 0.1 percent of the base: at 60000 the noise is at
      // most 60 either way.
      const double noise = (static_cast<double>((h >> 20) % 2001) - 1000.0) / 1000.0 * base * 0.001;
      // Snapped to the tick so that bars_of recovers the same whole level when it divides by the
      // tick again.
      t.price = std::round((mid + noise) / tick) * tick;
      t.qty = static_cast<double>(1 + (h >> 40) % 9);
      t.buy = (h & 1) != 0;
      if (t.time >= from && t.time < to) out.push_back(t);
    }
  }
  // Within a minute the trades come out in index order, not time order, while bars_of needs
  // ascending times. A stable sort keeps trades of the same second in a fixed order, so a bar's
  // open and close don't vary.
  std::stable_sort(out.begin(), out.end(), [](const FakeTrade& a, const FakeTrade& b) { return a.time < b.time; });
  return out;
}

namespace {

// Bars of tf seconds with open times in [from, to], made of the trades up to
// `now` (Unix seconds, inclusive): the forming bar holds what has happened.
std::vector<Bar> bars_of(const FakeZuv& z, const std::vector<FakeMarket>& markets, const std::string& exchange,
                         const std::string& symbol, std::int64_t s, std::int64_t from, std::int64_t to,
                         std::int64_t now) {
  std::vector<Bar> bars;
  // Also keeps a zero timeframe away from the division below.
  if (s <= 0 || to < from) return bars;
  double tick = 0.01;
  for (const auto& m : markets)
    if (m.exchange == exchange && m.symbol == symbol && m.tick_size && *m.tick_size > 0) tick = *m.tick_size;
  // Rounds from up to a multiple of s: with s = 60, 61 becomes 120 and 60 stays 60. Bars are
  // aligned to the Unix epoch, so weekly ones open on Thursdays.
  const std::int64_t first = floor_div(from + s - 1, s) * s;
  const std::int64_t last = std::min(to, now);
  if (last < first) return bars;
  // The end is exclusive, hence now + 1 to include trades of the current second. last + s covers
  // the whole of the last bar even when last is not a bar's open time.
  auto trades = z.trades(exchange, symbol, first, std::min(last + s, now + 1));
  std::size_t i = 0;
  for (std::int64_t t = first; t <= last; t += s) {
    Bar b;
    b.t = t;
    bool any = false;
    // i carries over from bar to bar, so each trade is visited once; this relies on the sorted
    // order.
    for (; i < trades.size() && trades[i].time < t + s; ++i) {
      const auto& tr = trades[i];
      // The first trade must set the low before the min below, which would otherwise keep the
      // initial 0.
      if (!any) b.o = b.h = b.l = tr.price, any = true;
      b.h = std::max(b.h, tr.price);
      b.l = std::min(b.l, tr.price);
      b.c = tr.price;
      auto& lv = b.levels[std::llround(tr.price / tick)];
      if (tr.buy) b.vb += tr.qty, ++b.tb, lv.first += tr.qty;
      else b.vs += tr.qty, ++b.ts, lv.second += tr.qty;
    }
    // A bar without trades is left out, so the result may have gaps or be empty, and callers must
    // check before taking an element.
    if (any) bars.push_back(std::move(b));
  }
  return bars;
}

// One bar's cluster row: its tick levels, ascending.
json cluster_json(const Bar& b, double tick) {
  // Three parallel arrays: entry i of each belongs to the same level, so they must be filled
  // together.
  json p = json::array(), bb = json::array(), ss = json::array();
  for (const auto& [level, v] : b.levels) {
    // The same product trades forms, so the price matches that of the trades: level 600123 at tick
    // 0.1 is 60012.3.
    p.push_back(static_cast<double>(level) * tick);
    bb.push_back(v.first);
    ss.push_back(v.second);
  }
  return {{"t", b.t}, {"p", std::move(p)}, {"b", std::move(bb)}, {"s", std::move(ss)}, {"pg", tick}};
}

// The fallback must equal the one in trades and bars_of, or levels would turn into wrong prices.
// This takes the first match while those loops keep the last, so each exchange and symbol pair
// should be listed once.
double tick_of(const std::vector<FakeMarket>& markets, const std::string& exchange, const std::string& symbol) {
  for (const auto& m : markets)
    if (m.exchange == exchange && m.symbol == symbol && m.tick_size && *m.tick_size > 0) return *m.tick_size;
  return 0.01;
}

}  // namespace

// from and to bound the open times, both inclusive, so passing one open time twice asks for a
// single bar.
json FakeZuv::candles(const std::string& exchange, const std::string& symbol, std::int64_t s, std::int64_t from,
                      std::int64_t to) const {
  json data = json::array();
  for (const auto& b : bars_of(*this, options_.markets, exchange, symbol, s, from, to, now()))
    data.push_back({{"t", b.t}, {"o", b.o}, {"h", b.h}, {"l", b.l}, {"c", b.c}, {"vb", b.vb}, {"vs", b.vs},
                    {"tb", b.tb}, {"ts", b.ts}});
  return json{{"data", std::move(data)}};
}

// Built by the same bars_of call as candles, so for one clock reading both have rows at the same
// times.
json FakeZuv::volumes(const std::string& exchange, const std::string& symbol, std::int64_t s, std::int64_t from,
                      std::int64_t to) const {
  const double tick = tick_of(options_.markets, exchange, symbol);
  json data = json::array();
  for (const auto& b : bars_of(*this, options_.markets, exchange, symbol, s, from, to, now()))
    data.push_back(cluster_json(b, tick));
  return json{{"data", std::move(data)}};
}

json FakeZuv::markets_body() const {
  json exchanges = json::array();
  std::map<std::string, json> by_exchange;
  std::vector<std::string> order;
  for (const auto& m : options_.markets) {
    // The map sorts by id, so order remembers the sequence in which exchanges first appear in the
    // options.
    if (!by_exchange.count(m.exchange)) order.push_back(m.exchange), by_exchange[m.exchange] = json::array();
    json s{{"symbol", m.symbol}};
    if (m.exchange_ticker) s["exchange_ticker"] = *m.exchange_ticker;
    if (m.tick_size) s["tick_size"] = *m.tick_size;
    s["step_size"] = 0.001;
    by_exchange[m.exchange].push_back(std::move(s));
  }
  for (const auto& id : order) exchanges.push_back({{"id", id}, {"symbols", by_exchange[id]}});
  return json{{"exchanges", std::move(exchanges)}};
}

// A streaming server's preload: the history is "loaded" at once and the
// request's parameters come back.
static FakeReply preload_reply(const FakeRequest& q) {
  // Values go back as the text they came in, so days=30 returns "30", and absent parameters are
  // left out.
  json echo{{"status", "ok"}};
  for (const char* key : {"exchange", "symbol", "tf", "days"})
    if (auto v = q.param(key)) echo[key] = *v;
  return FakeReply::json(echo.dump());
}

namespace {

// FNV-1a over the records' texts, as hexadecimal.
std::string digest_hash(const json& records) {
  std::uint64_t h = 1469598103934665603ull;
  for (const auto& r : records)
    for (char c : r.dump()) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  // Sixteen digits, zero-padded, plus the terminating NUL.
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

std::optional<std::int64_t> int_param(const FakeRequest& q, const char* key) {
  auto v = q.param(key);
  if (!v) return std::nullopt;
  try {
    std::size_t used = 0;
    std::int64_t n = std::stoll(*v, &used);
    // stoll stops at the first character it can't use, so "12x" would pass as 12 without this
    // check. Empty and out-of-range text throws and also ends as nullopt.
    if (used != v->size()) return std::nullopt;
    return n;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

// The streaming server's integrity endpoints: the forming candle, and the
// count and hash of the bars of a window.
FakeReply FakeZuv::integrity_reply(const FakeRequest& q) const {
  const std::string exchange = q.param("exchange").value_or("binancef");
  // the checkers send the chart's symbol ("BTCUSDT"); the walk knows the API form
  std::string symbol = q.param("symbol").value_or("");
  // Tickers are tried before the suffix rule below, which would turn "1000PEPEUSDT" into
  // "1000pepe/usd" instead of pepe/usd.
  for (const auto& m : options_.markets)
    if (m.exchange == exchange && m.exchange_ticker == symbol) symbol = m.symbol;
  // Covers symbols without a listed ticker: "SOLUSDT" becomes "sol/usd". The length check leaves a
  // bare "USDT" alone. No market check follows, so an unlisted symbol is answered from the default
  // walk.
  if (symbol.size() > 4 && symbol.find('/') == std::string::npos && symbol.ends_with("USDT")) {
    std::string base = symbol.substr(0, symbol.size() - 4);
    for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    symbol = base + "/usd";
  }
  const std::string tf = q.param("tf").value_or("");
  const std::int64_t s = fake_tf_seconds(tf);
  if (symbol.empty() || s <= 0) return error_reply(400, "missing symbol or unknown timeframe");
  const std::int64_t now = this->now();
  if (q.path == "/api/v1/forming") {
    // With now = 125 and s = 60 the bar opens at 120. Until its first trade there is no row, and
    // the reply has a null candle with has_data false.
    const std::int64_t open = floor_div(now, s) * s;
    json rows = candles(exchange, symbol, s, open, open)["data"];
    json candle = rows.empty() ? json(nullptr) : rows[0];
    return FakeReply::json(json{{"candle", candle}, {"server_ts", now}, {"has_data", !rows.empty()}}.dump());
  }
  auto from = int_param(q, "from"), to = int_param(q, "to");
  const std::string kind = q.param("kind").value_or("");
  if (!from || !to || (kind != "candles" && kind != "volumes")) return error_reply(400, "missing from, to or kind");
  // to is cut at now because later bars don't exist, so a far-off end doesn't count against the
  // limit.
  if ((std::min(*to, now) - *from) / s > kMaxBars) return error_reply(400, "window too large");
  json rows = (kind == "candles" ? candles(exchange, symbol, s, *from, *to) : volumes(exchange, symbol, s, *from, *to))["data"];
  json reply{{"count", rows.size()},
             {"first_ts", rows.empty() ? 0 : rows.front()["t"].get<std::int64_t>()},
             {"last_ts", rows.empty() ? 0 : rows.back()["t"].get<std::int64_t>()},
             {"hash", digest_hash(rows)},
             {"tf", tf}};
  return FakeReply::json(reply.dump());
}

std::vector<std::string> FakeZuv::live_frames(const std::vector<json>& subs, std::int64_t from_ms,
                                              std::int64_t to_ms) const {
  std::vector<std::string> trades_out, bars_out;
  // what has happened before to_ms: trades of the seconds [from, to)
  const std::int64_t first_s = floor_div(from_ms + 999, 1000);
  const std::int64_t end_s = floor_div(to_ms + 999, 1000);
  // The last second included above; bars_of counts it inclusively, so the candle holds no trade
  // later than those sent.
  const std::int64_t now = end_s - 1;
  auto known = [&](const std::string& ex, const std::string& sym) {
    for (const auto& m : options_.markets)
      if (m.exchange == ex && m.symbol == sym) return true;
    return false;
  };
  for (const auto& sub : subs) {
    const std::string channel = sub.value("channel", ""), exchange = sub.value("exchange", ""),
                      symbol = sub.value("symbol", ""), tf = sub.value("tf", "");
    // Without this check trades would make up a default walk for an unlisted market.
    if (!known(exchange, symbol)) continue;
    json head{{"channel", channel}, {"exchange", exchange}, {"symbol", symbol}};
    if (channel == "trades") {
      // A tick shorter than a second may hold no whole second: 2100 to 2600 ms gives 3 and 3.
      if (end_s <= first_s) continue;
      for (const auto& t : trades(exchange, symbol, first_s, end_s)) {
        json f = head;
        // Here t is in milliseconds, while bar frames use seconds, and b is the reverse of buy:
        // true marks a sell.
        f["data"] = {{"t", t.time * 1000}, {"p", t.price}, {"q", t.qty}, {"b", !t.buy}, {"tc", 1}};
        trades_out.push_back(f.dump());
      }
      continue;
    }
    const std::int64_t s = fake_tf_seconds(tf);
    if (s <= 0 || (channel != "candles" && channel != "volumes")) continue;
    const std::int64_t open = floor_div(now, s) * s;
    // Calls bars_of directly because candles would read the clock, and the frame must show the
    // state at to_ms.
    auto bars = bars_of(*this, options_.markets, exchange, symbol, s, open, open, now);
    if (bars.empty()) continue;
    const Bar& b = bars.back();
    json f = head;
    f["tf"] = tf;
    if (channel == "candles") {
      f["data"] = {{"t", b.t}, {"o", b.o}, {"h", b.h}, {"l", b.l}, {"c", b.c}, {"vb", b.vb}, {"vs", b.vs}};
    } else {
      f["data"] = cluster_json(b, tick_of(options_.markets, exchange, symbol));
    }
    bars_out.push_back(f.dump());
  }
  // Bars go after the trades they already include.
  for (auto& f : bars_out) trades_out.push_back(std::move(f));
  return trades_out;
}

FakeReply FakeZuv::serve(const FakeRequest& q) const {
  if (is_bot_send_message(q.method, q.path)) return FakeReply::json(R"({"ok":true,"result":{"message_id":1}})");
  if (q.path == "/api/v1/preload") return preload_reply(q);  // sent without a key
  if (q.path == "/api/v1/forming" || q.path == "/api/v1/digest") return integrity_reply(q);  // likewise
  // A missing header compares unequal to the key and is refused like a wrong one. The paths
  // answered above never get here.
  if (options_.required_key && q.header("x-api-key") != options_.required_key)
    return FakeReply::json(R"({"error":{"code":"UNAUTHORIZED","message":"missing or wrong API key"}})", 401);
  if (q.method != "GET") return error_reply(405, "method not allowed");
  if (q.path == "/api/v1/markets") return FakeReply::json(markets_body().dump());

  const std::string exchange = q.param("exchange").value_or("binancef");
  auto symbol = q.param("symbol");
  if (!symbol) return error_reply(400, "missing symbol");
  bool known = false;
  for (const auto& m : options_.markets) known = known || (m.exchange == exchange && m.symbol == *symbol);
  if (!known) return error_reply(404, "unknown market " + exchange + ":" + *symbol);
  const std::uint64_t seed = seed_of(exchange, *symbol);
  const double tick = tick_of(options_.markets, exchange, *symbol);
  const std::int64_t now = this->now();

  static const std::vector<std::string> kSeries = {"/api/v1/candles", "/api/v1/volumes", "/api/v1/oi",
                                                   "/api/v1/stats", "/api/v1/flat_heatmap_sd"};
  if (std::find(kSeries.begin(), kSeries.end(), q.path) != kSeries.end()) {
    auto tf = q.param("tf"), from_text = q.param("from"), to_text = q.param("to");
    if (!tf || !from_text || !to_text) return error_reply(400, "missing tf, from or to");
    std::int64_t from = 0, to = 0;
    try {
      from = std::stoll(*from_text);
      to = std::stoll(*to_text);
    } catch (...) {
      return error_reply(400, "from and to must be integers");
    }
    const std::int64_t s = fake_tf_seconds(*tf);
    if (s <= 0) return error_reply(400, "unknown timeframe " + *tf);
    if ((std::min(to, now) - from) / s > kMaxBars) return error_reply(400, "window too large");
    // A window starting exactly at the limit is served, so earliest_allowed is itself a valid
    // start at that clock reading. With now = 10000000 and the default 7776000 it is 2224000.
    if (options_.history_limit_seconds > 0 && from < now - options_.history_limit_seconds) {
      json refusal{{"error",
                    {{"code", "TIER_RESTRICTED"},
                     {"message", "history beyond your tier"},
                     {"details", {{"earliest_allowed", now - options_.history_limit_seconds}}}}}};
      return FakeReply::json(refusal.dump(), 403);
    }
    const bool nf = options_.non_finite_in_msgpack;
    if (q.path == "/api/v1/candles") return body_reply(q, candles(exchange, *symbol, s, from, to), nf);
    if (q.path == "/api/v1/volumes") return body_reply(q, volumes(exchange, *symbol, s, from, to), nf);
    auto bars = bars_of(*this, options_.markets, exchange, *symbol, s, from, to, now);
    json data = json::array();
    for (const auto& b : bars) {
      // Tied to market and open time, so the made-up fields of a bar are the same in every window
      // that includes it.
      const std::uint64_t h = mix(seed ^ static_cast<std::uint64_t>(b.t));
      if (q.path == "/api/v1/oi") {
        // Only n comes from the trades. The prices of this record follow a sine of the open time
        // between 990000 and 1010000, with h and l always enclosing o and c.
        const double base = 1.0e6 + 1.0e4 * std::sin(static_cast<double>(b.t) / 3600.0);
        data.push_back({{"t", b.t}, {"o", base}, {"h", base + 50.0}, {"l", base - 50.0}, {"c", base + 10.0},
                        {"n", b.tb + b.ts}});
      } else if (q.path == "/api/v1/stats") {
        json as = json::array(), bs = json::array();
        for (int i = 0; i < 7; ++i) {
          as.push_back(static_cast<double>((h >> i) % 100));
          bs.push_back(static_cast<double>((h >> (i + 7)) % 100));
        }
        // tlb and tls are whole-number thirds of the trade counts, so 5 trades give 1. avt is
        // volume per trade: 18 units over 4 trades give 4.5.
        data.push_back({{"t", b.t},      {"mp", b.c},       {"lp", b.c},         {"fr", 0.0001},
                        {"lb", b.vb / 10}, {"ls", b.vs / 10}, {"tlb", b.tb / 3}, {"tls", b.ts / 3},
                        {"vb", b.vb},    {"vs", b.vs},      {"tb", b.tb},        {"ts", b.ts},
                        {"sk", json::array({1.5, -2.0, 0.25})}, {"as", as}, {"bs", bs},
                        {"mxt", 9},      {"mnt", 1},        {"avt", (b.vb + b.vs) / std::max<std::int64_t>(1, b.tb + b.ts)},
                        {"it", static_cast<std::int64_t>(h % 50)}});
      } else {
        // Rows are ten ticks high, with ten on each side of the centre row. At tick 0.1 and close
        // 60012.3, pg is 1, the centre 60012, and the range 60002 to 60022. The 21 sizes must
        // match that span, and their 0..999 range matches mins and maxs.
        const double pg = tick * 10;
        const std::int64_t centre = std::llround(b.c / pg);
        json sizes = json::array();
        for (int i = 0; i < 21; ++i) sizes.push_back(static_cast<double>(mix(h + i) % 1000));
        data.push_back({{"t", b.t},
                        {"pg", pg},
                        {"s", std::move(sizes)},
                        {"lp", b.c},
                        {"si", 10},
                        {"minp", static_cast<double>(centre - 10) * pg},
                        {"maxp", static_cast<double>(centre + 10) * pg},
                        {"mins", 0.0},
                        {"maxs", 999.0}});
      }
    }
    return body_reply(q, json{{"data", std::move(data)}}, options_.non_finite_in_msgpack);
  }

  if (q.path == "/api/v1/orderbook") {
    const int levels = std::stoi(q.param("levels").value_or("1000"));
    // The current minute may have no trade yet; going back 120 seconds always takes in a finished
    // minute, which has one.
    auto bars = bars_of(*this, options_.markets, exchange, *symbol, 60, now - 120, now, now);
    const double mid = bars.empty() ? 100.0 : bars.back().c;
    json bids = json::array(), asks = json::array();
    // Starting at 1 keeps the best bid and ask a tick either side of mid, so the book never
    // crosses. At most 50 levels are given, and a limit of zero or less gives none.
    for (int i = 1; i <= std::min(levels, 50); ++i) {
      bids.push_back({mid - i * tick, static_cast<double>(mix(seed + i) % 100 + 1)});
      asks.push_back({mid + i * tick, static_cast<double>(mix(seed + 1000 + i) % 100 + 1)});
    }
    return body_reply(q, json{{"b", bids}, {"a", asks}, {"exchange", exchange}, {"t", now}, {"lp", mid}, {"seq", 1}});
  }
  if (q.path == "/api/v1/ratios") {
    const int limit = std::stoi(q.param("limit").value_or("500"));
    json global = json::array(), top = json::array();
    // Counts down so the oldest record comes first. With now = 1000 the newest, i = 1, is at (3 -
    // 1) * 300 = 600.
    for (int i = std::min(limit, 100); i > 0; --i) {
      const std::int64_t t = (now / 300 - i) * 300;
      global.push_back({{"t", t}, {"long", 0.5 + static_cast<double>(mix(seed + t) % 100) / 1000.0}});
      top.push_back({{"t", t}, {"long", 0.45 + static_cast<double>(mix(seed + t + 1) % 100) / 1000.0}});
    }
    return body_reply(q, json{{"data", {{"global", global}, {"top_position", top}}}});
  }
  if (q.path == "/api/v1/funding") {
    const int limit = std::stoi(q.param("limit").value_or("1000"));
    json data = json::array();
    for (int i = std::min(limit, 100); i > 0; --i)
      data.push_back({{"t", (now / 28800 - i) * 28800}, {"rate", 0.0001 * static_cast<double>(i % 5)}});
    return body_reply(q, json{{"data", data}});
  }
  if (q.path == "/api/v1/liquidations") {
    std::int64_t from = std::stoll(q.param("from").value_or("0")), to = std::stoll(q.param("to").value_or("0"));
    json data = json::array();
    // Covers at most the last hour before to, which caps the reply at six records: from 0 to 7200
    // gives 3600, 4200 and on to 6600. Without to, the list is empty.
    for (std::int64_t t = std::max(from, to - 3600); t < to; t += 600)
      data.push_back({{"t", t}, {"side", (t / 600) % 2 ? "long" : "short"}, {"price", 100.0}, {"qty", 2.0}});
    return body_reply(q, json{{"data", data}});
  }
  // Reached only with a listed market: an unknown path without a symbol has already had a 400.
  return error_reply(404, "no such path");
}

}  // namespace ordvane::fakes
