// Small benches for the simulator tests: every transport on an ephemeral port,
// a temporary Unix socket or a pseudo-terminal.
#pragma once

#include "RawClient.h"
#include "kyraxsim/Simulator.h"

#include <gtest/gtest.h>

namespace simtest {

using rawclient::Bytes;
using namespace std::chrono_literals;

// Fills only kind, identity, ping slot and reading; the reading defaults to a constant 0.
inline kyraxsim::ModuleSpec module(kyraxsim::ModuleKind kind, const std::string& identity, int pingSlot,
                                   kyraxsim::ReadingSource reading = kyraxsim::ReadingSource::constant(0))
{
    kyraxsim::ModuleSpec m;
    m.kind = kind;
    m.identity = identity;
    m.pingSlot = pingSlot;
    m.reading = std::move(reading);
    return m;
}

// Defaults shared by every bench controller: loopback address, port 0, an identity of "CTL" plus
// the name (e.g. "CTLeth"), and fixed version and info texts.
inline kyraxsim::ControllerSpec controller(const std::string& name, kyraxsim::ControllerKind kind)
{
    kyraxsim::ControllerSpec c;
    c.name = name;
    c.kind = kind;
    c.address = "127.0.0.1";
    c.port = 0;
    c.identity = "CTL" + name;
    c.deviceType = "VIVED";
    c.version = "V2.10";
    c.typeCode = kind == kyraxsim::ControllerKind::RS232 ? "232I" : "ETH2";
    c.versionWord = 210;
    c.moduleLimitText = "L31";
    c.infoText2 = "Test IM";
    c.notifyWaitMs = 800;
    // Wireless controllers get an empty Unix socket path and their own type code, replacing the
    // non-RS232 default set above.
    if (kind == kyraxsim::ControllerKind::Wireless) {
        c.unixSocket = "";
        c.typeCode = "WIM2";
    }
    return c;
}

// Modules of the main test bench, by position.
enum Mod { Probe = 0, Encoder = 1, AirGauge = 2, Legacy = 3, LaserHead = 4 };

// Three controllers: "eth" with five modules pushed in the order of Mod, so Mod values index
// eth.modules, then "wim" and "ser" with one probe each.
inline kyraxsim::Bench testBench()
{
    using kyraxsim::ModuleKind;
    using kyraxsim::ReadingSource;
    using kyraxsim::ReadingStep;
    kyraxsim::Bench bench;
    kyraxsim::ControllerSpec eth = controller("eth", kyraxsim::ControllerKind::Ethernet);
    kyraxsim::ModuleSpec probe = module(ModuleKind::DP, "PROBE00001", 5, ReadingSource::constant(1234));
    probe.stroke = 2;
    eth.modules.push_back(probe);
    kyraxsim::ModuleSpec encoder = module(
        ModuleKind::LE, "ENCODER001", 6,
        ReadingSource::scripted({ReadingStep::counts(100), ReadingStep::underRange(), ReadingStep::overRange(),
                                 ReadingStep::moduleError(7), ReadingStep::counts(200)}));
    encoder.refMarkDelayMs = 100;
    eth.modules.push_back(encoder);
    eth.modules.push_back(module(ModuleKind::AGM, "AIRGAUGE01", 7));
    kyraxsim::ModuleSpec legacy = module(ModuleKind::DP, "OLDPROBE01", 8, ReadingSource::constant(500));
    // This probe does not answer get-info, unlike the other modules.
    legacy.answersGetInfo = false;
    eth.modules.push_back(legacy);
    eth.modules.push_back(module(ModuleKind::LTH, "LASERHD001", 10));
    bench.controllers.push_back(eth);

    kyraxsim::ControllerSpec wim = controller("wim", kyraxsim::ControllerKind::Wireless);
    wim.modules.push_back(module(ModuleKind::DP, "WIMPROBE01", 3, ReadingSource::constant(77)));
    bench.controllers.push_back(wim);

    kyraxsim::ControllerSpec ser = controller("ser", kyraxsim::ControllerKind::RS232);
    ser.modules.push_back(module(ModuleKind::DP, "SERPROBE01", 9, ReadingSource::constant(4321)));
    bench.controllers.push_back(ser);
    return bench;
}

// One controller answer: header status, module bytes, trailer bytes.
struct Reply {
    // True only when the header, all announced data bytes and the full trailer arrived.
    bool complete = false;
    std::uint8_t status = 0;
    Bytes data;
    Bytes trailer;
};

inline Reply readReply(rawclient::Connection& c, std::size_t trailerSize, bool longHeader = false,
                       std::chrono::milliseconds timeout = 2000ms)
{
    Reply r;
    // The header is status plus a one-byte length, or status plus a big-endian 16-bit length; e.g.
    // 00 01 00 announces 256 bytes.
    const Bytes header = c.read(longHeader ? 3 : 2, timeout);
    if (header.size() < (longHeader ? 3u : 2u)) {
        // A short header returns the default Reply, incomplete and empty.
        return r;
    }
    r.status = header[0];
    const std::size_t length = longHeader ? (header[1] << 8 | header[2]) : header[1];
    // Each of the three reads gets its own timeout, so a slow reply can take up to three times
    // timeout.
    r.data = c.read(length, timeout);
    r.trailer = c.read(trailerSize, timeout);
    r.complete = r.data.size() == length && r.trailer.size() == trailerSize;
    return r;
}

inline Reply ask(rawclient::Connection& c, std::size_t replyLength, const Bytes& payload, std::size_t trailerSize)
{
    c.send(rawclient::moduleFrame(replyLength, payload));
    // Uses the same 250 threshold as moduleFrame, so the long header is expected exactly when the
    // long frame form was sent.
    return readReply(c, trailerSize, replyLength > 250);
}

inline Bytes idBytes(const std::string& id)
{
    return Bytes(id.begin(), id.end());
}

// "S", address, identity, 0
inline Bytes setAddress(const std::string& id, int address)
{
    // 13 bytes: 'S', the address, ten identity bytes, then a zero; a shorter id leaves zero
    // padding and a longer one is cut at ten characters.
    Bytes p(13, 0);
    p[0] = 'S';
    p[1] = static_cast<std::uint8_t>(address);
    for (std::size_t i = 0; i < 10 && i < id.size(); ++i) {
        p[2 + i] = static_cast<std::uint8_t>(id[i]);
    }
    return p;
}

}  // namespace simtest
