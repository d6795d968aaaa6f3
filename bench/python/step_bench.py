#!/usr/bin/env python3
"""Rule 30, 1000 cells, 1000 steps: CA.step against a numpy vectorised loop
of the same rule and a pure-Python loop, in the same process. Prints the
times and the speed-ups (goal: CA.step at least 30x the numpy loop)."""

import time

import numpy as np

import tivra

WIDTH, STEPS = 1000, 1000
TABLE = np.array([(30 >> i) & 1 for i in range(8)], np.uint8)


def numpy_loop(row, steps):
    out = np.empty((steps, len(row)), np.uint8)
    for t in range(steps):
        row = TABLE[4 * np.roll(row, 1) + 2 * row + np.roll(row, -1)]
        out[t] = row
    return out


def python_loop(row, steps):
    row = list(row)
    n = len(row)
    out = []
    for _ in range(steps):
        row = [(30 >> (4 * row[i - 1] + 2 * row[i] + row[(i + 1) % n])) & 1 for i in range(n)]
        out.append(row)
    return out


def best(f, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        result = f()
        times.append(time.perf_counter() - start)
    return min(times), result


def main():
    tivra.seed(1)
    ca = tivra.CA.from_rule(30, width=WIDTH)
    ca.wrapflag = 1
    start = ca.row
    ca.step(10)
    ca.row = start
    t_ca, rows = best(lambda: ca.step(STEPS), 1)
    t_np, ref = best(lambda: numpy_loop(start, STEPS), 3)
    assert np.array_equal(rows, ref), "the engine and the numpy loop disagree"
    t_py, _ = best(lambda: python_loop(start, STEPS), 1)
    cells = len(start) * STEPS
    for name, t in [("CA.step", t_ca), ("numpy loop", t_np), ("pure Python", t_py)]:
        print(f"{name:12s} {t * 1e3:9.2f} ms  {cells / t / 1e6:9.1f} M cells/s")
    print(f"CA.step is {t_np / t_ca:.1f}x the numpy loop, {t_py / t_ca:.0f}x pure Python")


if __name__ == "__main__":
    main()
