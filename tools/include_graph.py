#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the include graph of the library's sources (src/) into
docs/design.md, between the lines <!-- include-graph --> and
<!-- /include-graph -->, as a Mermaid diagram: one box a file, grouped by
folder, one arrow an #include "folder/file.h" from one file to another.

    /usr/bin/python3 tools/include_graph.py [--root DIR] [--check]

--check changes nothing and exits 1 if the page's graph is not the one the
sources give (run by the test suite as docs.include_graph).
"""
import argparse
import re
import sys
from pathlib import Path

BEGIN, END = "<!-- include-graph -->", "<!-- /include-graph -->"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+/[a-z_0-9]+\.h)"', re.M)


def node(path):
    return path.replace("/", "_").replace(".", "_")


def graph(src):
    files = sorted(p.relative_to(src).as_posix() for p in src.glob("*/*")
                   if p.suffix in (".h", ".cpp"))
    lines = ["```mermaid", "flowchart TD"]
    for folder in sorted({f.split("/")[0] for f in files}):
        lines.append(f"  subgraph {folder}")
        lines += [f'    {node(f)}["{f.split("/")[1]}"]' for f in files if f.startswith(folder + "/")]
        lines.append("  end")
    for f in files:
        for inc in sorted(set(INCLUDE.findall((src / f).read_text(encoding="utf-8")))):
            if inc in files:
                lines.append(f"  {node(f)} --> {node(inc)}")
    lines.append("```")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=Path(__file__).resolve().parent.parent, type=Path)
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    page = args.root / "docs" / "design.md"
    text = page.read_text(encoding="utf-8")
    if BEGIN not in text or END not in text:
        sys.exit(f"{page}: no {BEGIN} ... {END} block")
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    new = head + BEGIN + "\n" + graph(args.root / "src") + "\n" + END + tail
    if args.check:
        if new != text:
            print(f"{page}: the include graph is not the sources': run tools/include_graph.py")
            return 1
        print(f"{page}: the include graph is current")
        return 0
    page.write_text(new, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
