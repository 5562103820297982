"""Failures as kyrax.Error, and other Python threads running while the
library waits."""

import threading

import pytest

import kyrax
from conftest import module_of_kind


def test_a_silent_controller_raises_its_code_with_the_dictionary_text(server, eth2):
    probe = module_of_kind(eth2, "DP")
    kyrax.simulate_silence(server, "eth2", 1)
    with pytest.raises(kyrax.Error) as caught:
        probe.read_counts()
    error = caught.value
    assert isinstance(error, RuntimeError)
    assert error.code not in (None, 0)
    assert error.description == kyrax.error_description(error.code)
    assert error.description != "Unknown Error"
    # The network is usable again afterwards.
    assert isinstance(probe.read_counts(), int)


@pytest.mark.parametrize(
    "refuse, text",
    [
        (lambda s: setattr(s.networks[1], "speed", "High"), "Not connected to Kyrax."),
        (lambda s: setattr(s.networks[0], "speed", "Fast"),
         'Unknown network speed "Fast": use "Low", "High" or "UltraHigh"'),
    ],
)
def test_refusals_carry_the_library_text_unchanged(server, refuse, text):
    with pytest.raises((kyrax.Error, ValueError)) as caught:
        refuse(server)
    assert str(caught.value) == text
    if isinstance(caught.value, kyrax.Error):
        assert caught.value.code is None
        assert caught.value.description == text


def test_other_threads_run_while_a_read_waits_on_a_silent_controller(server, eth2):
    probe = module_of_kind(eth2, "DP")
    kyrax.simulate_silence(server, "eth2", 1)
    ticks = [0]
    seen = {}

    def read():
        seen["before"] = ticks[0]
        try:
            probe.read_counts()
        except kyrax.Error as error:
            seen["error"] = error
        seen["after"] = ticks[0]

    reader = threading.Thread(target=read)
    reader.start()
    stop = threading.Event()
    while reader.is_alive() and not stop.wait(0.001):
        ticks[0] += 1
    reader.join(timeout=30)
    assert not reader.is_alive()
    assert isinstance(seen.get("error"), kyrax.Error)
    # This thread kept counting while the reader sat in the library.
    assert seen["after"] > seen["before"]
