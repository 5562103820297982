"""Each module kind's own Python class, its settings and operations, over the
simulated bench."""

import time

import pytest

import kyrax


def connected_module(server, network_name, identity):
    """Connects the bench network `network_name` and adds just `identity`."""
    network = next(n for n in server.networks if n.name == network_name)
    network.connect()
    network.add_module(identity)
    return network, network.module(identity)


def wait_until(condition, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


@pytest.mark.parametrize(
    "network_name, identity, cls, kind",
    [
        ("eth2", "K3DP000101", kyrax.DigitalProbe, "DP"),
        ("eth2", "K3LE000102", kyrax.LinearEncoder, "LE"),
        ("eth2", "K3EI000103", kyrax.EncoderInterface, "EIM"),
        ("eth2", "K3D2000104", kyrax.DigitalIOModule2, "DIO2"),
        ("eth2", "K3AG000105", kyrax.AirGauge, "AGM"),
        ("eth2", "K3LA000106", kyrax.LaserWithRate, "LTA"),
        ("eth2", "K3LH000107", kyrax.LaserWithHead, "LTH"),
        ("ethi", "K3DI000201", kyrax.DigitalInput, "DIM"),
        ("ethi", "K3LI000202", kyrax.LinearEncoderInterface, "LEIM"),
        ("ethi", "K3AI000203", kyrax.AnalogInput, "AIM"),
        ("ethi", "K3LT000204", kyrax.Laser, "LT"),
        ("ethi", "K3WC000205", kyrax.WirelessConnection, "WCM"),
        ("rs232", "K2DO000302", kyrax.DigitalIOModule, "DIOM"),
    ],
)
def test_each_kind_comes_as_its_own_class(server, network_name, identity, cls, kind):
    network, module = connected_module(server, network_name, identity)
    with network:
        assert type(module) is cls
        assert isinstance(module, kyrax.Module)
        assert module.kind == kind
        # The same class again from the list of modules.
        assert type(network.modules[0]) is cls


def test_kinds_built_on_others_keep_their_bases_settings():
    assert issubclass(kyrax.LinearEncoderInterface, kyrax.EncoderInterface)
    for cls in (kyrax.AnalogInput, kyrax.AirGauge, kyrax.Laser, kyrax.LaserWithRate, kyrax.LaserWithHead):
        assert issubclass(cls, kyrax.DigitalProbe)
    for cls in (kyrax.LaserWithRate, kyrax.LaserWithHead):
        assert issubclass(cls, kyrax.Laser)
    for cls in (kyrax.DigitalIOModule, kyrax.DigitalIOModule2):
        assert issubclass(cls, kyrax.DigitalIO)


@pytest.mark.parametrize(
    "network_name, identity, setting, value",
    [
        ("eth2", "K3LE000102", "direction", "Reversed"),
        ("eth2", "K3LE000102", "preset_counts", 1234),
        ("eth2", "K3EI000103", "interface_type", "SingleEnded"),
        ("eth2", "K3EI000103", "quadrature_mode", "quadX4"),
        ("eth2", "K3EI000103", "ref_action", "Reset"),
        ("eth2", "K3EI000103", "hold_off", 25),
        ("eth2", "K3EI000103", "tx_sync", 3),
        ("eth2", "K3EI000103", "dynamic_master_mode", "HoldOff"),
        ("eth2", "K3D2000104", "debounce_time", "Time10ms"),
        ("eth2", "K3D2000104", "output_mode", "PNP"),
        ("eth2", "K3D2000104", "out_polarity_mask", 5),
        ("eth2", "K3D2000104", "in_polarity_mask", 0x21),
        ("eth2", "K3D2000104", "dynamic_master_mode", "Instant"),
        ("eth2", "K3AG000105", "display_units", "inches"),
        ("eth2", "K3AG000105", "rotate_display", "Rotate180"),
        ("eth2", "K3AG000105", "rotate_keyboard", True),
        ("eth2", "K3AG000105", "measurement_mode", "Absolute"),
        ("eth2", "K3AG000105", "show_psi_reading", True),
        ("eth2", "K3AG000105", "passcode", 4321),
        ("eth2", "K3AG000105", "limit_high", 0.04),
        ("eth2", "K3AG000105", "master_max_pressure", 3.5),
        ("eth2", "K3AG000105", "averaging", "average64"),
        ("eth2", "K3LA000106", "measuring_rate", "rate4kHz"),
        ("eth2", "K3LA000106", "beam_on", False),
        ("eth2", "K3LH000107", "level_cut_time", 150),
        ("eth2", "K3LH000107", "filter", "Filter1kHz"),
        ("ethi", "K3LI000202", "quadrature_mode", "CountAB"),
        ("ethi", "K3LT000204", "beam_on", False),
        ("rs232", "K2DO000302", "debounce_time", "Time25ms"),
    ],
)
def test_a_setting_set_reads_back(server, network_name, identity, setting, value):
    network, module = connected_module(server, network_name, identity)
    with network:
        assert getattr(module, setting) != value, "the case must change the setting"
        setattr(module, setting, value)
        assert getattr(network.module(identity), setting) == pytest.approx(value)


@pytest.mark.parametrize(
    "identity, refuse, message, observe",
    [
        ("K3LE000102", lambda m: setattr(m, "direction", "Sideways"), "StringToEnum Conversion Error",
         lambda m: m.direction),
        ("K3LE000102", lambda m: m.counts_at_refmark(), "Refmark Not Found.", lambda m: m.refmark_found),
        ("K3AG000105", lambda m: setattr(m, "passcode", 100000000), "Invalid passcode.", lambda m: m.passcode),
        ("K3D2000104", lambda m: m.set_output_pin_state(5, "high"), "Invalid DIOM2 Output Pin Number",
         lambda m: [m.output_pin_state(p) for p in range(4)]),
    ],
)
def test_a_refused_value_raises_and_changes_nothing(server, identity, refuse, message, observe):
    network, module = connected_module(server, "eth2", identity)
    with network:
        before = observe(module)
        with pytest.raises(kyrax.Error, match=message):
            refuse(module)
        assert observe(module) == before


def test_a_reference_mark_search_runs_to_its_mark(server):
    network, encoder = connected_module(server, "eth2", "K3LE000102")
    with network:
        assert not encoder.refmark_in_progress
        encoder.find_refmark("Learn", 500)
        assert wait_until(lambda: not encoder.refmark_in_progress), "the search never ended"
        assert encoder.refmark_found
        assert encoder.refmark_error == ""
        assert isinstance(encoder.counts_at_refmark(), float)
        assert isinstance(encoder.units_at_refmark(), float)
        # Stopping after the search ended returns at once and keeps the mark.
        encoder.stop_refmark()
        assert encoder.refmark_found


def test_a_search_stopped_early_finds_no_mark(server):
    network, encoder = connected_module(server, "eth2", "K3LE000102")
    with network:
        encoder.find_refmark()
        encoder.stop_refmark()
        assert not encoder.refmark_in_progress
        assert encoder.refmark_error == ""


def test_digital_io_pins_drive_outputs_and_read_inputs(server):
    network, dio2 = connected_module(server, "eth2", "K3D2000104")
    with network:
        assert dio2.pin_count == 10
        assert [dio2.pin_config(p) for p in range(10)] == ["output"] * 4 + ["input"] * 6
        dio2.set_output_pin_state(1, "high")
        assert dio2.output_pin_state(1) == "high"
        assert dio2.output_pin_state(0) == "low"
        # The bench's module reads 0x15: inputs 4 and 6 high, 5 low.
        assert [dio2.input_pin_state(p) for p in (4, 5, 6)] == [True, False, True]
    network, diom = connected_module(server, "rs232", "K2DO000302")
    with network:
        assert diom.pin_count == 8
        diom.set_pin_config(2, "output")
        assert diom.pin_config(2) == "output"
        diom.set_output_pin_state(2, "high")
        assert diom.output_pin_state(2) == "high"
        # The bench's module reads 0xA5.
        assert [diom.input_pin_state(p) for p in (0, 1)] == [True, False]


def test_an_air_gauge_masters_and_returns_to_its_factory_settings(server):
    network, gauge = connected_module(server, "eth2", "K3AG000105")
    with network:
        assert not gauge.is_mastered
        assert gauge.has_display
        assert isinstance(gauge.pressure, float)
        gauge.apply_mastering()
        assert gauge.is_mastered
        gauge.passcode = 4321
        gauge.reset_factory_settings()
        assert gauge.passcode != 4321


def test_a_laser_with_a_head_tells_its_head(server):
    network, laser = connected_module(server, "eth2", "K3LH000107")
    with network:
        assert laser.model_number
        assert laser.serial_number
        assert laser.firmware_number.startswith("C:")
        assert laser.beam_on


def test_wireless_devices_report_themselves_and_read_their_channels(server):
    network, wcm = connected_module(server, "ethi", "K3WC000205")
    with network:
        devices = wcm.devices
        assert [d.slot for d in devices] == list(range(len(devices)))
        assert [d.type for d in devices[:3]] == ["WHT", "None", "WHT_M"]
        caliper, empty, micrometer = devices[:3]
        assert (caliper.name, caliper.identity, caliper.channel_count) == ("Caliper A", "K3WH000251", 2)
        assert (micrometer.name, micrometer.identity, micrometer.channel_count) == ("Micrometer B", "K3WM000252", 3)
        assert caliper.connection == "Connected" and empty.connection == "NotConnected"
        assert caliper.battery > 0
        text, value = caliper.channel_data(0)
        assert isinstance(text, bytes) and value == pytest.approx(10.0, abs=1.0)

        readings = micrometer.read()
        assert [r.channel for r in readings] == [1, 2, 3]
        assert all(r.error == 0 for r in readings)
        assert readings[0].value == pytest.approx(25.0, abs=1.0)
        assert [r.channel for r in micrometer.read(mask=0b100)] == [3]

        caliper.name = "Gauge 7"
        wcm.update_field_data()
        assert wcm.devices[0].name.rstrip() == "Gauge 7"
        with pytest.raises(kyrax.Error):
            caliper.identity = "short"
        with pytest.raises(kyrax.Error):
            wcm.read_counts()


def test_save_then_load_restores_the_modules_and_a_changed_setting(server, tmp_path):
    identities = ["K3DP000101", "K3LE000102", "K3AG000105"]
    network = server.networks[0]
    with network:
        network.connect()
        for identity in identities:
            network.add_module(identity)
        network.module("K3LE000102").direction = "Reversed"
        network.module("K3AG000105").display_units = "inches"
        path = tmp_path / "eth2.xml"
        network.save(str(path))

        network.module("K3LE000102").direction = "Normal"
        network.delete_module("K3AG000105")
        network.load(str(path))
        assert [m.id for m in network.modules] == identities
        assert network.module("K3LE000102").direction == "Reversed"
        assert network.module("K3AG000105").display_units == "inches"

        with pytest.raises(kyrax.Error, match="Error Reading XML document"):
            network.load(str(tmp_path / "missing.xml"))
        with pytest.raises(kyrax.Error, match="Error Writing XML document"):
            network.save(str(tmp_path / "no-such-directory" / "eth2.xml"))
