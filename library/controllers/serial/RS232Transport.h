// The serial-port transport of the RS232 interface controller.
#pragma once

#include "detail/StreamControllerTransport.h"
#include "serial/SerialPort.h"

namespace KyraxLibrary::detail {

class RS232Transport : public StreamControllerTransport {
public:
    RS232Transport();

    // Opens SerialPortName at BaudRate; "Unable to open <port>" on failure.
    bool Open(NetworkConfiguration* config) override;
    void Close() override;
    void UpdateCapabilities(NetworkConfiguration* config) override;

protected:
    ByteStream& Stream() override { return port; }
    unsigned char SpeedBaudIndex(const NetworkConfiguration* config) const override;
    // The controller may send more than an answer asked for; nothing of it
    // must reach the next one. A failed answer is discarded before the next
    // request anyway; a good one costs a flush only when more than it came.
    void AfterReply() override
    {
        if (port.HasUnreadInput())
            port.Flush();
    }

private:
    SerialPort port;
};

} // namespace KyraxLibrary::detail
