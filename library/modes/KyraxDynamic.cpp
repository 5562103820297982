#include "KyraxDynamic.h"

namespace KyraxLibrary {

KyraxDynamic::KyraxDynamic(KyraxNetwork* owner) : network(owner) {}

KyraxDynamic::~KyraxDynamic() = default;

} // namespace KyraxLibrary
