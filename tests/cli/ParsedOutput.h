// The tool's output read back the way a script would read it.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace KyraxCliTest {

// One JSON object per line; throws on a line that is not one.
std::vector<nlohmann::json> parseJsonLines(const std::string& text);

// RFC 4180 records: fields separated by commas, quoted fields may hold commas,
// quotes (doubled) and line breaks. Throws on an unterminated quote.
std::vector<std::vector<std::string>> parseCsv(const std::string& text);

// CSV with a header line, as one map per record; throws when a record has
// another number of fields than the header.
std::vector<std::map<std::string, std::string>> parseCsvRecords(const std::string& text);

std::vector<std::string> lines(const std::string& text);

} // namespace KyraxCliTest
