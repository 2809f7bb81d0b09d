// Decoding of the API's reply wrappers ({"data": [records]} or [[records]])
// from JSON (simdjson) or MessagePack (msgpack-cxx). One field table per record
// type drives both readers: a record is a map keyed by field names (unknown keys
// skipped, a repeated field refused; MessagePack also takes byte-string names and
// position numbers) or an array of the fields in declared order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "zuv_client/records.h"

namespace ordvane::zuv_client {

enum class BodyFormat { Json, Msgpack };

// The records of the reply's `data`, or the reader's description of what is wrong
// (without the texts that the request frame puts around it). When the bytes
// behind the body up to `capacity` are allocated (a std::string's spare
// capacity), the JSON reader uses them as its padding instead of copying.
template <class R>
Outcome<std::vector<R>> decode_records(BodyFormat format, std::string_view body, std::size_t capacity = 0);

#define ORDVANE_DECODE_RECORDS(R) \
  extern template Outcome<std::vector<R>> decode_records<R>(BodyFormat, std::string_view, std::size_t);
ORDVANE_DECODE_RECORDS(ZuvCandle)
ORDVANE_DECODE_RECORDS(ZuvVolume)
ORDVANE_DECODE_RECORDS(ZuvOhlcCandle)
ORDVANE_DECODE_RECORDS(ZuvStat)
ORDVANE_DECODE_RECORDS(FlatHeatmap)
#undef ORDVANE_DECODE_RECORDS

}  // namespace ordvane::zuv_client
