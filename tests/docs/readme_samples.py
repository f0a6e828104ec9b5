#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the samples of README.md and of the pages of docs/, in order, on a
fresh copy of the source tree right after its set-up command, as a new user
would.

    readme_samples.py [--source DIR] [--work DIR] [--list]

The copy holds the files git tracks (with their contents in the working tree),
or the whole tree without build/ where there is no git. In it the test runs
./scripts/demo.sh, then every fenced block of README.md, then those of each
docs/*.md in name order, by its language:

  sh, bash   run by bash -e -o pipefail from the root of the copy
  python     run by /usr/bin/python3 from the root of the copy
  c          must be the text of a file of the tree, named by a comment
             `<!-- readme: file examples/c/x.c -->` on the line before the
             fence; the test compares them, and a shell block builds the file

Blocks in other languages (cmake, vb, csharp, js, html, ...) are shown, not
run. A block whose fence follows the comment `<!-- readme: not run -->` is
skipped: for the set-up command itself, and for commands that cannot run in
this test (say why on the page). `<!-- readme: run by PROGRAM -->` runs a
block by another interpreter (a virtual environment's python, say), the
block on its standard input. --list prints what would run.

The samples run with Debian's programs first on the PATH, and must leave no
file outside what .gitignore ignores (build/, say).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN = {"sh": ["bash", "-e", "-o", "pipefail"], "bash": ["bash", "-e", "-o", "pipefail"],
       "python": ["/usr/bin/python3", "-"]}
FENCE = re.compile(r"^(?P<note><!--\s*readme:\s*(?P<what>[^>]*?)\s*-->\n)?"
                   r"```(?P<lang>[\w+-]*)[^\n]*\n(?P<body>.*?)^```[ \t]*$", re.M | re.S)


def samples(readme):
    """(line, language, directive, text) of every fenced block, in order."""
    for m in FENCE.finditer(readme):
        line = readme.count("\n", 0, m.start("lang")) + 1
        yield line, m.group("lang").lower(), (m.group("what") or "").strip(), m.group("body")


def copy_tree(source, dest):
    try:
        files = subprocess.run(["git", "-C", source, "ls-files", "-z"], check=True,
                               capture_output=True, text=True).stdout.split("\0")
    except (OSError, subprocess.CalledProcessError):
        files = [os.path.relpath(os.path.join(d, f), source)
                 for d, dirs, names in os.walk(source)
                 for f in names if not os.path.relpath(d, source).startswith(("build", ".git"))
                 and "node_modules" not in d]
    for f in filter(None, files):
        src = os.path.join(source, f)
        if not os.path.lexists(src):   # deleted in the working tree
            continue
        os.makedirs(os.path.dirname(os.path.join(dest, f)), exist_ok=True)
        shutil.copy2(src, os.path.join(dest, f), follow_symlinks=False)


def plan_page(page, text, source, plan, errors):
    """Adds what runs of one page to plan, as (where, command, text), and
    what is wrong with it to errors."""
    for line, lang, what, body in samples(text):
        where = f"{page}:{line}"
        if what == "not run":
            continue
        if what.startswith("run by "):
            if lang not in RUN:
                errors.append(f"{where}: 'run by' on a {lang or 'plain'} block")
            else:
                plan.append((where, what[7:].split(), body))
            continue
        if what.startswith("file "):
            path = what[5:].strip()
            try:
                with open(os.path.join(source, path), encoding="utf-8") as f:
                    if f.read() != body:
                        errors.append(f"{where}: the sample differs from {path}")
            except OSError:
                errors.append(f"{where}: {path} does not exist")
            continue
        if what:
            errors.append(f"{where}: unknown directive {what!r}")
        elif lang == "c":
            errors.append(f"{where}: a C sample needs <!-- readme: file PATH -->")
        elif lang in RUN:
            plan.append((where, RUN[lang], body))


def pages(source):
    """README.md, then the pages of docs/ in name order."""
    docs = os.path.join(source, "docs")
    names = sorted(f for f in os.listdir(docs) if f.endswith(".md")) if os.path.isdir(docs) else []
    return ["README.md"] + [f"docs/{name}" for name in names]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", default=SOURCE)
    p.add_argument("--work", default=os.path.join(SOURCE, "build", "readme-samples"))
    p.add_argument("--list", action="store_true")
    args = p.parse_args()
    plan, errors = [], []
    for page in pages(args.source):
        with open(os.path.join(args.source, page), encoding="utf-8") as f:
            plan_page(page, f.read(), args.source, plan, errors)
    if args.list or errors:
        for where, command, text in plan:
            print(f"--- {where} ({' '.join(command)})\n{text}")
    if errors:
        sys.exit("\n".join(errors))
    if args.list:
        return

    root = os.path.join(args.work, "zelquant")
    shutil.rmtree(args.work, ignore_errors=True)
    copy_tree(args.source, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZELQUANT_", "LD_LIBRARY"))}
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin:" + env.get("PATH", "")
    # A repository of the copy, to see what the samples leave behind.
    git = ["git", "-c", "user.name=readme", "-c", "user.email=readme@localhost"]
    subprocess.run(git + ["init", "-q"], cwd=root, check=True)
    subprocess.run(git + ["add", "-A"], cwd=root, check=True)
    steps = [("the set-up command", RUN["sh"], "./scripts/demo.sh\n")] + plan
    for where, command, text in steps:
        print(f"=== {where} ({' '.join(command)})\n{text}", flush=True)
        r = subprocess.run(command, input=text, cwd=root, env=env, text=True)
        if r.returncode != 0:
            sys.exit(f"{where}: the sample failed with exit code {r.returncode}")
    status = subprocess.run(git + ["status", "--porcelain", "--untracked-files=all"], cwd=root,
                            check=True, capture_output=True, text=True).stdout
    left = [line[3:] for line in status.splitlines() if line.startswith("??")]
    if left:
        sys.exit(f"the samples left files that .gitignore does not cover: {left}")
    print(f"all {len(plan)} samples ran")


if __name__ == "__main__":
    main()
