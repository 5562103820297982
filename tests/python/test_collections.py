"""Buffered and dynamic collections into numpy over the simulated bench."""

import threading

import numpy as np
import pytest

import kyrax
from conftest import module_of_kind

WAIT_SECONDS = 60


def prepare_dynamic(network, modules, samples):
    dynamic = network.dynamic
    dynamic.number_of_modules = modules
    dynamic.collection_size = samples
    dynamic.enabled = True
    assert dynamic.validate() == ""
    dynamic.prepare()
    return dynamic


@pytest.mark.parametrize("modules, samples", [(1, 4000), (3, 2500)])
def test_dynamic_results_hold_every_numbered_reading_once(server, eth2, modules, samples):
    kyrax.simulate_sequence_readings(server, "eth2")
    dynamic = prepare_dynamic(eth2, modules, samples)
    done = threading.Event()
    dynamic.start(lambda index: done.set())
    assert done.wait(WAIT_SECONDS)
    assert dynamic.wait(WAIT_SECONDS)
    assert dynamic.state == "Complete"
    assert dynamic.collection_status == 0

    counts, errors = dynamic.results()
    assert counts.dtype == np.int32 and errors.dtype == np.int32
    assert counts.shape == errors.shape == (samples, modules)
    expected = (np.arange(samples)[:, None] + 1000 * np.arange(modules)[None, :]) % 0x200000
    np.testing.assert_array_equal(counts, expected)
    assert not errors.any()


def test_a_raising_completion_callback_leaves_the_network_working(server, eth2):
    kyrax.simulate_sequence_readings(server, "eth2")

    def fail(index):
        raise ValueError("callback failed on purpose")

    dynamic = prepare_dynamic(eth2, 1, 500)
    dynamic.start(fail)
    assert dynamic.wait(WAIT_SECONDS)
    assert "callback failed on purpose" in dynamic.last_callback_error
    assert dynamic.state == "Complete"

    # The next collection and a single reading both work.
    dynamic = prepare_dynamic(eth2, 1, 500)
    called = threading.Event()
    dynamic.start(lambda index: called.set())
    assert called.wait(WAIT_SECONDS)
    counts, _ = dynamic.results()
    np.testing.assert_array_equal(counts[:, 0], np.arange(500))
    assert isinstance(module_of_kind(eth2, "DP").read_counts(), int)


# The callback's exception is reported as unraisable, which is the point here.
@pytest.mark.filterwarnings("ignore::pytest.PytestUnraisableExceptionWarning")
def test_start_all_dynamic_calls_back_once_all_are_complete_even_when_it_raises(server, eth2):
    prepare_dynamic(eth2, 1, 300)
    calls = []
    done = threading.Event()

    def complete():
        calls.append(server.dynamic_in_progress)
        done.set()
        raise RuntimeError("raised on the watcher's thread")

    server.start_all_dynamic(complete)
    assert done.wait(WAIT_SECONDS)
    assert calls == [False]
    assert eth2.dynamic.reading_count == 300
    # The collections can run again, stopped from here this time.
    prepare_dynamic(eth2, 1, 0)
    server.start_all_dynamic()
    server.stop_all_dynamic()
    assert not server.dynamic_in_progress


def test_buffered_readings_arrive_one_per_trigger(eth2):
    probe = module_of_kind(eth2, "DP")
    probe.buffered.mode = "Sample"
    probe.buffered.enabled = True
    collection = eth2.buffered
    collection.start()
    triggers = 7
    for _ in range(triggers):
        collection.sample()
    collection.stop()
    counts, errors = probe.buffered.readings()
    assert counts.dtype == np.int32
    assert counts.shape == errors.shape == (triggers,)
    assert not errors.any()
    # The probe's reading is a slow wave around mid-scale: real readings.
    assert (counts > 0).all()
