// The market-data reply decoder, JSON and MessagePack: the first byte picks the
// format and the record type, the rest is the body.
#include <cstdint>
#include <string>

#include "zuv_client/decode.h"

using namespace ordvane;
using namespace ordvane::zuv_client;

namespace {

template <class R>
void decode(BodyFormat format, const std::string& body) {
  auto out = decode_records<R>(format, body, body.capacity());
  if (!out) (void)out.error().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const BodyFormat format = (data[0] & 1) ? BodyFormat::Msgpack : BodyFormat::Json;
  std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  switch ((data[0] >> 1) % 5) {
    case 0: decode<ZuvCandle>(format, body); break;
    case 1: decode<ZuvVolume>(format, body); break;
    case 2: decode<ZuvOhlcCandle>(format, body); break;
    case 3: decode<ZuvStat>(format, body); break;
    case 4: decode<FlatHeatmap>(format, body); break;
  }
  return 0;
}
