// The socket transports (Ethernet over TCP, wireless over RFCOMM): the same
// frames and controller commands over a SocketStream; the speed command
// always carries baud index 8.
#pragma once

#include "detail/SocketStream.h"
#include "detail/StreamControllerTransport.h"

namespace KyraxLibrary::detail {

class SocketControllerTransport : public StreamControllerTransport {
public:
    bool Open(NetworkConfiguration* config) override;
    void Close() override;
    // The system error number of the connection's last failure.
    int LastError() const { return stream.LastError(); }
    // Tells the user that the controller behind an open connection did not
    // answer, with the connection's last error.
    void ReportSilentController(const NetworkConfiguration* config, const char* controllerName) const;

protected:
    SocketControllerTransport(std::size_t trailerLength, SocketStream::Opener opener);
    ByteStream& Stream() override { return stream; }
    SocketStream& Socket() { return stream; }
    unsigned char SpeedBaudIndex(const NetworkConfiguration*) const override { return 8; }
    // An answer whose header claimed fewer bytes than the controller sent
    // leaves the rest behind it; none of that may pass for the next answer.
    void AfterReply() override
    {
        if (stream.HasUnreadInput())
            stream.Flush();
    }

private:
    SocketStream stream;
};

} // namespace KyraxLibrary::detail
