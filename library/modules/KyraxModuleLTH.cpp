/*
 * Talks to the laser head through the module's pipe with small framed commands. A query frame
 * names a parameter, and the head's answer is checked against its checksum; a setting frame
 * carries the value and expects no answer. query and set each hold the exchange for one attempt
 * and retry up to three times before throwing the caller's message. The typed getters and setters
 * only build frames and pick values out of answers, whose value bytes start after a 4-byte header.
 */
#include "KyraxModuleLTH.h"

#include "KyraxLaserHead.h"
#include "KyraxUtilities.h"

#include <cstdio>
#include <stdexcept>

namespace KyraxLibrary {

namespace {

constexpr unsigned char FrameStart = 0x7E;
constexpr unsigned char FrameAddress = 0xF0;
constexpr unsigned char Query = 0x81;
constexpr unsigned char SetFilter = 0x82;
constexpr unsigned char SetTime = 0x83;

constexpr unsigned char ParameterFilter = 0x04;
constexpr unsigned char ParameterLevelCutTime = 0x0B;
constexpr unsigned char ParameterModel = 0x14;
constexpr unsigned char ParameterSerial = 0x15;
constexpr unsigned char ParameterFirmware = 0x16;

// The value of an answer starts after its 4-byte header.
constexpr std::size_t ValueStart = 4;
constexpr int TextAnswerLength = 19;
constexpr std::size_t TextLength = 14;
constexpr int FilterAnswerLength = 6;
constexpr int WordAnswerLength = 7;

constexpr int Attempts = 3;

} // namespace

KyraxModuleLTH::KyraxModuleLTH(NetworkConfiguration* owner, int moduleAddress) : KyraxModuleLT(owner, moduleAddress)
{
}

void KyraxModuleLTH::setHeadWaits(std::chrono::milliseconds query, std::chrono::milliseconds setting)
{
    queryWait = query;
    settingWait = setting;
}

std::vector<unsigned char> KyraxModuleLTH::query(unsigned char parameter, int answerLength, const char* failure)
{
    unsigned char frame[] = {FrameStart, FrameAddress, Query, parameter, 0};
    // The checksum is taken over the whole frame while its last byte is still zero, then stored in
    // that byte.
    frame[4] = MtiCheckSum(frame, sizeof frame);
    // The frame is built once, and each attempt holds the exchange anew, so other threads may use
    // the network between attempts.
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        try {
            const auto exchange = holdExchange();
            std::vector<unsigned char> answer =
                SendLaserCommand(network, address, frame, sizeof frame, answerLength, int(queryWait.count()));
            if (answer.back() != MtiCheckSum(answer.data(), answerLength))
                throw std::runtime_error("Invalid Mti Checksum");
            return answer;
        } catch (const std::exception&) {
            // A lost or garbled answer: ask again at once.
        }
    }
    throw std::runtime_error(failure);
}

void KyraxModuleLTH::set(std::vector<unsigned char> frame, const char* failure)
{
    // Same layout as a query: the last byte is the checksum slot, and it is zero while the sum is
    // taken.
    frame.back() = MtiCheckSum(frame.data(), int(frame.size()));
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        try {
            const auto exchange = holdExchange();
            // An answer length of 0 reads nothing back, so an attempt succeeds when the send does
            // not throw.
            SendLaserCommand(network, address, frame.data(), int(frame.size()), 0, int(settingWait.count()));
            return;
        } catch (const std::exception&) {
            // The head did not take it: send the same frame again.
        }
    }
    throw std::runtime_error(failure);
}

std::string KyraxModuleLTH::text(unsigned char parameter)
{
    const std::vector<unsigned char> answer = query(parameter, TextAnswerLength, "Communications Error.");
    // The 19-byte answer holds 14 text bytes at offsets 4 to 17, which are then trimmed.
    return StringTrim(std::string(answer.begin() + ValueStart, answer.begin() + ValueStart + TextLength));
}

std::string KyraxModuleLTH::ModelNumber() { return text(ParameterModel); }

std::string KyraxModuleLTH::SerialNumber() { return text(ParameterSerial); }

std::string KyraxModuleLTH::FirmwareNumber()
{
    const std::vector<unsigned char> answer = query(ParameterFirmware, WordAnswerLength, "Communications Error.");
    const unsigned char controller = answer[ValueStart];
    const unsigned char head = answer[ValueStart + 1];
    char version[32];
    // Each byte gives two hex digits, major then minor: controller 0x12 and head 0x3A give "C:1.2
    // H:3.A".
    std::snprintf(version, sizeof version, "C:%X.%X H:%X.%X", controller >> 4, controller & 0x0F, head >> 4,
                  head & 0x0F);
    return version;
}

unsigned short KyraxModuleLTH::LevelCutTime()
{
    const std::vector<unsigned char> answer =
        query(ParameterLevelCutTime, WordAnswerLength, "Error reading level cut time.");
    // Low byte first: value bytes 0xE8 0x03 give 1000.
    return (unsigned short)(answer[ValueStart] | (answer[ValueStart + 1] << 8));
}

void KyraxModuleLTH::setLevelCutTime(unsigned short time)
{
    // Checked before any frame is sent: 10000 passes and 10001 throws.
    if (time > LevelCutTimeMax())
        throw std::runtime_error("Level cut time too large.");
    set({FrameStart, FrameAddress, SetTime, ParameterLevelCutTime, (unsigned char)(time & 0xFF),
         (unsigned char)(time >> 8), 0},
        "Error setting level cut time.");
}

eFilter KyraxModuleLTH::Filter()
{
    return eFilter(query(ParameterFilter, FilterAnswerLength, "Error reading filter.")[ValueStart]);
}

// The filter is sent as one byte after the parameter, the same byte Filter() reads back from the
// answer's first value position.
void KyraxModuleLTH::setFilter(eFilter filter)
{
    set({FrameStart, FrameAddress, SetFilter, ParameterFilter, (unsigned char)filter, 0}, "Error setting filter.");
}

} // namespace KyraxLibrary
