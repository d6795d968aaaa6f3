#!/usr/bin/env python3
"""Mean entropy against lambda over many random rules: Langton's picture of
the edge of chaos, for Standard CAs of radius 1 and 4 states. Prints a table
and plots it with matplotlib when it is installed (langton.png)."""

import sys

import numpy as np

import tivra


def row_entropy(rows, states):
    """Mean Shannon entropy (bits) of the cells' states over the rows."""
    counts = np.stack([(rows == s).sum(axis=1) for s in range(states)], axis=1)
    p = counts / rows.shape[1]
    with np.errstate(divide="ignore", invalid="ignore"):
        h = -np.where(p > 0, p * np.log2(p), 0).sum(axis=1)
    return float(h.mean())


def main():
    rules = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    tivra.seed(1)
    lambdas = np.round(np.linspace(0.1, 0.9, 17), 2)  # the lambdas a CA takes
    means = []
    for lam in lambdas:
        values = []
        for _ in range(rules):
            ca = tivra.CA(type="Standard", radius=1, states=4, lambda_=float(lam), width=502)
            ca.step(200)  # past the transient
            values.append(row_entropy(ca.step(100), 4))
        means.append(float(np.mean(values)))
        print(f"lambda {lam:.2f}  mean entropy {means[-1]:.3f} bits")
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        plt.plot(lambdas, means, "o-")
        plt.xlabel("lambda")
        plt.ylabel("mean entropy (bits)")
        plt.savefig("langton.png")
        print("langton.png written")
    except ImportError:
        pass


if __name__ == "__main__":
    main()
