/*
 * Reads captured output the way a script would. lines splits on newlines, parseJsonLines needs one
 * JSON object per line, parseCsv walks the text character by character with a quoted flag, and
 * parseCsvRecords names each record's fields by the header record. Bad input throws a
 * runtime_error, or nlohmann's parse error, rather than being skipped.
 */
#include "ParsedOutput.h"

#include <sstream>
#include <stdexcept>

namespace KyraxCliTest {

// getline drops each '\n' but keeps '\r'. A last line without a newline is still returned, text
// ending in '\n' gives no empty last line, and empty text gives none.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// An empty line fails nlohmann::json::parse, so a blank line between objects throws.
std::vector<nlohmann::json> parseJsonLines(const std::string& text)
{
    std::vector<nlohmann::json> objects;
    for (const std::string& line : lines(text)) {
        nlohmann::json value = nlohmann::json::parse(line);
        if (!value.is_object())
            throw std::runtime_error("not a JSON object: " + line);
        objects.push_back(std::move(value));
    }
    return objects;
}

std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    // While quoted is set, commas and newlines are part of the field.
    bool quoted = false;
    // Tells whether a record is pending at the end of the text. Text without a final newline still
    // yields its last record, while text ending in '\n' adds no empty one.
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote is one quote and a single one ends the quoting: "a""b"
            // gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.empty()) {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            record.push_back(field);
            field.clear();
            fieldStarted = true;
        } else if (c == '\n') {
            record.push_back(field);
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
        } else if (c != '\r') {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw std::runtime_error("unterminated quoted CSV field");
    // "a,b" with no newline yields {a, b} here; "a,b\n" has pushed it already and adds nothing.
    if (fieldStarted || !record.empty()) {
        record.push_back(field);
        records.push_back(record);
    }
    return records;
}

// The first record gives the field names. If a name appeared twice, the later field would win, and
// text with only a header gives no records.
std::vector<std::map<std::string, std::string>> parseCsvRecords(const std::string& text)
{
    const auto records = parseCsv(text);
    std::vector<std::map<std::string, std::string>> result;
    if (records.empty())
        return result;
    const auto& header = records.front();
    for (std::size_t r = 1; r < records.size(); ++r) {
        if (records[r].size() != header.size())
            throw std::runtime_error("CSV record " + std::to_string(r) + " has " + std::to_string(records[r].size()) +
                                     " fields, the header " + std::to_string(header.size()));
        std::map<std::string, std::string> fields;
        for (std::size_t i = 0; i < header.size(); ++i)
            fields[header[i]] = records[r][i];
        result.push_back(std::move(fields));
    }
    return result;
}

} // namespace KyraxCliTest
