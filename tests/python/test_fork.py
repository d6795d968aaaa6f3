# A fork while another thread is inside the module: the child never hangs;
# the lab that was busy refuses every call, every other lab works.
import json
import os
import threading
import time

import numpy as np
import pytest

import tivra


def in_child(check, timeout=60):
    """Forks, runs check() in the child and returns what it returned (a
    JSON value); fails when the child raises or has not ended in time."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        code = 0
        try:
            os.write(write, json.dumps({"ok": check()}).encode())
        except BaseException as e:  # noqa: BLE001 - reported to the parent
            os.write(write, json.dumps({"error": f"{type(e).__name__}: {e}"}).encode())
            code = 1
        os._exit(code)
    os.close(write)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            break
        time.sleep(0.02)
    else:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        pytest.fail("the child process hung")
    with os.fdopen(read) as f:
        got = json.loads(f.read() or "{}")
    assert "error" not in got, got.get("error")
    return got["ok"]


@pytest.fixture
def stepping():
    """A CA being stepped on another thread for a few seconds (2 * 10**10
    cells, far longer than the fork takes)."""
    busy = tivra.CA.from_rule(30, width=1_000_000, seed=2)
    started = threading.Event()

    def work():
        started.set()
        busy.step(20_000, every=1000)

    thread = threading.Thread(target=work)
    thread.start()
    started.wait()
    time.sleep(0.1)
    yield busy
    thread.join()


def test_a_fork_while_a_lab_steps_leaves_it_refused_and_the_rest_working(stepping):
    idle = tivra.CA(states=4, width=300, seed=5)
    population = tivra.Population(size=(320, 240), seed=3)
    population.tick(3)  # its tick threads exist in the parent only
    expected_idle = copy_steps(idle, 20)
    expected_ticks = population.state()["ticks"] + 5

    def check():
        refusals = []
        for action in (lambda: stepping.row, lambda: stepping.step(1), lambda: repr(stepping)):
            try:
                action()
            except RuntimeError as e:
                refusals.append("forked" in str(e))
        rows = idle.step(20)
        population.tick(5)
        tivra.seed(9)
        fresh = tivra.CA.from_rule(90, width=128)
        fresh.single()
        return {
            "refusals": refusals,
            "idle": rows.tolist() == expected_idle,
            "ticks": population.state()["ticks"],
            "fresh": int(fresh.step(1).sum()),
        }

    got = in_child(check)
    assert got == {"refusals": [True, True, True], "idle": True, "ticks": expected_ticks,
                   "fresh": 2}
    # The parent's lab is untouched by the fork.
    assert stepping.step(1).shape == (1, 1_000_000)


def copy_steps(ca, n):
    import copy

    return copy.copy(ca).step(n).tolist()


def test_a_fork_with_every_lab_idle_changes_nothing():
    ca = tivra.CA(width=200, seed=4)
    pop = tivra.Population(seed=2)
    pop.tick(2)

    def check():
        pop.tick(2)
        return ca.step(3).tolist()

    assert in_child(check) == tivra.CA(width=200, seed=4).step(3).tolist()
    assert np.array_equal(ca.step(1), tivra.CA(width=200, seed=4).step(1))
