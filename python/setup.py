# SPDX-License-Identifier: MIT
"""Builds zelquant._core from the library's own kernel sources.

The kernels (src/ of the repository: libm/, simd/, kernels/) are compiled as
the shared library compiles them: with the compile settings CMake reads from
src/kernel_flags.json, and the library's own exp and log, so that every
result is the library's bit for bit on every processor and in every rounding
mode.

Where the kernels come from: in a checkout, from the repository around this
folder (pip install ./python, python3 -m build python). An sdist carries a
copy of them under vendor/, written by the sdist command below, so a wheel
can be built from it anywhere.

The docstrings compiled into the extension are those of the type stubs
(src/zelquant/_core.pyi), written out as a C++ header when the extension is
built.

The environment:
- ZELQUANT_LIBM=system builds with the C library's exp and log instead of
  the library's own (glibc's differ by processor), as the CMake option of the
  same name does; ZELQUANT_LIBM=own, or nothing, the library's own.
- CFLAGS, CXXFLAGS, CPPFLAGS, LDFLAGS, CC, CXX and LDSHARED, and Python's own
  build flags (sysconfig), must not hold a flag that changes double
  arithmetic (the "refused" list of src/kernel_flags.json: x87 arithmetic,
  the fast-math family, contraction into fused multiply-adds): the build
  stops and says which variable holds it.
"""
import ast
import inspect
import json
import os
import platform
import re
import shutil
import struct
import sys
import sysconfig
import tempfile
from pathlib import Path


def missing_build_requirement(error):
    """What to do when the Python that runs the build lacks NumPy or
    setuptools: the extension is compiled against NumPy's headers."""
    return (f"zelquant: the Python that builds the package, {sys.executable} "
            f"(Python {platform.python_version()}), has no {error.name}: {error}.\n"
            "The extension is compiled against NumPy (1.24 or later; tested with NumPy 1.24, "
            "Debian 12's) and built by setuptools, both of which must be importable by that Python.\n"
            "- On Debian or Ubuntu: apt-get install python3-numpy python3-setuptools python3-wheel "
            "python3-venv python3-dev, and use Debian's /usr/bin/python3 (for a virtual environment: "
            "/usr/bin/python3 -m venv --system-site-packages build/venv).\n"
            "- With another Python (pyenv, conda, python.org): install numpy, setuptools and wheel "
            "into it (python3 -m pip install numpy setuptools wheel), or let pip fetch them: "
            "pip install ./python without --no-build-isolation.")


try:
    import numpy
    from setuptools import Extension, setup
    from setuptools.command.build_ext import build_ext
    from setuptools.command.sdist import sdist
    from setuptools.errors import CompileError, LinkError
except ImportError as missing:
    if missing.name not in ("numpy", "setuptools"):
        raise
    sys.exit(missing_build_requirement(missing))

HERE = Path(__file__).resolve().parent
VENDOR = HERE / "vendor"
STUBS = HERE / "src" / "zelquant" / "_core.pyi"
FLAGS_FILE = "kernel_flags.json"


def in_sdist():
    return (VENDOR / "src").is_dir()


def source_dir():
    """The kernels' include root: src/ of the repository, or the sdist's copy."""
    src = (VENDOR if in_sdist() else HERE.parent) / "src"
    if not (src / "kernels" / "batch.h").is_file() or not (src / FLAGS_FILE).is_file():
        sys.exit(f"zelquant: kernel sources not found in {src}: build from the "
                 "repository's python/ folder or from an sdist")
    return src


def kernel_headers(src):
    return sorted(p for p in src.rglob("*.h"))


def version():
    """The version of project() in the repository's CMakeLists.txt; an sdist
    has it in PKG-INFO."""
    if in_sdist():
        text, pattern = (HERE / "PKG-INFO").read_text(), r"^Version:\s*(\S+)"
    else:
        text = (HERE.parent / "CMakeLists.txt").read_text()
        pattern = r"project\(\s*zelquant\s+VERSION\s+([0-9.]+)"
    m = re.search(pattern, text, re.M)
    if not m:
        sys.exit("zelquant: no version found")
    return m.group(1)


# The oldest NumPy the package is tested with: Debian 12's, 1.24.
OLDEST_NUMPY = "1.24"


def numpy_requirement():
    """From the oldest tested NumPy up to the next major version after the
    one the wheel is built against: an extension compiled against NumPy 1.x
    cannot be imported under NumPy 2 (the C ABI changed with the major
    version), so a wheel built against 1.x says <2."""
    major = int(numpy.__version__.split(".")[0])
    return f"numpy>={OLDEST_NUMPY},<{major + 1}"


# The package's own settings, beside the kernels' (kernel_flags.json): the
# language, the optimisation and the warnings. -Wno-psabi as in
# cmake/ZelquantWarnings.cmake: the kernels' wide lane types are only ever
# passed between always-inlined helpers.
GNU_FLAGS = ["-std=c++17", "-O3", "-fvisibility=hidden", "-Wall", "-Wextra", "-Wno-psabi"]

# Where a compiler or linker flag can come from: the environment variables
# setuptools adds to a build, and Python's own build settings.
FLAG_VARIABLES = ("CC", "CXX", "CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "LDSHARED")
SYSCONFIG_VARIABLES = ("CC", "CXX", "CFLAGS", "CCSHARED", "LDSHARED", "LDFLAGS", "OPT")

# glibc's entry points behind exp and log, with ZELQUANT_LIBM=system (see
# cmake/ZelquantLibm.cmake and src/libm/libm.h): the version they are bound
# to on x86-64.
GLIBC_FINITE_VERSION = '"GLIBC_2.15"'
PROBE = """
#include "libm/libm.h"
int main(int argc, char**) {
  return zq::math::exp(argc) > 0.0 && zq::math::log(argc) >= 0.0 ? 0 : 1;
}
"""


def kernel_settings(src, x86_32=None):
    """The kernels' compile options for this platform, and the substrings of
    the flags that must not reach them, from src/kernel_flags.json."""
    table = json.loads((src / FLAGS_FILE).read_text(encoding="utf-8"))
    if x86_32 is None:
        x86_32 = sysconfig.get_platform() in ("linux-i686", "win32", "mingw_i686") or (
            platform.machine().lower() in ("i386", "i486", "i586", "i686", "x86")
            and struct.calcsize("P") == 4)
    options = list(table["options"]) + list(table["native"])
    if x86_32:
        options += list(table["x86_32"])
    return options, list(table["refused"])


def refused_flags(refused, environ=os.environ, config=sysconfig.get_config_var):
    """[(where, flag)] of every flag that changes double arithmetic, in the
    environment and in Python's own build settings: a flag that holds a
    refused string, in any case (-Ofast and -ofast), as CMake matches them."""
    found = []
    for where, value in ([(f"the environment variable {v}", environ.get(v)) for v in FLAG_VARIABLES] +
                         [(f"Python's build setting {v} (sysconfig)", config(v))
                          for v in SYSCONFIG_VARIABLES]):
        for flag in str(value or "").split():
            if any(r.lower() in flag.lower() for r in refused):
                found.append((where, flag))
    return found


def refusal_message(found):
    lines = ["zelquant: refusing to build: these compiler flags change the results of double "
             "arithmetic, which the package gives bit for bit as the library does:"]
    lines += [f"  {flag}  (from {where})" for where, flag in found]
    lines.append("Remove them and build again: for an environment variable, unset it or set it "
                 "without them (env -u CFLAGS pip install ./python); for Python's own build "
                 "settings, use a Python built without them. The kernels take their floating-point "
                 "settings from src/kernel_flags.json alone.")
    return "\n".join(lines)


def stub_docstrings(path=STUBS):
    """{name: docstring} of the module ("" for its own docstring) and of each
    name the stubs document: a function's docstring, or the string that
    follows a variable's annotation. A function's gets the text signature
    CPython reads from a builtin's docstring (name(...)\n--\n\n) in front."""
    tree = ast.parse(path.read_text(encoding="utf-8"))
    docs = {"": ast.get_docstring(tree)}
    for node, after in zip(tree.body, tree.body[1:] + [None]):
        if isinstance(node, ast.FunctionDef) and ast.get_docstring(node):
            args = node.args
            if args.posonlyargs or args.vararg or args.kwonlyargs or args.kwarg or args.defaults:
                sys.exit(f"zelquant: {path.name}: {node.name} must take its arguments by "
                         "position or name, without defaults, as the extension's function does")
            names = ", ".join(["$module"] + [a.arg for a in args.args])
            docs[node.name] = f"{node.name}({names})\n--\n\n" + ast.get_docstring(node)
        elif (isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)
              and isinstance(after, ast.Expr) and isinstance(after.value, ast.Constant)
              and isinstance(after.value.value, str)):
            docs[node.target.id] = inspect.cleandoc(after.value.value)
    return docs


def c_string(text):
    """text as C string literals, one a line."""
    def escape(line):
        out = []
        for ch in line:
            if ch in '\\"':
                out.append("\\" + ch)
            elif " " <= ch <= "~":
                out.append(ch)
            else:
                out.extend(f"\\{b:03o}" for b in ch.encode("utf-8"))
        return '"' + "".join(out)
    lines = text.split("\n")
    return "\n".join("    " + escape(line) + ('\\n"' if i < len(lines) - 1 else '"')
                     for i, line in enumerate(lines))


def docs_header(docs):
    """The C++ header of the docstrings: zqpy::docs::kModule for the module,
    k + the name in CamelCase for the rest (cdfN_simple: kCdfNSimple)."""
    out = ["// Docstrings of zelquant._core, written by setup.py from src/zelquant/_core.pyi.",
           "#pragma once", "", "namespace zqpy::docs {", ""]
    for name, text in docs.items():
        symbol = "k" + ("".join(p[:1].upper() + p[1:] for p in name.split("_")) or "Module")
        out += [f"inline constexpr const char {symbol}[] =", c_string(text) + ";", ""]
    return "\n".join(out + ["}  // namespace zqpy::docs", ""])


class BuildExt(build_ext):
    """Adds the kernels' compile settings and the choice of exp and log."""

    def finalize_options(self):
        super().finalize_options()
        # Always compile: an in-tree build/ from an earlier run may hold an
        # object built with other flags or the other exp and log, which a
        # check of file times cannot tell.
        self.force = True

    def build_extensions(self):
        if self.compiler.compiler_type == "msvc":
            sys.exit("zelquant: the kernels are built with GCC or Clang (vector extensions, "
                     "inline assembly); MSVC cannot compile them")
        src = source_dir()
        options, refused = kernel_settings(src)
        found = refused_flags(refused)
        if found:
            sys.exit(refusal_message(found))
        args = GNU_FLAGS + options
        macros = self.libm_macros(src, args)
        generated = Path(self.build_temp) / "generated"
        generated.mkdir(parents=True, exist_ok=True)
        (generated / "docs.h").write_text(docs_header(stub_docstrings()), encoding="utf-8")
        for ext in self.extensions:
            ext.extra_compile_args = args
            ext.define_macros.extend(macros)
            ext.include_dirs.insert(0, str(generated))
        super().build_extensions()

    def libm_macros(self, src, args):
        choice = os.environ.get("ZELQUANT_LIBM", "own").strip().lower() or "own"
        if choice not in ("own", "system"):
            sys.exit(f"zelquant: ZELQUANT_LIBM is {choice!r}: use own (the library's exp and log, "
                     "the default) or system (the C library's)")
        if choice == "own":
            print("zelquant: the library's own exp and log")
            return []
        if sys.platform in ("win32", "cygwin", "emscripten"):
            sys.exit("zelquant: ZELQUANT_LIBM=system is for glibc and other Unix C libraries; "
                     "this platform builds with the library's own exp and log")
        macros = [("ZQ_SYSTEM_LIBM", None)]
        if self.glibc_entry_points(src, args, macros):
            print("zelquant: exp and log through glibc's __exp_finite and __log_finite")
            return macros + [("ZQ_GLIBC_FINITE_VERSION", GLIBC_FINITE_VERSION)]
        print("zelquant: exp and log through the C library's public exp and log")
        return macros

    def glibc_entry_points(self, src, args, macros):
        if os.environ.get("ZELQUANT_GLIBC_ENTRY_POINTS", "ON").upper() in ("0", "OFF", "NO",
                                                                           "FALSE"):
            return False
        if sysconfig.get_platform() != "linux-x86_64":
            return False
        with tempfile.TemporaryDirectory() as tmp:
            probe = Path(tmp) / "probe.cpp"
            probe.write_text(PROBE)
            try:
                objects = self.compiler.compile(
                    [str(probe)], output_dir=tmp, include_dirs=[str(src)],
                    macros=macros + [("ZQ_GLIBC_FINITE_VERSION", GLIBC_FINITE_VERSION)],
                    extra_postargs=args)
                self.compiler.link_executable(objects, "probe", output_dir=tmp,
                                              libraries=["m"], target_lang="c++")
            except (CompileError, LinkError):
                return False
        return True


class SdistWithKernels(sdist):
    """Puts a copy of the kernel sources and their compile settings into the
    sdist, under vendor/src/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        src = source_dir()
        target = Path(base_dir) / "vendor" / "src"
        for path in kernel_headers(src) + [src / FLAGS_FILE]:
            copy = target / path.relative_to(src)
            copy.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(path, copy)


SRC = source_dir()
core = Extension(
    "zelquant._core",
    sources=["ext/module.cpp"],
    include_dirs=[str(SRC), numpy.get_include()],
    depends=[f"ext/{p.name}" for p in sorted((HERE / "ext").glob("*.h"))] + [str(STUBS)] +
            [str(p) for p in kernel_headers(SRC)] + [str(SRC / FLAGS_FILE)],
    define_macros=[("ZELQUANT_VERSION", f'"{version()}"')],
    libraries=[] if sys.platform == "win32" else ["m"],
    language="c++",
)

setup(
    version=version(),
    install_requires=[numpy_requirement()],
    ext_modules=[core],
    cmdclass={"build_ext": BuildExt, "sdist": SdistWithKernels},
)
