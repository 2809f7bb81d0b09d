// The powers of ten a double holds exactly, 10^0 to 10^22: a product or
// quotient with one of them is correctly rounded, which the number reader and
// the number writer both build on.
#pragma once

namespace ordvane::zuv_client {

// Internal to each file that includes it (a constant), so the decoder built
// for two levels of x86-64 exports no symbol for it.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace ordvane::zuv_client
