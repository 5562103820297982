// The built-in bench: every module kind the library knows, spread over two
// Ethernet controllers, one serial controller and one USB controller, with
// readings that move.
#include "kyraxsim/Bench.h"

namespace kyraxsim {

namespace {

ModuleSpec module(ModuleKind kind, const char* identity, int stroke, ReadingSource reading)
{
    ModuleSpec m;
    m.kind = kind;
    m.identity = identity;
    m.stroke = stroke;
    m.reading = std::move(reading);
    return m;
}

HandToolSpec handTool(int slot, int type, const char* name, const char* identity, int channels, double center)
{
    HandToolSpec t;
    t.slot = slot;
    t.type = type;
    t.name = name;
    t.identity = identity;
    t.channels = channels;
    t.center = center;
    return t;
}

ReadingSource wave(double center, double amplitude, double period, double noise, std::uint32_t seed)
{
    return ReadingSource::sine(center, amplitude, period, noise, seed);
}

ControllerSpec ethernet(const char* name, const char* address, const char* identity, const char* type,
                        int versionWord)
{
    ControllerSpec c;
    c.name = name;
    c.kind = ControllerKind::Ethernet;
    c.address = address;
    c.port = 10001;
    c.identity = identity;
    c.deviceType = "VIVED";
    c.version = "V2.10";
    c.typeCode = type;
    c.versionWord = versionWord;
    c.infoText2 = "Ethernet IM";
    return c;
}

}  // namespace

Bench defaultBench()
{
    Bench bench;

    ControllerSpec eth2 = ethernet("eth2", "127.0.0.2", "VE20000101", "ETH2", 210);
    eth2.moduleLimitText = "L31";
    eth2.speeds = {Speed::Low, Speed::High, Speed::UltraHigh};
    eth2.modules.push_back(module(ModuleKind::DP, "K3DP000101", 2, wave(8192, 3000, 20, 3, 11)));
    eth2.modules.push_back(module(ModuleKind::LE, "K3LE000102", 0, ReadingSource::ramp(0, 50000, 30, 2, 12)));
    eth2.modules.push_back(module(ModuleKind::EIM, "K3EI000103", 0, ReadingSource::ramp(1000, 1000, 15, 0, 13)));
    eth2.modules.push_back(module(ModuleKind::DIO2, "K3D2000104", 0, ReadingSource::constant(0x15)));
    eth2.modules.push_back(module(ModuleKind::AGM, "K3AG000105", 0, wave(0, 400, 12, 2, 15)));
    eth2.modules.push_back(module(ModuleKind::LTA, "K3LA000106", 10, wave(8192, 6000, 8, 5, 16)));
    eth2.modules.push_back(module(ModuleKind::LTH, "K3LH000107", 10, wave(8192, 2000, 25, 5, 17)));
    bench.controllers.push_back(eth2);

    ControllerSpec ethi = ethernet("ethi", "127.0.0.3", "VE10000201", "ETHI", 120);
    ethi.speeds = {Speed::Low, Speed::High};
    ethi.modules.push_back(module(ModuleKind::DIM, "K3DI000201", 0, wave(8000, 2000, 10, 2, 21)));
    ethi.modules.push_back(module(ModuleKind::LEIM, "K3LI000202", 0, ReadingSource::ramp(0, 20000, 40, 0, 22)));
    ethi.modules.push_back(module(ModuleKind::AIM, "K3AI000203", 0, wave(8192, 4000, 16, 4, 23)));
    ethi.modules.push_back(module(ModuleKind::LT, "K3LT000204", 10, wave(8192, 5000, 6, 5, 24)));
    // The wireless connection module with a hand tool of each dialect: a
    // two-channel WHT in slot 0 and a three-channel WHT_M in slot 2.
    ModuleSpec wireless = module(ModuleKind::WCM, "K3WC000205", 0, ReadingSource::constant(0));
    wireless.handTools.push_back(handTool(0, 1, "Caliper A", "K3WH000251", 2, 10.0));
    wireless.handTools.push_back(handTool(2, 2, "Micrometer B", "K3WM000252", 3, 25.0));
    ethi.modules.push_back(wireless);
    // A second-generation probe whose information text is in the old format.
    ModuleSpec oldText = module(ModuleKind::DP, "K2DP000206", 5, wave(8192, 2500, 30, 3, 26));
    InfoFields oldFields;
    oldFields.newFormat = false;
    oldText.info = oldFields;
    oldText.firmwareVersion = 110;
    ethi.modules.push_back(oldText);
    bench.controllers.push_back(ethi);

    ControllerSpec serial;
    serial.name = "rs232";
    serial.kind = ControllerKind::RS232;
    serial.identity = "RS23200301";
    serial.deviceType = "RS232IM";
    serial.version = "V1.60";
    serial.typeCode = "232I";
    serial.versionWord = 160;
    serial.moduleLimitText = "L16";
    serial.infoText2 = "RS232 IM";
    serial.speeds = {Speed::Low, Speed::High};
    // A first-generation probe: it does not answer get-info and reads with the
    // short read command.
    ModuleSpec legacy = module(ModuleKind::DP, "K1DP000301", 2, wave(8192, 1500, 18, 2, 31));
    legacy.answersGetInfo = false;
    serial.modules.push_back(legacy);
    serial.modules.push_back(module(ModuleKind::DIOM, "K2DO000302", 0, ReadingSource::constant(0xA5)));
    ModuleSpec probe = module(ModuleKind::DP, "K2DP000303", 10, ReadingSource::ramp(8192, 6000, 20, 4, 33));
    probe.firmwareVersion = 120;
    serial.modules.push_back(probe);
    bench.controllers.push_back(serial);

    // A USB interface module behind its simulated FTDI bridge, on a socket
    // of its own in the temporary directory (KYRAX_FTDI_SIM names it to the
    // library). Firmware 1.18 and version word 160: readburst and all speeds.
    ControllerSpec usb;
    usb.name = "usb";
    usb.kind = ControllerKind::Usb;
    usb.identity = "US20000401";
    usb.deviceType = "USBIM";
    usb.version = "V1.18";
    usb.typeCode = "USB2";
    usb.versionWord = 160;
    usb.moduleLimitText = "L31";
    usb.infoText2 = "USB IM";
    usb.speeds = {Speed::Low, Speed::High, Speed::UltraHigh};
    // The USB block passes the controller's status on even without data: a
    // module that does not answer reads as a timeout there.
    usb.noAnswerStatus = 0xFF;
    usb.modules.push_back(module(ModuleKind::DP, "K3DP000401", 2, wave(8192, 2000, 14, 2, 41)));
    usb.modules.push_back(module(ModuleKind::LE, "K3LE000402", 0, ReadingSource::ramp(0, 30000, 25, 2, 42)));
    usb.modules.push_back(module(ModuleKind::AIM, "K3AI000403", 0, wave(8192, 3000, 11, 3, 43)));
    bench.controllers.push_back(usb);

    return bench;
}

}  // namespace kyraxsim
