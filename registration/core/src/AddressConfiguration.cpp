// Reading one module's address mode and setup record.
#include "kyraxregistration/Discovery.h"

#include "UdpSocket.h"
#include "kyraxregistration/Ipv4.h"
#include "kyraxregistration/SubnetMasks.h"

namespace KyraxRegistration {

AddressRecord readAddressConfiguration(const std::string& ip, const ProtocolOptions& options)
{
    AddressRecord record;
    const auto module = parseIPv4(ip);
    if (!module)
        return record;
    UdpSocket socket(0, 0, false, false);

    // Only the module's own reply of the expected kind counts: a late answer
    // to the first query does not stand for the second.
    auto replyTo = [&](std::uint8_t query, std::uint8_t reply,
                       std::chrono::milliseconds limit) -> std::optional<Bytes> {
        socket.sendTo(configurationQuery(query), *module, options.configurationPort);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::nullopt;
            const auto datagram = socket.receive(left);
            if (!datagram)
                return std::nullopt;
            if (datagram->sender == *module && datagram->bytes.size() > 3 && datagram->bytes[3] == reply)
                return datagram->bytes;
        }
    };

    if (const auto reply = replyTo(AddressModeQuery, AddressModeReply, options.addressModeWait))
        if (const auto automatic = addressModeIsAutomatic(*reply))
            record.mode = *automatic ? "Auto" : "Static";

    if (const auto reply = replyTo(SetupQuery, SetupReply, options.setupWait))
        if (const auto setup = parseSetupReply(*reply)) {
            record.mode = setup->isAuto ? "Auto" : "Static";
            record.isAuto = setup->isAuto;
            if (!setup->isAuto) {
                record.ip = ip;
                record.subnetIndex = subnetIndexForHostBits(setup->hostBits);
                record.gateway = setup->gateway;
            }
        }
    return record;
}

} // namespace KyraxRegistration
