#include "zuv_ws/frames.h"

#include <optional>

#include <simdjson.h>

#include "core/json_guard.h"
#include "core/log.h"

namespace ordvane::zuv_ws {

namespace {

namespace od = simdjson::ondemand;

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
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
}

const char* event_of(std::string_view channel) {
  return channel == "trades"    ? "zuv-trade"
         : channel == "candles" ? "zuv-candle-update"
         : channel == "volumes" ? "zuv-volume-update"
                                : nullptr;
}

// A JSON string as nlohmann writes it (compact, UTF-8 kept, bad bytes replaced).
void append_string(std::string& out, std::string_view s) {
  bool plain = true;
  for (unsigned char c : s)
    if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) {
      plain = false;
      break;
    }
  if (plain) {
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return;
  }
  out += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The DOM reading of a message: what the fast reader leaves to the JSON library
// (a text it refuses, a value that is not an object), so that what is logged and
// dropped stays exactly what the library says.
void handle_dom(EventSink& events, std::string_view text, const std::string& source) {
  json msg;
  try {
    msg = json::parse(text);
  } catch (const json::exception& e) {
    logs::zuv_ws().warn("[zuv_ws] parse error: {}", e.what());
    return;
  }
  if (!msg.is_object()) return;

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
  if (auto top = msg.find("tf"); top != msg.end()) {
    if (top->is_string()) tf = *top;
  } else if (data->is_object()) {
    if (auto inner = data->find("tf"); inner != data->end() && inner->is_string()) tf = *inner;
  }

  const std::string& ch = channel->get_ref<const std::string&>();
  const char* event = event_of(ch);
  if (!event) return;

  json payload = json::object();
  payload["exchange"] = text_or(msg, "exchange", "");
  payload["source"] = source;
  payload["symbol"] = text_or(msg, "symbol", "");
  if (ch != "trades") payload["tf"] = std::move(tf);
  payload["data"] = std::move(*data);
  (void)events.emit(event, payload);
}

// ---- the fast reader -------------------------------------------------------------

// A top-level key the handler reads: absent, a text, or present with another type.
struct Slot {
  bool present = false;
  std::optional<std::string_view> text;
  void set_other() { present = true, text.reset(); }
  void set_text(std::string_view s) { present = true, text = s; }
};

struct Frame {
  Slot type, code, message, channel, symbol, exchange, tf;
  bool has_data = false;
  std::string_view data;  // the value's text exactly as received
  Slot data_tf;           // `tf` directly inside an object `data`
};

using simdjson::error_code;

// Reads a value to its end, so that every part of it is checked; `inner_tf`
// (for `data`) receives the value's own `tf` key when the value is an object.
error_code walk(od::value v, Slot* inner_tf);

error_code walk_object(od::object obj, Slot* inner_tf) {
  for (auto field : obj) {
    od::field f;
    if (auto e = std::move(field).get(f)) return e;
    std::string_view key;
    if (auto e = f.unescaped_key().get(key)) return e;
    od::value val = f.value();
    if (inner_tf && key == "tf") {
      od::json_type t;
      if (auto e = val.type().get(t)) return e;
      if (t == od::json_type::string) {
        std::string_view s;
        if (auto e = val.get_string().get(s)) return e;
        inner_tf->set_text(s);
        continue;
      }
      inner_tf->set_other();
    }
    if (auto e = walk(val, nullptr)) return e;
  }
  return simdjson::SUCCESS;
}

error_code walk(od::value v, Slot* inner_tf) {
  od::json_type t;
  if (auto e = v.type().get(t)) return e;
  switch (t) {
    case od::json_type::array: {
      od::array arr;
      if (auto e = v.get_array().get(arr)) return e;
      for (auto el : arr) {
        od::value x;
        if (auto e = std::move(el).get(x)) return e;
        if (auto e = walk(x, nullptr)) return e;
      }
      return simdjson::SUCCESS;
    }
    case od::json_type::object: {
      od::object obj;
      if (auto e = v.get_object().get(obj)) return e;
      return walk_object(obj, inner_tf);
    }
    case od::json_type::number: {
      od::number n;
      return v.get_number().get(n);
    }
    case od::json_type::string: {
      std::string_view s;
      return v.get_string().get(s);
    }
    case od::json_type::boolean: {
      bool b;
      return v.get_bool().get(b);
    }
    case od::json_type::null: {
      bool is_null = false;
      if (auto e = v.is_null().get(is_null)) return e;
      return is_null ? simdjson::SUCCESS : simdjson::N_ATOM_ERROR;
    }
  }
  return simdjson::INCORRECT_TYPE;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A top-level key the handler reads as a text.
error_code read_slot(od::value& v, Slot& slot) {
  od::json_type t;
  if (auto e = v.type().get(t)) return e;
  if (t == od::json_type::string) {
    std::string_view s;
    if (auto e = v.get_string().get(s)) return e;
    slot.set_text(s);
    return simdjson::SUCCESS;
  }
  slot.set_other();
  return walk(v, nullptr);
}

// Reads the whole message; false when it is left to the DOM reading (not valid
// to this reader, or not an object). A repeated key counts by its last value,
// as the JSON library keeps it.
bool read_frame(od::parser& parser, const simdjson::padded_string_view& text, Frame& f) {
  od::document doc;
  if (parser.iterate(text).get(doc)) return false;
  od::object obj;
  if (doc.get_object().get(obj)) return false;
  for (auto field : obj) {
    od::field fd;
    if (std::move(field).get(fd)) return false;
    std::string_view key;
    if (fd.unescaped_key().get(key)) return false;
    od::value val = fd.value();
    Slot* slot = key == "type"       ? &f.type
                 : key == "code"     ? &f.code
                 : key == "message"  ? &f.message
                 : key == "channel"  ? &f.channel
                 : key == "symbol"   ? &f.symbol
                 : key == "exchange" ? &f.exchange
                 : key == "tf"       ? &f.tf
                                     : nullptr;
    if (slot) {
      if (read_slot(val, *slot)) return false;
      continue;
    }
    if (key != "data") {
      if (walk(val, nullptr)) return false;
      continue;
    }
    const std::string_view start = val.raw_json_token();
    f.data_tf = Slot{};
    if (walk(val, &f.data_tf)) return false;
    const char* end = nullptr;
    if (doc.current_location().get(end)) return false;
    while (end > start.data() && is_space(end[-1])) --end;
    f.has_data = true;
    f.data = std::string_view(start.data(), static_cast<std::size_t>(end - start.data()));
  }
  const char* rest = nullptr;
  return doc.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

void emit_frame(EventSink& events, const Frame& f, const std::string& source) {
  if (f.type.text && *f.type.text == "error") {
    std::string code(f.code.text.value_or("?"));
    std::string message(f.message.text.value_or("?"));
    logs::zuv_ws().error("[zuv_ws] server error [{}]: {}", code, message);
    std::string payload = "{\"code\":";
    append_string(payload, code);
    payload += ",\"message\":";
    append_string(payload, message);
    payload.push_back('}');
    (void)events.emit_json_text("zuv-ws-error", std::move(payload));
    return;
  }
  if (!f.channel.text || !f.has_data) return;
  const char* event = event_of(*f.channel.text);
  if (!event) return;
  const Slot& tf = f.tf.present ? f.tf : f.data_tf;

  std::string payload;
  payload.reserve(f.data.size() + source.size() + 96);
  payload += "{\"data\":";
  payload += f.data;
  payload += ",\"exchange\":";
  append_string(payload, f.exchange.text.value_or(""));
  payload += ",\"source\":";
  append_string(payload, source);
  payload += ",\"symbol\":";
  append_string(payload, f.symbol.text.value_or(""));
  if (*f.channel.text != "trades") {
    payload += ",\"tf\":";
    if (tf.text)
      append_string(payload, *tf.text);
    else
      payload += "null";
  }
  payload.push_back('}');
  (void)events.emit_json_text(event, std::move(payload));
}

}  // namespace

std::string subscription_frame(bool subscribe, Channel channel, const WsSub& sub) {
  json f = json::object();
  f["channel"] = channel_name(channel);
  f["exchange"] = sub.exchange;
  f["symbol"] = sub.api_symbol;
  if (channel != Channel::Trades) f["tf"] = sub.tf;
  f["type"] = subscribe ? "subscribe" : "unsubscribe";
  return f.dump(-1, ' ', false, json::error_handler_t::replace);
}

void handle_ws_text(EventSink& events, std::string_view text, const std::string& source) {
  // Whatever the peer sent, a frame that cannot be read is logged and dropped:
  // a document nested too deep is refused before anything recurses over it.
  if (json_too_deep(text)) {
    logs::zuv_ws().warn("[zuv_ws] parse error: the message is {}", too_deep_text());
    return;
  }
  // Read in a padded copy of our own (the reader looks a little past the end).
  thread_local od::parser parser;
  thread_local std::string buffer;
  buffer.reserve(text.size() + simdjson::SIMDJSON_PADDING);
  buffer.assign(text);
  Frame f;
  if (!read_frame(parser, simdjson::padded_string_view(buffer.data(), buffer.size(), buffer.capacity()), f)) {
    handle_dom(events, text, source);
    return;
  }
  emit_frame(events, f, source);
}

}  // namespace ordvane::zuv_ws
