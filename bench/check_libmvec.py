#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Which vector exp and log each fast-math reference calls, read from the
benchmark binary: the AVX2 one must call glibc's libmvec functions of four
lanes (_ZGVdN4v_exp, _ZGVdN4v_log), the AVX-512 one those of eight
(_ZGVeN8v_exp, _ZGVeN8v_log). A compiler that stopped vectorising the loop,
or vectorised it without libmvec, fails here instead of timing something
else under the reference's name.

    check_libmvec.py BINARY [--no-avx512]

--no-avx512: the build machine has no AVX-512, so the AVX-512 reference is
compiled at AVX2 width and only the AVX2 one is checked.
Prints the vector functions each reference calls; exits 1 if one is missing.
"""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from loop_instructions import functions  # noqa: E402

CALLEE = re.compile(r"<([^>@+]+)")

NEEDS = {
    "fastmath_prices_avx2": {"_ZGVdN4v_exp", "_ZGVdN4v_log"},
    "fastmath_prices_avx512": {"_ZGVeN8v_exp", "_ZGVeN8v_log"},
}


def calls_of(funcs, name):
    """What the functions whose (mangled) name holds `name` call."""
    found = set()
    for fn, insns in funcs.items():
        if name in fn:
            found |= {m.group(1) for _, op, operand in insns
                      if op == "call" and (m := CALLEE.search(operand))}
    return found


def main(binary, skip_avx512=False):
    funcs = functions("objdump", binary)
    failed = False
    for fn, needs in NEEDS.items():
        if skip_avx512 and fn.endswith("avx512"):
            continue
        found = calls_of(funcs, fn)
        vector = sorted(c for c in found if c.startswith("_ZGV"))
        missing = needs - found
        print(f"{fn}: calls {', '.join(vector) or 'no vector function'}"
              + (f"; MISSING {', '.join(sorted(missing))}" if missing else ""))
        failed |= bool(missing)
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or sys.argv[2:] not in ([], ["--no-avx512"]):
        print(f"check_libmvec.py: wrong arguments {sys.argv[1:]}\n"
              "usage: check_libmvec.py BINARY [--no-avx512]", file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2:] == ["--no-avx512"]))
