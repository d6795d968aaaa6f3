#!/usr/bin/env python3
"""What a lone CA costs and how labs scale over threads.

(a) Making a 1000-cell CA: the time of one and the memory of 100 kept alive
    (the growth of a fresh process's resident size, as the CAs live in
    C++), against a
    36-record Population of 640 x 480, what tivra.CA built before a lone CA
    had a lab of its own (goal: at most 1/10 of it in time and memory).
(b) Four CAs of 100,000 cells stepped by four Python threads at once,
    against one thread stepping the same four one after another (goal: at
    least 3x; needs four processors)."""

import os
import subprocess
import sys
import threading
import time

import tivra

KEPT = 100
WIDE, CHUNKS, CHUNK = 100_000, 100, 10

MAKERS = {
    "population": lambda: tivra.Population(size=(640, 480), seed=1),
    "lone CA": lambda: tivra.CA(width=1000),
}


def resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def cost(kind):
    """In a fresh process (so that no freed memory is reused): the median
    seconds of one make and the resident bytes each of KEPT kept alive."""
    make = MAKERS[kind]
    make()  # first-use costs out of the way
    kept, times = [], []
    before = resident_bytes()
    for _ in range(KEPT):
        start = time.perf_counter()
        kept.append(make())
        times.append(time.perf_counter() - start)
    grown = resident_bytes() - before
    times.sort()
    print(times[len(times) // 2], grown / KEPT)


def measured(kind):
    done = subprocess.run([sys.executable, __file__, "--cost", kind], check=True,
                          capture_output=True, text=True)
    t, mem = done.stdout.split()
    return float(t), float(mem)


def making():
    (t_old, m_old), (t_new, m_new) = measured("population"), measured("lone CA")
    print(f"(a) making a CA of 1000 cells ({KEPT} kept alive)")
    for name, t, mem in [("36-record population", t_old, m_old), ("lone CA", t_new, m_new)]:
        print(f"    {name:22s} {t * 1e3:8.3f} ms  {mem / 2**20:8.3f} MB")
    print(f"    a lone CA takes 1/{t_old / t_new:.0f} of the time, "
          f"1/{m_old / max(m_new, 1):.0f} of the memory")


def stepping():
    # One table for all four, so that each is as much work as the others
    # (a table's cost varies); the rows come back in small arrays, whose
    # memory is used again, so that the kernel's making of fresh pages is
    # not what is timed.
    cas = [tivra.CA(radius=2, states=4, lambda_=0.4, width=WIDE, seed=s) for s in (1, 2, 3, 4)]
    for ca in cas[1:]:
        ca.lookup = cas[0].lookup

    def work(ca):
        for _ in range(CHUNKS):
            ca.step(CHUNK)

    for ca in cas:
        ca.step(CHUNK)  # pages touched, caches warm
    start = time.perf_counter()
    for ca in cas:
        work(ca)
    one = time.perf_counter() - start
    threads = [threading.Thread(target=work, args=(ca,)) for ca in cas]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    four = time.perf_counter() - start
    cells = 4 * WIDE * CHUNKS * CHUNK
    print(f"(b) 4 CAs of {WIDE} cells, {CHUNKS * CHUNK} steps each "
          f"({len(os.sched_getaffinity(0))} processors)")
    for name, t in [("one thread", one), ("four threads", four)]:
        print(f"    {name:22s} {t * 1e3:8.1f} ms  {cells / t / 1e6:8.1f} M cells/s")
    print(f"    four threads are {one / four:.2f}x one")


def main():
    if sys.argv[1:2] == ["--cost"]:
        cost(sys.argv[2])
        return
    if "--stepping" not in sys.argv:
        making()
    if "--making" not in sys.argv:
        stepping()


if __name__ == "__main__":
    main()
