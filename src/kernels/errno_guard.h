// SPDX-License-Identifier: MIT
// Keeps errno as the caller left it across one exported call.
#pragma once

#include <cerrno>

#include "libm/libm.h"

namespace zq {

template <bool Active>
class ErrnoGuardT {
 public:
  ErrnoGuardT() noexcept : saved_(errno) {}
  ~ErrnoGuardT() { errno = saved_; }
  ErrnoGuardT(const ErrnoGuardT&) = delete;
  ErrnoGuardT& operator=(const ErrnoGuardT&) = delete;

 private:
  int saved_;
};

// Nothing to keep when exp and log never touch errno.
template <>
class ErrnoGuardT<false> {
 public:
  ErrnoGuardT() noexcept {}
  ~ErrnoGuardT() {}  // user-provided, like the real one: no unused warning
  ErrnoGuardT(const ErrnoGuardT&) = delete;
  ErrnoGuardT& operator=(const ErrnoGuardT&) = delete;
};

using ErrnoGuard = ErrnoGuardT<math::kSetsErrno>;

}  // namespace zq
