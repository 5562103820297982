// The module's part in buffered and difference collections: which set-mode
// codes, control actions and commands reach the collections, and the refusals
// a module gives when a collection cannot serve a command.
#include "Module.h"

namespace kyraxsim::detail {

// Each reading the collections take counts and passes through direction, preset and resolution.
// The callable holds this, so it is only usable while the module exists.
BufferedCollection::TakeReading Module::readingTaker()
{
    return [this](Clock::time_point at) { return takeReading(at, true); };
}

// Lets the buffered collection take every grid reading due up to now.
void Module::settle(Clock::time_point now)
{
    buffered_.catchUp(now, readingTaker());
}

// Codes 0, 11, 21 and 77 belong to buffered mode; 75 with value 5 also makes a
// master-capable module the buffered master and otherwise goes on to the kind.
std::optional<int> Module::bufferedSetMode(int mode, int value)
{
    // nullopt passes the code on to the kind. Mode 0 leaves buffered mode and drops the master
    // role.
    switch (mode) {
    case 0:
        buffered_.leave();
        state_.bufferedMaster = false;
        return 0;
    case 11:
        if (!buffers()) {
            return moduleError::ModeNotValid;
        }
        // A sync set-up needs a positive value.
        if (value <= 0) {
            return moduleError::ArgumentNotValid;
        }
        buffered_.armSync(value);
        return 0;
    case 21:
        if (!buffers()) {
            return moduleError::ModeNotValid;
        }
        buffered_.armSample();
        return 0;
    case 77:
        state_.txSample = value;
        return 0;
    // Value 5 on a master-capable module takes the master role, but the code still returns
    // nullopt, so the kind also judges it.
    case 75:
        if (value == 5 && buffersAsMaster()) {
            state_.bufferedMaster = true;
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

std::string Module::bufferedControl(int action, Clock::time_point now)
{
    switch (action) {
    case 0:
        if (!buffered_.armed()) {
            return {};
        }
        buffered_.leave();
        return "buffered mode ends";
    case 1:
        return buffered_.startGrid(now);
    case 2:
        return buffered_.stop(now, readingTaker());
    case 3:
        return buffered_.sample(now, readingTaker());
    default:
        return {};
    }
}

Answer Module::readBuffer(Clock::time_point now)
{
    if (!buffers()) {
        return Answer::refusal(moduleError::NoCommand);
    }
    Answer a;
    a.data = buffered_.read(now, readingTaker(), a.note);
    // Only an answer that starts with '2' carries a checksum, in its last byte.
    if (a.data[0] == '2') {
        a.checksumIndex = static_cast<int>(a.data.size()) - 1;
        a.checksumSize = 1;
    }
    return a;
}

Answer Module::armDifference()
{
    if (behaviour_->differenceRecord() == 0) {
        return Answer::refusal(moduleError::DifferenceNotAvailable);
    }
    // A probe must be at 14 bits, which means any resolution factor other than 4 or 16.
    if (behaviour_->isProbe() && state_.resolutionBits != 14) {
        return Answer::refusal(moduleError::DifferenceNotAtHighResolution);
    }
    if (difference_.phase() == DifferenceCollection::Phase::Running) {
        return Answer::refusal(moduleError::DifferenceRunning);
    }
    difference_.arm();
    Answer a{{'F', 0}};
    a.note = "difference armed";
    return a;
}

Answer Module::readDifference(std::uint8_t command) const
{
    // 'D' asks for record 1 and 'X' for record 2; a kind that keeps the other record refuses.
    const int record = command == 'D' ? 1 : 2;
    if (behaviour_->differenceRecord() != record) {
        return Answer::refusal(moduleError::DifferenceNotAvailable);
    }
    // Only a stopped collection has a record to send; each earlier phase has its own refusal.
    switch (difference_.phase()) {
    case DifferenceCollection::Phase::Off:
        return Answer::refusal(moduleError::DifferenceNotSet);
    case DifferenceCollection::Phase::Armed:
        return Answer::refusal(moduleError::DifferenceWaiting);
    case DifferenceCollection::Phase::Running:
        return Answer::refusal(moduleError::DifferenceRunning);
    case DifferenceCollection::Phase::Stopped:
        break;
    }
    return Answer{record == 1 ? difference_.record1() : difference_.record2()};
}

}  // namespace kyraxsim::detail
