"""Networks, modules and single reads over the simulated bench."""

import kyrax
from conftest import module_of_kind


def test_the_simulated_bench_lists_its_networks_unconnected(server):
    networks = server.networks
    assert [n.name for n in networks] == ["eth2", "ethi", "rs232"]
    assert [n.network_type for n in networks] == ["VIVED", "VIVED", "RS232IM_Mk2"]
    assert not any(n.is_connected for n in networks)
    # A simulated server keeps its bench's networks on a rescan.
    assert [n.name for n in server.find_networks()] == ["eth2", "ethi", "rs232"]


def test_ping_adds_every_module_of_each_network(server):
    expected = {
        "eth2": {"K3DP000101", "K3LE000102", "K3EI000103", "K3D2000104", "K3AG000105", "K3LA000106", "K3LH000107"},
        "rs232": {"K1DP000301", "K2DO000302", "K2DP000303"},
    }
    for network in (server.networks[0], server.networks[2]):
        with network:
            network.connect()
            assert network.is_connected
            assert network.ping() == len(expected[network.name])
            assert {m.id for m in network.modules} == expected[network.name]
            assert len(network) == len(expected[network.name])
            assert [m.address for m in network] == list(range(1, len(network) + 1))
        # Leaving the with block disconnected the network.
        assert not network.is_connected


def test_a_probe_reads_in_counts_and_units_with_its_own_settings(eth2):
    probe = eth2.module("K3DP000101")
    assert isinstance(probe, kyrax.DigitalProbe)
    assert probe.kind == "DP"
    assert probe.units == "mm"
    counts = probe.read_counts()
    assert isinstance(counts, int)
    assert isinstance(probe.read_units(), float)
    assert probe.error_code == 0
    word, code = probe.status()
    assert code == 0 and isinstance(word, int)

    assert probe.averaging in probe.available_averagings
    other = next(a for a in probe.available_averagings if a != probe.averaging)
    probe.averaging = other
    assert probe.averaging == other
    assert eth2.module("nothing") is None


def test_a_digital_input_module_takes_its_read_mode(server):
    network = server.networks[1]
    with network:
        network.connect()
        network.ping()
        dim = module_of_kind(network, "DIM")
        assert isinstance(dim, kyrax.DigitalInput)
        dim.read_mode = "ReadOnSample"
        assert dim.read_mode == "ReadOnSample"
        dim.sample_reading()


def test_readburst_reads_every_leading_module_at_once(eth2):
    readings = eth2.readburst()
    assert len(readings) == len(eth2)
    assert all(isinstance(r, int) for r in readings)
    # The constant digital I/O reading is the one value that cannot move.
    dio = module_of_kind(eth2, "DIO2")
    assert readings[eth2.modules.index(dio)] == dio.read_counts() == 0x15


def test_speed_follows_the_network(eth2):
    assert eth2.available_speeds == ["Low", "High", "UltraHigh"]
    eth2.speed = "UltraHigh"
    assert eth2.speed == "UltraHigh"
