#!/usr/bin/python3
"""Streams a dynamic collection of the first two modules into numpy and plots it.

Runs against the simulator's bench in this process. The plot needs
matplotlib (Debian package python3-matplotlib); without it the example
prints a summary of the readings and skips the plot.
"""

import threading

import numpy as np

import kyrax

SAMPLES = 4000


def main():
    with kyrax.simulate() as server:
        network = server.networks[0]
        with network:
            network.connect()
            network.ping()
            network.speed = "High"  # the classic dynamic rates need High speed

            dynamic = network.dynamic
            dynamic.number_of_modules = 2
            dynamic.collection_size = SAMPLES
            dynamic.enabled = True
            problem = dynamic.validate()
            if problem:
                raise SystemExit(f"The collection cannot run: {problem}")
            dynamic.prepare()

            complete = threading.Event()
            dynamic.start(lambda network_index: complete.set())
            if not complete.wait(timeout=60):
                dynamic.stop()
                raise SystemExit("The collection did not complete within a minute.")

            counts, errors = dynamic.results()
            names = [m.id for m in network.modules[:2]]

    print(f"{counts.shape[0]} samples of {counts.shape[1]} modules, {np.count_nonzero(errors)} readings with errors")
    for column, name in enumerate(names):
        print(f"  {name}: min {counts[:, column].min()}, max {counts[:, column].max()}, mean {counts[:, column].mean():.1f}")

    try:
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (apt install python3-matplotlib): no plot.")
        return
    for column, name in enumerate(names):
        plt.plot(counts[:, column], label=name)
    plt.xlabel("sample")
    plt.ylabel("counts")
    plt.legend()
    plt.savefig("dynamic.png")
    print("Plot written to dynamic.png")


if __name__ == "__main__":
    main()
