// Decoding of the API's reply wrappers ({"data": [records]} or [[records]])
// from JSON (simdjson) or MessagePack (msgpack-cxx). One field table per record
// type drives both readers: a record is a map keyed by field names (unknown keys
// skipped, a repeated field refused; MessagePack also takes byte-string names and
// position numbers) or an array of the fields in declared order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/outcome.h"
#include "zuv_client/records.h"

namespace ordvane::zuv_client {

enum class BodyFormat { Json, Msgpack };

// The records of the reply's `data`, or the reader's description of what is wrong
// (without the texts that the request frame puts around it).
template <class R>
Outcome<std::vector<R>> decode_records(BodyFormat format, std::string_view body);

extern template Outcome<std::vector<ZuvCandle>> decode_records<ZuvCandle>(BodyFormat, std::string_view);
extern template Outcome<std::vector<ZuvVolume>> decode_records<ZuvVolume>(BodyFormat, std::string_view);
extern template Outcome<std::vector<ZuvOhlcCandle>> decode_records<ZuvOhlcCandle>(BodyFormat, std::string_view);
extern template Outcome<std::vector<ZuvStat>> decode_records<ZuvStat>(BodyFormat, std::string_view);
extern template Outcome<std::vector<FlatHeatmap>> decode_records<FlatHeatmap>(BodyFormat, std::string_view);

}  // namespace ordvane::zuv_client
