// SPDX-License-Identifier: MIT
// Implied volatility: the sigma at which this library's bsc gives a price.
//
// It inverts bsc itself (the polynomial distribution, every rounding of the
// export), not the closed form with the exact normal distribution, so that
// price -> implied_vol -> bsc comes back to the price. Not an export of the
// module: the Python extension and the WebAssembly array module compile it
// in; the VBA module carries a port over the DLL's bsc.
//
// Method: a safeguarded Newton-Halley iteration on sigma (after Jaeckel, "By
// implication", Wilmott 2006, and "Let's be rational", 2015: Newton on a
// logarithm of the price, which is close to linear where the price itself is
// exponentially small or close to S).
//   - The price lies between the intrinsic value F = max(S - e^(-rT) K, 0)
//     (bsc's limit as sigma -> 0, computed with bsc's own operations) and S
//     (bsc at sigma where N(d1) = 1 and N(d2) = 0 in double precision).
//     bsc's own rounding takes it up to about 2 units of 2^-53 (S + e^(-rT) K)
//     below F (tests/implied_vol_test.cpp), so a price down to
//     kIntrinsicSlack units below F is the intrinsic value as bsc rounds it
//     and gives sigma 0, as F itself does; only prices below that, or at or
//     above S, imply no sigma.
//   - A bracket [lo, hi] with bsc(lo) < price < bsc(hi) starts from 0 and a
//     sigma where bsc is exactly S, and tightens with every evaluation.
//   - The first guess is Corrado and Miller's (1996) rational-and-root
//     approximation in v = sigma sqrt(T).
//   - Far from the price, a Halley step on ln(bsc - F) (price in the lower
//     half of [F, S)) or on -ln(S - bsc) (upper half); close to it (within
//     2^-8 of the time value), on bsc itself. The slope is the derivative of
//     bsc's own real function (greeks.h: the polynomial's N', not the
//     density), computed in the same pass as the price, which is bit for
//     bit bsc's; so the steps converge quadratically to the end. Halley's
//     correction takes the curvature of the closed form, vega d1 d2 /
//     sigma: it only scales a correction of the order of the step.
//   - A step that leaves the bracket is replaced by bisection (geometric
//     while the bracket spans more than a factor of 4).
//   - It stops when bsc hits the price; when, after a step on bsc itself
//     that moved sigma by less than 2^-20 of it (Halley's; 2^-26, Newton's:
//     the error after it is of the order of the step cubed, or squared,
//     below the rounding of sigma), a price lies within 2 ulps of the given
//     one or a quarter unit of 2^-53 (S + e^(-rT) K), or kPolish more steps
//     found none nearer (each step's own price carries bsc's rounding
//     noise); when the price is within bsc's rounding of the given one while
//     the steps stay large (vega too small to resolve sigma), after kPolish
//     more; or when the bracket is two neighbouring doubles. It returns the
//     sigma of all evaluated whose price is nearest the given one, after at
//     most kMaxSteps evaluations.
//   - implied_vol_each_on runs several solves side by side, their prices
//     and slopes computed on lanes: each answer bit for bit implied_vol's.
// Accuracy, measured in docs/accuracy.md: bsc(sigma) equals the price to
// within bsc's own rounding noise wherever the price moves by at least an ulp
// per ulp of sigma; where vega is tiny, many sigmas give the same price and
// any of them is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libm/libm.h"
#include "kernels/greeks.h"
#include "kernels/normal.h"
#include "kernels/price.h"

namespace zq::kernel {

// Why no volatility is implied (kFound when one is).
enum class NoVol : std::int8_t {
  kFound = 0,
  kNanArgument = 1,      // an argument is NaN: NaN quietly, as bsc gives
  kOutsideDomain = 2,    // S, K or T not positive and finite, or r, price not finite
  kBelowIntrinsic = 3,   // price below max(S - K e^(-rT), 0) by more than bsc rounds
  kAtOrAboveSpot = 4,    // price >= S
  kNotBracketed = 5,     // bsc gave no finite price bracketing it (overflow of K e^(-rT))
};

struct ImpliedVol {
  double sigma;
  NoVol why;
};

namespace iv_detail {

inline constexpr int kMaxSteps = 100;
inline constexpr int kPolish = 4;
// How far below the intrinsic value bsc's rounding may take a price, in units
// of 2^-53 (S + e^(-rT) K): bsc rounds five products and differences of
// terms up to S and e^(-rT) K, and N(d) to 2^-53; 2.04 units measured in
// round to nearest, twice that allowed for the directed modes.
inline constexpr double kIntrinsicSlack = 8.0;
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

namespace iv_detail {

// implied_vol_domain with e^(-rT) given, once S, K, T and r are known to be
// numbers (D is NaN otherwise, and not read).
inline NoVol domain(double price, double S, double K, double T, double r, double D,
                    double& floor) noexcept {
  if (is_nan(price) || is_nan(S) || is_nan(K) || is_nan(T) || is_nan(r)) {
    return NoVol::kNanArgument;
  }
  if (!(S > 0.0) || !(K > 0.0) || !(T > 0.0) || !is_finite(S) || !is_finite(K) ||
      !is_finite(T) || !is_finite(r) || !is_finite(price)) {
    return NoVol::kOutsideDomain;
  }
  // bsc at sigma -> 0: N(d1) = N(d2) = 1 in the money, so N1 S - (N2 D) K.
  const double intrinsic = call_price(1.0, S, 1.0, D, K);
  floor = intrinsic > 0.0 ? intrinsic : 0.0;
  if (price < floor - kIntrinsicSlack * 0x1p-53 * (S + D * K)) return NoVol::kBelowIntrinsic;
  if (price >= S) return NoVol::kAtOrAboveSpot;
  return NoVol::kFound;
}

}  // namespace iv_detail

// Whether a volatility can be implied, without solving; floor is set to the
// intrinsic value max(S - e^(-rT) K, 0) when the answer is kFound. A price
// at or below the floor (by bsc's rounding at most) implies sigma 0.
inline NoVol implied_vol_domain(double price, double S, double K, double T, double r,
                                double& floor) noexcept {
  return iv_detail::domain(price, S, K, T, r, math::exp(-(T * r)), floor);
}

namespace iv_detail {

// One option's solve between evaluations of bsc and its vega: what start
// and advance need, sigma being the next to evaluate.
struct Solve {
  double price, S, K, T, r, floor, x, X, time_value, headroom, noise;
  Setup<double> e;
  bool lower_half, hi_checked, last;
  int steps, polish;
  double lo, hi, sigma, best, best_miss;
};

inline constexpr double kNaN = __builtin_nan("");

// Sets up a solve. False, with the answer in `out`, where none is needed.
inline bool start(Solve& s, double price, double S, double K, double T, double r,
                  ImpliedVol& out) noexcept {
  // ln(S/K), rT, e^(-rT) and sqrt(T) once: bsc's own values at every sigma.
  s.e = setup_of(S, K, T, r);
  double floor = 0.0;
  const NoVol why = domain(price, S, K, T, r, s.e.D, floor);
  if (why != NoVol::kFound) {
    out = {kNaN, why};
    return false;
  }
  if (price <= floor) {
    out = {0.0, NoVol::kFound};
    return false;
  }
  s.price = price, s.S = S, s.K = K, s.T = T, s.r = r, s.floor = floor;
  const double root_T = s.e.root_T;
  const double x = s.e.L + s.e.g;  // ln(forward / strike)
  const double X = K * s.e.D;      // discounted strike
  s.x = x, s.X = X;
  s.time_value = price - floor;
  s.headroom = S - price;
  s.lower_half = s.time_value <= s.headroom;
  // bsc's own rounding: N(d) of a negative d is 1 minus N(|d|), so prices
  // move in steps of up to about 2^-53 (S + X).
  s.noise = (S + X) * 0x1p-50;

  // hi: bsc is S there (checked when first needed); lo: bsc is the floor.
  const double ax = abs(x);
  s.hi = (kTail + math::sqrt(kTail * kTail + 2.0 * ax)) / root_T;
  s.lo = 0.0;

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
  if (s.lower_half && !(rad > 0.0)) {
    const double scale = math::sqrt(S) * math::sqrt(X);
    if (s.time_value < 0.25 * scale && ax > 0.0) {
      v0 = ax / math::sqrt(2.0 * math::log(scale / s.time_value));
    }
  } else if (!s.lower_half && s.headroom < 0.25 * (S + X)) {
    const double v_top = 2.0 * math::sqrt(2.0 * math::log((S + X) / s.headroom));
    if (!(v0 > v_top)) v0 = v_top;
  }
  s.sigma = v0 / root_T;
  if (!(s.sigma > s.lo && s.sigma < s.hi)) s.sigma = 0.5 * s.hi;
  s.best = kNaN;
  s.best_miss = __builtin_inf();
  s.hi_checked = false;
  s.last = false;
  s.steps = 0;
  s.polish = kPolish;
  return true;
}

// Takes bsc's price p, its vega and d1, d2 at s.sigma. True, with the answer
// in `out`, when the solve ends; otherwise s.sigma is the next sigma to
// evaluate.
inline bool advance(Solve& s, const PriceAndVega<double>& at, ImpliedVol& out) noexcept {
  const double p = at.price, vega = at.vega;
  if (is_nan(p)) {
    out = {kNaN, NoVol::kNotBracketed};
    return true;
  }
  const double sigma = s.sigma;
  const double miss = abs(p - s.price);
  if (miss < s.best_miss) {
    s.best_miss = miss;
    s.best = sigma;
  }
  out = {s.best, NoVol::kFound};
  if (p == s.price || ++s.steps >= kMaxSteps) return true;
  // Converged: a step from a price with bsc's rounding noise lands within a
  // few units of it; up to kPolish more steps look for a nearer price, until
  // one is within 2 ulps of it or a quarter unit.
  if (s.last && (s.best_miss <= s.price * 0x1p-52 || s.best_miss <= s.noise * 0x1p-5 ||
                 --s.polish < 0)) {
    return true;
  }
  if (p < s.price) {
    s.lo = sigma;
  } else {
    s.hi = sigma;
    s.hi_checked = true;
  }
  if (next_up(s.lo) >= s.hi) return true;

  // Halley's step on f = h(bsc) - h(price), h the transform: with
  // f' = h'(p) vega and f'' = h''(p) vega^2 + h'(p) vega d1 d2 / sigma, the
  // step f/f' / (1 - f/f' f''/(2 f')) is, with u = 1/h'(p) and
  // w = h''(p)/h'(p), n = f u / vega and
  // n sigma / (sigma - n (w vega sigma + d1 d2) / 2): two divisions.
  const bool near = miss <= s.time_value * 0x1p-8 && miss <= s.headroom * 0x1p-8;
  double next = kNaN;
  bool halley = false;
  if (vega > 0.0) {
    const double tv = p - s.floor;
    const double room = s.S - p;
    double f = kNaN, u = kNaN, wvs = kNaN;  // f, 1/h'(p), h''(p)/h'(p) vega sigma
    if (near) {
      f = p - s.price, u = 1.0, wvs = 0.0;
    } else if (s.lower_half && tv > 0.0) {
      f = math::log(tv / s.time_value), u = tv, wvs = -(vega * sigma / tv);
    } else if (!s.lower_half && room > 0.0) {
      f = math::log(s.headroom / room), u = room, wvs = vega * sigma / room;
    }
    const double newton = f * u / vega;
    const double damped = sigma - 0.5 * newton * (wvs + at.d1 * at.d2);
    // Halley where its correction is moderate (sigma / damped within a
    // factor of 2), Newton elsewhere.
    halley = damped > 0.5 * sigma && damped < 2.0 * sigma;
    next = sigma - (halley ? newton * sigma / damped : newton);
  }
  const bool inside = next > s.lo && next < s.hi;
  if (near && inside && abs(next - sigma) <= sigma * (halley ? 0x1p-20 : 0x1p-26)) {
    s.last = true;
    s.sigma = next;
    return false;
  }
  // Within bsc's rounding, with vega too small for the step above: a few
  // more steps towards the nearest price, then the best.
  if (miss <= s.noise && --s.polish < 0) return true;
  if (!inside) {
    if (!s.hi_checked) {
      // The bracket's top is where bsc reaches S; confirm it once.
      const double top = bsc(s.S, s.K, s.T, s.r, s.hi);
      if (!(top >= s.price)) {
        out = {kNaN, NoVol::kNotBracketed};
        return true;
      }
      s.hi_checked = true;
    }
    next = (s.lo > 0.0 && s.hi > 4.0 * s.lo) ? math::sqrt(s.lo) * math::sqrt(s.hi)
                                              : 0.5 * (s.lo + s.hi);
  }
  if (abs(next - sigma) <= sigma * 0x1p-53) return true;
  s.sigma = next;
  return false;
}

}  // namespace iv_detail

// The sigma at which bsc(S, K, T, r, sigma) is price, or NaN and the reason.
inline ImpliedVol implied_vol(double price, double S, double K, double T, double r) noexcept {
  iv_detail::Solve s;
  ImpliedVol out;
  if (!iv_detail::start(s, price, S, K, T, r, out)) return out;
  for (;;) {
    if (iv_detail::advance(s, call_price_and_vega_at(s.e, s.S, s.K, s.sigma), out)) return out;
  }
}

// implied_vol of n options, each the same answer as one at a time: load(i,
// a) sets a[0..4] to option i's price, S, K and T and r, store(i, answer)
// takes its answer. kLanes<V> * kGroups solves run side by side, their
// evaluations of bsc and vega kGroups values of lanes V at a time (each lane
// the scalar's operations, so the same bits), so that one option's chain of
// dependent steps overlaps the others'; a slot whose solve ends takes the
// next option. Always inlined, so that a caller built for wider lanes
// (AVX2, AVX-512) compiles it for them: eight slots on AVX-512 take about
// three quarters of the time of four on pairs.
template <typename V, int kGroups, class Load, class Store>
[[gnu::always_inline]] inline void implied_vol_each_on(std::size_t n, Load load, Store store) noexcept {
  constexpr int kL = kLanes<V>;
  constexpr std::size_t kSlots = static_cast<std::size_t>(kL * kGroups);
  iv_detail::Solve s[kSlots];
  bool busy[kSlots] = {};
  std::size_t next = 0;
  // Fills slot j with the next option that needs solving; n when none is
  // left.
  auto fill = [&](std::size_t j) noexcept {
    while (next < n) {
      const std::size_t i = next++;
      double a[5];
      load(i, a);
      ImpliedVol out;
      if (iv_detail::start(s[j], a[0], a[1], a[2], a[3], a[4], out)) return i;
      store(i, out);
    }
    return n;
  };
  std::size_t at[kSlots];
  std::size_t first = kSlots;
  for (std::size_t j = 0; j < kSlots; ++j) {
    at[j] = fill(j);
    busy[j] = at[j] < n;
    if (busy[j] && first == kSlots) first = j;
  }
  if (first == kSlots) return;
  // An idle slot evaluates the arguments of its last solve, or of a busy
  // slot if it had none, its results unused.
  for (std::size_t j = 0; j < kSlots; ++j) {
    if (!busy[j]) s[j] = s[first];
  }
  for (;;) {
    PriceAndVega<V> pv[static_cast<std::size_t>(kGroups)];
    for (int h = 0; h < kGroups; ++h) {
      alignas(64) double in[7][static_cast<std::size_t>(kL)];
      for (int l = 0; l < kL; ++l) {
        const iv_detail::Solve& u = s[static_cast<std::size_t>(h * kL + l)];
        in[0][l] = u.e.root_T, in[1][l] = u.e.g, in[2][l] = u.e.L, in[3][l] = u.e.D;
        in[4][l] = u.S, in[5][l] = u.K, in[6][l] = u.sigma;
      }
      const Setup<V> e = {load_lanes<V>(in[0]), load_lanes<V>(in[1]), load_lanes<V>(in[2]),
                          load_lanes<V>(in[3])};
      pv[h] = call_price_and_vega_at(e, load_lanes<V>(in[4]), load_lanes<V>(in[5]),
                                     load_lanes<V>(in[6]));
    }
    bool any_busy = false;
    for (std::size_t j = 0; j < kSlots; ++j) {
      if (!busy[j]) continue;
      ImpliedVol out;
      const PriceAndVega<V>& a = pv[j / kL];
      const int k = static_cast<int>(j % kL);
      if (iv_detail::advance(s[j], {lane_of(a.price, k), lane_of(a.vega, k), lane_of(a.d1, k),
                                    lane_of(a.d2, k)},
                             out)) {
        store(at[j], out);
        at[j] = fill(j);
        busy[j] = at[j] < n;
      }
      any_busy = any_busy || busy[j];
    }
    if (!any_busy) return;
  }
}

// The same on pairs, four solves side by side: code for the baseline
// instruction set.
template <class Load, class Store>
inline void implied_vol_each(std::size_t n, Load load, Store store) noexcept {
  implied_vol_each_on<Pair, 2>(n, load, store);
}

}  // namespace zq::kernel
