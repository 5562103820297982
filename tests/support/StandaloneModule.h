// A module object on a bare network record, with no network object and no
// discovery: for the checks a module makes before it sends anything, and for
// a FakeBus installed on the record.
#pragma once

#include "KyraxReadType.h"
#include "NetworkConfiguration.h"

#include <memory>

namespace KyraxTest {

// A module of `Kind` at address 1 on `config`, with the reading format given.
template <typename Kind>
std::unique_ptr<Kind> moduleOn(KyraxLibrary::NetworkConfiguration& config,
                               std::unique_ptr<KyraxLibrary::KyraxReadType> type =
                                   std::make_unique<KyraxLibrary::KyraxReadType>())
{
    auto module = std::make_unique<Kind>(&config, 1);
    module->setReadType(std::move(type));
    return module;
}

} // namespace KyraxTest
