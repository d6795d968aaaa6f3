# The package as pip builds it from this tree, offline, into a venv that
# sees Debian's packages; and its stubs against the module.
import ast
import inspect
import json
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

import tivra

from conftest import ROOT

STUBS = pathlib.Path(tivra.__file__).with_name("__init__.pyi")


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """The Python of a venv (--system-site-packages) into which pip built and
    installed this tree without build isolation or an index."""
    where = tmp_path_factory.mktemp("venv")
    venv = where / "env"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    python = venv / "bin" / "python"
    env = dict(os.environ, TIVRA_PIP_BUILD=str(where / "cmake"), PIP_NO_CACHE_DIR="1")
    env.pop("PYTHONPATH", None)
    done = subprocess.run(
        [str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", str(ROOT)],
        capture_output=True, text=True, env=env, cwd=where,
    )
    assert done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:]
    return python, env, where


def in_venv(installed, code):
    python, env, where = installed
    done = subprocess.run([str(python), "-c", textwrap.dedent(code)], capture_output=True,
                          text=True, env=env, cwd=where)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_pip_installs_the_package_with_its_version_and_stubs(installed, runner):
    got = in_venv(installed, """
        import json, pathlib, tivra
        folder = pathlib.Path(tivra.__file__).parent
        print(json.dumps([tivra.__version__, str(folder),
                          sorted(p.name for p in folder.iterdir() if p.is_file())]))
    """)
    version, folder, files = got
    assert version == runner("--version").stdout.split()[-1] == tivra.__version__
    assert "site-packages" in folder and not folder.startswith(str(ROOT))
    assert {"__init__.py", "__init__.pyi", "py.typed"} <= set(files)
    assert any(re.fullmatch(r"_tivra\..*\.so", f) for f in files)


@pytest.mark.parametrize(
    "make",
    [
        "tivra.CA(radius=2, states=4, lambda_=0.35, width=300, seed=5)",
        "tivra.CA(type='Wave Equation', width=300, seed=3)",
    ],
)
def test_the_pip_built_module_steps_the_runners_rows(installed, runner_rows, make):
    _, _, where = installed
    path = where / "ca.CA"
    rows = in_venv(installed, f"""
        import json, tivra
        ca = {make}
        ca.save({str(path)!r})
        print(json.dumps(ca.step(30).tolist()))
    """)
    assert rows == runner_rows("--width", 300, "--load", path, "--ticks", 30)


def stub_tree():
    return ast.parse(STUBS.read_text())


def stub_class(name):
    for node in stub_tree().body:
        if isinstance(node, ast.ClassDef) and node.name == name:
            return node
    raise AssertionError(f"no stub of class {name}")


def declared(body):
    """Names a stub body declares, functions with their parameters."""
    names = {}
    for node in body:
        if isinstance(node, ast.FunctionDef):
            a = node.args
            params = [p.arg for p in a.args + a.kwonlyargs if p.arg != "self"]
            names.setdefault(node.name, params)
        elif isinstance(node, ast.AnnAssign):
            names[node.target.id] = None
    return names


def bound_parameters(function):
    """The parameter names of a bound C++ function, from the signature line
    pybind11 puts first in its docstring."""
    first = function.__doc__.splitlines()[0]
    inside = first[first.index("(") + 1 : first.rindex(")")]
    names = re.findall(r"(?:^|, )(\*|[A-Za-z_]\w*)(?=:|,|$)", inside)
    return [n for n in names if n not in ("self", "*")]


def public(cls):
    return {n for n in dir(cls) if not n.startswith("_")}


@pytest.mark.parametrize("cls", [tivra.CA, tivra.Population])
def test_the_stubs_declare_every_public_name_of_a_class_and_no_other(cls):
    stubbed = declared(stub_class(cls.__name__).body)
    assert public(cls) == {n for n in stubbed if not n.startswith("_")}
    for name, params in stubbed.items():
        member = inspect.getattr_static(cls, name, None)
        assert member is not None, f"{cls.__name__}.{name} is stubbed but not in the module"
        if isinstance(member, staticmethod):
            member = member.__func__
        if callable(member) and params is not None and name not in ("_repr_png_", "__init__"):
            assert bound_parameters(member) == params, name


def test_the_stubs_declare_the_module_functions_with_their_parameters():
    stubbed = declared(stub_tree().body)
    assert set(tivra.__all__) - {"CA", "Population"} <= set(stubbed)
    for name in ("seed", "load_ca"):
        assert bound_parameters(getattr(tivra, name)) == stubbed[name]
    assert list(inspect.signature(tivra.sweep).parameters) == stubbed["sweep"]
    assert "__version__" in stubbed and (STUBS.parent / "py.typed").exists()


@pytest.mark.parametrize("cls", [tivra.CA, tivra.Population])
def test_a_class_has_the_signature_of_its_stub(cls):
    init = next(f for f in stub_class(cls.__name__).body
                if isinstance(f, ast.FunctionDef) and f.name == "__init__")
    names = [p.arg for p in init.args.args[1:] + init.args.kwonlyargs]
    assert list(inspect.signature(cls).parameters) == names
    assert bound_parameters(cls.__init__) == names


def all_docs():
    yield "tivra.sweep", tivra.sweep.__doc__
    for name in ("seed", "load_ca"):
        yield name, getattr(tivra, name).__doc__
    for cls in (tivra.CA, tivra.Population):
        yield cls.__name__, cls.__doc__
        for name in public(cls):
            yield f"{cls.__name__}.{name}", getattr(cls, name).__doc__


@pytest.mark.parametrize("name,doc", list(all_docs()))
def test_every_public_name_is_documented_in_python_terms(name, doc):
    assert doc and len(doc) > 30, name
    assert "a read-out" not in doc and "--set sets" not in doc, name
