// The interface controllers' answers to identify and get-info: over the
// serial and socket controllers' stream (with and without the Ethernet
// trailer) and over the USB bridge. The first byte picks the controller and
// the command; the rest arrives on the line.
#include "ChunkedFtdiDevice.h"
#include "ChunkedStreamTransport.h"
#include "ControllerRecords.h"
#include "FuzzCheck.h"
#include "NetworkConfiguration.h"
#include "usb/UsbFrames.h"

#include <cstddef>
#include <cstdint>

using namespace KyraxLibrary;

namespace {

void check(const ControllerIdentity& identity)
{
    KYRAX_FUZZ_CHECK(identity.Identity().size() == 10);
    KYRAX_FUZZ_CHECK(identity.DeviceType().size() == 12);
    KYRAX_FUZZ_CHECK(identity.Version().size() == 5);
}

void check(const ControllerInfo& info)
{
    KYRAX_FUZZ_CHECK(info.TypeText().size() <= 4);
    KYRAX_FUZZ_CHECK(info.FirstTextString().size() <= 16);
    KYRAX_FUZZ_CHECK(info.SecondTextString().size() <= 16);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    const std::uint8_t choice = input.byte();
    const bool getInfo = (choice & 1) != 0;
    switch ((choice >> 1) % 3) {
    case 0:
    case 1: {
        const std::size_t trailer = (choice >> 1) % 3 == 1 ? 2 : 0;
        KyraxFuzz::ChunkedStreamTransport transport(input, trailer, trailer == 0);
        NetworkConfiguration config;
        if (getInfo)
            check(transport.GetInfoController(&config));
        else
            check(transport.IdentifyController(&config));
        break;
    }
    case 2: {
        KyraxFuzz::ChunkedFtdiDevice device(input);
        if (getInfo)
            check(usb::GetInfoNetwork(device));
        else
            check(usb::IdentifyNetwork(device));
        break;
    }
    }
    return 0;
}
