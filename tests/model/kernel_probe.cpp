// SPDX-License-Identifier: MIT
// The kernels beside the module's four exports (the put, the Greeks, the
// implied volatility) as C functions of a library for the tests only, built
// as the kernels are, for the Python model (greeks_model.py) and the
// accuracy report (scripts/accuracy.py) to load through ctypes.
#include "kernels/greeks.h"
#include "kernels/implied_vol.h"
#include "kernels/put.h"

#define ZQ_PROBE extern "C" __attribute__((visibility("default")))

ZQ_PROBE double zq_probe_bsp(double S, double K, double T, double r, double sigma) {
  return zq::kernel::bsp(S, K, T, r, sigma);
}

// delta, gamma, vega, theta, rho into out[0..4].
ZQ_PROBE void zq_probe_greeks(double S, double K, double T, double r, double sigma, int put,
                              double* out) {
  const zq::kernel::Greeks<double> g = zq::kernel::greeks(S, K, T, r, sigma, put != 0);
  out[0] = g.delta;
  out[1] = g.gamma;
  out[2] = g.vega;
  out[3] = g.theta;
  out[4] = g.rho;
}

// sigma, and the reason code into *why.
ZQ_PROBE double zq_probe_implied_vol(double price, double S, double K, double T, double r,
                                     int* why) {
  const zq::kernel::ImpliedVol iv = zq::kernel::implied_vol(price, S, K, T, r);
  *why = static_cast<int>(iv.why);
  return iv.sigma;
}
