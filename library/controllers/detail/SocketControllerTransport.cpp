/*
 * Binds a SocketStream to the stream controller transport: opening and closing go straight to the
 * stream, and a silent controller is reported with that stream's last system error number.
 */
#include "detail/SocketControllerTransport.h"
#include "KyraxProblemReport.h"

#include <string>

namespace KyraxLibrary::detail {

SocketControllerTransport::SocketControllerTransport(std::size_t trailerLength, SocketStream::Opener opener)
    : StreamControllerTransport(trailerLength), stream(std::move(opener))
{
}

bool SocketControllerTransport::Open(NetworkConfiguration*) { return stream.Open(); }

void SocketControllerTransport::Close() { stream.Close(); }

void SocketControllerTransport::ReportSilentController(const NetworkConfiguration* config,
                                                       const char* controllerName) const
{
    // The number is whatever the stream recorded last, possibly from an earlier operation.
    ReportProblem(config, std::string("Unable to communicate with ") + controllerName +
                              ". Sockets error number: " + std::to_string(LastError()));
}

} // namespace KyraxLibrary::detail
