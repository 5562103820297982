// Counts to units and back.
#include "KyraxReadType.h"

#include <cmath>
#include <limits>

namespace KyraxLibrary {

double KyraxReadType::ScaleFactor() const
{
    if (readCommand == 0) {
        return 0.0;
    }
    const double factor = resolutionFactor * countsPerUnit;
    return std::isfinite(factor) ? factor : 0.0;
}

double KyraxReadType::Read(int counts) const
{
    return Read(static_cast<long>(counts));
}

double KyraxReadType::Read(long counts) const
{
    const double factor = ScaleFactor();
    if (factor == 0.0) {
        return 0.0;
    }
    return static_cast<double>(counts) / factor + unitOffset + userOffset;
}

double KyraxReadType::ReadDyn(int raw) const
{
    const double factor = ScaleFactor();
    if (factor == 0.0) {
        return 0.0;
    }
    // Bit 22 is the sign of the 23-bit value; bit 23 and above are not part of it.
    const int value = (raw & 0x3FFFFF) - (raw & 0x400000);
    return value / factor + unitOffset + userOffset;
}

double KyraxReadType::ReadSum(long sum, int n) const
{
    const double factor = ScaleFactor();
    if (factor == 0.0) {
        return 0.0;
    }
    return static_cast<double>(sum) / factor + (unitOffset + userOffset) * n;
}

std::int32_t KyraxReadType::ConvertReadingToCounts(double units) const
{
    const double factor = ScaleFactor();
    if (factor == 0.0) {
        return 0;
    }
    const double counts = std::trunc((units - unitOffset - userOffset) * factor + 0.5);
    // Out-of-range units (a caller's typing error, an infinity) must not reach
    // the integer conversion, which is undefined beyond the 32-bit range.
    if (std::isnan(counts)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (counts <= lowest) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (counts >= highest) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(counts);
}

} // namespace KyraxLibrary
