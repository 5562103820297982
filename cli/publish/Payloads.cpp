/*
 * Builds the MQTT topic strings and JSON payloads that publishing sends. Every topic starts with
 * kyrax/ and the station, and each caller-given level goes through topicLevel; module topics
 * extend moduleTopic with /reading or /status. Payloads go through jsonRecord with a column list
 * and values in the same order, and times become UTC text through isoTime.
 */
#include "Payloads.h"

#include <cstdio>
#include <ctime>

namespace kyrax {

namespace {

const std::vector<Column>& readingColumns()
{
    // readingPayload passes its values in exactly this order, so a column added here needs its
    // value added there at the same place.
    static const std::vector<Column> columns = {{"sample"}, {"time"},  {"network"},   {"address"}, {"module"},
                                                {"counts"}, {"reading"}, {"unit"}, {"condition"}, {"error"}};
    return columns;
}

} // namespace

std::string isoTime(WallClock::time_point time)
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(time.time_since_epoch()).count();
    // Whole seconds rounded down, also before 1970, so the fraction is never negative.
    std::int64_t seconds = micros / 1000000;
    std::int64_t fraction = micros % 1000000;
    // For -1.5 s, micros is -1500000: division gives -1 and the remainder -500000, so the
    // correction makes it -2 s plus 500000 microseconds.
    if (fraction < 0) {
        fraction += 1000000;
        --seconds;
    }
    const std::time_t whole = static_cast<std::time_t>(seconds);
    std::tm utc{};
    // gmtime_r breaks the seconds down in UTC into the caller's own struct, so the fraction is
    // appended separately with six digits.
    gmtime_r(&whole, &utc);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<long long>(fraction));
    return text;
}

std::string topicLevel(const std::string& text)
{
    if (text.empty())
        return "_";
    std::string level = text;
    for (char& c : level) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes up to the space cover the blank and every control character; bytes from 0x80 up
        // pass unchanged. For example "a/b c" becomes "a_b_c".
        if (c == '/' || c == '+' || c == '#' || byte <= ' ' || byte == 0x7F)
            c = '_';
    }
    return level;
}

std::string stationStatusTopic(const std::string& station)
{
    return "kyrax/" + topicLevel(station) + "/status";
}

std::string droppedTopic(const std::string& station)
{
    return "kyrax/" + topicLevel(station) + "/dropped";
}

std::string moduleTopic(const std::string& station, const std::string& network, const std::string& module)
{
    return "kyrax/" + topicLevel(station) + "/" + topicLevel(network) + "/" + topicLevel(module);
}

std::string readingTopic(const std::string& station, const std::string& network, const std::string& module)
{
    return moduleTopic(station, network, module) + "/reading";
}

std::string moduleStatusTopic(const std::string& station, const std::string& network, const std::string& module)
{
    return moduleTopic(station, network, module) + "/status";
}

std::string readingPayload(const ReadingRecord& reading)
{
    return jsonRecord(readingColumns(), {reading.sample, isoTime(reading.time), reading.network, reading.address,
                                         reading.module, reading.counts, reading.reading, reading.unit,
                                         reading.condition, reading.error});
}

std::string readingBatchPayload(const std::vector<ReadingRecord>& readings)
{
    std::string payload = "[";
    for (const ReadingRecord& reading : readings) {
        // A size above 1 means an object already follows the opening bracket, so commas go only
        // between objects, and an empty list gives "[]".
        if (payload.size() > 1)
            payload += ',';
        payload += readingPayload(reading);
    }
    return payload + "]";
}

std::string moduleStatusPayload(const ModuleDescription& module)
{
    return jsonRecord({{"network"}, {"address"}, {"identity"}, {"kind"}, {"device_type"}, {"version"}, {"units"},
                       {"capabilities"}, {"speeds"}},
                      {module.network, module.address, module.identity, module.kind, module.deviceType,
                       module.version, module.units, module.capabilities, module.speeds});
}

std::string droppedPayload(WallClock::time_point time, std::uint64_t dropped, std::uint64_t total)
{
    // Both counts are cast to signed 64-bit integers to build the values handed to jsonRecord.
    return jsonRecord({{"time"}, {"dropped"}, {"total"}},
                      {isoTime(time), static_cast<std::int64_t>(dropped), static_cast<std::int64_t>(total)});
}

} // namespace kyrax
