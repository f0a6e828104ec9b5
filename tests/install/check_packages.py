#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Builds the release packages with CPack and checks what they hold.

    check_packages.py --cpack CPACK --config CPackConfig.cmake --out DIR --version V deb|zip

deb: libzelquant<major> holds the library and its SONAME link,
     libzelquant-dev the header, the unversioned link, the CMake package and
     zelquant.pc, libzelquant-ext<major> and libzelquant-ext-dev the same of
     the extended library (its CMake targets and zelquant_ext.pc), in the
     multiarch library directory, and each its copyright
     (the licence of LICENSE) and changelog; their control fields, shlibs and
     ldconfig trigger; lintian (when given) finds nothing to report; all are
     unpacked (dpkg-deb -x) into a scratch root, where the library must load,
     price the reference calls and export exactly the four functions (the
     extended library exactly those of zelquant_ext.def); and a
     program built against the library, packaged with the Depends that
     dpkg-shlibdeps derives from the shlibs, stays installed and working when
     a later release of the same SONAME replaces the library (apt's plan
     removes nothing; dpkg upgrades it in a throwaway root of its own).
zip: zelquant-V-win32.zip or -win64.zip holds exactly the DLL, the header,
     the two import libraries, the same four of zelquant_ext, zelquant.bas,
     LICENSE and README.txt, and that
     README names no file the archive lacks.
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
    ext_runtime, ext_dev = f"libzelquant-ext{major}", "libzelquant-ext-dev"
    multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
    if libdir != f"usr/lib/{multiarch}":
        fail(f"the library directory is {libdir}, not Debian's multiarch usr/lib/{multiarch}")
    docs = lambda pkg: {f"usr/share/doc/{pkg}/copyright", f"usr/share/doc/{pkg}/changelog.gz"}
    want_files = {
        f"{runtime}_{version}_{arch}.deb": {
            f"{libdir}/libzelquant.so.{version}",
            f"{libdir}/libzelquant.so.{major} -> libzelquant.so.{version}",
            *docs(runtime),
        },
        f"{dev}_{version}_{arch}.deb": {
            *docs(dev),
            "usr/include/zelquant.h",
            f"{libdir}/libzelquant.so -> libzelquant.so.{major}",
            f"{libdir}/cmake/zelquant/zelquantConfig.cmake",
            f"{libdir}/cmake/zelquant/zelquantConfigVersion.cmake",
            f"{libdir}/cmake/zelquant/zelquantTargets.cmake",
            f"{libdir}/cmake/zelquant/zelquantTargets-release.cmake",
            f"{libdir}/pkgconfig/zelquant.pc",
        },
        f"{ext_runtime}_{version}_{arch}.deb": {
            f"{libdir}/libzelquant_ext.so.{version}",
            f"{libdir}/libzelquant_ext.so.{major} -> libzelquant_ext.so.{version}",
            *docs(ext_runtime),
        },
        f"{ext_dev}_{version}_{arch}.deb": {
            *docs(ext_dev),
            "usr/include/zelquant_ext.h",
            f"{libdir}/libzelquant_ext.so -> libzelquant_ext.so.{major}",
            f"{libdir}/cmake/zelquant/zelquantExtTargets.cmake",
            f"{libdir}/cmake/zelquant/zelquantExtTargets-release.cmake",
            f"{libdir}/pkgconfig/zelquant_ext.pc",
        },
    }
    debs = build(args, "DEB")
    if debs != sorted(want_files):
        fail(f"CPack made {debs}, expected {sorted(want_files)}")
    errors = []
    for name, want in want_files.items():
        deb = os.path.join(args.out, name)
        got = {re.sub(r"(zelquant(?:Ext)?Targets)-\w+\.cmake", r"\1-release.cmake", e)
               for e in deb_listing(deb)}
        print(f"{name}:\n  " + "\n  ".join(sorted(got)))
        if got != want:
            errors.append(f"{name}: missing {sorted(want - got)}, unexpected {sorted(got - want)}")

    def field(name, key):
        return run("dpkg-deb", "-f", os.path.join(args.out, name), key).strip()

    deb_of = lambda pkg: f"{pkg}_{version}_{arch}.deb"
    rt, dv = deb_of(runtime), deb_of(dev)
    ext_rt, ext_dv = deb_of(ext_runtime), deb_of(ext_dev)
    for deb, pkg, section in ((rt, runtime, "libs"), (dv, dev, "libdevel"),
                              (ext_rt, ext_runtime, "libs"), (ext_dv, ext_dev, "libdevel")):
        for key, value in (("Package", pkg), ("Version", version), ("Architecture", arch),
                           ("Section", section)):
            if field(deb, key) != value:
                errors.append(f"{deb}: {key} is {field(deb, key)!r}, not {value!r}")
    for deb in (rt, ext_rt):
        if not re.fullmatch(r"libc6 \(>= [\d.]+\)", field(deb, "Depends")):
            errors.append(f"{deb}: Depends is {field(deb, 'Depends')!r}, not libc6 (>= ...)")
    for deb, depends in ((dv, f"{runtime} (= {version})"),
                         (ext_dv, f"{ext_runtime} (= {version}), {dev} (= {version})")):
        if field(deb, "Depends") != depends:
            errors.append(f"{deb}: Depends is {field(deb, 'Depends')!r}, not {depends!r}")

    control = os.path.join(args.out, "control")
    for deb, pkg, soname in ((rt, runtime, "libzelquant"), (ext_rt, ext_runtime, "libzelquant_ext")):
        here = control if deb == rt else control + "-ext"
        run("dpkg-deb", "-e", os.path.join(args.out, deb), here)
        with open(os.path.join(here, "shlibs"), encoding="utf-8") as f:
            shlibs = f.read().split()
        if shlibs != [soname, major, pkg, "(>=", version + ")"]:
            errors.append(f"{deb}: shlibs is {' '.join(shlibs)!r}")
        with open(os.path.join(here, "triggers"), encoding="utf-8") as f:
            if f.read().split() != ["activate-noawait", "ldconfig"]:
                errors.append(f"{deb}: the triggers file does not activate ldconfig")
        for script in ("preinst", "postinst", "prerm", "postrm"):
            if os.path.exists(os.path.join(here, script)):
                errors.append(f"{deb}: has a {script} script (ldconfig runs by the trigger)")
    for name in want_files:
        description = field(name, "Description").splitlines()
        if (len(description) < 3 or description[0].strip() in " ".join(description[1:])
                or any(line.lstrip().startswith(";") for line in description)):
            errors.append(f"{name}: Description is {description!r}")
    synopses = [field(name, "Description").splitlines()[0] for name in want_files]
    if len(set(synopses)) != len(synopses):
        errors.append(f"two packages have the same synopsis: {synopses}")

    if args.lintian:
        # Everything lintian reports at warning level or above is an error here;
        # info and pedantic tags are printed, not counted.
        debs = [os.path.join(args.out, name) for name in sorted(want_files)]
        out = subprocess.run([args.lintian, "--fail-on", "warning", "--display-info",
                              *debs], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True)
        print("lintian:\n" + (out.stdout or "  (nothing to report)\n"))
        if out.returncode != 0:
            errors.append("lintian reports warnings or errors:\n" + out.stdout)

    # Unpack both as dpkg would, and use what was unpacked.
    root = os.path.join(args.out, "root")
    for deb in want_files:
        run("dpkg-deb", "-x", os.path.join(args.out, deb), root)
    with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
        terms = " ".join(f.read().split("\n\n", 2)[2].split())
    for pkg in (runtime, dev, ext_runtime, ext_dev):
        with open(os.path.join(root, f"usr/share/doc/{pkg}/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        if "License: Expat" not in copyright_text or \
                terms not in " ".join(copyright_text.replace("\n .\n", "\n").split()):
            errors.append(f"{pkg}: copyright does not carry the terms of LICENSE")
    link = os.path.join(root, libdir, "libzelquant.so")
    if not os.path.isfile(link):
        errors.append(f"{link} does not lead to the library")
    lib = os.path.join(root, libdir, f"libzelquant.so.{major}")
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/binary/check_elf.py"), lib,
                    f"libzelquant.so.{major}", *args.elf_option], check=True)
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/binary/check_elf.py"),
                    "--def", os.path.join(SOURCE, "src/module/zelquant_ext.def"),
                    os.path.join(root, libdir, f"libzelquant_ext.so.{major}"),
                    f"libzelquant_ext.so.{major}", *args.elf_option], check=True)
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/hosts/check_host.py"),
                    "--env", f"ZELQUANT_LIBRARY={lib}", "--", PYTHON,
                    os.path.join(SOURCE, "examples/python/price_host.py")], check=True)
    errors += check_upgrade(args, os.path.join(args.out, rt), control, root, libdir)
    if errors:
        fail("\n".join(errors))


def check_upgrade(args, runtime_deb, control, unpacked, libdir):
    """A consumer of release `version` through a later release of the same
    SONAME: the consumer is built against the unpacked packages, its Depends
    comes from dpkg-shlibdeps reading the runtime package's shlibs, and the
    later release is the runtime package with only its version raised."""
    version = args.version
    arch = run("dpkg", "--print-architecture").strip()
    work = os.path.join(args.out, "upgrade")
    consumer = os.path.join(work, "debian", "zelquant-consumer")
    os.makedirs(os.path.join(consumer, "DEBIAN"))
    os.makedirs(os.path.join(consumer, "usr", "bin"))
    program = os.path.join(consumer, "usr", "bin", "zelquant-consumer")
    run(args.cc, "-I", os.path.join(unpacked, "usr/include"),
        os.path.join(SOURCE, "examples/pkgconfig/price_host.c"),
        "-L", os.path.join(unpacked, libdir), "-lzelquant", "-o", program)
    with open(os.path.join(work, "debian", "control"), "w", encoding="utf-8") as f:
        f.write("Source: zelquant-consumer\n\nPackage: zelquant-consumer\nArchitecture: any\n")
    depends = run("dpkg-shlibdeps", "-O", "-L" + os.path.join(control, "shlibs"),
                  "-l" + os.path.join(unpacked, libdir), program, cwd=work)
    depends = depends.strip().split("=", 1)[1]
    print(f"a program built against {version} depends on: {depends}")
    with open(os.path.join(consumer, "DEBIAN", "control"), "w", encoding="utf-8") as f:
        f.write(f"Package: zelquant-consumer\nVersion: 1\nArchitecture: {arch}\n"
                f"Maintainer: none <none@example.org>\nDepends: {depends}\n"
                f"Description: a program built against libzelquant\n")
    consumer_deb = os.path.join(work, "zelquant-consumer_1.deb")
    run("dpkg-deb", "--root-owner-group", "--build", consumer, consumer_deb)

    major, minor, _ = version.split(".")
    later = f"{major}.{int(minor) + 1}.0"
    tree = os.path.join(work, "later")
    run("dpkg-deb", "--raw-extract", runtime_deb, tree)
    control_file = os.path.join(tree, "DEBIAN", "control")
    with open(control_file, encoding="utf-8") as f:
        text = re.sub(r"^Version: .*$", f"Version: {later}", f.read(), flags=re.M)
    with open(control_file, "w", encoding="utf-8") as f:
        f.write(text)
    later_deb = os.path.join(work, f"libzelquant{major}_{later}_{arch}.deb")
    run("dpkg-deb", "--root-owner-group", "--build", tree, later_deb)

    # The throwaway root's package database: the system's C library (as a
    # record only: its files are the system's) and then the two packages.
    root = os.path.join(work, "root")
    admin = os.path.join(root, "var/lib/dpkg")
    for d in ("info", "updates"):
        os.makedirs(os.path.join(admin, d))
    libc = run("dpkg-query", "-W", "-f", "${Version}", f"libc6:{arch}")
    with open(os.path.join(admin, "status"), "w", encoding="utf-8") as f:
        f.write(f"Package: libc6\nStatus: install ok installed\nArchitecture: {arch}\n"
                f"Multi-Arch: same\nVersion: {libc}\nMaintainer: none <none@example.org>\n"
                f"Description: the C library of this system\n")
    for suffix in ("list", "md5sums"):
        open(os.path.join(admin, "info", f"libc6:{arch}.{suffix}"), "w").close()
    dpkg = ["dpkg", f"--root={root}", "--force-not-root"]
    run(*dpkg, "--install", runtime_deb, consumer_deb)

    errors = []
    # What apt would do to install the later release here.
    apt_dir = os.path.join(work, "apt")
    os.makedirs(os.path.join(apt_dir, "lists", "partial"))
    os.makedirs(os.path.join(apt_dir, "sources.list.d"))
    open(os.path.join(apt_dir, "sources.list"), "w").close()
    plan = run("apt-get", "--simulate", "-o", f"Dir::State::status={admin}/status",
               "-o", f"Dir::State::Lists={apt_dir}/lists", "-o", f"Dir::Cache={apt_dir}",
               "-o", f"Dir::Etc::SourceList={apt_dir}/sources.list",
               "-o", f"Dir::Etc::SourceParts={apt_dir}/sources.list.d",
               "-o", "Debug::NoLocking=1", "install", later_deb)
    print(plan)
    if re.search(r"^Remv ", plan, re.M):
        errors.append(f"installing {later} with apt removes: "
                      + ", ".join(re.findall(r"^Remv (\S+)", plan, re.M)))
    run(*dpkg, "--install", later_deb)
    states = run("dpkg-query", f"--admindir={admin}", "-W", "-f",
                 "${Package} ${Version} ${db:Status-Abbrev}\n")
    want = {f"libzelquant{major}": f"{later} ii", "zelquant-consumer": "1 ii"}
    got = {line.split()[0]: " ".join(line.split()[1:]) for line in states.splitlines()}
    for package, state in want.items():
        if got.get(package) != state:
            errors.append(f"after dpkg installs {later}: {package} is {got.get(package)!r}, "
                          f"expected {state!r}")
    subprocess.run([PYTHON, os.path.join(SOURCE, "tests/hosts/check_host.py"),
                    "--env", f"LD_LIBRARY_PATH={os.path.join(root, libdir)}", "--",
                    os.path.join(root, "usr/bin/zelquant-consumer")], check=True)
    return errors


# What the archive's README.txt must tell a spreadsheet user, and a phrase
# that shows it does.
README_TOPICS = {
    "save as a macro-enabled workbook": ".xlsm",
    "trust the folder": "Trusted Locations",
    "or sign the macro": "Digital Signature",
    "how macro security affects the Declare statements": "no Declare is used",
    "where the DLL goes for 32-bit Office": "win32\\zelquant.dll",
    "where the DLL goes for 64-bit Office": "win64\\zelquant.dll",
    "where the extended DLL goes": "win64\\zelquant_ext.dll",
    "the Greeks in a cell, of a put": "ZQ_DELTA(100, 100, 1, 0.05, 0.2, TRUE)",
    "how a NaN shows in a cell": "#NUM!",
    "how to price a range at once": "ZQ_BSC_RANGE",
    "array entry in Excel without spilling": "Ctrl+Shift+Enter",
}
# Files the README names that are the system's or the user's, not the archive's.
NOT_IN_ARCHIVE = {"stdio.h"}
# The kinds of file the archive holds, as the README may name them.
FILE_NAME = re.compile(r"[\w.-]+(?:\\[\w.-]+)*\.(?:dll|lib|a|h|bas|txt)\b|\bLICENSE\b")


def check_readme(readme, bits, entries, errors):
    """README.txt: plain ASCII text with Windows line ends (Notepad), the
    bitness in its title, only files the archive holds, every topic."""
    if b"\n" in readme.replace(b"\r\n", b"") or b"\r" in readme.replace(b"\r\n", b""):
        errors.append("README.txt has line ends other than CR LF")
    try:
        text = readme.decode("ascii")
    except UnicodeDecodeError as e:
        errors.append(f"README.txt is not ASCII: {e}")
        return
    if re.search(r"@\w+@", text):
        errors.append("README.txt has a variable left unreplaced")
    if f"{bits}-bit" not in text.split("\r\n", 1)[0]:
        errors.append(f"README.txt's title does not say {bits}-bit")
    basenames = {e.rsplit("/", 1)[-1] for e in entries}
    for name in sorted(set(FILE_NAME.findall(text)) - NOT_IN_ARCHIVE):
        if name.replace("\\", "/").rsplit("/", 1)[-1] not in basenames:
            errors.append(f"README.txt names {name}, which the archive does not hold")
    for topic, phrase in README_TOPICS.items():
        if phrase not in text:
            errors.append(f"README.txt does not tell {topic} (no {phrase!r})")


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
    entries = {e[len(top):] for e in entries if e.startswith(top) and not e.endswith("/")}
    want = {"bin/zelquant.dll", "include/zelquant.h", "lib/zelquant.lib",
            "lib/libzelquant.dll.a", "bin/zelquant_ext.dll", "include/zelquant_ext.h",
            "lib/zelquant_ext.lib", "lib/libzelquant_ext.dll.a", "zelquant.bas", "LICENSE",
            "README.txt"}
    errors = []
    if entries != want:
        errors.append(f"{zips[0]}: missing {sorted(want - entries)}, "
                      f"unexpected {sorted(entries - want)}")
    for inside, source in (("LICENSE", "LICENSE"), ("zelquant.bas", "examples/vba/zelquant.bas"),
                           ("include/zelquant.h", "include/zelquant.h"),
                           ("include/zelquant_ext.h", "include/zelquant_ext.h")):
        with open(os.path.join(SOURCE, source), "rb") as f:
            if inside in entries and subprocess.run(
                    ["unzip", "-p", archive, top + inside], check=True,
                    stdout=subprocess.PIPE).stdout != f.read():
                errors.append(f"{inside} differs from {source}")
    if "README.txt" in entries:
        readme = subprocess.run(["unzip", "-p", archive, top + "README.txt"], check=True,
                                stdout=subprocess.PIPE).stdout
        check_readme(readme, "64" if zips[0].endswith("win64.zip") else "32", entries, errors)
    if errors:
        fail("\n".join(errors))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpack", required=True)
    p.add_argument("--config", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--version", required=True)
    p.add_argument("--lintian", help="run this lintian over the .deb files")
    p.add_argument("--cc", default="cc", help="the C compiler of the consumer program")
    p.add_argument("--elf-option", action="append", default=[],
                   help="passed on to check_elf.py (e.g. --entry-points)")
    p.add_argument("kind", choices=["deb", "zip"])
    args = p.parse_args()
    (check_deb if args.kind == "deb" else check_zip)(args)
    print(f"{args.kind} packages are complete")


if __name__ == "__main__":
    main()
