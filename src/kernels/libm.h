// The three elementary functions the kernels are built from.
//
// Linux and other glibc/musl builds use the C library's exp and log. The
// Windows builds define ZQ_OWN_LIBM and use the library's own SSE2 exp and log
// (own_exp.h, own_log.h): the cross toolchain's versions run on the x87 unit,
// depend on the thread's x87 precision control and import the C runtime.
// sqrt is the hardware instruction (a library call only for negative input).
#pragma once

#include <cmath>

#if defined(ZQ_OWN_LIBM)
#include "own_exp.h"
#include "own_log.h"
#endif

namespace zq::math {

#if defined(ZQ_OWN_LIBM)
inline constexpr bool kSetsErrno = false;
inline double exp(double x) noexcept { return zq::own::exp(x); }
inline double log(double x) noexcept { return zq::own::log(x); }
#else
// glibc's exp and log set errno on overflow, underflow and pole errors.
inline constexpr bool kSetsErrno = true;
inline double exp(double x) noexcept { return std::exp(x); }
inline double log(double x) noexcept { return std::log(x); }
#endif

inline double sqrt(double x) noexcept { return std::sqrt(x); }

}  // namespace zq::math
