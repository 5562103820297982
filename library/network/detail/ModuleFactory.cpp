#include "detail/ModuleFactory.h"

#include "KyraxModuleAGM.h"
#include "KyraxModuleAIM.h"
#include "KyraxModuleDIM.h"
#include "KyraxModuleDIOM.h"
#include "KyraxModuleDIOM2.h"
#include "KyraxModuleDP.h"
#include "KyraxModuleLT.h"
#include "KyraxModuleLTA.h"
#include "KyraxModuleLTH.h"
#include "KyraxModuleWCM.h"
#include "KyraxModuleEIM.h"
#include "KyraxModuleLE.h"
#include "KyraxModuleLEIM.h"

namespace KyraxLibrary::detail {

// Kinds without a class of their own in the library (the multi-channel and
// confocal modules, unknown kinds, and for now the encoder kinds) are
// served by the base module: it reads, identifies and reports like any other.
std::unique_ptr<KyraxModule> CreateModule(eModuleType type, NetworkConfiguration* config, int address)
{
    switch (type) {
    case eModuleType::DP: return std::make_unique<KyraxModuleDP>(config, address);
    case eModuleType::DIM: return std::make_unique<KyraxModuleDIM>(config, address);
    case eModuleType::DIOM: return std::make_unique<KyraxModuleDIOM>(config, address);
    case eModuleType::DIO2: return std::make_unique<KyraxModuleDIOM2>(config, address);
    case eModuleType::AIM: return std::make_unique<KyraxModuleAIM>(config, address);
    case eModuleType::AGM: return std::make_unique<KyraxModuleAGM>(config, address);
    case eModuleType::LT: return std::make_unique<KyraxModuleLT>(config, address);
    case eModuleType::LTA: return std::make_unique<KyraxModuleLTA>(config, address);
    case eModuleType::LTH: return std::make_unique<KyraxModuleLTH>(config, address);
    case eModuleType::WCM: return std::make_unique<KyraxModuleWCM>(config, address);
    case eModuleType::LE: return std::make_unique<KyraxModuleLE>(config, address);
    case eModuleType::EIM: return std::make_unique<KyraxModuleEIM>(config, address);
    case eModuleType::LEIM: return std::make_unique<KyraxModuleLEIM>(config, address);
    default: return std::make_unique<KyraxModule>(config, address);
    }
}

} // namespace KyraxLibrary::detail
