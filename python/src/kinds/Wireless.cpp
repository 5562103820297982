// The wireless connection module and the hand tools paired with it.
#include "KindBindings.h"

#include <pybind11/stl.h>

#include <optional>
#include <vector>

namespace py = pybind11;
using namespace KyraxLibrary;

namespace kyraxpy {

namespace {

// Copies each reading by index from 0 to ReadingCount() - 1 so pybind11/stl.h can hand Python a
// list; a count of 0 gives an empty list.
std::vector<KyraxChannelReading> listOf(const KyraxChannelReadings& readings)
{
    std::vector<KyraxChannelReading> list;
    for (int i = 0; i < readings.ReadingCount(); ++i)
        list.push_back(readings[i]);
    return list;
}

void bindChannelReading(py::module_& m)
{
    // Fields are read-only copies of the struct's members. No constructor is bound, so Python gets
    // ChannelReading objects only from read.
    py::class_<KyraxChannelReading>(m, "ChannelReading", "One channel's reading from a wireless device.")
        .def_readonly("channel", &KyraxChannelReading::Channel, "The channel, from 1.")
        .def_readonly("value", &KyraxChannelReading::Value)
        .def_readonly("counts", &KyraxChannelReading::Counts, "The reading with seven implied decimal places.")
        .def_readonly("error", &KyraxChannelReading::Error, "0, or the reading's own error code.")
        .def_readonly("record_byte", &KyraxChannelReading::RecordByte)
        .def_readonly("record_word", &KyraxChannelReading::RecordWord)
        .def("__repr__", [](const KyraxChannelReading& r) {
            // An error of 0 adds nothing; an error of 5 makes the text end in " error 5>".
            return "<kyrax.ChannelReading channel " + std::to_string(r.Channel) + ": " + std::to_string(r.Value) +
                   (r.Error ? " error " + std::to_string(r.Error) : std::string()) + ">";
        });
}

void bindDevice(py::module_& m)
{
    // The py::nodelete holder means Python never deletes a WirelessDevice; the objects are reached
    // through WirelessConnection.devices and stay owned on the C++ side.
    py::class_<WCM_Device, std::unique_ptr<WCM_Device, py::nodelete>> device(m, "WirelessDevice",
        "A hand tool slot of a wireless connection module. type, name, identity and channel_count are "
        "the values last read (see WirelessConnection.update_field_data); connection and battery ask the "
        "module each time.");
    // The slot, type, name, identity and channel_count getters call the device directly with the
    // GIL held and return what was last read. The setters, connection, battery, channel_data and
    // read release it.
    device.def_property_readonly("slot", &WCM_Device::Slot)
        .def_property_readonly("type", [](const WCM_Device& d) { return eWCM_DeviceType_ToString(d.DeviceType()); })
        .def_property(
            "name", &WCM_Device::DeviceName,
            [](WCM_Device& d, std::string name) {
                py::gil_scoped_release release;
                // Padding the name to 20 characters is left to setDeviceName, as the docstring
                // states.
                d.setDeviceName(std::move(name));
            },
            "The device's name (written padded to 20 characters).")
        .def_property(
            "identity", &WCM_Device::KyraxIdentity,
            [](WCM_Device& d, std::string id) {
                py::gil_scoped_release release;
                d.setKyraxIdentity(std::move(id));
            },
            "The paired device's identity: 10 characters, or empty to clear the pairing.")
        .def_property_readonly("channel_count", &WCM_Device::NumChannels)
        .def_property_readonly(
            "connection",
            [](WCM_Device& d) {
                eWCM_DeviceStatus status;
                {
                    py::gil_scoped_release release;
                    status = d.ConnectionStatus();
                }
                return eWCM_DeviceStatus_ToString(status);
            },
            "The device's connection state as text (\"Error\" when it cannot be asked).")
        .def_property_readonly("battery", exchange<WCM_Device>(&WCM_Device::BatteryStatus),
                               "The battery state the module reports (0 when it cannot be asked).")
        .def(
            "channel_data",
            [](WCM_Device& d, int channel) {
                KyraxChannelData data;
                {
                    py::gil_scoped_release release;
                    data = d.GetChannelData(channel);
                }
                // The text goes out as py::bytes, so pybind11 does not decode it as UTF-8 and
                // stored bytes that are not valid UTF-8 still reach Python.
                return py::make_tuple(py::bytes(data.Text), data.Value);
            },
            py::arg("channel"),
            "Channel `channel`'s (0 to 11) stored text, as bytes exactly as stored, and value.")
        .def(
            "read",
            [](WCM_Device& d, std::optional<unsigned int> mask, std::optional<std::string> code,
               std::optional<std::string> uom) {
                // Code and unit texts are converted while the GIL is held, before any exchange
                // with the module.
                std::optional<eRead3_ControlCode> controlCode;
                if (code)
                    controlCode = eRead3_ControlCode_FromString(*code);
                std::optional<eRead3_UOM> unit;
                if (uom)
                    unit = eRead3_UOM_FromString(*uom);
                // The calls below take a unit only together with a control code, so a unit given
                // alone is refused here with ValueError before the module is asked.
                if (unit && !controlCode)
                    throw py::value_error("A unit needs a control code too.");
                KyraxChannelReadings readings;
                {
                    py::gil_scoped_release release;
                    // Six cases: mask None with only a code runs ReadAllChannels(code); mask 5
                    // with nothing else runs Read(5), which reads channels 1 and 3 since bit 0 is
                    // channel 1.
                    if (!mask)
                        readings = unit ? d.ReadAllChannels(*controlCode, *unit)
                                        : controlCode ? d.ReadAllChannels(*controlCode) : d.ReadAllChannels();
                    else
                        readings = unit ? d.Read(*mask, *controlCode, *unit)
                                        : controlCode ? d.Read(*mask, *controlCode) : d.Read(*mask);
                }
                // The list is built after the release ends, with the GIL held again.
                return listOf(readings);
            },
            py::arg("mask") = py::none(), py::arg("code") = py::none(), py::arg("uom") = py::none(),
            "Reads the channels whose bits are set in `mask` (bit 0 is channel 1; all channels when None), "
            "with an optional control code and unit as text. Returns a list of ChannelReading.")
        .def("__repr__", [](const WCM_Device& d) {
            // Reads Slot and DeviceType without an exchange: slot 2 gives "<kyrax.WirelessDevice
            // slot 2 (" followed by the type text and ")>".
            return "<kyrax.WirelessDevice slot " + std::to_string(d.Slot()) + " (" +
                   eWCM_DeviceType_ToString(d.DeviceType()) + ")>";
        });
}

void bindConnectionModule(py::module_& m)
{
    py::class_<KyraxModuleWCM, KyraxModule>(m, "WirelessConnection",
        "A wireless connection module: it measures nothing itself but relays its hand tools' readings.")
        .def_property_readonly(
            "devices",
            [](py::object self) {
                // self is taken as py::object so it can be the parent in reference_internal: each
                // device returned keeps the WirelessConnection alive. A null Devices() gives an
                // empty list.
                const WCM_Devices* devices = self.cast<const KyraxModuleWCM&>().Devices();
                py::list list;
                for (int slot = 0; devices && slot < devices->DeviceCount(); ++slot)
                    list.append(py::cast(devices->GetDevice(slot), py::return_value_policy::reference_internal, self));
                return list;
            },
            "The device slots, in slot order; valid as long as the module.")
        .def_property_readonly("scan_duration", &KyraxModuleWCM::ScanDuration, "Seconds, as last read.")
        .def_property_readonly("restarting", exchange<KyraxModuleWCM>(&KyraxModuleWCM::getRestartFlag))
        .def("restart", exchange<KyraxModuleWCM>(&KyraxModuleWCM::Restart),
             "Restarts the module and waits for it (at most about the scan duration).")
        .def("update_field_data", exchange<KyraxModuleWCM>(&KyraxModuleWCM::UpdateFieldData),
             "Reads the scan duration and every device's fields again; returns the number of devices.");
}

} // namespace

void bindWireless(py::module_& m)
{
    // The two value types are registered before the module class that hands them out.
    bindChannelReading(m);
    bindDevice(m);
    bindConnectionModule(m);
}

} // namespace kyraxpy
