// The decoders behind decode_records, built for two levels of x86-64: `base`
// runs on any x86-64 CPU; `v3` (AVX2, BMI2, FMA, where the build makes it: then
// ORDVANE_DECODE_HAS_V3 is defined) is taken when the CPU has them, unless the
// environment sets ORDVANE_DECODE_BASELINE (to anything but "" or "0"). The
// choice is made once, at the first decode.
#pragma once

#include <tuple>

#include "zuv_client/decode.h"

namespace ordvane::zuv_client {

template <class R>
using DecodeFn = Outcome<std::vector<R>> (*)(BodyFormat, std::string_view, std::size_t);

struct Decoders {
  std::tuple<DecodeFn<ZuvCandle>, DecodeFn<ZuvVolume>, DecodeFn<ZuvOhlcCandle>, DecodeFn<ZuvStat>,
             DecodeFn<FlatHeatmap>>
      fns;
  template <class R>
  DecodeFn<R> get() const {
    return std::get<DecodeFn<R>>(fns);
  }
};

namespace base {
const Decoders& decoders();
}
namespace v3 {
// The one symbol the v3 object exports.
const Decoders& decoders();
}

const Decoders& active_decoders();

}  // namespace ordvane::zuv_client
