# The module from the build tree (PYTHONPATH=build/python, or TIVRA_BUILD for
# another build folder) and the runner built beside it.
import json
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("TIVRA_BUILD", ROOT / "build"))
sys.path.insert(0, str(BUILD / "python"))


@pytest.fixture(scope="session")
def runner():
    """Runs tivra-run with the given arguments; returns its completed process."""
    given = os.environ.get("TIVRA_RUN")
    exe = pathlib.Path(given or BUILD / "cli" / "tivra-run")
    if not (exe.is_file() and os.access(exe, os.X_OK)):
        pytest.fail(f"TIVRA_RUN={given} is not an executable" if given
                    else f"the runner is not built: {exe}")

    def run(*args, check=True):
        done = subprocess.run([str(exe), *map(str, args)], capture_output=True, text=True)
        if check and done.returncode != 0:
            raise AssertionError(f"tivra-run {' '.join(map(str, args))}: {done.stderr}")
        return done

    return run


@pytest.fixture
def runner_state(runner, tmp_path):
    """The runner's --state JSON after the given arguments, as a dict."""

    def state(*args):
        path = tmp_path / "state.json"
        runner(*args, "--state", path, "--overwrite")
        return json.loads(path.read_text())

    return state


@pytest.fixture
def runner_rows(runner, tmp_path):
    """The runner's --rows after the given arguments, as lists of cells."""

    def rows(*args):
        path = tmp_path / "rows.txt"
        runner(*args, "--rows", path, "--overwrite")
        return [[int(v) for v in line.split(",")] for line in path.read_text().splitlines()]

    return rows
