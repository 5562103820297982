/*
 * Helpers shared by the collection commands. oneLine and refusalLine turn a library exception into
 * one warning line headed by the network's label. waitCollecting sleeps out a collection in steps
 * of at most 250 ms, counting down on the progress line and returning false on Ctrl-C.
 * collectedReading turns one module reading into the fields of a result row.
 */
#include "Collections.h"

#include "Failure.h"
#include "Interrupt.h"
#include "ModuleWork.h"
#include "NetworkSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

namespace kyrax {

using namespace KyraxLibrary;

std::string oneLine(const std::string& text)
{
    std::string joined;
    std::istringstream lines(text);
    // Each line is trimmed, and empty lines or a lone "." are dropped. Lines are joined with ". ",
    // or with only a space when the text so far already ends in '.'. For example,
    // "Failed\n.\nRetry." becomes "Failed. Retry.".
    for (std::string line; std::getline(lines, line);) {
        line = StringTrim(line);
        if (line.empty() || line == ".")
            continue;
        if (!joined.empty())
            joined += joined.back() == '.' ? " " : ". ";
        joined += line;
    }
    return joined;
}

std::string refusalLine(KyraxNetwork* network, const std::string& what, const std::exception& error,
                        const std::string& hint)
{
    std::string line = networkLabel(network) + ": " + what + ": " + oneLine(describeException(error));
    // A full stop is added only when missing, so the hint always follows a finished sentence.
    if (!line.empty() && line.back() != '.')
        line += '.';
    return hint.empty() ? line : line + " " + hint;
}

bool waitCollecting(Context& context, const std::string& label, double seconds)
{
    using Clock = std::chrono::steady_clock;
    // The seconds, given as a double, are converted to clock ticks so that fractional waits such
    // as 0.5 s stay exact.
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    context.progress().begin(label);
    bool completed = true;
    while (Clock::now() < end) {
        const double left = std::chrono::duration<double>(end - Clock::now()).count();
        // Rounded up, so 0.3 s left shows as "1 s left" and not "0 s left".
        context.progress().detail(std::to_string(static_cast<long>(std::ceil(left))) + " s left");
        // Wakes a few times a second for the progress line only.
        if (!InterruptHandler::waitUntil(std::min(end, Clock::now() + std::chrono::milliseconds(250)))) {
            completed = false;
            break;
        }
    }
    // Reached both after the full wait and after Ctrl-C, so the progress line is always ended.
    context.progress().end();
    return completed;
}

CollectedReading collectedReading(KyraxModule* module, const ModuleReading& reading)
{
    CollectedReading row;
    const int code = static_cast<int>(reading.error);
    // Under and over range keep their counts and value. Any other nonzero code leaves counts and
    // reading empty but fills error.
    const bool range = reading.error == eKyraxErrors::UnderRange || reading.error == eKyraxErrors::OverRange;
    row.unit = module->UnitsOfMeasure();
    row.condition = readingCondition(code);
    row.ok = code == 0;
    if (code == 0 || range) {
        row.counts = std::int64_t{reading.counts};
        row.reading = Decimal{reading.units, unitDecimals(module->CPUOM())};
    }
    if (code != 0)
        row.error = describeErrorCode(code);
    return row;
}

} // namespace kyrax
