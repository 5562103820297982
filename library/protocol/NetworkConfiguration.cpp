/*
 * Implements the guarded access to the shared network record: texts are copied and replaced under
 * TextLock, and the controller-level transport calls run under ExchangeLock so they never
 * interleave with module exchanges.
 */
#include "NetworkConfiguration.h"

#include <algorithm>
#include <stdexcept>

namespace KyraxLibrary {

NetworkConfiguration::NetworkConfiguration() = default;
NetworkConfiguration::~NetworkConfiguration() = default;

// Returning by value makes the copy while the lock is held, so a concurrent setText cannot tear
// it.
std::string NetworkConfiguration::Text(const std::string& field) const
{
    std::lock_guard lock(TextLock);
    return field;
}

void NetworkConfiguration::setText(std::string& field, std::string value)
{
    std::lock_guard lock(TextLock);
    field = std::move(value);
}

// A repeated speed is ignored, so the list keeps the order in which speeds were first added.
void NetworkConfiguration::addAvailableSpeed(eNetSpeed speed)
{
    if (std::find(AvailableSpeeds.begin(), AvailableSpeeds.end(), speed) == AvailableSpeeds.end())
        AvailableSpeeds.push_back(speed);
}

ControllerIdentity NetworkConfiguration::IdentifyControllerFn()
{
    std::lock_guard lock(ExchangeLock);
    return Transport->IdentifyController(this);
}

ControllerInfo NetworkConfiguration::GetInfoControllerFn()
{
    std::lock_guard lock(ExchangeLock);
    return Transport->GetInfoController(this);
}

int NetworkConfiguration::SetControllerSpeedFn(eNetSpeed speed)
{
    std::lock_guard lock(ExchangeLock);
    return Transport->SetControllerSpeed(this, speed);
}

int NetworkConfiguration::SetControllerIdleFn()
{
    std::lock_guard lock(ExchangeLock);
    return Transport->SetControllerIdle(this);
}

// Takes no exchange lock; a transport that does not override OpenDynamicStream throws here.
std::unique_ptr<DynamicStreamSource> NetworkConfiguration::OpenDynamicStreamFn()
{
    return Transport->OpenDynamicStream(this);
}

std::unique_ptr<DynamicStreamSource> KyraxTransport::OpenDynamicStream(NetworkConfiguration*)
{
    throw std::runtime_error("Controller is not dynamic capable");
}

} // namespace KyraxLibrary
