#include "NetworkBuffered.h"

namespace KyraxLibrary {

NetworkBuffered::NetworkBuffered(KyraxNetwork* owner) : network(owner) {}

} // namespace KyraxLibrary
