#include "detail/StreamControllerTransport.h"

#include "NetworkConfiguration.h"
#include "detail/StreamFrames.h"

#include <vector>

namespace KyraxLibrary::detail {

namespace {

// Controller answers before the trailer.
constexpr std::size_t IdentifyAnswer = 32;
constexpr std::size_t GetInfoAnswer = 43;
constexpr std::size_t SpeedAnswer = 2;
constexpr std::size_t IdleAnswer = 2;

} // namespace

StreamControllerTransport::StreamControllerTransport(std::size_t trailerLength) : trailer(trailerLength) {}

void StreamControllerTransport::discardStaleInput()
{
    // The flag stays until an answer arrives whole: the late answer of a
    // failed exchange can come after the first flush (behind a broadcast,
    // which awaits nothing), and must not be taken for the next answer.
    if (staleInput)
        Stream().Flush();
}

void StreamControllerTransport::SendCommand(NetworkConfiguration*, const ModuleCommand& command)
{
    const std::vector<unsigned char> frame = EncodeStreamRequest(command);
    if (frame.empty())
        return;
    discardStaleInput();
    Stream().Write(frame.data(), frame.size());
}

ModuleCommandReply StreamControllerTransport::ReadReply(NetworkConfiguration*, unsigned char expectedEcho,
                                                        bool longHeader)
{
    StreamReplyOutcome outcome = ReadStreamReply(Stream(), expectedEcho, longHeader);
    // After a missing header there is nothing to wait for: the trailer would
    // only double the time a silent controller costs.
    bool whole = outcome.Reply.Length > 0;
    if (outcome.HeaderArrived && trailer > 0) {
        unsigned char discard[4];
        whole = Stream().Read(discard, trailer) == trailer && whole;
    }
    staleInput = !whole;
    AfterReply();
    return std::move(outcome.Reply);
}

std::size_t StreamControllerTransport::controllerExchange(const unsigned char* request,
                                                          std::size_t requestLength, unsigned char* answer,
                                                          std::size_t answerLength)
{
    discardStaleInput();
    if (!Stream().Write(request, requestLength)) {
        staleInput = true;
        return 0;
    }
    const std::size_t got = Stream().Read(answer, answerLength);
    staleInput = got != answerLength;
    return got;
}

ControllerIdentity StreamControllerTransport::IdentifyController(NetworkConfiguration*)
{
    ControllerIdentity identity;
    const unsigned char request[] = {'I', 0x00, 0x00};
    unsigned char answer[IdentifyAnswer + 4] = {};
    // Only a complete answer counts: a partial one would pass zeros off as
    // the controller's identity.
    if (controllerExchange(request, sizeof request, answer, IdentifyAnswer + trailer) == IdentifyAnswer + trailer) {
        identity.Status = answer[0];
        identity.setIdentityBytes(answer + 3);
    }
    return identity;
}

ControllerInfo StreamControllerTransport::GetInfoController(NetworkConfiguration*)
{
    ControllerInfo info;
    const unsigned char request[] = {'B', 0x00, 0x00};
    unsigned char answer[GetInfoAnswer + 4] = {};
    if (controllerExchange(request, sizeof request, answer, GetInfoAnswer + trailer) == GetInfoAnswer + trailer) {
        info.Status = answer[0];
        info.setTypeCode(answer + 3);
        info.Version = std::uint32_t(answer[7] | answer[8] << 8);
        std::copy(answer + 11, answer + 27, info.FirstText.begin());
        std::copy(answer + 27, answer + 43, info.SecondText.begin());
    }
    return info;
}

int StreamControllerTransport::SetControllerSpeed(NetworkConfiguration* config, eNetSpeed speed)
{
    const unsigned char request[] = {0x0A, SpeedBaudIndex(config), (unsigned char)speed};
    unsigned char answer[SpeedAnswer + 4] = {};
    if (controllerExchange(request, sizeof request, answer, SpeedAnswer + trailer) == 0)
        return 255;
    return answer[0];
}

int StreamControllerTransport::SetControllerIdle(NetworkConfiguration*)
{
    const unsigned char request[] = {0x10};
    unsigned char answer[IdleAnswer + 4] = {};
    controllerExchange(request, sizeof request, answer, IdleAnswer + trailer);
    return 0;
}

} // namespace KyraxLibrary::detail
