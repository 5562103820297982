#!/usr/bin/python3
"""Dynamic results of about a million readings into numpy, against the C++
accessor loop on the same collection in the same run.

One dynamic collection is streamed from the simulator's bench in this process
(its fastest rate), then read out twice: by kyrax's results() into two numpy
arrays, and by a C++ loop over GetReadingInCounts / GetReadingErrorStatus into
vectors of its own. Prints the time of each, their ratio, and the peak memory
results() allocates beyond its two arrays (tracemalloc sees numpy's buffers).

    PYTHONPATH=build/<dir>/python/package /usr/bin/python3 bench/python_dynamic_results_bench.py
"""

import argparse
import math
import threading
import time
import tracemalloc

import numpy as np

import kyrax


def collect(readings):
    """Streams one collection of at least `readings` readings; returns the
    server, network and collection (the server must stay open)."""
    server = kyrax.simulate()
    network = server.networks[0]
    network.connect()
    network.ping()
    network.speed = "UltraHigh"
    dynamic = network.dynamic
    modules = len(network)
    dynamic.number_of_modules = modules
    dynamic.rate = "Dynamic2Custom"
    dynamic.collection_size = math.ceil(readings / modules)
    dynamic.enabled = True
    problem = dynamic.validate()
    if problem:
        raise SystemExit(problem)
    dynamic.prepare()
    complete = threading.Event()
    started = time.perf_counter()
    dynamic.start(lambda index: complete.set())
    if not complete.wait(timeout=600):
        dynamic.stop()
        raise SystemExit("the collection did not complete within ten minutes")
    print(f"collected {dynamic.reading_count} samples x {modules} modules "
          f"in {time.perf_counter() - started:.1f} s")
    return server, network, dynamic


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--readings", type=int, default=1_000_000)
    parser.add_argument("--repeats", type=int, default=5)
    args = parser.parse_args()

    server, network, dynamic = collect(args.readings)
    try:
        numpy_times, cpp_times, extra_peaks = [], [], []
        for _ in range(args.repeats):
            cpp_times.append(dynamic._accessor_loop_seconds())

            tracemalloc.start()
            started = time.perf_counter()
            counts, errors = dynamic.results()
            numpy_times.append(time.perf_counter() - started)
            _, peak = tracemalloc.get_traced_memory()
            tracemalloc.stop()
            extra_peaks.append(peak - counts.nbytes - errors.nbytes)
            del counts, errors

        counts, errors = dynamic.results()
        readings = counts.size
        best_numpy, best_cpp = min(numpy_times), min(cpp_times)
        print(f"readings                      {readings}")
        print(f"results() into numpy          {best_numpy * 1e3:8.1f} ms  ({best_numpy / readings * 1e9:.1f} ns/reading)")
        print(f"C++ accessor loop             {best_cpp * 1e3:8.1f} ms  ({best_cpp / readings * 1e9:.1f} ns/reading)")
        print(f"numpy / C++                   {best_numpy / best_cpp:8.2f}")
        print(f"numpy arrays                  {(counts.nbytes + errors.nbytes) / 2**20:8.2f} MiB")
        print(f"peak beyond the arrays        {max(extra_peaks) / 2**20:8.3f} MiB")
        print(f"readings with errors          {np.count_nonzero(errors)}")
    finally:
        network.disconnect()
        server.close()


if __name__ == "__main__":
    main()
