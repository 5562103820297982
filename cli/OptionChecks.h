// The option checks every command shares: numbers that must be finite and in
// range, and the options that name networks and modules.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
class Validator;
} // namespace CLI

namespace kyrax {

// A number from `low` to `high`. Unlike a plain range check it refuses nan
// and inf, which compare false with every bound and would otherwise pass.
CLI::Validator finiteRange(double low, double high);

// --network NAME|INDEX, repeatable. Each occurrence takes exactly one value,
// so that a positional argument after it (kyrax speed --network 0 High) is
// not taken for a second network.
CLI::Option* addNetworkOption(CLI::App& command, std::vector<std::string>& networks);

// --module (and --modules) ID|INDEX, repeatable, one value per occurrence.
CLI::Option* addModuleOption(CLI::App& command, std::vector<std::string>& modules, const std::string& names,
                             const std::string& description);

} // namespace kyrax
