// Decoding of command arguments from the call's JSON object, with the shell's
// rejection texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/dispatcher.h"

namespace ordvane {

using json = nlohmann::json;

enum class ArgType {
  Text,
  OptText,
  I64,
  OptI64,
  OptU64,
  OptU32,
  StreamSubs,     // list of {symbol, interval, exchange?}
  IntegritySubs,  // list of {exchange, symbol, tf, server_url}
};

struct ArgSpec {
  std::string key;
  ArgType type;
};

// The decoded arguments of one call, by key. Values are stored already checked,
// so the accessors never fail for a key of the command's own table row.
class Args {
 public:
  Args() = default;
  explicit Args(json values) : values_(std::move(values)) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  std::int64_t i64(std::string_view key) const;
  std::optional<std::int64_t> opt_i64(std::string_view key) const;
  std::optional<std::uint64_t> opt_u64(std::string_view key) const;
  std::optional<std::uint32_t> opt_u32(std::string_view key) const;
  // A decoded list of subscriptions (objects with their fields checked; absent
  // optional fields are missing).
  const json& list(std::string_view key) const;
  const json& raw() const { return values_; }

 private:
  const json* find(std::string_view key) const;
  json values_ = json::object();
};

// Decodes the arguments in the given order; throws CommandError with the first
// failure's text: "command {} missing required key {}",
// "invalid args `{}` for command `{}`: {}" or the bytes-payload text. An
// argument given twice, or a field of a subscription record given twice, is
// refused as "duplicate field `{}`".
Args decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const Payload& payload);

}  // namespace ordvane
