#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Installs every artifact of dist/ into a clean place of its own and prices
the classic call with it, bsc(100, 100, 1, 0.05, 0.2) = 10.450575619322287:

    check_release.py DIST

- SHA256SUMS: lists every other file of DIST, and sha256sum -c agrees;
- the wheel: into a fresh virtual environment (--system-site-packages, for
  Debian's NumPy), offline; also zelquant.implied_vol of that price; its
  extension stripped, its .gnu_debuglink naming the .debug file (and CRC);
- the sdist: the same, built from source (offline, no build isolation);
- the npm tarball: npm install into a scratch app, then Node.js loads it by
  its package name (load() and loadArrays(), implied_vol too);
- the .debs: dpkg --install into a throwaway root (its own admin directory,
  --force-not-root), then the library loaded from there through ctypes, and
  the extended library's put bsp(100, 100, 1, 0.05, 0.2) = 5.5735180693936854;
- each Windows ZIP: unzipped, a small Windows program (win_host.c, built
  with mingw-w64 for the ZIP's bitness) loads its bin/zelquant.dll (and
  bin/zelquant_ext.dll, for the put) under
  Wine (cmake/wine-run.sh; a ZIP whose bitness Wine cannot run here is
  reported as not run).
"""
import glob
import json
import os
import re
import shutil
import subprocess
import struct
import sys
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
CLASSIC = "10.450575619322287"
CLASSIC_PUT = "5.5735180693936854"
PRICE = f"import zelquant; print(repr(zelquant.bsc(100.0, 100.0, 1.0, 0.05, 0.2)))"
IMPLIED = ("import zelquant; s = zelquant.implied_vol(10.450575619322287, 100.0, 100.0, 1.0, 0.05);"
           " print(repr(zelquant.bsc(100.0, 100.0, 1.0, 0.05, s)), abs(s - 0.2) < 1e-12)")
NODE = """
import('zelquant').then(async ({ load, loadArrays }) => {
  const zq = await load();
  const za = await loadArrays();
  const sigma = za.implied_vol(10.450575619322287, 100, 100, 1, 0.05);
  console.log(String(zq.bsc(100, 100, 1, 0.05, 0.2)), String(za.bsc(100, 100, 1, 0.05, sigma)));
});
"""


def run(*cmd, **kw):
    print("+", " ".join(str(c) for c in cmd), flush=True)
    return subprocess.run([str(c) for c in cmd], check=True, stdout=subprocess.PIPE, text=True,
                          **kw).stdout


def one(dist, pattern):
    found = glob.glob(os.path.join(dist, pattern))
    if len(found) != 1:
        raise SystemExit(f"{dist}: expected one {pattern}, found {found}")
    return found[0]


def check_sums(dist, errors):
    listed = set(re.findall(r"^[0-9a-f]{64}  (\S+)$", open(os.path.join(dist, "SHA256SUMS")).read(),
                            re.M))
    present = set(os.listdir(dist)) - {"SHA256SUMS"}
    if listed != present:
        errors.append(f"SHA256SUMS lists {sorted(listed)}, dist holds {sorted(present)}")
    run("sha256sum", "--quiet", "-c", "SHA256SUMS", cwd=dist)


def check_debug_link(wheel, debug, work, errors):
    """The wheel's extension is stripped, and its .gnu_debuglink names the
    .debug file beside the wheel, with that file's CRC-32; the .debug file
    holds the debug information."""
    with zipfile.ZipFile(wheel) as z:
        (core,) = [n for n in z.namelist() if re.match(r"zelquant/_core\..*\.so$", n)]
        path = z.extract(core, work)
    sections = run("readelf", "-S", "-W", path)
    if ".debug_info" in sections or ".symtab" in sections:
        errors.append(f"{core} in {os.path.basename(wheel)} is not stripped")
    link = os.path.join(work, "debuglink")
    run("objcopy", "--dump-section", f".gnu_debuglink={link}", path)
    with open(link, "rb") as f:
        data = f.read()
    name = data[:data.index(b"\0")].decode()
    with open(debug, "rb") as f:
        crc = zlib.crc32(f.read())
    if name != os.path.basename(debug) or struct.unpack("<I", data[-4:])[0] != crc:
        errors.append(f"{core}'s .gnu_debuglink names {name} (CRC {data[-4:].hex()}), "
                      f"not {os.path.basename(debug)} as it is")
    if ".debug_info" not in run("readelf", "-S", "-W", debug):
        errors.append(f"{os.path.basename(debug)} holds no debug information")


def check_python(artifact, work, errors):
    venv = os.path.join(work, "venv")
    run("/usr/bin/python3", "-m", "venv", "--system-site-packages", venv)
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1")
    run(os.path.join(venv, "bin", "pip"), "install", "--no-build-isolation", "--no-deps", artifact,
        env=env)
    python = os.path.join(venv, "bin", "python")
    got = run(python, "-c", PRICE, cwd=work).strip()
    implied = run(python, "-c", IMPLIED, cwd=work).split()
    if got != CLASSIC or implied != [CLASSIC, "True"]:
        errors.append(f"{os.path.basename(artifact)}: bsc {got}, round trip {implied}")


def check_npm(tarball, work, errors):
    with open(os.path.join(work, "package.json"), "w") as f:
        json.dump({"name": "scratch-app", "private": True, "type": "module"}, f)
    run("npm", "install", "--offline", "--no-audit", "--no-fund", os.path.abspath(tarball), cwd=work)
    got = run("node", "-e", NODE, cwd=work).split()
    if got != [CLASSIC, CLASSIC]:
        errors.append(f"{os.path.basename(tarball)}: node printed {got}")


def check_debs(dist, work, errors):
    root, admin = os.path.join(work, "root"), os.path.join(work, "root", "var", "lib", "dpkg")
    for d in ("info", "updates"):
        os.makedirs(os.path.join(admin, d))
    open(os.path.join(admin, "status"), "w").close()
    debs = sorted(glob.glob(os.path.join(dist, "*.deb")))
    # libc6 is this system's, not the throwaway root's: its dependency only.
    run("dpkg", f"--root={root}", "--force-not-root", "--force-depends", "--install", *debs)
    installed = run("dpkg-query", f"--admindir={admin}", "-W", "-f", "${Package} ${Status}\n")
    if len(re.findall(r"install ok installed", installed)) != len(debs):
        errors.append(f".debs not all installed: {installed}")
    arch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
    for name, function, want in (("libzelquant.so.1", "bsc", CLASSIC),
                                 ("libzelquant_ext.so.1", "bsp", CLASSIC_PUT)):
        lib = os.path.join(root, "usr", "lib", arch, name)
        got = run("/usr/bin/python3", "-c", "import ctypes, sys; z = ctypes.CDLL(sys.argv[1]); "
                  "f = getattr(z, sys.argv[2]); f.argtypes = [ctypes.c_double] * 5; "
                  "f.restype = ctypes.c_double; print(repr(f(100, 100, 1, 0.05, 0.2)))",
                  lib, function).strip()
        if got != repr(float(want)):
            errors.append(f"the .deb's {lib}: {function} {got}")
    for header in ("zelquant.h", "zelquant_ext.h"):
        if not os.path.isfile(os.path.join(root, "usr", "include", header)):
            errors.append(f"the -dev .debs installed no /usr/include/{header}")


def check_zip(archive, work, errors, notes):
    run("unzip", "-q", archive, "-d", work)
    top = os.path.join(work, os.path.basename(archive)[:-4])
    bits = "64" if archive.endswith("win64.zip") else "32"
    cc = "x86_64-w64-mingw32-gcc" if bits == "64" else "i686-w64-mingw32-gcc"
    host = os.path.join(work, f"win_host{bits}.exe")
    run(cc, "-O2", "-municode", "-I", os.path.join(top, "include"), os.path.join(HERE, "win_host.c"),
        "-o", host)
    wine = os.path.join(SOURCE, "cmake", "wine-run.sh")
    for dll, function, want in (("zelquant.dll", "bsc", CLASSIC),
                                ("zelquant_ext.dll", "bsp", CLASSIC_PUT)):
        result = subprocess.run([wine, host, os.path.join(top, "bin", dll), function],
                                stdout=subprocess.PIPE, text=True)
        if result.returncode == 77:
            notes.append(f"{os.path.basename(archive)}: Wine cannot run {bits}-bit programs here")
            return
        if result.returncode != 0 or result.stdout.strip() != want:
            errors.append(f"{os.path.basename(archive)}: {dll}'s {function} gave "
                          f"{result.stdout.strip()!r} (exit {result.returncode})")


def main(dist):
    dist = os.path.abspath(dist)
    errors, notes = [], []
    check_sums(dist, errors)
    with tempfile.TemporaryDirectory(prefix="zelquant-release-") as tmp:
        def place(name):
            path = os.path.join(tmp, name)
            os.makedirs(path)
            return path
        check_python(one(dist, "zelquant-*.whl"), place("wheel"), errors)
        check_debug_link(one(dist, "zelquant-*.whl"), one(dist, "zelquant-*.debug"),
                         place("debug"), errors)
        check_python(one(dist, "zelquant-*.tar.gz"), place("sdist"), errors)
        check_npm(one(dist, "zelquant-*.tgz"), place("npm"), errors)
        check_debs(dist, place("deb"), errors)
        for bits in ("win32", "win64"):
            check_zip(one(dist, f"zelquant-*-{bits}.zip"), place(bits), errors, notes)
    for note in notes:
        print("not run:", note)
    if errors:
        raise SystemExit("\n".join(errors))
    print(f"every artifact of {dist} installs and prices bsc(100, 100, 1, 0.05, 0.2) = {CLASSIC}")


if __name__ == "__main__":
    main(*sys.argv[1:])
