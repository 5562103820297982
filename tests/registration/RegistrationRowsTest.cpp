/*
 * Checks the helpers that turn table cell values into registration rows and offer choices. A
 * serial row yields a registration only when its baud is a real rate, and only such rows reach
 * settingsDocumentText. It also checks the fixed baud list, the target-device text built from a
 * discovered module, and the test for WIM device names.
 */
#include <kyraxregistration/RegistrationRows.h>

#include <gtest/gtest.h>

using namespace KyraxRegistration;

namespace {

TEST(RegistrationRows, ASerialRowNotRegisteredIsNotWrittenWhateverItsName)
{
    // "Not Registered" yields no row whatever the name. A real baud with an empty name still
    // yields one.
    EXPECT_FALSE(registeredSerialRow("/dev/ttyUSB0", "Not Registered", "Line 1"));
    const auto row = registeredSerialRow("/dev/ttyUSB0", "230400", "");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->device, "/dev/ttyUSB0");
    EXPECT_EQ(row->baud, "230400");

    Registrations registrations;
    // Mirrors filling the document from a table: a row without a registration is skipped whole, so
    // neither its device nor its name appears in the text.
    for (const auto& [device, baud, name] : {std::tuple{"/dev/ttyS0", "Not Registered", "kept in the cell"},
                                             std::tuple{"/dev/ttyUSB0", "9600", "Line 1"}})
        if (const auto registered = registeredSerialRow(device, baud, name))
            registrations.serial.push_back(*registered);
    const std::string text = settingsDocumentText(registrations);
    EXPECT_EQ(text.find("ttyS0"), std::string::npos);
    EXPECT_EQ(text.find("kept in the cell"), std::string::npos);
    EXPECT_NE(text.find("<comport>/dev/ttyUSB0</comport>"), std::string::npos);
}

TEST(RegistrationRows, BaudChoicesStartWithNotRegistered)
{
    // "Not Registered" is the first choice, followed by the rates in ascending order.
    EXPECT_EQ(serialBaudChoices(), (std::vector<std::string>{"Not Registered", "9600", "19200", "38400", "57600",
                                                             "115200", "230400", "460800"}));
}

TEST(RegistrationRows, TargetChoiceEntry)
{
    // The three parts are joined with two spaces each.
    EXPECT_EQ(targetDeviceEntry({"192.0.2.7", "00-20-4A-01-02-03", "VE20000101"}),
              "MAC: 00-20-4A-01-02-03  IP: 192.0.2.7  ID: VE20000101");
}

TEST(RegistrationRows, OnlyNamesStartingWithWimUnderscoreAreWims)
{
    struct Case {
        const char* name;
        bool wim;
    };
    // The match is case-sensitive and needs "WIM_" right at the start. "WIM_" alone counts, while
    // a prefix character or a missing underscore does not.
    const Case cases[] = {{"WIM_1", true}, {"WIM_", true}, {"wim_1", false}, {"WIM1", false}, {"XWIM_1", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isWimDeviceName(c.name), c.wim) << c.name;
}

} // namespace
