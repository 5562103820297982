// What the network does to an air gauge it has just added.
#pragma once

namespace KyraxLibrary {
class KyraxModuleAGM;
}

namespace KyraxLibrary::detail {

// Puts the zero of the gauge's readings where the gauge has it: 0 when the
// gauge outputs pressure, else the lower mastering point less the end band.
// A gauge that cannot tell keeps the offset its reading format has.
void agm_init(KyraxModuleAGM* module);

} // namespace KyraxLibrary::detail
