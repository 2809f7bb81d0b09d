/*
 * Turns the interface's subscription records into the form a stream task sends and tracks.
 * to_ws_subs walks the JSON array, derives the server's symbol through to_stream_symbol and fills
 * in defaults; the key functions then name a subscription for lookup in a session's maps.
 */
#include "zuv_ws/records.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace ordvane::zuv_ws {

namespace {

std::string upper(std::string_view s) {
  std::string out;
  // The root locale keeps the case mapping independent of the machine's settings; under a Turkish
  // locale, say, i would become a dotted capital.
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toUpper(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::string lower(std::string_view s) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool ends_with_usdt(std::string_view s) { return s.size() >= 4 && s.substr(s.size() - 4) == "USDT"; }

}  // namespace

CandleKey candle_sub_key(std::string_view exchange, std::string_view api_symbol, std::string_view tf) {
  return {std::string(exchange), std::string(api_symbol), std::string(tf)};
}

TradeKey trade_sub_key(std::string_view exchange, std::string_view api_symbol) {
  return {std::string(exchange), std::string(api_symbol)};
}

std::string to_stream_symbol(std::string_view symbol) {
  std::string up = upper(symbol);
  if (ends_with_usdt(up)) {
    // The suffix is cut as often as it repeats: BTCUSDTUSDT ends as btc/usd, just as BTCUSDT does.
    std::string_view rest = up;
    while (ends_with_usdt(rest)) rest.remove_suffix(4);
    return lower(rest) + "/usd";
  }
  std::string out = lower(up);
  for (char& c : out)
    if (c == '_') c = '/';
  return out;
}

SubList to_ws_subs(const json& stream_subs) {
  SubList out;
  if (!stream_subs.is_array()) return out;
  out.reserve(stream_subs.size());
  for (const auto& s : stream_subs) {
    WsSub w;
    // The fallback covers an absent key; a symbol of another type, or a record that is not an
    // object, throws.
    w.symbol = s.value("symbol", std::string());
    w.api_symbol = to_stream_symbol(w.symbol);
    std::string interval = s.value("interval", std::string());
    w.tf = interval == "1w" ? "7d" : interval;
    auto ex = s.find("exchange");
    // A null, non-string or empty exchange counts as absent and gets the default.
    w.exchange = ex != s.end() && ex->is_string() && !ex->get_ref<const std::string&>().empty()
                     ? ex->get<std::string>()
                     : kDefaultExchange;
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace ordvane::zuv_ws
