#include "detail/ModuleFactory.h"

#include "KyraxModuleDIM.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleEIM.h"
#include "KyraxModuleLE.h"
#include "KyraxModuleLEIM.h"

namespace KyraxLibrary::detail {

// Kinds without a class of their own in the library (the multi-channel and
// confocal modules, unknown kinds, and for now the encoder, digital I/O,
// analogue, air gauge, laser and wireless kinds) are served by the base
// module: it reads, identifies and reports like any other.
std::unique_ptr<KyraxModule> CreateModule(eModuleType type, NetworkConfiguration* config, int address)
{
    switch (type) {
    case eModuleType::DP: return std::make_unique<KyraxModuleDP>(config, address);
    case eModuleType::DIM: return std::make_unique<KyraxModuleDIM>(config, address);
    case eModuleType::LE: return std::make_unique<KyraxModuleLE>(config, address);
    case eModuleType::EIM: return std::make_unique<KyraxModuleEIM>(config, address);
    case eModuleType::LEIM: return std::make_unique<KyraxModuleLEIM>(config, address);
    default: return std::make_unique<KyraxModule>(config, address);
    }
}

} // namespace KyraxLibrary::detail
