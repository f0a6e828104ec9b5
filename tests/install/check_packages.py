#!/usr/bin/env python3
"""Builds the release packages with CPack and checks what they hold.

    check_packages.py --cpack CPACK --config CPackConfig.cmake --out DIR --version V deb|zip

deb: libzelquant<major> holds the library and its SONAME link,
     libzelquant-dev the header, the unversioned link, the CMake package and
     zelquant.pc; their control fields, shlibs and ldconfig call; both are
     unpacked (dpkg-deb -x) into a scratch root, where the library must load,
     price the reference calls and export exactly the four functions.
zip: zelquant-V-win32.zip or -win64.zip holds the DLL, the header,
     zelquant.def, an import library and README-Windows.md (the README's
     Windows section; while README.md has none, the test reports itself skipped
     after checking the rest).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
PYTHON = sys.executable


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, text=True, **kw).stdout


def fail(msg):
    raise SystemExit(msg)


def build(args, generator):
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    log = run(args.cpack, "-G", generator, "--config", args.config, "-B", args.out)
    print(log)
    return sorted(f for f in os.listdir(args.out) if f.endswith("." + generator.lower()))


def cache_value(config, name):
    with open(os.path.join(os.path.dirname(config), "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    fail(f"{name} not in the build's cache")


def deb_listing(deb):
    """Files and links of a .deb, without its directories."""
    entries = set()
    for line in run("dpkg-deb", "-c", deb).splitlines():
        mode, path = line.split()[0], line.split(None, 5)[5]
        if mode.startswith("d"):
            continue
        entries.add(path[2:] if path.startswith("./") else path)
    return entries


def check_deb(args):
    version, major = args.version, args.version.split(".")[0]
    arch = run("dpkg", "--print-architecture").strip()
    libdir = "usr/" + cache_value(args.config, "CMAKE_INSTALL_LIBDIR")
    runtime, dev = f"libzelquant{major}", "libzelquant-dev"
    want_files = {
        f"{runtime}_{version}_{arch}.deb": {
            f"{libdir}/libzelquant.so.{version}",
            f"{libdir}/libzelquant.so.{major} -> libzelquant.so.{version}",
        },
        f"{dev}_{version}_{arch}.deb": {
            "usr/include/zelquant.h",
            f"{libdir}/libzelquant.so -> libzelquant.so.{major}",
            f"{libdir}/cmake/zelquant/zelquantConfig.cmake",
            f"{libdir}/cmake/zelquant/zelquantConfigVersion.cmake",
            f"{libdir}/cmake/zelquant/zelquantTargets.cmake",
            f"{libdir}/cmake/zelquant/zelquantTargets-release.cmake",
            f"{libdir}/pkgconfig/zelquant.pc",
        },
    }
    debs = build(args, "DEB")
    if debs != sorted(want_files):
        fail(f"CPack made {debs}, expected {sorted(want_files)}")
    errors = []
    for name, want in want_files.items():
        deb = os.path.join(args.out, name)
        got = {re.sub(r"zelquantTargets-\w+\.cmake", "zelquantTargets-release.cmake", e)
               for e in deb_listing(deb)}
        print(f"{name}:\n  " + "\n  ".join(sorted(got)))
        if got != want:
            errors.append(f"{name}: missing {sorted(want - got)}, unexpected {sorted(got - want)}")

    def field(name, key):
        return run("dpkg-deb", "-f", os.path.join(args.out, name), key).strip()

    rt, dv = sorted(want_files)[1], sorted(want_files)[0]
    for deb, pkg, section in ((rt, runtime, "libs"), (dv, dev, "libdevel")):
        for key, value in (("Package", pkg), ("Version", version), ("Architecture", arch),
                           ("Section", section)):
            if field(deb, key) != value:
                errors.append(f"{deb}: {key} is {field(deb, key)!r}, not {value!r}")
    # With its own exp and log the library needs no other library at all.
    if "--own-libm" in args.elf_option:
        if field(rt, "Depends"):
            errors.append(f"{rt}: Depends is {field(rt, 'Depends')!r}, not empty")
    elif not re.fullmatch(r"libc6 \(>= [\d.]+\)", field(rt, "Depends")):
        errors.append(f"{rt}: Depends is {field(rt, 'Depends')!r}, not libc6 (>= ...)")
    if field(dv, "Depends") != f"{runtime} (= {version})":
        errors.append(f"{dv}: Depends is {field(dv, 'Depends')!r}")

    control = os.path.join(args.out, "control")
    run("dpkg-deb", "-e", os.path.join(args.out, rt), control)
    with open(os.path.join(control, "shlibs"), encoding="utf-8") as f:
        shlibs = f.read().split()
    if shlibs != ["libzelquant", major, runtime, "(=", version + ")"]:
        errors.append(f"{rt}: shlibs is {' '.join(shlibs)!r}")
    with open(os.path.join(control, "postinst"), encoding="utf-8") as f:
        if "ldconfig" not in f.read():
            errors.append(f"{rt}: postinst does not run ldconfig")

    # Unpack both as dpkg would, and use what was unpacked.
    root = os.path.join(args.out, "root")
    for deb in want_files:
        run("dpkg-deb", "-x", os.path.join(args.out, deb), root)
    link = os.path.join(root, libdir, "libzelquant.so")
    if not os.path.isfile(link):
        errors.append(f"{link} does not lead to the library")
    lib = os.path.join(root, libdir, f"libzelquant.so.{major}")
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/binary/check_elf.py"), lib,
                    f"libzelquant.so.{major}", *args.elf_option], check=True)
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/hosts/check_host.py"),
                    "--env", f"ZELQUANT_LIBRARY={lib}", "--", PYTHON,
                    os.path.join(SOURCE, "examples/python/price_host.py")], check=True)
    if errors:
        fail("\n".join(errors))


def check_zip(args):
    version = args.version
    zips = build(args, "ZIP")
    names = [f"zelquant-{version}-{w}.zip" for w in ("win32", "win64")]
    if len(zips) != 1 or zips[0] not in names:
        fail(f"CPack made {zips}, expected one of {names}")
    archive = os.path.join(args.out, zips[0])
    top = zips[0][:-4] + "/"
    listing = run("unzip", "-l", archive)
    print(listing)
    entries = set(re.findall(r"\s(\S+)\s*$", listing, re.M))
    entries = {e[len(top):] for e in entries if e.startswith(top)}
    errors = []
    for want in ("bin/zelquant.dll", "include/zelquant.h", "lib/zelquant.def", "README-Windows.md"):
        if want not in entries:
            errors.append(f"{zips[0]} lacks {want}")
    if not any(re.fullmatch(r"lib/(lib)?zelquant(\.dll)?\.(a|lib)", e) for e in entries):
        errors.append(f"{zips[0]} has no import library in lib/")
    with open(os.path.join(SOURCE, "src/module/zelquant.def"), encoding="utf-8") as f:
        if run("unzip", "-p", archive, top + "lib/zelquant.def") != f.read():
            errors.append("lib/zelquant.def differs from src/module/zelquant.def")
    if errors:
        fail("\n".join(errors))
    readme = run("unzip", "-p", archive, top + "README-Windows.md")
    if not re.search(r"^## Windows", readme, re.M):
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            if not re.search(r"^## Windows", f.read(), re.M):
                print("README.md has no '## Windows' section yet: README-Windows.md not checked")
                sys.exit(77)
        fail("README-Windows.md lacks the README's Windows section")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--config", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--elf-option", action="append", default=[],
                   help="passed on to check_elf.py (e.g. --entry-points)")
    p.add_argument("kind", choices=["deb", "zip"])
    args = p.parse_args()
    (check_deb if args.kind == "deb" else check_zip)(args)
    print(f"{args.kind} packages are complete")


if __name__ == "__main__":
    main()
