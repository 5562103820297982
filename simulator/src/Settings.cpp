// The settings file that points the library at a running bench.
#include "Core.h"
#include "kyraxsim/Simulator.h"

#include <sstream>

namespace kyraxsim {

namespace {

// Replaces &, <, > and " with entities so that a name or path cannot end an element or a
// double-quoted attribute early. Other characters, apostrophes included, pass through unchanged.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

}  // namespace

// Writes one entry per controller, in bench order. RS232 and Ethernet controllers become network
// elements; wireless and USB controllers appear only as XML comments, so the library reads no
// network for them.
std::string Simulator::settingsXml() const
{
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<!-- Written by kyrax-sim for the bench it serves. -->\n";
    out << "<settings>\n  <networks>\n";
    for (const auto& rt : core_->controllers) {
        const ControllerSpec& spec = rt->model.spec();
        switch (spec.kind) {
        case ControllerKind::RS232:
            // The port named is the controller's link path when it has one, otherwise its pty
            // slave path.
            out << "    <network controllertype=\"RS232IM\">\n"
                << "      <networkname>" << escaped(spec.name) << "</networkname>\n"
                << "      <comport>" << escaped(rt->linkPath.empty() ? rt->slavePath : rt->linkPath)
                << "</comport>\n"
                << "      <baud>" << spec.baud << "</baud>\n"
                << "    </network>\n";
            break;
        case ControllerKind::Ethernet:
            // The file names only an address, so a controller listening anywhere but port 10001
            // gets a comment saying the library will not reach it.
            if (rt->port != 10001) {
                out << "    <!-- '" << escaped(spec.name) << "' listens on port " << rt->port
                    << "; the library connects to port 10001 -->\n";
            }
            out << "    <network controllertype=\"VIVED\">\n"
                << "      <networkname>" << escaped(spec.name) << "</networkname>\n"
                << "      <address>" << escaped(rt->ipAddress) << "</address>\n"
                << "    </network>\n";
            break;
        case ControllerKind::Wireless:
            out << "    <!-- '" << escaped(spec.name)
                << "' is a wireless controller on a stream socket; settings files name Bluetooth addresses -->\n";
            break;
        case ControllerKind::Usb:
            out << "    <!-- '" << escaped(spec.name) << "' is a USB interface module behind the simulated bridge "
                << escaped(rt->unixPath) << "; the library finds it when KYRAX_FTDI_SIM names that socket -->\n";
            break;
        }
    }
    out << "  </networks>\n</settings>\n";
    return out.str();
}

}  // namespace kyraxsim
