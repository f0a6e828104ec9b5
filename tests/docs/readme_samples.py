#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Runs the samples of README.md and of the pages it links, in order, on a
fresh copy of the source tree right after its set-up command, as a new user
would.

    readme_samples.py [--source DIR] [--work DIR] [--list]

The copy holds the files git tracks (with their contents in the working tree),
or the whole tree without build/ where there is no git. In it the test runs
./scripts/demo.sh, then every fenced block of README.md, then those of each
Markdown page of the tree that README.md links, and that those pages link, in
the order the links come, by its language:

  sh, bash   run by bash -e -o pipefail from the root of the copy
  python     run by /usr/bin/python3 from the root of the copy
  c          must be the text of a file of the tree, named by a comment
             `<!-- readme: file examples/c/x.c -->` on the line before the
             fence; the test compares them, and a shell block builds the file

Blocks in other languages (cmake, vb, csharp, js, html, ...) are shown, not
run, and so are blocks with a file name after the language (```js app.mjs),
which wasm.consumers runs in projects of their own. A block whose fence
follows the comment `<!-- readme: not run -->` is skipped: for the set-up
command itself, and for commands that cannot run in this test (say why on the
page). `<!-- readme: run by PROGRAM -->` runs a python block by another
interpreter (a virtual environment's python, say). --list prints what would
run.

The figures a sample gives are checked: a line whose comment is a value
alone (`build/dlopen_bsc   # 10.4505756193`, `zelquant.bsc(...)  #
array([24.58883676, ...])`) must print that value (a shell command's output,
the repr of a python expression, as the interpreter's prompt shows it).

The samples run with Debian's programs first on the PATH but for python3:
the first python3 on the PATH stands for one that is not Debian's (pyenv,
conda): it has the standard library only and refuses to make a virtual
environment or to install or build a package, so a sample must name the
Python it builds with (/usr/bin/python3, build/venv/bin/python). They must leave no file outside
what .gitignore ignores (build/, say).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RUN = {"sh": ["bash", "-e", "-o", "pipefail"], "bash": ["bash", "-e", "-o", "pipefail"]}
FENCE = re.compile(r"^(?P<note><!--\s*readme:\s*(?P<what>[^>]*?)\s*-->\n)?"
                   r"```(?P<lang>[\w+-]*)(?P<name>[^\n]*)\n(?P<body>.*?)^```[ \t]*$", re.M | re.S)
LINK = re.compile(r"\]\(([^)#\s]+\.md)(?:#[^)]*)?\)")
# A comment that is a value alone: a number, or a NumPy array's repr.
FIGURE = re.compile(r"#\s*(-?\d[\d.e+-]*|array\(.*\))\s*$")

# Runs a python sample statement by statement, printing the repr of each
# expression's value as the interpreter's prompt does.
PROMPT = """
import ast, sys
namespace = {"__name__": "__main__"}
for node in ast.parse(sys.stdin.read()).body:
    if isinstance(node, ast.Expr):
        value = eval(compile(ast.Expression(node.value), "<sample>", "eval"), namespace)
        if value is not None:
            print(repr(value))
    else:
        exec(compile(ast.Module([node], []), "<sample>", "exec"), namespace)
"""

# The python3 first on the samples' PATH: one that is not Debian's (pyenv,
# conda), with the standard library only. Programs that need no more run
# (Emscripten's emcc runs on the python3 of the PATH); making a virtual
# environment, installing or building a package with it is refused.
OTHER_PYTHON = """#!/bin/sh
case "$1 $2" in
  "-m venv"|"-m pip"|"-m build"|*setup.py*)
    echo "python3 from the PATH ($0) stands here for a Python other than Debian's" \\
         "(pyenv, conda), without NumPy: a sample must name the Python it builds or" \\
         "installs with (/usr/bin/python3, build/venv/bin/python)" >&2
    exit 1 ;;
esac
exec /usr/bin/python3 -S "$@"
"""


def samples(readme):
    """(line, language, directive, text) of every fenced block, in order;
    a block with a name after its language has the language "named"."""
    for m in FENCE.finditer(readme):
        line = readme.count("\n", 0, m.start("lang")) + 1
        lang = "named" if m.group("name").strip() else m.group("lang").lower()
        yield line, lang, (m.group("what") or "").strip(), m.group("body")


def figures(text):
    """The values that the lines of a sample print, by their comments."""
    return [m.group(1) for m in map(FIGURE.search, text.splitlines()) if m]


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


def shown(command):
    """A command as the log shows it: a python's without its driver."""
    return " ".join(command[:command.index("-c")] if "-c" in command else command)


def plan_page(page, text, source, plan, errors):
    """Adds what runs of one page to plan, as (where, command, text), and
    what is wrong with it to errors."""
    for line, lang, what, body in samples(text):
        where = f"{page}:{line}"
        if what == "not run":
            continue
        if what.startswith("run by "):
            if lang != "python":
                errors.append(f"{where}: 'run by' on a {lang or 'plain'} block")
            else:
                plan.append((where, what[7:].split() + ["-c", PROMPT], body))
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
        elif lang == "python":
            plan.append((where, ["/usr/bin/python3", "-c", PROMPT], body))
        elif lang in RUN:
            plan.append((where, RUN[lang], body))


def pages(source):
    """README.md, then the Markdown pages of the tree it links, and those
    they link, in the order the links come."""
    found, i = ["README.md"], 0
    while i < len(found):
        page = found[i]
        i += 1
        with open(os.path.join(source, page), encoding="utf-8") as f:
            text = f.read()
        for target in LINK.findall(text):
            path = os.path.normpath(os.path.join(os.path.dirname(page), target))
            if path not in found and not path.startswith("..") and \
                    os.path.isfile(os.path.join(source, path)):
                found.append(path)
    return found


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
            print(f"--- {where} ({shown(command)})\n{text}")
    if errors:
        sys.exit("\n".join(errors))
    if args.list:
        return

    root = os.path.join(args.work, "zelquant")
    shutil.rmtree(args.work, ignore_errors=True)
    copy_tree(args.source, root)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("ZELQUANT_", "LD_LIBRARY"))}
    env["PATH"] = "/usr/local/bin:/usr/bin:/bin:" + env.get("PATH", "")
    other = os.path.join(args.work, "other-python")
    os.makedirs(other)
    with open(os.path.join(other, "python3"), "w", encoding="utf-8") as f:
        f.write(OTHER_PYTHON)
    os.chmod(os.path.join(other, "python3"), 0o755)
    sample_env = dict(env, PATH=other + ":" + env["PATH"])
    # A repository of the copy, to see what the samples leave behind.
    git = ["git", "-c", "user.name=readme", "-c", "user.email=readme@localhost"]
    subprocess.run(git + ["init", "-q"], cwd=root, check=True)
    subprocess.run(git + ["add", "-A"], cwd=root, check=True)
    steps = [("the set-up command", RUN["sh"], "./scripts/demo.sh\n")] + plan
    for where, command, text in steps:
        print(f"=== {where} ({shown(command)})\n{text}", flush=True)
        r = subprocess.run(command, input=text, cwd=root, env=env if where == steps[0][0]
                           else sample_env, text=True, stdout=subprocess.PIPE)
        print(r.stdout, end="", flush=True)
        if r.returncode != 0:
            sys.exit(f"{where}: the sample failed with exit code {r.returncode}")
        printed = " ".join(r.stdout.split())   # NumPy pads columns with spaces
        unseen = [value for value in figures(text) if " ".join(value.split()) not in printed]
        if unseen:
            sys.exit(f"{where}: the sample did not print {', '.join(unseen)}, as its comments say")
    status = subprocess.run(git + ["status", "--porcelain", "--untracked-files=all"], cwd=root,
                            check=True, capture_output=True, text=True).stdout
    left = [line[3:] for line in status.splitlines() if line.startswith("??")]
    if left:
        sys.exit(f"the samples left files that .gitignore does not cover: {left}")
    print(f"all {len(plan)} samples ran")


if __name__ == "__main__":
    main()
