#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the Python package offline as a user would, checks what it holds,
and installs it into two fresh virtual environments for the tests:

- python3 -m build --no-isolation: the sdist, then the wheel from the sdist
  (so the sdist must carry everything the extension is compiled from);
  installed into OUT/wheel-venv;
- pip install --no-build-isolation python/: the build from the checkout, as
  the README says; installed into OUT/checkout-venv.

Both environments see Debian's packages (--system-site-packages: NumPy,
pytest, hypothesis); nothing is downloaded.

    build_package.py SOURCE_DIR OUT_DIR VERSION [--system [--entry-points]] [--werror]

Without --system the extension has the library's own exp and log and must
import neither the C library's exp and log nor their entry points. --system:
built with ZELQUANT_LIBM=system, as the library beside it; with
--entry-points it must call glibc's __exp_finite and __log_finite, without
it the public exp and log. --werror: compile with -Werror (the project's ZELQUANT_WERROR).
"""
import email.parser
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

PYTHON = "/usr/bin/python3"
PACKAGE_FILES = {"__init__.py", "_implied_vol.py", "_core.pyi", "py.typed"}


def run(*cmd, **kw):
    print("+", " ".join(str(c) for c in cmd), flush=True)
    subprocess.run([str(c) for c in cmd], check=True, **kw)


def check_sdist(path, version, kernel_headers, problems):
    with tarfile.open(path) as tar:
        names = {n.split("/", 1)[1] for n in tar.getnames() if "/" in n}
    top = f"zelquant-{version}"
    for need in ["setup.py", "pyproject.toml", "README.md", "LICENSE", "PKG-INFO",
                 "ext/module.cpp"] + \
            [f"src/zelquant/{f}" for f in PACKAGE_FILES] + \
            [f"vendor/src/{h}" for h in kernel_headers]:
        if need not in names:
            problems.append(f"{path.name} lacks {top}/{need}")


def check_wheel(path, version, problems):
    with zipfile.ZipFile(path) as whl:
        names = set(whl.namelist())
        meta = email.parser.Parser().parsestr(
            whl.read(f"zelquant-{version}.dist-info/METADATA").decode())
    for f in PACKAGE_FILES:
        if f"zelquant/{f}" not in names:
            problems.append(f"{path.name} lacks zelquant/{f}")
    if not any(re.match(r"zelquant/_core\..*(so|pyd)$", n) for n in names):
        problems.append(f"{path.name} has no compiled zelquant/_core")
    if meta["Version"] != version:
        problems.append(f"wheel version {meta['Version']} != {version}")
    if meta["License"] != "MIT" or "License :: OSI Approved :: MIT License" not in \
            meta.get_all("Classifier", []):
        problems.append("wheel metadata does not say MIT")
    # What a user reads before installing: a summary, the page, the NumPy range.
    numpy_major = int(__import__("numpy").__version__.split(".")[0])
    want = {f"numpy<{numpy_major + 1},>=1.24", f"numpy>=1.24,<{numpy_major + 1}"}
    # "numpy (<2,>=1.24)" from older setuptools, "numpy<2,>=1.24" from newer.
    if not {re.sub(r"[\s()]", "", r) for r in meta.get_all("Requires-Dist", [])} & want:
        problems.append(f"wheel requires {meta.get_all('Requires-Dist')}, not {sorted(want)[0]}")
    if "implied volatilities" not in (meta["Summary"] or "") or \
            "implied_vol" not in meta.get_payload():
        problems.append("wheel metadata lacks the summary or the long description")
    if not any(u.startswith("Homepage, https://") for u in meta.get_all("Project-URL", [])):
        problems.append("wheel metadata has no home page")


def check_libm_imports(venv, libm, problems):
    """The extension calls exp and log as the library does."""
    found = subprocess.run([venv / "bin" / "python", "-c", "import zelquant._core as c; print(c.__file__)"],
                           check=True, capture_output=True, text=True).stdout.strip()
    symbols = subprocess.run(["nm", "-D", "--undefined-only", found], check=True,
                             capture_output=True, text=True).stdout
    imported = {line.split()[-1].split("@")[0] for line in symbols.splitlines() if line.strip()}
    names = {"own": set(), "entry-points": {"__exp_finite", "__log_finite"},
             "public": {"exp", "log"}}
    want = names[libm]
    other = set().union(*names.values()) - want
    if not want <= imported or imported & other:
        problems.append(f"{found} imports {sorted(imported & (want | other))}, "
                        f"expected {sorted(want)}")


def fresh_venv(path):
    shutil.rmtree(path, ignore_errors=True)
    run(PYTHON, "-m", "venv", "--system-site-packages", path)
    return path / "bin" / "pip"


def main(source, out, version, *options):
    unknown = set(options) - {"--system", "--entry-points", "--werror"}
    if unknown:
        sys.exit(f"unknown options: {sorted(unknown)}")
    source, out = Path(source).resolve(), Path(out).resolve()
    entry_points = "--entry-points" in options
    libm = "own"
    if "--system" in options:
        libm = "entry-points" if entry_points else "public"
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    if libm != "own":
        env["ZELQUANT_LIBM"] = "system"
    if not entry_points:
        env["ZELQUANT_GLIBC_ENTRY_POINTS"] = "OFF"
    if "--werror" in options:
        env["CFLAGS"] = (env.get("CFLAGS", "") + " -Werror").strip()
    dist = out / "dist"
    shutil.rmtree(dist, ignore_errors=True)
    problems = []

    run(PYTHON, "-m", "build", "--no-isolation", "--outdir", dist, source, env=env)
    sdists, wheels = sorted(dist.glob("*.tar.gz")), sorted(dist.glob("*.whl"))
    if len(sdists) != 1 or len(wheels) != 1:
        sys.exit(f"expected one sdist and one wheel in {dist}, found {sdists + wheels}")
    # Every kernel header of the checkout, as the sdist's copy.
    src = source.parent / "src"
    headers = sorted(str(p.relative_to(src)) for p in src.glob("*/*.h") if p.parent.name != "module")
    check_sdist(sdists[0], version, headers, problems)
    check_wheel(wheels[0], version, problems)

    pip = fresh_venv(out / "wheel-venv")
    run(pip, "install", "--no-deps", wheels[0], env=env)
    check_libm_imports(out / "wheel-venv", libm, problems)

    pip = fresh_venv(out / "checkout-venv")
    run(pip, "install", "--no-build-isolation", "--no-deps", source, env=env)
    check_libm_imports(out / "checkout-venv", libm, problems)

    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("sdist, wheel and both installs as expected")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
