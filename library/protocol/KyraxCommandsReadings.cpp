// Single readings, readbursts, the third reading format and buffered
// readings.
#include "KyraxCommands.h"

#include "detail/CommandWire.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace KyraxLibrary {

using namespace detail;

namespace {

constexpr int ShortHeaderReplyLimit = 250;
constexpr int MaxBurstModules = 255;
constexpr std::size_t Read3MinimumLength = 14;
constexpr std::size_t Read3RecordLength = 8;
constexpr std::size_t Read3FirstRecord = 5;
constexpr double Read3Scale = 10000000.0;

KyraxStatusErrorValue singleReading(NetworkConfiguration* configuration, unsigned char letter, int addr,
                                    std::size_t valueLength)
{
    KyraxStatusErrorValue result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand,
                                              Payload().byte(letter).byte(addr), 1 + int(valueLength), 0);
    const SelfCheckedAnswer checked = CheckSelfCheckedAnswer(reply, letter, valueLength);
    result.Status = checked.Status;
    result.Error = checked.Error;
    if (checked.HasValue) {
        const AnswerView answer(reply);
        result.Value = valueLength == 2 ? int(answer.le16(1)) : int(answer.le32(1));
    }
    return result;
}

// The reading checksum: the 8-bit sum of bytes 2 to the last must be 0.
bool readingChecksumValid(const AnswerView& answer)
{
    unsigned char sum = 0;
    for (std::size_t i = 2; i < answer.length(); ++i)
        sum = (unsigned char)(sum + answer.at(i));
    return answer.length() >= 3 && sum == 0;
}

// Counts carry seven implied decimal places; a float beyond what an int can
// hold is pinned to the int's range rather than converted out of range.
int countsFromFloat(float value)
{
    const double scaled = std::trunc(double(value) * Read3Scale);
    if (std::isnan(scaled))
        return 0;
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (scaled <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(scaled);
}

KyraxRead3Reading read3Record(const AnswerView& answer, std::size_t at, eRead3_ControlCode code)
{
    KyraxRead3Reading reading;
    const std::uint32_t raw = answer.le32(at);
    if (code == eRead3_ControlCode::NormalInt7DPs || code == eRead3_ControlCode::TaggedInt7DPs) {
        reading.Counts = std::int32_t(raw);
        reading.Value = reading.Counts / Read3Scale;
    } else {
        float value;
        std::memcpy(&value, &raw, sizeof value);
        reading.Value = value;
        reading.Counts = countsFromFloat(value);
    }
    const int moduleError = answer.at(at + 4);
    reading.Error = moduleError == 0 ? StatusOk : RefusalBase + moduleError;
    reading.Byte5 = answer.at(at + 5);
    reading.Byte6 = answer.at(at + 6);
    reading.Byte7 = answer.at(at + 7);
    return reading;
}

} // namespace

KyraxStatusErrorValue KyraxCommands::KyraxRead1(NetworkConfiguration* configuration, int addr)
{
    return singleReading(configuration, '1', addr, 2);
}

KyraxStatusErrorValue KyraxCommands::KyraxRead2(NetworkConfiguration* configuration, int addr)
{
    return singleReading(configuration, 'L', addr, 4);
}

KyraxBurstReply KyraxCommands::Readburst(NetworkConfiguration* configuration, int count)
{
    KyraxBurstReply result;
    if (count < 1 || count > MaxBurstModules) {
        result.Status = StatusTooManyReadings;
        return result;
    }
    const int replyLength = 4 * count + 1;
    // Above 250 answer bytes the request goes out in the long form, and the
    // controller answers with the long header.
    const bool longHeader = replyLength > ShortHeaderReplyLimit;
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::AddressedCommand,
                                              Payload().byte('T').byte(count), replyLength, 'T', longHeader);
    // The caller reads 4 bytes per module: an answer without all of them is
    // no readburst.
    result.Status = EchoedAnswerStatus(reply, 'T', std::size_t(replyLength));
    if (result.Status != StatusOk)
        return result;
    const AnswerView answer(reply);
    result.Data.assign(answer.bytes() + 1, answer.bytes() + answer.length());
    result.Length = int(result.Data.size());
    return result;
}

KyraxRead3Reply KyraxCommands::KyraxRead3(NetworkConfiguration* configuration, int addr, int channel,
                                          eRead3_ControlCode code, int parameter, eRead3_UOM unit)
{
    KyraxRead3Reply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const Payload payload =
        Payload().byte('a').byte(addr).byte(channel).byte(int(code)).le16(parameter).byte(int(unit));
    const ModuleCommandReply reply = Exchange(configuration, eCommandType::VariableReplyCommand, payload, 0, 'a');
    result.Status = EchoedAnswerStatus(reply, 'a', Read3MinimumLength);
    if (result.Status != StatusOk)
        return result;
    const AnswerView answer(reply);
    result.Word = answer.le16(2);
    result.Byte = answer.at(4);
    // Records fill the answer from byte 5 up to the checksum byte; a partial
    // record at the end is not one.
    const std::size_t records = (answer.length() - Read3MinimumLength) / Read3RecordLength + 1;
    const bool checksumValid = readingChecksumValid(answer);
    for (std::size_t i = 0; i < records; ++i) {
        if (!checksumValid) {
            KyraxRead3Reading damaged;
            damaged.Error = StatusChecksum;
            damaged.Byte5 = 65;
            damaged.Byte6 = 0;
            damaged.Byte7 = 1;
            result.Readings.push_back(damaged);
        } else {
            result.Readings.push_back(read3Record(answer, Read3FirstRecord + i * Read3RecordLength, code));
        }
    }
    return result;
}

KyraxReadBuffered1Reply KyraxCommands::KyraxReadBuffered1(NetworkConfiguration* configuration, int addr)
{
    KyraxReadBuffered1Reply result;
    if (!AddressSendable(addr)) {
        result.Status = StatusBadAddress;
        return result;
    }
    const ModuleCommandReply reply =
        Exchange(configuration, eCommandType::VariableReplyCommand, Payload().byte('2').byte(addr), 0, 0);
    result.Status = int(reply.Status);
    if (reply.Status != 0)
        return result;
    const AnswerView answer(reply);
    if (answer.length() >= 2 && answer.at(0) == RefusalByte) {
        // The framed refusal "!", length, n, checksum carries the number in
        // byte 2; the plain refusal "!" n in byte 1.
        result.Error = RefusalBase + (answer.length() == 2 ? answer.at(1) : answer.at(2));
        return result;
    }
    // "2", byte count after it, pairs of readings, checksum. The count byte
    // must agree with what arrived, or the readings cannot be told apart.
    if (answer.length() < 3 || answer.at(0) != '2' || answer.at(1) != answer.length() - 2) {
        result.Status = StatusTimeout;
        return result;
    }
    result.Count = (answer.at(1) - 1) / 2;
    for (int i = 0; i < result.Count; ++i)
        result.Readings.push_back(std::int16_t(answer.le16(2 + 2 * std::size_t(i))));
    if (!readingChecksumValid(answer))
        result.Status = StatusChecksum;
    return result;
}

} // namespace KyraxLibrary
