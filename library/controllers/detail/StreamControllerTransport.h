// The transport of the serial and socket interface controllers (RS232,
// Ethernet, wireless): module frames, answers and the controller-level
// commands over a byte stream. The kinds differ in their stream, in a trailer
// after every controller answer, in the baud index of the speed command and
// in flushing after each answer.
#pragma once

#include "KyraxTransport.h"
#include "detail/ByteStream.h"

#include <cstddef>

namespace KyraxLibrary::detail {

class StreamControllerTransport : public KyraxTransport {
public:
    void SendCommand(NetworkConfiguration* config, const ModuleCommand& command) override;
    ModuleCommandReply ReadReply(NetworkConfiguration* config, unsigned char expectedEcho,
                                 bool longHeader) override;
    ControllerIdentity IdentifyController(NetworkConfiguration* config) override;
    ControllerInfo GetInfoController(NetworkConfiguration* config) override;
    int SetControllerSpeed(NetworkConfiguration* config, eNetSpeed speed) override;
    int SetControllerIdle(NetworkConfiguration* config) override;

protected:
    // trailerLength: bytes the controller appends to every answer.
    explicit StreamControllerTransport(std::size_t trailerLength);

    virtual ByteStream& Stream() = 0;
    virtual unsigned char SpeedBaudIndex(const NetworkConfiguration* config) const = 0;
    // Called after every module answer, good or not.
    virtual void AfterReply() {}

private:
    // Writes a controller command and collects `answerLength` bytes (trailer
    // included); returns how many arrived.
    std::size_t controllerExchange(const unsigned char* request, std::size_t requestLength,
                                   unsigned char* answer, std::size_t answerLength);
    void discardStaleInput();

    std::size_t trailer;
    // Set from a failed answer until one arrives whole: input pending before
    // each request meanwhile is what is left of the failed one and is
    // dropped. Bytes still on their way are the stream's concern (a socket
    // stream gives such a connection up).
    bool staleInput = false;
};

} // namespace KyraxLibrary::detail
