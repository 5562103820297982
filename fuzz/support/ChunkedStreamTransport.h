// The serial and socket controllers' transport over a stream that delivers
// the fuzz input (see ChunkedInput). With `trailerLength` 0 and a flush after
// every answer it is the RS232 controller; with 2 and no flush, the Ethernet
// controller; with 0 and no flush, the wireless one.
#pragma once

#include "ChunkedInput.h"
#include "detail/ByteStream.h"
#include "detail/StreamControllerTransport.h"

namespace KyraxFuzz {

class ChunkedStream : public KyraxLibrary::detail::ByteStream {
public:
    explicit ChunkedStream(FuzzInput& input) : chunks(input) {}
    bool Write(const unsigned char*, std::size_t) override { return true; }
    std::size_t Read(unsigned char* buffer, std::size_t count) override { return chunks.read(buffer, count); }
    void Flush() override { chunks.flush(); }

private:
    ChunkedInput chunks;
};

class ChunkedStreamTransport : public KyraxLibrary::detail::StreamControllerTransport {
public:
    ChunkedStreamTransport(FuzzInput& input, std::size_t trailerLength, bool flushAfterReply)
        : StreamControllerTransport(trailerLength), stream(input), flushAfterReply(flushAfterReply)
    {
    }

    bool Open(KyraxLibrary::NetworkConfiguration*) override { return true; }
    void Close() override {}
    void UpdateCapabilities(KyraxLibrary::NetworkConfiguration*) override {}

protected:
    KyraxLibrary::detail::ByteStream& Stream() override { return stream; }
    unsigned char SpeedBaudIndex(const KyraxLibrary::NetworkConfiguration*) const override { return 8; }
    void AfterReply() override
    {
        if (flushAfterReply)
            stream.Flush();
    }

private:
    ChunkedStream stream;
    bool flushAfterReply;
};

} // namespace KyraxFuzz
