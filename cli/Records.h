// The tool's results as records (rows of named fields) written in the chosen
// format: an aligned table for people, CSV (RFC 4180) and JSON Lines (one
// object per line) for scripts. CSV and JSON carry numbers at full precision
// so that they read back exactly.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kyrax {

enum class OutputFormat { Table, Csv, Json };

// A number that a table shows with a fixed count of decimals and the other
// formats at full precision.
struct Decimal {
    double value = 0.0;
    int decimals = 3;
};

// Named values in order: a JSON object; "name=value" pairs, space-separated,
// in a table or CSV.
using NamedValues = std::vector<std::pair<std::string, std::string>>;

// Empty (null in JSON), yes/no, whole number, decimal, text, a list of texts
// (a JSON array; space-separated in a table or CSV), or named values.
using Field =
    std::variant<std::monostate, bool, std::int64_t, Decimal, std::string, std::vector<std::string>, NamedValues>;

struct Column {
    std::string name;    // the JSON key and CSV header; upper-cased as table heading
    bool right = false;  // right-aligned in a table (numbers)
    int width = 0;       // table width when rows are shown as they come
};

// One record as the JSON format writes it: an object with the columns' names
// as keys, in column order, on one line without its newline. Whatever else
// carries records as JSON (kyrax publish) uses it, so both read the same.
std::string jsonRecord(const std::vector<Column>& columns, const std::vector<Field>& row);

// Where the records of a run go. Every write is flushed at once, so that a
// failed write (a full disk, a closed pipe) is seen when it happens and its
// system error is kept for the exit message.
class OutputSink {
public:
    // beforeWrite runs before each write: what shares the terminal with the
    // output (the progress line) gets out of the way.
    OutputSink(std::ostream& out, std::function<void()> beforeWrite);
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void write(const std::string& text);
    // Flushes what the stream still holds and notes a failure.
    void flush();
    bool good() const;
    // The errno of the first failed write; 0 while every write succeeded.
    int error() const { return firstError; }

private:
    void noteFailure();

    std::ostream& out;
    std::function<void()> beforeWrite;
    int firstError = 0;
};

class RecordWriter {
public:
    // streaming: every row is written at once (readings); otherwise a table
    // waits for all rows to size its columns.
    RecordWriter(OutputFormat format, OutputSink& out, std::vector<Column> columns, bool streaming);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // One field per column, in column order.
    void add(std::vector<Field> row);
    // Writes what a table held back; later rows are refused.
    void finish();
    // False once the output has failed (a closed pipe): stop producing rows.
    bool good() const;

private:
    void writeHeader();
    void writeTableRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths);

    OutputFormat format;
    OutputSink& out;
    std::vector<Column> columns;
    bool streaming;
    bool headerWritten = false;
    bool finished = false;
    std::vector<std::vector<std::string>> heldRows;
};

} // namespace kyrax
