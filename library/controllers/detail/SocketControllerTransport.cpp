#include "detail/SocketControllerTransport.h"

#include <iostream>

namespace KyraxLibrary::detail {

SocketControllerTransport::SocketControllerTransport(std::size_t trailerLength, SocketStream::Opener opener)
    : StreamControllerTransport(trailerLength), stream(std::move(opener))
{
}

bool SocketControllerTransport::Open(NetworkConfiguration*) { return stream.Open(); }

void SocketControllerTransport::Close() { stream.Close(); }

void SocketControllerTransport::ReportSilentController(const char* controllerName) const
{
    std::cerr << "Unable to communicate with " << controllerName << ". Sockets error number: " << LastError()
              << std::endl;
}

} // namespace KyraxLibrary::detail
