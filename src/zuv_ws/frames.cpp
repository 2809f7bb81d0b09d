/*
 * Builds the subscribe and unsubscribe requests, and turns a received text into at most one
 * emitted event. Incoming text passes a depth test and the parser, then is looked at for an error
 * report, and only after that does its channel choose the event name. The outgoing payload is put
 * together anew from selected fields, with the data value moved over unchanged.
 */
#include "zuv_ws/frames.h"

#include "core/json_guard.h"
#include "core/log.h"

namespace ordvane::zuv_ws {

namespace {

const char* channel_name(Channel c) {
  switch (c) {
    case Channel::Candles: return "candles";
    case Channel::Trades: return "trades";
    case Channel::Volumes: return "volumes";
  }
  return "";
}

std::string text_or(const json& obj, const char* key, const char* fallback) {
  auto it = obj.find(key);
  // An absent key and a value of another type both give the fallback, so a wrongly typed field
  // does not throw.
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

}  // namespace

std::string subscription_frame(bool subscribe, Channel channel, const WsSub& sub) {
  json f = json::object();
  f["channel"] = channel_name(channel);
  f["exchange"] = sub.exchange;
  f["symbol"] = sub.api_symbol;
  if (channel != Channel::Trades) f["tf"] = sub.tf;
  f["type"] = subscribe ? "subscribe" : "unsubscribe";
  // Invalid UTF-8 in a field is written as the replacement character; the library's default
  // handler would throw instead.
  return f.dump(-1, ' ', false, json::error_handler_t::replace);
}

void handle_ws_text(EventSink& events, std::string_view text, const std::string& source) {
  // Whatever the peer sent, a frame that cannot be read is logged and dropped:
  // a document nested too deep is refused before anything recurses over it,
  // and every error of the JSON library (a number out of range included) is
  // caught here.
  json msg;
  if (json_too_deep(text)) {
    logs::zuv_ws().warn("[zuv_ws] parse error: the message is {}", too_deep_text());
    return;
  }
  try {
    msg = json::parse(text);
  } catch (const json::exception& e) {
    logs::zuv_ws().warn("[zuv_ws] parse error: {}", e.what());
    return;
  }
  if (!msg.is_object()) return;

  // Looked for before the channel, so an error report that also names a channel is not passed on
  // as data.
  if (auto type = msg.find("type"); type != msg.end() && type->is_string() && *type == "error") {
    std::string code = text_or(msg, "code", "?");
    std::string message = text_or(msg, "message", "?");
    logs::zuv_ws().error("[zuv_ws] server error [{}]: {}", code, message);
    (void)events.emit("zuv-ws-error", json{{"code", std::move(code)}, {"message", std::move(message)}});
    return;
  }

  auto channel = msg.find("channel");
  auto data = msg.find("data");
  if (channel == msg.end() || !channel->is_string() || data == msg.end()) return;

  json tf = nullptr;
  // A top-level tf takes precedence even when it is not a string: the event then carries null, and
  // data is not searched.
  if (auto top = msg.find("tf"); top != msg.end()) {
    if (top->is_string()) tf = *top;
  } else if (data->is_object()) {
    if (auto inner = data->find("tf"); inner != data->end() && inner->is_string()) tf = *inner;
  }

  const std::string& ch = channel->get_ref<const std::string&>();
  const char* event = ch == "trades"    ? "zuv-trade"
                      : ch == "candles" ? "zuv-candle-update"
                      : ch == "volumes" ? "zuv-volume-update"
                                        : nullptr;
  // A channel outside these three is dropped without a log line.
  if (!event) return;

  json payload = json::object();
  payload["exchange"] = text_or(msg, "exchange", "");
  payload["source"] = source;
  payload["symbol"] = text_or(msg, "symbol", "");
  if (ch != "trades") payload["tf"] = std::move(tf);
  payload["data"] = std::move(*data);
  (void)events.emit(event, payload);
}

}  // namespace ordvane::zuv_ws
