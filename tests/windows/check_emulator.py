#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks the emulator that runs the Windows test programs (cmake/wine-run.sh).

    check_emulator.py EMULATOR BUILD_DIR HOST_EXE

- a program's exit status comes back unchanged: 0 for a run that works, the
  program's own failure status for one that fails (not 0, and not 77, which
  would turn a failure into a skip), with its output;
- where Wine runs a 32-bit program through the emulator's private binfmt_misc
  handler, nothing of it is visible outside the run;
- every test ctest runs through the emulator that passes its exit code on,
  GoogleTest cases and host tests included, reports exit code 77 as skipped.
"""
import json
import os
import subprocess
import sys


def main(emulator, build_dir, host):
    problems = []
    how = subprocess.run([emulator, "--how", host], capture_output=True, text=True)
    mode = how.stdout.strip()
    if mode == "cannot":
        print(f"{host} cannot run here")
        return 77

    ok = subprocess.run([emulator, host, "zelquant.dll", "1"], capture_output=True, text=True,
                        cwd=os.path.dirname(host))
    if ok.returncode != 0 or "bsc(100, 100, 1, 0.05, 0.2) = 10.45057561932" not in ok.stdout:
        problems.append(f"a working run exits {ok.returncode} with {ok.stdout[-200:]!r}")
    bad = subprocess.run([emulator, host, "no-such-module.dll"], capture_output=True, text=True,
                         cwd=os.path.dirname(host))
    if bad.returncode in (0, 77) or "cannot load no-such-module.dll" not in bad.stdout + bad.stderr:
        problems.append(f"a failing run exits {bad.returncode} with {(bad.stdout + bad.stderr)[-200:]!r}")

    binfmt = "/proc/sys/fs/binfmt_misc"
    leaked = [e for e in (os.listdir(binfmt) if os.path.isdir(binfmt) else []) if "zelquant" in e]
    if leaked:
        problems.append(f"binfmt_misc handlers visible machine-wide: {leaked}")

    shown = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build_dir, check=True,
                           capture_output=True, text=True).stdout
    # The programs run by the emulator and the host tests, which pass its exit
    # code on (a test that handles 77 itself, as the MSVC link check does, is not
    # one of them).
    def forwards(cmd):
        return bool(cmd) and (cmd[0] == emulator or
                              (emulator in cmd and any(c.endswith("check_host.py") for c in cmd)))
    through = [t for t in json.loads(shown)["tests"] if forwards(t.get("command", []))]
    for t in through:
        skip = [p["value"] for p in t.get("properties", []) if p["name"] == "SKIP_RETURN_CODE"]
        if skip != [77]:
            problems.append(f"{t['name']}: SKIP_RETURN_CODE {skip}, not 77")
    if not through:
        problems.append("no test runs through the emulator")

    for problem in problems:
        print("FAIL:", problem)
    if not problems:
        print(f"{os.path.basename(host)} runs {mode}; exit statuses pass through; "
              f"{len(through)} tests through the emulator skip on 77")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
