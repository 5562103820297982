#include "detail/AirGaugeInit.h"

#include "KyraxModuleAGM.h"

#include <algorithm>
#include <stdexcept>

namespace KyraxLibrary::detail {

void agm_init(KyraxModuleAGM* module)
{
    double offset = 0.0;
    try {
        if (!module->OutputReadingAsPressure())
            offset = std::min(module->MasterMinReadingInUOM(), module->MasterMaxReadingInUOM()) -
                     module->EndBandSizeMicrons() / 1000.0;
    } catch (const std::runtime_error&) {
        // Adding the module does not depend on its mastering: a gauge that
        // does not answer these is still read, from its format's own zero.
        return;
    }
    module->ReadType()->userOffset = offset;
}

} // namespace KyraxLibrary::detail
