// Reading formats from what a module says about itself: the identify texts
// and stroke, the get-info type code, numbers and 32-character information
// text (whose fixed columns carry the scale, offset and format of newer
// modules), then the conversions of counts to units and back with the format
// derived from them.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "KyraxCommands.h"
#include "KyraxReadType.h"
#include "detail/DiscoveryRecords.h"
#include "detail/ReadTypeInfoText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace KyraxLibrary;

namespace {

template <std::size_t Width>
void fill(std::array<char, Width>& field, KyraxFuzz::FuzzInput& input)
{
    for (char& c : field)
        c = char(input.byte());
}

std::uint32_t le32(KyraxFuzz::FuzzInput& input)
{
    const std::uint32_t low = input.le16();
    return low | std::uint32_t(input.le16()) << 16;
}

double number(KyraxFuzz::FuzzInput& input)
{
    double value = 0;
    const std::vector<std::uint8_t> raw = input.bytes(sizeof value);
    if (!raw.empty())
        std::memcpy(&value, raw.data(), raw.size());
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KyraxFuzz::FuzzInput input(data, size);
    const int legacyModule = input.byte() & 1;

    KyraxModuleIdentity identity;
    identity.Status = 0;
    fill(identity.IdentityText, input);
    fill(identity.DeviceTypeText, input);
    fill(identity.VersionText, input);
    identity.Stroke = le32(input);

    KyraxModuleInfo info;
    info.Status = 0;
    info.TypeCode = le32(input);
    info.FirmwareVersion = input.le16();
    info.Stroke = input.le16();
    fill(info.FirstText, input);
    fill(info.SecondText, input);

    const std::string infoText = info.InfoText();
    (void)detail::CarriesNewFormatMarker(infoText);
    if (const auto numbers = detail::ParseInfoTextNumbers(infoText))
        KYRAX_FUZZ_CHECK(numbers->countsPerUnit != 0.0);

    KyraxReadType readType;
    detail::SetupReadType(readType, identity, info, legacyModule);

    const int counts = int(le32(input));
    (void)readType.Read(counts);
    (void)readType.Read(long(counts) * 7);
    (void)readType.ReadDyn(counts);
    (void)readType.ReadSum(long(counts) * 1000, 1 + input.byte());
    const double units = number(input);
    if (!std::isnan(units))
        (void)readType.ConvertReadingToCounts(units);
    (void)readType.ConvertReadingToCounts(readType.Read(counts));
    readType.UpdateFullScale();
    return 0;
}
