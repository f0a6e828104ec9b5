#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that every source file carries the licence tag near its top:

    SPDX-License-Identifier: MIT

    /usr/bin/python3 tools/check_spdx.py [--root DIR]

Source files are the files git tracks with a source or build extension
(C, C++, Python, shell, CMake, JavaScript/TypeScript, VBA, module-definition,
linker-script and template files). The tag must be within the first five
lines (after a #! line or an `Attribute VB_Name` line, say). Prints each file
that lacks it and exits 1 if any does.

Run by the test suite as lint.spdx.
"""
import argparse
import os
import subprocess
import sys

TAG = "SPDX-License-Identifier: MIT"
EXTENSIONS = (".c", ".cc", ".cpp", ".h", ".hpp", ".inc", ".py", ".sh", ".cmake", ".mjs",
              ".js", ".ts", ".bas", ".def", ".map", ".in", ".rc")
NAMES = ("CMakeLists.txt",)
HEAD_LINES = 5


def source_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                         capture_output=True, text=True).stdout
    for path in filter(None, out.split("\0")):
        name = os.path.basename(path)
        if name.endswith(".json.in"):
            continue  # JSON has no comments: the package's "license" field says it
        if name.endswith(".txt.in"):
            continue  # a user's plain-text page (a README in an archive), not source
        if name in NAMES or name.endswith(EXTENSIONS) or \
                (os.path.dirname(path) in ("scripts", ".ci") and "." not in name):
            yield path


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = p.parse_args()
    missing = []
    for path in source_files(args.root):
        with open(os.path.join(args.root, path), encoding="utf-8", errors="replace") as f:
            head = [next(f, "") for _ in range(HEAD_LINES)]
        if not any(TAG in line for line in head):
            missing.append(path)
    for path in missing:
        print(f"{path}: no '{TAG}' in its first {HEAD_LINES} lines")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
