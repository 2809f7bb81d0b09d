/*
 * Turns a call's JSON payload into checked arguments, driven by a command's list of keys and
 * types. decode_args walks that list in order, finds each key, has check test its value and stores
 * the result; the helpers throw a bare reason, which decode_args wraps with the key and command
 * name. Optional arguments that are missing or null are not stored at all, and the accessors rely
 * on that: absence means an empty optional, or an error for a required key.
 */
#include "app/args.h"

#include <limits>

#include "core/outcome.h"

namespace ordvane {

namespace {

// Describes a JSON value as the shell's decoder does in its messages.
std::string describe(const json& v) {
  // Strings go through dump, so they appear quoted and escaped: the text abc reads as string
  // "abc", and true reads as boolean `true`. Arrays and objects are named only by kind, which
  // keeps their contents out of the message.
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string: return "string " + v.dump();
    case json::value_t::number_integer: return "integer `" + v.dump() + "`";
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

// Carries only the reason. It stays inside this unit: decode_args catches it and rethrows a
// CommandError that names the argument and the command.
struct DecodeError {
  std::string message;
};

[[noreturn]] void invalid_type(const json& v, std::string_view expected) {
  throw DecodeError{"invalid type: " + describe(v) + ", expected " + std::string(expected)};
}
// For a value of the right kind but outside the range; invalid_type is for the wrong kind
// altogether.
[[noreturn]] void invalid_value(const json& v, std::string_view expected) {
  throw DecodeError{"invalid value: " + describe(v) + ", expected " + std::string(expected)};
}

void check_text(const json& v) {
  if (!v.is_string()) invalid_type(v, "a string");
}

void check_signed(const json& v) {
  // The unsigned case must come first, because is_number_integer is true for unsigned values too.
  // 9223372036854775808 is one above the i64 maximum and is refused here; 5.0 is a float, so it
  // falls through to the invalid type error.
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      invalid_value(v, "i64");
    return;
  }
  if (v.is_number_integer()) return;
  invalid_type(v, "i64");
}

void check_unsigned(const json& v, std::uint64_t max, std::string_view name) {
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() > max) invalid_value(v, name);
    return;
  }
  // Reached by integers stored as signed. The sign is tested before the cast, since -1 cast to
  // unsigned would become a huge number; for a u32 argument it yields "invalid value: integer
  // `-1`, expected u32".
  if (v.is_number_integer()) {
    if (v.get<std::int64_t>() < 0 || std::uint64_t(v.get<std::int64_t>()) > max) invalid_value(v, name);
    return;
  }
  invalid_type(v, name);
}

struct FieldSpec {
  const char* name;
  bool optional;  // may be missing; a null value is still refused
};

// The paths of repeated keys below one argument, relative to it.
using Repeated = std::vector<std::vector<std::string>>;

// Keeps the paths that lie strictly below key and drops their first part: for "subs", the path
// subs/0/symbol becomes 0/symbol. A path that is just the key is left out, as decode_args handles
// that case itself.
Repeated repeated_below(const Repeated& all, const std::string& key) {
  Repeated out;
  for (const auto& path : all)
    if (path.size() > 1 && path.front() == key) out.emplace_back(path.begin() + 1, path.end());
  return out;
}

// A list of records, each an object (other keys ignored) or an array of its
// texts in field order; normalised to objects (missing optional fields absent).
// A field given twice in a record is refused; other keys may repeat.
json decode_struct_list(const json& v, std::initializer_list<FieldSpec> fields, std::string_view struct_name,
                        const Repeated& repeated) {
  if (!v.is_array()) invalid_type(v, "a sequence");
  std::size_t index = 0;
  std::size_t required = 0;
  // Gives the shortest array form allowed. StreamSub has three fields with one optional, so it
  // takes 2 or 3 elements; IntegritySub takes exactly 4. Array elements are matched by position,
  // so optional fields have to come last in the list.
  for (const auto& f : fields) required += f.optional ? 0 : 1;
  json out = json::array();
  for (const auto& item : v) {
    json rec = json::object();
    if (item.is_array()) {
      if (item.size() < required || item.size() > fields.size()) {
        std::string expected = required == fields.size()
                                   ? std::to_string(required)
                                   : std::to_string(required) + " or " + std::to_string(fields.size());
        throw DecodeError{"invalid length " + std::to_string(item.size()) + ", expected struct " +
                          std::string(struct_name) + " with " + expected + " elements"};
      }
      std::size_t i = 0;
      for (const auto& f : fields) {
        // A short array ends here, leaving the trailing optional fields out of the record.
        if (i >= item.size()) break;
        check_text(item[i]);
        rec[f.name] = item[i++];
      }
    } else if (item.is_object()) {
      // A JSON object holds one value per key, so repeats show only in the path list. A path
      // counts when it is exactly the record's position and a field name: 1/symbol refuses the
      // second record. This runs before the field checks, so a duplicate is reported ahead of a
      // missing or mistyped field.
      for (const auto& path : repeated) {
        if (path.size() != 2 || path[0] != std::to_string(index)) continue;
        for (const auto& f : fields)
          if (path[1] == f.name) throw DecodeError{std::string("duplicate field `") + f.name + "`"};
      }
      for (const auto& f : fields) {
        auto it = item.find(f.name);
        if (it == item.end()) {
          if (!f.optional) throw DecodeError{std::string("missing field `") + f.name + "`"};
          continue;
        }
        check_text(*it);
        rec[f.name] = *it;
      }
    } else {
      invalid_type(item, "struct " + std::string(struct_name));
    }
    out.push_back(std::move(rec));
    ++index;
  }
  return out;
}

// Checks one value; answers the value to store (lists come back normalised).
json check(const json& v, ArgType type, const Repeated& repeated) {
  // Scalars break out and are returned unchanged; the two list types return their rebuilt form.
  switch (type) {
    case ArgType::Text:
    case ArgType::OptText: check_text(v); break;
    case ArgType::I64:
    case ArgType::OptI64: check_signed(v); break;
    case ArgType::OptU64: check_unsigned(v, std::numeric_limits<std::uint64_t>::max(), "u64"); break;
    case ArgType::OptU32: check_unsigned(v, std::numeric_limits<std::uint32_t>::max(), "u32"); break;
    case ArgType::StreamSubs:
      return decode_struct_list(v, {{"symbol", false}, {"interval", false}, {"exchange", true}}, "StreamSub",
                                repeated);
    case ArgType::IntegritySubs:
      return decode_struct_list(v, {{"exchange", false}, {"symbol", false}, {"tf", false}, {"server_url", false}},
                                "IntegritySub", repeated);
  }
  return v;
}

// The list types are not optional, so a missing list is an error, though an empty one is accepted.
bool is_optional(ArgType t) {
  return t == ArgType::OptText || t == ArgType::OptI64 || t == ArgType::OptU64 || t == ArgType::OptU32;
}

}  // namespace

Args decode_args(std::string_view command, const std::vector<ArgSpec>& specs, const Payload& payload) {
  json out = json::object();
  for (const auto& spec : specs) {
    // Tested inside the loop, so a command without arguments accepts a bytes payload.
    if (payload.is_bytes)
      throw CommandError("command " + std::string(command) + " expected a value for key " + spec.key +
                         " but the IPC call used a bytes payload");
    const json* v = nullptr;
    // A payload that is not an object counts as having no keys: optional arguments are skipped and
    // the first required one is reported missing.
    if (payload.value.is_object()) {
      auto it = payload.value.find(spec.key);
      if (it != payload.value.end()) v = &*it;
    }
    if (!v) {
      if (is_optional(spec.type)) continue;
      throw CommandError("command " + std::string(command) + " missing required key " + spec.key);
    }
    auto invalid = [&](const std::string& message) {
      return CommandError("invalid args `" + spec.key + "` for command `" + std::string(command) + "`: " + message);
    };
    for (const auto& path : payload.repeated)
      if (path.size() == 1 && path[0] == spec.key) throw invalid("duplicate field `" + spec.key + "`");
    // This follows the duplicate test, so a repeated optional argument is refused even when its
    // value is null. Null for a required argument goes on to check and fails as an invalid type.
    if (v->is_null() && is_optional(spec.type)) continue;
    try {
      out[spec.key] = check(*v, spec.type, repeated_below(payload.repeated, spec.key));
    } catch (const DecodeError& e) {
      throw invalid(e.message);
    }
  }
  return Args(std::move(out));
}

// The pointer leads into values_, so it is good only while this Args lives. Null tells the callers
// that the key was absent, null or never declared.
const json* Args::find(std::string_view key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &*it;
}

std::string Args::text(std::string_view key) const {
  const json* v = find(key);
  if (!v) throw CommandError("argument " + std::string(key) + " was not decoded");
  return v->get<std::string>();
}
std::optional<std::string> Args::opt_text(std::string_view key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  return v->get<std::string>();
}
std::int64_t Args::i64(std::string_view key) const {
  const json* v = find(key);
  if (!v) throw CommandError("argument " + std::string(key) + " was not decoded");
  return v->get<std::int64_t>();
}
std::optional<std::int64_t> Args::opt_i64(std::string_view key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  return v->get<std::int64_t>();
}
std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  return v->get<std::uint64_t>();
}
std::optional<std::uint32_t> Args::opt_u32(std::string_view key) const {
  const json* v = find(key);
  if (!v) return std::nullopt;
  // The cast loses nothing for an OptU32 argument, because check_unsigned has already held the
  // value to the u32 maximum.
  return static_cast<std::uint32_t>(v->get<std::uint64_t>());
}
const json& Args::list(std::string_view key) const {
  // Static, so the returned reference stays valid after the call. For a key that is present the
  // reference leads into this Args and must not outlive it.
  static const json empty = json::array();
  const json* v = find(key);
  return v ? *v : empty;
}

}  // namespace ordvane
