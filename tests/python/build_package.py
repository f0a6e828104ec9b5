#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Builds the Python package offline as a user would, once, checks what it
holds, and installs it into a fresh virtual environment for the tests:

- python3 -m build --no-isolation --sdist: the sdist, its members in name
  order and dated SOURCE_DATE_EPOCH (scripts/normalize_archive.py);
- the wheel built from that sdist alone, unpacked in OUT/sdist (so the sdist
  must carry everything the extension is compiled from), with that path
  mapped away; the extension stripped, its debug information kept apart in
  OUT/dist/<wheel>.debug (objcopy --only-keep-debug, --add-gnu-debuglink),
  the wheel packed again dated SOURCE_DATE_EPOCH: the same bytes from every
  build of a commit;
- the three in OUT/dist, the files scripts/release.sh ships; the wheel
  installed into OUT/venv, where pytest, the accuracy report and the
  benchmarks find it.

The environment sees Debian's packages (--system-site-packages: NumPy,
pytest, hypothesis); nothing is downloaded. Before it, the build must refuse
each flag that changes double arithmetic, from each place a flag can come
from, and a Python without NumPy must be told what to install. (The build
from the checkout, pip install ./python, is the README's
sample: docs.readme_samples runs it.)

    build_package.py SOURCE_DIR OUT_DIR VERSION [--system [--entry-points]] [--werror]

SOURCE_DATE_EPOCH (environment): the time of every member of the sdist and
the wheel; the commit's time (git log -1 --format=%ct) when unset.

By default the extension must use the library's own exp and log (and import
neither the C library's exp and log nor glibc's entry points). --system:
built with ZELQUANT_LIBM=system, it must call the C library's public exp and
log, or with --entry-points glibc's __exp_finite and __log_finite, as the
library built beside it does. --werror: compile with -Werror (the project's
ZELQUANT_WERROR).
"""
import email.parser
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

PYTHON = "/usr/bin/python3"
NORMALIZE = Path(__file__).resolve().parents[2] / "scripts" / "normalize_archive.py"
PACKAGE_FILES = {"__init__.py", "_implied_vol.py", "_core.pyi", "py.typed"}


def run(*cmd, **kw):
    print("+", " ".join(str(c) for c in cmd), flush=True)
    subprocess.run([str(c) for c in cmd], check=True, **kw)


def check_sdist(path, version, kernel_files, problems):
    with tarfile.open(path) as tar:
        names = {n.split("/", 1)[1] for n in tar.getnames() if "/" in n}
    top = f"zelquant-{version}"
    for need in ["setup.py", "pyproject.toml", "README.md", "LICENSE", "PKG-INFO",
                 "ext/module.cpp"] + \
            [f"src/zelquant/{f}" for f in PACKAGE_FILES] + \
            [f"vendor/src/{f}" for f in kernel_files]:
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


LIBM_SYMBOLS = {"own": set(), "system": {"exp", "log"},
                "entry points": {"__exp_finite", "__log_finite"}}


def check_libm_imports(venv, libm, problems):
    """The extension calls exp and log as the library does: its own (no
    import of either kind), the C library's, or glibc's entry points."""
    found = subprocess.run([venv / "bin" / "python", "-c", "import zelquant._core as c; print(c.__file__)"],
                           check=True, capture_output=True, text=True).stdout.strip()
    symbols = subprocess.run(["nm", "-D", "--undefined-only", found], check=True,
                             capture_output=True, text=True).stdout
    imported = {line.split()[-1].split("@")[0] for line in symbols.splitlines() if line.strip()}
    want = LIBM_SYMBOLS[libm]
    every = set().union(*LIBM_SYMBOLS.values())
    if imported & every != want:
        problems.append(f"{found} imports {sorted(imported & every)}, expected {sorted(want)}")


# A flag that changes double arithmetic, and the variable it comes in: each
# must stop the build, naming both.
REFUSED = [("CFLAGS", "-mfpmath=387"), ("CXXFLAGS", "-ffast-math"), ("CPPFLAGS", "-ffp-contract=fast"),
           ("LDFLAGS", "-Ofast"), ("CFLAGS", "-funsafe-math-optimizations"),
           ("CXX", "g++ -ffp-contract=on")]


def check_refusals(source, env, problems):
    for variable, value in REFUSED:
        flag = value.split()[-1]
        with tempfile.TemporaryDirectory() as tmp:
            run_env = dict(env, **{variable: value})
            done = subprocess.run([PYTHON, "setup.py", "-q", "build_ext", "--build-temp", tmp,
                                   "--build-lib", tmp], cwd=source, env=run_env,
                                  capture_output=True, text=True)
        said = done.stdout + done.stderr
        if done.returncode == 0 or flag not in said or variable not in said or \
                "Remove them and build again" not in said:
            problems.append(f"{variable}={value}: the build did not stop with a message naming "
                            f"the flag, its variable and the fix (exit {done.returncode}):\n{said[-600:]}")


def check_without_numpy(source, env, out, problems):
    """A Python whose site-packages lack NumPy (a venv without Debian's, as a
    pyenv or conda Python is): pip install --no-build-isolation must stop
    with a message naming that Python and what to install or use."""
    venv = out / "no-numpy-venv"
    shutil.rmtree(venv, ignore_errors=True)
    run(PYTHON, "-m", "venv", venv)
    done = subprocess.run([venv / "bin" / "pip", "install", "--no-build-isolation", "--no-deps",
                           source], env=env, capture_output=True, text=True)
    said = done.stdout + done.stderr
    wants = [str(venv / "bin" / "python"), "has no numpy", "apt-get install python3-numpy",
             "/usr/bin/python3", "pip install numpy"]
    if done.returncode == 0 or not all(w in said for w in wants) or "Traceback" in said:
        problems.append(f"a build without NumPy did not stop with a message naming the Python, "
                        f"what to install and which Python to use (exit {done.returncode}):\n"
                        f"{said[-900:]}")
    shutil.rmtree(venv, ignore_errors=True)


def build_wheel(sdist, out, env):
    """The wheel from the sdist unpacked in OUT/sdist, its extension
    stripped and the debug information beside the wheel; the wheel's path."""
    unpacked = out / "sdist"
    shutil.rmtree(unpacked, ignore_errors=True)
    with tarfile.open(sdist) as tar:
        tar.extractall(unpacked)
    tree = unpacked / sdist.name[:-len(".tar.gz")]
    # No path of this machine in the objects: the tree is '.' in them.
    flags = f"-ffile-prefix-map={tree}=."
    wheel_env = dict(env, CFLAGS=(env.get("CFLAGS", "") + " " + flags).strip())
    dist = sdist.parent
    run(PYTHON, "-m", "build", "--no-isolation", "--wheel", "--outdir", dist, tree, env=wheel_env)
    wheels = sorted(dist.glob("*.whl"))
    if len(wheels) != 1:
        sys.exit(f"expected one wheel in {dist}, found {wheels}")
    wheel = wheels[0]
    debug = wheel.with_suffix(".debug")
    with tempfile.TemporaryDirectory() as tmp:
        run(PYTHON, "-m", "wheel", "unpack", "--dest", tmp, wheel)
        core = [p for p in Path(tmp).rglob("_core*.so")]
        if len(core) != 1:
            sys.exit(f"expected one zelquant/_core*.so in {wheel}, found {core}")
        run("objcopy", "--only-keep-debug", core[0], debug)
        debug.chmod(0o644)
        run("objcopy", "--strip-debug", "--strip-unneeded", "--add-gnu-debuglink", debug, core[0])
        wheel.unlink()
        (folder,) = Path(tmp).iterdir()
        run(PYTHON, "-m", "wheel", "pack", "--dest-dir", dist, folder, env=env)
    return wheel


def fresh_venv(path):
    shutil.rmtree(path, ignore_errors=True)
    run(PYTHON, "-m", "venv", "--system-site-packages", path)
    return path / "bin" / "pip"


def main(source, out, version, *options):
    unknown = set(options) - {"--system", "--entry-points", "--werror"}
    if unknown or ("--entry-points" in options and "--system" not in options):
        sys.exit(__doc__)
    source, out = Path(source).resolve(), Path(out).resolve()
    libm = "own"
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", ZELQUANT_LIBM="own")
    if "--system" in options:
        env["ZELQUANT_LIBM"] = "system"
        libm = "entry points" if "--entry-points" in options else "system"
        if libm == "system":
            env["ZELQUANT_GLIBC_ENTRY_POINTS"] = "OFF"
    problems = []
    check_refusals(source, env, problems)
    check_without_numpy(source, env, out, problems)
    if "--werror" in options:
        env["CFLAGS"] = (env.get("CFLAGS", "") + " -Werror").strip()
    if "SOURCE_DATE_EPOCH" not in env:
        env["SOURCE_DATE_EPOCH"] = subprocess.run(
            ["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
            capture_output=True, text=True).stdout.strip()
    dist = out / "dist"
    shutil.rmtree(dist, ignore_errors=True)
    # What the files are dated (scripts/release.sh builds again for another).
    (out / "source-date-epoch").write_text(env["SOURCE_DATE_EPOCH"] + "\n")

    run(PYTHON, "-m", "build", "--no-isolation", "--sdist", "--outdir", dist, source, env=env)
    sdists = sorted(dist.glob("*.tar.gz"))
    if len(sdists) != 1:
        sys.exit(f"expected one sdist in {dist}, found {sdists}")
    run(PYTHON, NORMALIZE, env["SOURCE_DATE_EPOCH"], sdists[0])
    wheel = build_wheel(sdists[0], out, env)
    # Every kernel header of the checkout and the kernels' compile settings,
    # as the sdist's copy.
    src = source.parent / "src"
    kernel_files = sorted(str(p.relative_to(src)) for p in src.rglob("*.h"))
    check_sdist(sdists[0], version, kernel_files + ["kernel_flags.json"], problems)
    check_wheel(wheel, version, problems)

    pip = fresh_venv(out / "venv")
    run(pip, "install", "--no-deps", wheel, env=env)
    check_libm_imports(out / "venv", libm, problems)

    for p in problems:
        print("FAIL:", p)
    if problems:
        sys.exit(1)
    print("refusals, sdist, wheel and its install as expected")


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
