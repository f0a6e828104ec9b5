#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The example hosts, and the programs of bench/ and tools/, at their edges:
arguments they do not take, a library they cannot load, a library that is
not this one.

    check_usage.py --library LIB [--c ZELQUANT_HOST] [--cpp ZELQUANT_CPP_HOST]
                   [--python PYTHON] [--luajit LUAJIT] [--mono MONO --csharp PriceHost.exe]
                   [--cc CC] [--node NODE]

Each case of CASES runs one program (those not given are left out; with
--cc the C timers of bench/ are compiled, with --node the scripts of bench/
run under Node.js) and wants:
  usage    exit status 2, a usage text on stderr, no result printed: the
           program refused its arguments before doing anything;
  load     exit status 1, stderr naming the library it tried and saying how
           to point the host at the library, and no traceback;
  foreign  as load, for a library that loads but is not this one (the C
           library): stderr also names a function it lacks;
  runs     exit status 0 and results printed.
"""
import argparse
import os
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MISSING = "/nonexistent/zelquant-test/libzelquant.so.1"
FOREIGN = "libc.so.6"   # loads anywhere, exports none of the four

# (host, arguments, environment, expected). {lib} is the library built.
CASES = [
    ("c", ["{lib}", "1"], {}, "runs"),
    ("c", ["{lib}", "2147483647x"], {}, "usage"),
    ("c", ["{lib}", "99999999999999999999"], {}, "usage"),  # beyond 64 bits
    ("c", ["{lib}", "4294967297"], {}, "usage"),            # 2^32 + 1: 1 if wrapped
    ("c", ["{lib}", "2147483648"], {}, "usage"),            # 2^31
    ("c", ["{lib}", "abc"], {}, "usage"),
    ("c", ["{lib}", "1e9"], {}, "usage"),
    ("c", ["{lib}", "0"], {}, "usage"),
    ("c", ["{lib}", "-5"], {}, "usage"),
    ("c", ["{lib}", "+5"], {}, "usage"),
    ("c", ["{lib}", " 5"], {}, "usage"),
    ("c", ["{lib}", ""], {}, "usage"),
    ("c", ["{lib}", "5", "6"], {}, "usage"),
    ("c", ["--passes=5"], {}, "usage"),
    ("c", [MISSING], {}, "load"),
    ("c", [FOREIGN], {}, "foreign"),
    ("cpp", ["5"], {}, "usage"),
    ("python", ["5"], {"ZELQUANT_LIBRARY": "{lib}"}, "usage"),
    ("python", [], {"ZELQUANT_LIBRARY": MISSING}, "load"),
    ("python", [], {"ZELQUANT_LIBRARY": FOREIGN}, "foreign"),
    ("luajit", ["{lib}", "5"], {}, "usage"),
    ("luajit", ["--library={lib}"], {}, "usage"),
    ("luajit", [MISSING], {}, "load"),
    ("csharp", ["5"], {"LD_LIBRARY_PATH": "{libdir}"}, "usage"),
    # Found by name only: not where the library is installed system-wide.
    ("csharp", [], {"LD_LIBRARY_PATH": ""}, "load"),
    ("dlopen_bsc", ["{lib}"], {}, "usage"),
    # bench/ and tools/: a count that is no count, a mode misspelt, an
    # argument too many or missing.
    ("testsum_timer", ["{lib}", "5", "tsetsum"], {}, "usage"),
    ("testsum_timer", ["{lib}", "abc"], {}, "usage"),
    ("testsum_timer", ["{lib}", "0"], {}, "usage"),
    ("testsum_timer", ["{lib}", "102"], {}, "usage"),
    ("testsum_timer", [], {}, "usage"),
    ("testsum_timer", ["{lib}", "5", "bsc", "x"], {}, "usage"),
    ("testsum_sweep", ["{lib}", "{lib}", "x"], {}, "usage"),
    ("testsum_sweep", ["{lib}", "{lib}", "5", "1025"], {}, "usage"),
    ("testsum_sweep", ["{lib}"], {}, "usage"),
    ("testsum_timer.mjs", ["{wasm}", "5", "tsetsum"], {}, "usage"),
    ("testsum_timer.mjs", ["{wasm}", "abc"], {}, "usage"),
    ("testsum_timer.mjs", [], {}, "usage"),
    ("arrays_timer.mjs", ["--rounds", "x"], {}, "usage"),
    ("arrays_timer.mjs", ["extra"], {}, "usage"),
    ("bench.sh", ["bench/testsum_sweep.sh", "--rounds", "x"], {}, "usage"),
    ("bench.sh", ["bench/testsum_sweep.sh", "--rounds"], {}, "usage"),
    ("bench.sh", ["bench/compare_builds.sh", "--bogus"], {}, "usage"),
    ("bench.sh", ["bench/floor.sh", "--cpu", "-1"], {}, "usage"),
    ("bench.sh", ["bench/run.sh", "--reps", "0"], {}, "usage"),
    ("bench.sh", ["bench/own_libm_compare.sh", "HEAD", "x"], {}, "usage"),
    ("tool.py", ["bench/table.py", "results.json"], {}, "usage"),
    ("tool.py", ["bench/check_libmvec.py"], {}, "usage"),
    ("tool.py", ["bench/loop_instructions.py"], {}, "usage"),
    ("tool.py", ["tools/gen_vectors.py", "--chek"], {}, "usage"),
    ("tool.py", ["tools/gen_own_libm_tables.py", "--chek", "x"], {}, "usage"),
    ("tool.py", ["tools/price_grid.py"], {}, "usage"),
    ("tool.py", ["tools/price_grid.py", FOREIGN, "--count", "1"], {}, "foreign"),
    ("tool.py", ["tools/gen_vectors.py", "--check"], {}, "usage"),
    ("tool.py", ["tools/check_spdx.py", "extra"], {}, "usage"),
    ("tool.py", ["tools/include_graph.py", "--bogus"], {}, "usage"),
]

TRACEBACKS = ("Traceback (most recent call last)", "stack traceback:", "Unhandled Exception")


def installed_by_name():
    """Whether the system's loader finds libzelquant.so.1 without help."""
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    probe = "import ctypes; ctypes.CDLL('libzelquant.so.1')"
    return subprocess.run([sys.executable, "-c", probe], env=env,
                          capture_output=True).returncode == 0


def compiled(cc, source, out_dir):
    """The C program at source (from the repository's root) built for this
    machine against the header."""
    out = os.path.join(out_dir, os.path.splitext(os.path.basename(source))[0])
    done = subprocess.run([cc, "-O2", "-I", os.path.join(SOURCE, "include"),
                           os.path.join(SOURCE, source), "-ldl", "-o", out],
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise SystemExit(f"cannot compile {source}:\n{done.stderr}")
    return out


def problems_of(expected, run, library):
    out, err = run.stdout, run.stderr
    printed = any(" = " in line for line in out.splitlines())
    if expected == "runs":
        return [] if run.returncode == 0 and printed else [f"exit {run.returncode}, not 0"]
    found = []
    if any(t in err for t in TRACEBACKS):
        found.append("a traceback")
    if printed:
        found.append("results printed")
    if expected == "usage":
        if run.returncode != 2:
            found.append(f"exit {run.returncode}, not 2")
        if "usage" not in err.lower():
            found.append("no usage text on stderr")
    else:
        if expected == "foreign" and not any(f in err for f in ("pdfN", "bsc")):
            found.append("stderr does not name a function the library lacks")
        if run.returncode != 1:
            found.append(f"exit {run.returncode}, not 1")
        if library not in err:
            found.append(f"stderr does not name {library}")
        if "point" not in err.lower():
            found.append("stderr does not say how to point the host at the library")
    return found


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--library", required=True)
    for host in ("c", "cpp", "python", "luajit", "mono", "csharp", "cc", "node"):
        p.add_argument("--" + host)
    args = p.parse_args()
    scratch = tempfile.TemporaryDirectory()
    built = {name: compiled(args.cc, source, scratch.name) if args.cc else None
             for name, source in (("testsum_timer", "bench/testsum_timer.c"),
                                  ("testsum_sweep", "bench/testsum_sweep.c"),
                                  ("dlopen_bsc", "examples/c/dlopen_bsc.c"))}
    start = {
        "testsum_timer": [built["testsum_timer"]],
        "testsum_sweep": [built["testsum_sweep"]],
        "dlopen_bsc": [built["dlopen_bsc"]],
        "testsum_timer.mjs": [args.node, os.path.join(SOURCE, "bench/testsum_timer.mjs")],
        "arrays_timer.mjs": [args.node, os.path.join(SOURCE, "bench/arrays_timer.mjs")],
        "bench.sh": ["bash"],
        "tool.py": [args.python],
        "c": [args.c],
        "cpp": [args.cpp],
        "python": [args.python, os.path.join(SOURCE, "examples/python/price_host.py")],
        "luajit": [args.luajit, os.path.join(SOURCE, "examples/luajit/price_host.lua")],
        "csharp": [args.mono, args.csharp],
    }
    library = os.path.abspath(args.library)
    fill = {"lib": library, "libdir": os.path.dirname(library),
            "wasm": os.path.join(SOURCE, "build", "wasm", "zelquant.wasm")}
    skip_csharp_load = installed_by_name()
    failures, ran = [], 0
    with tempfile.TemporaryDirectory() as cwd:
        for host, arguments, environment, expected in CASES:
            if None in start[host]:
                continue
            if host == "csharp" and expected == "load" and skip_csharp_load:
                print("csharp without the library: skipped, libzelquant.so.1 is installed")
                continue
            argv = [a.format(**fill) for a in arguments]
            if host in ("bench.sh", "tool.py"):
                argv[0] = os.path.join(SOURCE, argv[0])
            env = dict(os.environ, **{k: v.format(**fill) for k, v in environment.items()})
            run = subprocess.run(start[host] + argv, env=env, cwd=cwd, capture_output=True,
                                 text=True, timeout=120)
            ran += 1
            library_tried = {"load": MISSING, "foreign": FOREIGN}.get(expected) \
                if host != "csharp" else "libzelquant.so.1"
            found = problems_of(expected, run, library_tried)
            shown = f"{host} {argv}" + (f" with {environment}" if environment else "")
            print(f"{shown}: {expected}{': ' + '; '.join(found) if found else ''}")
            if found:
                failures.append(f"{shown}: {'; '.join(found)}\n  stderr: {run.stderr.strip()}")
    if failures:
        raise SystemExit("\n".join(["hosts that do not refuse or explain:"] + failures))
    print(f"{ran} cases: every host refuses what it does not take and says how to find the library")


if __name__ == "__main__":
    main()
