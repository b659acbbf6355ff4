# SPDX-License-Identifier: MIT
# The type stub and the docstrings keep up with the module.
import ast
import inspect
import os
import pathlib

import dazzon

STUB = pathlib.Path(dazzon.__file__).with_name("dazzon.pyi")


def stub_names():
    tree = ast.parse(STUB.read_text())
    top, board = set(), set()
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            top.add(node.name)
        elif isinstance(node, ast.AnnAssign):
            top.add(node.target.id)
        if isinstance(node, ast.ClassDef) and node.name == "Board":
            board = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
    return top, board


def public(names):
    kept = ("__version__", "__enter__", "__exit__")
    return {n for n in names if not n.startswith("_") or n in kept}


def test_stub_sits_beside_the_module_and_names_everything():
    top, board = stub_names()
    assert public(dir(dazzon)) <= top
    assert public(dir(dazzon.Board)) == public(board)


def test_everything_public_has_a_docstring():
    assert dazzon.__doc__
    for name in public(dir(dazzon)) - {"__version__"}:
        assert inspect.getdoc(getattr(dazzon, name)), name
    # The enumerations' members share their class's docstring, which lists
    # them with their meanings.
    for cls in (dazzon.Board, dazzon.DisplayStatus, dazzon.DisplayDescription,
                dazzon.BoardProbe):
        for name in public(vars(cls)):
            assert inspect.getdoc(getattr(cls, name)), "%s.%s" % (cls.__name__, name)
