// What kyrax publish sends: the topics under kyrax/<station>/ and the JSON
// payloads. A reading's payload is the record that --format json writes,
// with the time as UTC text and both counts and the reading, made by the same
// encoder so that a subscriber and a script reading the tool's output see the
// same fields.
//
//   kyrax/<station>/status                          online | offline (retained; offline is the last will)
//   kyrax/<station>/dropped                         readings the full queue dropped, sent once the link is back
//   kyrax/<station>/<network>/<module>/status       identity, kind, units, capabilities (retained)
//   kyrax/<station>/<network>/<module>/reading      one reading, or an array of them for a dynamic collection
#pragma once

#include "../Records.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace kyrax {

using WallClock = std::chrono::system_clock;

// "2026-12-13T09:17:03.123456Z".
std::string isoTime(WallClock::time_point time);

// A text made fit for one topic level: the separators and wildcards
// ('/', '+', '#'), blanks and control characters become '_'; empty becomes "_".
std::string topicLevel(const std::string& text);

std::string stationStatusTopic(const std::string& station);
std::string droppedTopic(const std::string& station);
std::string moduleTopic(const std::string& station, const std::string& network, const std::string& module);
std::string readingTopic(const std::string& station, const std::string& network, const std::string& module);
std::string moduleStatusTopic(const std::string& station, const std::string& network, const std::string& module);

struct ReadingRecord {
    std::int64_t sample = 0;
    WallClock::time_point time;
    std::int64_t network = 0;
    std::int64_t address = 0;
    std::string module;
    Field counts;
    Field reading;
    std::string unit;
    std::string condition;
    Field error;
};

// One JSON object.
std::string readingPayload(const ReadingRecord& reading);
// A JSON array of the objects readingPayload makes, in their order.
std::string readingBatchPayload(const std::vector<ReadingRecord>& readings);

struct ModuleDescription {
    std::int64_t network = 0;
    std::int64_t address = 0;
    std::string identity;
    std::string kind;
    std::string deviceType;
    std::string version;
    std::string units;
    std::vector<std::string> capabilities;
    std::vector<std::string> speeds;
};

std::string moduleStatusPayload(const ModuleDescription& module);

// {"time": ..., "dropped": readings lost since the last report, "total": since the start}.
std::string droppedPayload(WallClock::time_point time, std::uint64_t dropped, std::uint64_t total);

} // namespace kyrax
