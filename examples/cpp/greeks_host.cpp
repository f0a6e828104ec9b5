// SPDX-License-Identifier: MIT
// zelquant_greeks_host: a C++ program linked against zelquant_ext (the
// imported target zelquant::zelquant_ext, or pkg-config's zelquant_ext):
// a call and a put with their Greeks, a row of strikes priced at once, and
// the implied volatilities of those prices.
//
//   cmake -S examples/cpp -B build/cpp-host -DCMAKE_PREFIX_PATH=<zelquant prefix>
//   cmake --build build/cpp-host && build/cpp-host/zelquant_greeks_host
#include <zelquant_ext.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

void print_greeks(const char* name, const zelquant_greeks& g) {
  std::printf("%s: delta %.17g gamma %.17g vega %.17g theta %.17g rho %.17g\n", name, g.delta,
              g.gamma, g.vega, g.theta, g.rho);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help = std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0;
    std::fputs("usage: zelquant_greeks_host (no arguments): prices puts, Greeks and implied "
               "volatilities\n", help ? stdout : stderr);
    return help ? 0 : 2;
  }
  // One option: S 100, K 100, one year, r 5 %, sigma 20 %.
  const double S = 100, K = 100, T = 1, r = 0.05, sigma = 0.2;
  std::printf("bsc(%g, %g, %g, %g, %g) = %.17g\n", S, K, T, r, sigma, bsc(S, K, T, r, sigma));
  std::printf("bsp(%g, %g, %g, %g, %g) = %.17g\n", S, K, T, r, sigma, bsp(S, K, T, r, sigma));
  zelquant_greeks call, put;
  bsc_greeks(S, K, T, r, sigma, &call);
  bsp_greeks(S, K, T, r, sigma, &put);
  print_greeks("bsc_greeks", call);
  print_greeks("bsp_greeks", put);
  // As quoted per 1 % of sigma and of r, and per calendar day.
  std::printf("call: vega per 1%% %.6f, rho per 1%% %.6f, theta per day %.6f\n", call.vega / 100,
              call.rho / 100, call.theta / 365);

  // Five strikes at once: every argument an array of n.
  constexpr std::size_t n = 5;
  const double spot[n] = {S, S, S, S, S}, strike[n] = {80, 90, 100, 110, 120};
  const double expiry[n] = {T, T, T, T, T}, rate[n] = {r, r, r, r, r};
  const double vol[n] = {sigma, sigma, sigma, sigma, sigma};
  double calls[n], puts[n], delta[n], implied[n];
  int32_t why[n];
  if (bsc_array(spot, strike, expiry, rate, vol, calls, n) != 0 ||
      bsp_array(spot, strike, expiry, rate, vol, puts, n) != 0 ||
      // Only the deltas: the other Greeks' outputs are NULL.
      bsc_greeks_array(spot, strike, expiry, rate, vol, delta, nullptr, nullptr, nullptr, nullptr,
                       n) != 0 ||
      implied_vol_array(calls, spot, strike, expiry, rate, implied, why, n) != 0) {
    std::fputs("an array function refused its arguments\n", stderr);
    return 1;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::printf("K %g: call %.17g put %.17g delta %.17g implied_vol %.17g (why %d)\n", strike[i],
                calls[i], puts[i], delta[i], implied[i], static_cast<int>(why[i]));
  }
  return 0;
}
