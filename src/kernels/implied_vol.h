// SPDX-License-Identifier: MIT
// Implied volatility: the sigma at which this library's bsc gives a price.
//
// It inverts bsc itself (the polynomial distribution, every rounding of the
// export), not the closed form with the exact normal distribution, so that
// price -> implied_vol -> bsc comes back to the price. Not an export of the
// module: the Python extension and the WebAssembly array module compile it
// in; the VBA module carries a port over the DLL's bsc.
//
// Method: a safeguarded Newton iteration on sigma (after Jaeckel, "By
// implication", Wilmott 2006, and "Let's be rational", 2015: Newton on a
// logarithm of the price, which is close to linear where the price itself is
// exponentially small or close to S).
//   - The price lies between the intrinsic value F = max(S - e^(-rT) K, 0)
//     (bsc's limit as sigma -> 0, computed with bsc's own operations) and S
//     (bsc at sigma where N(d1) = 1 and N(d2) = 0 in double precision).
//     Outside [F, S) no sigma gives it; at F the answer is 0.
//   - A bracket [lo, hi] with bsc(lo) < price < bsc(hi) starts from 0 and a
//     sigma where bsc is exactly S, and tightens with every evaluation.
//   - The first guess is Corrado and Miller's (1996) rational-and-root
//     approximation in v = sigma sqrt(T).
//   - Far from the price, a Halley step on ln(bsc - F) (price in the lower
//     half of [F, S)) or on -ln(S - bsc) (upper half); close to it (within
//     2^-8 of the time value), on bsc itself. The derivatives are those of
//     the closed form: vega S sqrt(T) phi(d1) and its derivative vega d1 d2
//     / sigma. bsc's own slope differs from vega by the polynomial's error
//     in the derivative, which makes the last steps converge linearly, by a
//     factor of about 1e-6 per step near the money, 0.1 far in the tails.
//   - A step that leaves the bracket is replaced by bisection (geometric
//     while the bracket spans more than a factor of 4).
//   - It stops when bsc hits the price, the step is below 2^-53 sigma, or the
//     bracket is two neighbouring doubles; it returns the sigma of all
//     evaluated whose price is nearest the given one. At most kMaxSteps
//     evaluations.
// Accuracy, measured in docs/accuracy.md: bsc(sigma) equals the price to
// within bsc's own rounding noise wherever the price moves by at least an ulp
// per ulp of sigma; where vega is tiny, many sigmas give the same price and
// any of them is returned.
#pragma once

#include <cstdint>
#include <cstring>

#include "libm/libm.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace zq::kernel {

// Why no volatility is implied (kFound when one is).
enum class NoVol : std::int8_t {
  kFound = 0,
  kNanArgument = 1,      // an argument is NaN: NaN quietly, as bsc gives
  kOutsideDomain = 2,    // S, K or T not positive and finite, or r, price not finite
  kBelowIntrinsic = 3,   // price < max(S - K e^(-rT), 0)
  kAtOrAboveSpot = 4,    // price >= S
  kNotBracketed = 5,     // bsc gave no finite price bracketing it (overflow of K e^(-rT))
};

struct ImpliedVol {
  double sigma;
  NoVol why;
};

namespace iv_detail {

inline constexpr int kMaxSteps = 100;
inline constexpr int kPolish = 2;
inline constexpr double kSqrt2Pi = 2.5066282746310002;   // sqrt(2 pi)
inline constexpr double kInvPi = 0.31830988618379067;    // 1 / pi
// v = sigma sqrt(T) from which N(d1) = 1 and N(d2) = 0 (cdfN_simple is
// exactly 1 from 8.2937 up), whatever ln(S/K) + rT = x: v/2 - |x|/v >= 8.3.
inline constexpr double kTail = 8.3;

inline bool is_nan(double x) noexcept { return x != x; }
inline double abs(double x) noexcept { return x < 0.0 ? -x : x; }
inline bool is_finite(double x) noexcept {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return (u & 0x7ff0000000000000ULL) != 0x7ff0000000000000ULL;
}
inline double next_up(double x) noexcept {  // x >= 0, finite
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  ++u;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

}  // namespace iv_detail

// Whether a volatility can be implied, without solving; floor is set to the
// intrinsic value max(S - e^(-rT) K, 0) when the answer is kFound.
inline NoVol implied_vol_domain(double price, double S, double K, double T, double r,
                                double& floor) noexcept {
  using namespace iv_detail;
  if (is_nan(price) || is_nan(S) || is_nan(K) || is_nan(T) || is_nan(r)) {
    return NoVol::kNanArgument;
  }
  if (!(S > 0.0) || !(K > 0.0) || !(T > 0.0) || !is_finite(S) || !is_finite(K) ||
      !is_finite(T) || !is_finite(r) || !is_finite(price)) {
    return NoVol::kOutsideDomain;
  }
  // bsc at sigma -> 0: N(d1) = N(d2) = 1 in the money, so N1 S - (N2 D) K.
  const double D = math::exp(-(T * r));
  const double intrinsic = call_price(1.0, S, 1.0, D, K);
  floor = intrinsic > 0.0 ? intrinsic : 0.0;
  if (price < floor) return NoVol::kBelowIntrinsic;
  if (price >= S) return NoVol::kAtOrAboveSpot;
  return NoVol::kFound;
}

inline ImpliedVol implied_vol(double price, double S, double K, double T, double r) noexcept {
  using namespace iv_detail;
  constexpr double kNaN = __builtin_nan("");
  double floor = 0.0;
  const NoVol why = implied_vol_domain(price, S, K, T, r, floor);
  if (why != NoVol::kFound) return {kNaN, why};
  if (price == floor) return {0.0, NoVol::kFound};

  const double root_T = math::sqrt(T);
  const double x = math::log(S / K) + T * r;  // ln(forward / strike)
  const double X = K * math::exp(-(T * r));   // discounted strike
  const double time_value = price - floor;
  const double headroom = S - price;
  const bool lower_half = time_value <= headroom;

  // hi: bsc is S there (checked below); lo: bsc is the floor.
  const double ax = abs(x);
  double hi = (kTail + math::sqrt(kTail * kTail + 2.0 * ax)) / root_T;
  double lo = 0.0;

  // First guess. Corrado-Miller: v ~ sqrt(2 pi)/(S + X) (a + sqrt(a^2 -
  // (S - X)^2/pi)), a = price - (S - X)/2; good near the money. Where its
  // root is imaginary (a time value small against |S - X|), the leading
  // term of the asymptotic expansion in v instead: a time value c much below
  // sqrt(S X) needs v ~ |x| / sqrt(2 ln(sqrt(S X)/c)). Close to S, room
  // u = S - price much below S + X needs v ~ 2 sqrt(2 ln((S + X)/u)); the
  // larger of that and Corrado-Miller's is taken.
  const double a = price - (S - X) * 0.5;
  const double rad = a * a - (S - X) * (S - X) * kInvPi;
  double v0 = kSqrt2Pi / (S + X) * (a + math::sqrt(rad > 0.0 ? rad : 0.0));
  if (lower_half && !(rad > 0.0)) {
    const double scale = math::sqrt(S) * math::sqrt(X);
    if (time_value < 0.25 * scale && ax > 0.0) {
      v0 = ax / math::sqrt(2.0 * math::log(scale / time_value));
    }
  } else if (!lower_half && headroom < 0.25 * (S + X)) {
    const double v_top = 2.0 * math::sqrt(2.0 * math::log((S + X) / headroom));
    if (!(v0 > v_top)) v0 = v_top;
  }
  double sigma = v0 / root_T;
  if (!(sigma > lo && sigma < hi)) sigma = 0.5 * hi;

  double best = kNaN;
  double best_miss = __builtin_inf();
  bool hi_checked = false;
  // bsc's own rounding: N(d) of a negative d is 1 minus N(|d|), so prices
  // move in steps of up to about 2^-53 (S + X). Once within a few such
  // steps, only kPolish more evaluations: Newton's next step lands on the
  // nearest price bsc can give, and bisection cannot improve on noise.
  const double noise = (S + X) * 0x1p-50;
  int polish = kPolish;
  for (int step = 0; step < kMaxSteps; ++step) {
    const double p = bsc(S, K, T, r, sigma);
    if (is_nan(p)) return {kNaN, NoVol::kNotBracketed};
    const double miss = abs(p - price);
    if (miss < best_miss) {
      best_miss = miss;
      best = sigma;
    }
    if (p == price) break;
    if (miss <= noise && (miss <= time_value * 0x1p-8 || hi - lo <= sigma * 0x1p-20) &&
        --polish < 0) {
      break;
    }
    if (p < price) {
      lo = sigma;
    } else {
      hi = sigma;
      hi_checked = true;
    }
    if (next_up(lo) >= hi) break;

    // Halley's step on f = h(bsc) - h(price), h the transform: the slope is
    // vega w = S sqrt(T) phi(d1), its derivative w d1 d2 / sigma.
    const double v = root_T * sigma;
    const double d1 = x / v + v * 0.5;
    const double vega = S * root_T * pdfN(d1);
    const double dvega = vega * d1 * (d1 - v) / sigma;
    double next = kNaN;
    if (vega > 0.0) {
      const double tv = p - floor;
      const double room = S - p;
      double f = kNaN, h1 = kNaN, h2 = kNaN;  // f, h'(p), h''(p)
      if (miss <= time_value * 0x1p-8 && miss <= headroom * 0x1p-8) {
        f = p - price, h1 = 1.0, h2 = 0.0;
      } else if (lower_half && tv > 0.0) {
        f = math::log(tv / time_value), h1 = 1.0 / tv, h2 = -(h1 * h1);
      } else if (!lower_half && room > 0.0) {
        f = math::log(headroom / room), h1 = 1.0 / room, h2 = 1.0 / (room * room);
      }
      const double f1 = h1 * vega;
      const double f2 = h2 * (vega * vega) + h1 * dvega;
      const double newton = f / f1;
      const double damp = 1.0 - 0.5 * newton * f2 / f1;
      // Halley where its correction is moderate, Newton elsewhere.
      next = sigma - (damp > 0.5 && damp < 2.0 ? newton / damp : newton);
    }
    if (!(next > lo && next < hi)) {
      if (!hi_checked) {
        // The bracket's top is where bsc reaches S; confirm it once.
        const double top = bsc(S, K, T, r, hi);
        if (!(top >= price)) return {kNaN, NoVol::kNotBracketed};
        hi_checked = true;
      }
      next = (lo > 0.0 && hi > 4.0 * lo) ? math::sqrt(lo) * math::sqrt(hi) : 0.5 * (lo + hi);
    }
    if (abs(next - sigma) <= sigma * 0x1p-53) break;
    sigma = next;
  }
  return {best, NoVol::kFound};
}

}  // namespace zq::kernel
