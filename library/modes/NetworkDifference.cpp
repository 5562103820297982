#include "NetworkDifference.h"

namespace KyraxLibrary {

NetworkDifference::NetworkDifference(KyraxNetwork* owner) : network(owner) {}

} // namespace KyraxLibrary
