/*
 * Checks that staticChoice takes an IP text, a subnet mask index and a gateway text. It returns
 * either an AddressChoice or the message for the first field that fails, checked in the order IP,
 * mask, gateway. It also checks that matchesLocalNetwork accepts a choice only when some local
 * interface has the same mask and the same network part.
 */
#include <kyraxregistration/Ipv4.h>
#include <kyraxregistration/StaticChoice.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

TEST(StaticChoice, EachFieldIsCheckedInTurn)
{
    struct Case {
        const char* ip;
        int subnetIndex;
        const char* gateway;
        const char* message;  // empty: accepted
    };
    // A bad IP reports the IP message even when the gateway is bad too. Indexes 0 and 24 fall
    // outside the mask list, and a gateway must have exactly four parts.
    const Case cases[] = {
        {"192.168.1.20", 17, "192.168.1.1", ""},
        {"192.168.1", 17, "192.168.1.1", InvalidIpMessage},
        {"192.168.1.256", 17, "bad", InvalidIpMessage},
        {"", 0, "", InvalidIpMessage},
        {"192.168.1.20", 0, "192.168.1.1", InvalidMaskMessage},
        {"192.168.1.20", 24, "192.168.1.1", InvalidMaskMessage},
        {"192.168.1.20", 17, "", InvalidGatewayMessage},
        {"192.168.1.20", 17, "192.168.1.1.1", InvalidGatewayMessage},
    };
    for (const Case& c : cases) {
        const auto result = staticChoice(c.ip, c.subnetIndex, c.gateway);
        // An empty message marks a case that must be accepted.
        if (*c.message) {
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.ip;
            EXPECT_EQ(std::get<std::string>(result), c.message);
        } else {
            // On failure the streamed message shows which check rejected a valid case.
            ASSERT_TRUE(std::holds_alternative<AddressChoice>(result)) << std::get<std::string>(result);
            const AddressChoice choice = std::get<AddressChoice>(result);
            EXPECT_FALSE(choice.dhcp);
            EXPECT_EQ(formatIPv4(choice.ip), c.ip);
            EXPECT_EQ(formatIPv4(choice.gateway), c.gateway);
            EXPECT_EQ(choice.subnetIndex, c.subnetIndex);
        }
    }
}

TEST(StaticChoice, AnInterfaceMustShareMaskAndNetwork)
{
    const std::vector<LocalInterface> interfaces = {{"eth0", *parseIPv4("192.168.1.5"), *parseIPv4("255.255.255.0"), false},
                                                    {"lo", *parseIPv4("127.0.0.1"), *parseIPv4("255.0.0.0"), true}};
    struct Case {
        const char* ip;
        int subnetIndex;
        bool matches;
    };
    const Case cases[] = {
        {"192.168.1.200", 17, true},   {"192.168.2.200", 17, false}, {"192.168.1.200", 16, false},
        {"127.0.0.57", 1, true},       {"127.0.0.57", 17, false},
    };
    for (const Case& c : cases) {
        const AddressChoice choice{false, *parseIPv4(c.ip), c.subnetIndex, 0};
        EXPECT_EQ(matchesLocalNetwork(choice, interfaces), c.matches) << c.ip << " index " << c.subnetIndex;
    }
}

} // namespace
