#!/usr/bin/env python3
"""How long Ctrl-C takes to stop a long step: SIGINT to the main thread
during CA.step (rule 30, digital, and an analog CA) and Population.tick, the
time from the signal to the KeyboardInterrupt, best and worst of a few
tries. Prints milliseconds (goal: under 100 ms for each), and what the same
step costs per 10**7 cells for comparison."""

import signal
import threading
import time

import tivra

TRIES = 5


def latency(start_long_step):
    """Seconds from SIGINT to the KeyboardInterrupt of start_long_step()."""
    main = threading.get_ident()
    sent = []

    def send():
        sent.append(time.perf_counter())
        signal.pthread_kill(main, signal.SIGINT)

    timer = threading.Timer(0.2, send)
    timer.start()
    try:
        start_long_step()
    except KeyboardInterrupt:
        caught = time.perf_counter()
    else:
        raise SystemExit("the step ended before the signal: make it longer")
    timer.join()
    return caught - sent[0]


def per_ten_million_cells(step, cells_a_step):
    steps = max(1, 10**7 // cells_a_step)
    start = time.perf_counter()
    step(steps)
    return (time.perf_counter() - start) * 10**7 / (steps * cells_a_step)


def main():
    digital = tivra.CA.from_rule(30, width=1_000_000)
    analog = tivra.CA(type=15, width=200_000)
    population = tivra.Population(size=(4000, 480), seed=2)
    cases = [
        ("CA.step, rule 30, 10**6 cells", lambda: digital.step(10**6, every=1000), digital.step,
         1_000_000),
        ("CA.run, Oscillators, 2*10**5 cells", lambda: analog.run(10**6, every=1000), analog.run,
         200_000),
        ("Population.tick, 4000x480", lambda: population.tick(10**8), population.tick,
         sum(len(ca.row) for ca in population.cas)),
    ]
    for name, long_step, step, cells in cases:
        times = [latency(long_step) for _ in range(TRIES)]
        cost = per_ten_million_cells(step, cells)
        print(f"{name}: Ctrl-C in {min(times) * 1e3:.1f} to {max(times) * 1e3:.1f} ms "
              f"(10**7 cells step in {cost * 1e3:.1f} ms)")


if __name__ == "__main__":
    main()
