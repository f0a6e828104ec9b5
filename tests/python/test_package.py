# SPDX-License-Identifier: MIT
"""The package as installed: its names, version, docstrings and type stubs."""
import ast
import inspect
import re
import sys
from pathlib import Path

import zelquant
from conftest import ROOT

sys.path.insert(0, str(ROOT / "tests" / "binary"))
from exports import read_def  # noqa: E402

# The library's exports, in ordinal order, from its module-definition file.
FUNCTIONS = [name for _, name in sorted(read_def().items())]


def test_exports_and_version():
    assert FUNCTIONS, "no exports read from zelquant.def"
    # The library's functions in its order, and what the package adds.
    added = ("__version__", "implied_vol", "bsp", "greeks", "Greeks")
    assert [f for f in zelquant.__all__ if f not in added] == FUNCTIONS
    assert set(added) <= set(zelquant.__all__)
    cmake = (ROOT / "CMakeLists.txt").read_text()
    assert zelquant.__version__ == re.search(r"project\(\s*zelquant\s+VERSION\s+([0-9.]+)",
                                             cmake).group(1)


def test_every_function_is_documented_and_typed():
    package = Path(zelquant.__file__).parent
    assert (package / "py.typed").is_file()
    stub = ast.parse((package / "_core.pyi").read_text())
    declared = {node.target.id for node in stub.body if isinstance(node, ast.AnnAssign)}
    declared |= {node.name for node in stub.body if isinstance(node, ast.FunctionDef)}
    for name in FUNCTIONS:
        assert name in declared, f"{name} has no type in _core.pyi"
        doc = getattr(zelquant, name).__doc__
        assert doc and len(doc.splitlines()) > 5, f"{name} has no docstring"


def stub_docs():
    """{name: docstring} as the installed stubs give them (the module's own
    under "", a function's, the string after a variable's annotation), and
    {name: parameter names} of the functions."""
    stub = ast.parse((Path(zelquant.__file__).parent / "_core.pyi").read_text())
    docs, params = {"": ast.get_docstring(stub)}, {}
    for node, after in zip(stub.body, stub.body[1:] + [None]):
        if isinstance(node, ast.FunctionDef):
            docs[node.name] = ast.get_docstring(node)
            params[node.name] = [a.arg for a in node.args.posonlyargs + node.args.args]
        elif isinstance(node, ast.AnnAssign) and isinstance(after, ast.Expr):
            docs[node.target.id] = inspect.cleandoc(after.value.value)
    return docs, params


def test_docstrings_and_signatures_are_the_stubs():
    docs, params = stub_docs()
    assert zelquant._core.__doc__ == docs[""]
    for name in FUNCTIONS:
        fn = getattr(zelquant, name)
        assert fn.__doc__ == docs[name], name
        ufunc = getattr(fn, "ufunc", None)
        if ufunc is not None:
            # NumPy puts the call signature in front of the ufunc's.
            assert ufunc.__doc__.startswith(f"{name}(")
            assert ufunc.__doc__.endswith("\n\n" + docs[name]), name
        else:
            assert list(inspect.signature(fn).parameters) == params[name], name
