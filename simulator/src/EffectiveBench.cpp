// The values a bench leaves out, as the simulator fills them in when it
// serves the bench, so that a written bench shows what is really served.
#include "Controller.h"
#include "Module.h"

namespace kyraxsim {

namespace detail {

std::vector<std::uint8_t> answerTrailer(const ControllerSpec& spec)
{
    if (spec.kind != ControllerKind::Ethernet) {
        return {};  // only Ethernet controllers send one
    }
    return spec.trailer.empty() ? std::vector<std::uint8_t>{'\r', '\n'} : spec.trailer;
}

}  // namespace detail

Bench effectiveBench(const Bench& bench)
{
    Bench out = bench;
    for (ControllerSpec& c : out.controllers) {
        c.trailer = detail::answerTrailer(c);
        for (ModuleSpec& m : c.modules) {
            m = detail::Module(m).effectiveSpec();
        }
    }
    return out;
}

}  // namespace kyraxsim
