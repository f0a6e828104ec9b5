# SPDX-License-Identifier: MIT
"""Builds zelquant._core from the library's own kernel sources.

The kernels (src/kernels, src/libm and src/simd of the repository) are compiled as the shared
library compiles them: the same floating-point flags and the same exp and
log, so that every result is the library's bit for bit.

Where the kernels come from: in a checkout, from the repository around this
folder (pip install ./python, python3 -m build python). An sdist carries a
copy of them under vendor/, written by the sdist command below, so a wheel
can be built from it anywhere.

The docstrings compiled into the extension are those of the type stubs
(src/zelquant/_core.pyi), written out as a C++ header when the extension is
built.

ZELQUANT_GLIBC_ENTRY_POINTS=OFF in the environment makes the build call the
C library's public exp and log instead of glibc's entry points behind them,
as the CMake option of the same name does for the library.
"""
import ast
import inspect
import os
import re
import shutil
import sys
import sysconfig
import tempfile
from pathlib import Path

import numpy
from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist
from setuptools.errors import CompileError, LinkError

HERE = Path(__file__).resolve().parent
VENDOR = HERE / "vendor"
SOURCES = Path("src")
SOURCE_FOLDERS = ("kernels", "libm", "simd")
STUBS = HERE / "src" / "zelquant" / "_core.pyi"


def in_sdist():
    return (VENDOR / SOURCES).is_dir()


def kernel_dir():
    """The include root of the kernel sources (src/ of the repository)."""
    root = VENDOR if in_sdist() else HERE.parent
    sources = root / SOURCES
    if not (sources / "kernels" / "batch.h").is_file():
        sys.exit(f"zelquant: kernel sources not found in {sources}: build from the "
                 "repository's python/ folder or from an sdist")
    return sources


def kernel_headers():
    return [p for folder in SOURCE_FOLDERS for p in sorted((kernel_dir() / folder).glob("*.h"))]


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


# The library's floating-point flags (src/CMakeLists.txt): every operation a
# separately rounded double in source order, in the caller's rounding mode.
# -Wno-psabi as in cmake/ZelquantWarnings.cmake: the kernels' wide lane types
# are only ever passed between always-inlined helpers.
GNU_FLAGS = ["-std=c++17", "-O3", "-ffp-contract=off", "-frounding-math",
             "-fno-exceptions", "-fno-rtti", "-fvisibility=hidden", "-Wall", "-Wextra",
             "-Wno-psabi"]
MSVC_FLAGS = ["/std:c++17", "/O2", "/fp:precise"]
FAST_MATH = re.compile(r"fast-math|finite-math|unsafe-math|associative-math|-Ofast|/fp:fast",
                       re.I)

# glibc's entry points behind exp and log (see cmake/ZelquantLibm.cmake and
# src/libm/libm.h): the version they are bound to on x86-64.
GLIBC_FINITE_VERSION = '"GLIBC_2.15"'
PROBE = """
#include "libm/libm.h"
int main(int argc, char**) {
  return zq::math::exp(argc) > 0.0 && zq::math::log(argc) >= 0.0 ? 0 : 1;
}
"""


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
            if args.args or args.vararg or args.kwonlyargs or args.kwarg or args.defaults:
                sys.exit(f"zelquant: {path.name}: {node.name} must take positional-only "
                         "arguments without defaults, as the extension's function does")
            names = ", ".join(["$module"] + [a.arg for a in args.posonlyargs] + ["/"])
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
    """Adds the library's flags and its choice of exp and log."""

    def finalize_options(self):
        super().finalize_options()
        # Always compile: an in-tree build/ from an earlier run may hold an
        # object built with other flags or the other exp and log, which a
        # check of file times cannot tell.
        self.force = True

    def build_extensions(self):
        flags = " ".join([sysconfig.get_config_var("CFLAGS") or ""] +
                         [os.environ.get(v, "") for v in ("CFLAGS", "CXXFLAGS", "CPPFLAGS",
                                                          "LDFLAGS")])
        if FAST_MATH.search(flags):
            sys.exit("zelquant's results are defined bit for bit; build it without fast-math "
                     f"(flags: {flags.strip()})")
        msvc = self.compiler.compiler_type == "msvc"
        args = MSVC_FLAGS if msvc else GNU_FLAGS
        macros = self.libm_macros(args)
        generated = Path(self.build_temp) / "generated"
        generated.mkdir(parents=True, exist_ok=True)
        (generated / "docs.h").write_text(docs_header(stub_docstrings()), encoding="utf-8")
        for ext in self.extensions:
            ext.extra_compile_args = args
            ext.define_macros.extend(macros)
            ext.include_dirs.insert(0, str(generated))
        super().build_extensions()

    def libm_macros(self, args):
        """The library's own exp and log, as every build of the library has
        them; ZELQUANT_LIBM=system in the environment asks for the C
        library's, as the CMake option of that name does (native Linux)."""
        choice = os.environ.get("ZELQUANT_LIBM", "own").lower()
        if choice not in ("own", "system"):
            sys.exit(f"zelquant: ZELQUANT_LIBM is {choice!r}: use own or system")
        if choice == "own":
            print("zelquant: the library's own exp and log")
            return []
        if sys.platform in ("win32", "cygwin", "emscripten"):
            sys.exit("zelquant: ZELQUANT_LIBM=system is for Linux builds")
        if self.glibc_entry_points(args):
            print("zelquant: exp and log through glibc's __exp_finite and __log_finite")
            return [("ZQ_SYSTEM_LIBM", None), ("ZQ_GLIBC_FINITE_VERSION", GLIBC_FINITE_VERSION)]
        print("zelquant: exp and log through the C library's public exp and log")
        return [("ZQ_SYSTEM_LIBM", None)]

    def glibc_entry_points(self, args):
        if os.environ.get("ZELQUANT_GLIBC_ENTRY_POINTS", "ON").upper() in ("0", "OFF", "NO",
                                                                           "FALSE"):
            return False
        if sysconfig.get_platform() != "linux-x86_64":
            return False
        with tempfile.TemporaryDirectory() as tmp:
            src = Path(tmp) / "probe.cpp"
            src.write_text(PROBE)
            try:
                objects = self.compiler.compile(
                    [str(src)], output_dir=tmp, include_dirs=[str(kernel_dir())],
                    macros=[("ZQ_SYSTEM_LIBM", None),
                            ("ZQ_GLIBC_FINITE_VERSION", GLIBC_FINITE_VERSION)],
                    extra_postargs=args)
                self.compiler.link_executable(objects, "probe", output_dir=tmp,
                                              libraries=["m"], target_lang="c++")
            except (CompileError, LinkError):
                return False
        return True


class SdistWithKernels(sdist):
    """Puts a copy of the kernel sources into the sdist, under vendor/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for header in kernel_headers():
            target = Path(base_dir) / "vendor" / header.relative_to(kernel_dir().parent)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(header, target)


core = Extension(
    "zelquant._core",
    sources=["ext/module.cpp"],
    include_dirs=[str(kernel_dir()), numpy.get_include()],
    depends=[f"ext/{p.name}" for p in sorted((HERE / "ext").glob("*.h"))] + [str(STUBS)] +
            [str(p) for p in kernel_headers()],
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
