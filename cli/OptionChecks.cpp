/*
 * Builds the CLI11 pieces that every command shares. finiteRange makes a validator for an
 * inclusive numeric range. The option helpers register repeatable options that take one value per
 * occurrence, shown with a fixed placeholder name.
 */
#include "OptionChecks.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>

namespace kyrax {

namespace {

std::string shortNumber(double value)
{
    char text[32];
    // %g keeps the bounds short, for example 0.5, 1000 or 1e+06.
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

CLI::Validator finiteRange(double low, double high)
{
    const std::string bounds = shortNumber(low) + " to " + shortNumber(high);
    // CLI11 treats an empty returned string as a pass. The bounds text is built once and captured
    // by the lambda. Input that is not a number fails the lexical_cast and gets the same message.
    return CLI::Validator(
        [low, high, bounds](std::string& input) {
            double value = 0.0;
            if (!CLI::detail::lexical_cast(input, value) || !std::isfinite(value) || value < low || value > high)
                return "Value " + input + " is not a number from " + bounds;
            return std::string();
        },
        "NUMBER from " + bounds, "FINITE_RANGE");
}

CLI::Option* addNetworkOption(CLI::App& command, std::vector<std::string>& networks)
{
    return command.add_option("--network", networks, "Only this network (index or name); repeatable")
        ->allow_extra_args(false)
        ->option_text("NETWORK");
}

CLI::Option* addModuleOption(CLI::App& command, std::vector<std::string>& modules, const std::string& names,
                             const std::string& description)
{
    return command.add_option(names, modules, description)->allow_extra_args(false)->option_text("ID");
}

} // namespace kyrax
