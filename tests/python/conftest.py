"""Fixtures: a simulated bench with its networks connected and their modules
added, so that each test starts from a working installation."""

import pytest

import kyrax


ETH2_MODULES = ["K3DP000101", "K3LE000102", "K3EI000103", "K3D2000104", "K3AG000105", "K3LA000106", "K3LH000107"]


@pytest.fixture
def server():
    with kyrax.simulate() as simulated:
        yield simulated


@pytest.fixture
def eth2(server):
    """The bench's first Ethernet network, connected at High speed, with every
    module added (seven, among them one digital probe)."""
    network = server.networks[0]
    network.connect()
    # Adding known modules is quicker than searching every ping slot.
    for identity in ETH2_MODULES:
        network.add_module(identity)
    network.speed = "High"
    yield network
    network.disconnect()


def module_of_kind(network, kind):
    return next(m for m in network.modules if m.kind == kind)
