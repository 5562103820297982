/*
 * Turns rows of Field values into JSON lines, CSV or an aligned table and writes them through
 * OutputSink. OutputSink flushes after each write and keeps the first errno seen. RecordWriter
 * writes JSON and CSV rows at once. A table is either streamed, with widths fixed from the
 * declared column widths, or held until finish() sizes each column to its widest cell. A held
 * table appears only when finish() is called, and add after finish throws.
 */
#include "Records.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

namespace kyrax {

namespace {

// Shortest text that reads back as the same double.
std::string exactNumber(double value)
{
    // Non-finite values give an empty string. std::to_chars gives the shortest text that reads
    // back as the same double, for example "0.1".
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string fixedNumber(double value, int decimals)
{
    // Decimals are clamped to 0 through 12. For example 2.5 with 3 decimals gives "2.500".
    if (!std::isfinite(value))
        return {};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", std::clamp(decimals, 0, 12), value);
    return buffer;
}

std::string upperCased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const auto& item : items)
        text += (text.empty() ? "" : " ") + item;
    return text;
}

// JSON has no NaN or infinity, so a non-finite Decimal becomes null. Named values become an object
// in their original order.
nlohmann::ordered_json jsonValue(const Field& field)
{
    struct Visitor {
        nlohmann::ordered_json operator()(std::monostate) const { return nullptr; }
        nlohmann::ordered_json operator()(bool value) const { return value; }
        nlohmann::ordered_json operator()(std::int64_t value) const { return value; }
        nlohmann::ordered_json operator()(const Decimal& value) const
        {
            return std::isfinite(value.value) ? nlohmann::ordered_json(value.value) : nlohmann::ordered_json(nullptr);
        }
        nlohmann::ordered_json operator()(const std::string& value) const { return value; }
        nlohmann::ordered_json operator()(const std::vector<std::string>& value) const { return value; }
        nlohmann::ordered_json operator()(const NamedValues& values) const
        {
            nlohmann::ordered_json object = nlohmann::ordered_json::object();
            for (const auto& [name, value] : values)
                object[name] = value;
            return object;
        }
    };
    return std::visit(Visitor{}, field);
}

// An empty field is "-" in a table and empty in CSV. A Decimal is fixed to its decimals in a table
// and written exactly elsewhere. NamedValues become "a=1 b=2".
std::string fieldText(const Field& field, OutputFormat format)
{
    struct Visitor {
        OutputFormat format;
        std::string operator()(std::monostate) const { return format == OutputFormat::Table ? "-" : ""; }
        std::string operator()(bool value) const { return value ? "yes" : "no"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(const Decimal& value) const
        {
            return format == OutputFormat::Table ? fixedNumber(value.value, value.decimals)
                                                 : exactNumber(value.value);
        }
        std::string operator()(const std::string& value) const { return value; }
        std::string operator()(const std::vector<std::string>& value) const { return joined(value); }
        std::string operator()(const NamedValues& values) const
        {
            std::vector<std::string> pairs;
            for (const auto& [name, value] : values)
                pairs.push_back(name + "=" + value);
            return joined(pairs);
        }
    };
    return std::visit(Visitor{format}, field);
}

std::string csvQuoted(const std::string& text)
{
    // A field is quoted when it holds a comma, a quote, CR or LF, or starts or ends with a space.
    // Inside the quotes each quote is doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' ')))
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

std::string jsonRecord(const std::vector<Column>& columns, const std::vector<Field>& row)
{
    if (row.size() != columns.size())
        throw std::logic_error("record does not match its columns");
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < columns.size(); ++i)
        object[columns[i].name] = jsonValue(row[i]);
    // Writes one compact line. Invalid UTF-8 is replaced rather than thrown on.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

OutputSink::OutputSink(std::ostream& out, std::function<void()> beforeWrite)
    : out(out), beforeWrite(std::move(beforeWrite))
{
}

void OutputSink::noteFailure()
{
    // Only the first failure is kept. When the stream failed without setting errno, EIO is
    // recorded.
    if (!out && firstError == 0)
        firstError = errno != 0 ? errno : EIO;
}

void OutputSink::write(const std::string& text)
{
    if (beforeWrite)
        beforeWrite();
    // errno is reset so that an older value is not taken for this write's error.
    errno = 0;
    out << text << std::flush;
    noteFailure();
}

void OutputSink::flush()
{
    errno = 0;
    out << std::flush;
    noteFailure();
}

bool OutputSink::good() const
{
    return static_cast<bool>(out);
}

RecordWriter::RecordWriter(OutputFormat format, OutputSink& out, std::vector<Column> columns, bool streaming)
    : format(format), out(out), columns(std::move(columns)), streaming(streaming)
{
}

bool RecordWriter::good() const
{
    return out.good();
}

void RecordWriter::writeHeader()
{
    // Only CSV has a header line here. The table heading is written by add or finish, and JSON has
    // none.
    if (headerWritten)
        return;
    headerWritten = true;
    if (format == OutputFormat::Csv) {
        std::string line;
        for (std::size_t i = 0; i < columns.size(); ++i)
            line += (i ? "," : "") + csvQuoted(columns[i].name);
        out.write(line + '\n');
    }
}

void RecordWriter::writeTableRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths)
{
    std::string line;
    // Columns are separated by two spaces. A right-aligned cell is padded on the left. A
    // left-aligned last cell gets no trailing padding. A cell wider than its column is not cut and
    // pushes the rest of the line right.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const bool last = i + 1 == cells.size();
        const std::size_t pad = widths[i] > cells[i].size() ? widths[i] - cells[i].size() : 0;
        if (i)
            line += "  ";
        if (columns[i].right)
            line += std::string(pad, ' ') + cells[i];
        else
            line += cells[i] + (last ? "" : std::string(pad, ' '));
    }
    out.write(line + '\n');
}

void RecordWriter::add(std::vector<Field> row)
{
    if (finished)
        throw std::logic_error("record written after the output was finished");
    if (row.size() != columns.size())
        throw std::logic_error("record does not match its columns");

    switch (format) {
    case OutputFormat::Json:
        out.write(jsonRecord(columns, row) + '\n');
        return;
    case OutputFormat::Csv: {
        writeHeader();
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += (i ? "," : "") + csvQuoted(fieldText(row[i], format));
        out.write(line + '\n');
        return;
    }
    case OutputFormat::Table:
        break;
    }

    std::vector<std::string> cells;
    for (const auto& field : row)
        cells.push_back(fieldText(field, format));
    // A held table keeps only the cell texts until finish.
    if (!streaming) {
        heldRows.push_back(std::move(cells));
        return;
    }
    std::vector<std::size_t> widths;
    std::vector<std::string> headings;
    // A streamed column is as wide as the larger of its declared width and its heading. For
    // example "condition" (10, heading 9) gives 10, and "error" (0) gives 5.
    for (const auto& column : columns) {
        headings.push_back(upperCased(column.name));
        widths.push_back(std::max<std::size_t>(static_cast<std::size_t>(column.width), headings.back().size()));
    }
    if (!headerWritten) {
        headerWritten = true;
        writeTableRow(headings, widths);
    }
    writeTableRow(cells, widths);
}

void RecordWriter::finish()
{
    if (finished)
        return;
    finished = true;
    // A CSV output with no rows still gets its header line.
    if (format == OutputFormat::Csv) {
        writeHeader();
        return;
    }
    // An empty held table writes nothing, not even its headings.
    if (format != OutputFormat::Table || streaming || heldRows.empty())
        return;
    std::vector<std::string> headings;
    std::vector<std::size_t> widths;
    for (const auto& column : columns) {
        headings.push_back(upperCased(column.name));
        // Held widths start from the heading alone, not from the declared width, and grow to the
        // widest cell.
        widths.push_back(headings.back().size());
    }
    for (const auto& cells : heldRows)
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], cells[i].size());
    writeTableRow(headings, widths);
    for (const auto& cells : heldRows)
        writeTableRow(cells, widths);
}

} // namespace kyrax
