#include "NetworkBuffered.h"

#include "KyraxCommands.h"
#include "KyraxErrors.h"
#include "KyraxModule.h"
#include "KyraxModuleDP.h"
#include "KyraxNetwork.h"
#include "ModuleBuffered.h"
#include "detail/CollectionClaim.h"

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace KyraxLibrary {

namespace {

// Time the modules need to act on a buffered mode change or a broadcast
// control before the next command.
constexpr std::chrono::milliseconds ModeSettle{50};

// A module whose buffer overflowed says so once and then hands its readings
// over; one that keeps saying it without handing anything over is not going
// to, and the stop must not wait on it for ever.
constexpr int MostBufferFullAnswers = 100;

void settle() { std::this_thread::sleep_for(ModeSettle); }

using Phase = detail::CollectionClaim::Phase;

// Hands the collection back in `phase` however the claimed step ends.
class ClaimRelease {
public:
    ClaimRelease(detail::CollectionClaim& claim, Phase phase) : claim(claim), phase(phase) {}
    ~ClaimRelease() { claim.release(phase); }
    ClaimRelease(const ClaimRelease&) = delete;
    ClaimRelease& operator=(const ClaimRelease&) = delete;

private:
    detail::CollectionClaim& claim;
    Phase phase;
};

// Reads the module's buffer until it is empty, appending to `readings`.
// Empty when all went well, else one line saying why the rest could not be
// read.
std::string readBuffer(KyraxModule* module, std::vector<std::uint16_t>& readings, bool& bufferFull)
{
    KyraxCommands commands;
    int timeouts = 0;
    int bufferFullAnswers = 0;
    for (;;) {
        const KyraxReadBuffered1Reply reply = commands.KyraxReadBuffered1(module->Network(), module->Address());
        // A failed exchange carries no module error; its status is the cause.
        const int error = reply.Status != 0 ? reply.Status : reply.Error;
        // An answer lost to a timeout may have carried readings that the
        // module has since let go of: a buffer found empty after it cannot
        // vouch that nothing is missing.
        const std::string lostAnswer =
            timeouts > 0 ? "Read Buffered Error: Timeout Reading Module " + module->ModuleID() + "\n" : "";
        switch (eKyraxErrors(error)) {
        case eKyraxErrors(0):
            if (reply.Count < 1)
                return lostAnswer;
            readings.insert(readings.end(), reply.Readings.begin(), reply.Readings.end());
            bufferFullAnswers = 0;
            break;
        case eKyraxErrors::BUFFER_FULL:
            bufferFull = true;
            if (++bufferFullAnswers > MostBufferFullAnswers)
                return "Read Buffered Error: " + GetErrorDescriptionInternal(error) + "\n";
            break;
        case eKyraxErrors::BFR_EMPTY_STOP: return lostAnswer;
        case eKyraxErrors::Timeout:
            if (++timeouts > 1)
                return "Read Buffered Error: Timeout Reading Module " + module->ModuleID() + "\n";
            break;
        default: return "Read Buffered Error: " + GetErrorDescriptionInternal(error) + "\n";
        }
    }
}

} // namespace

NetworkBuffered::NetworkBuffered(KyraxNetwork* owner)
    : network(owner), claim(std::make_unique<detail::CollectionClaim>())
{
}

NetworkBuffered::~NetworkBuffered() = default;

void NetworkBuffered::setMasterIndex(int index)
{
    if (network->Configuration()->OperationState != eOperationState::Idle)
        throw std::runtime_error("Cannot change the buffered master whilst the network is busy");
    if (index < -1 || index >= network->ModuleCount())
        return;
    if (index == 0)
        throw std::runtime_error("Buffered master must be at the end of a buffered collection");
    if (index > 0 && !network->GetModule(unsigned(index))->BufferedMasterCapable())
        throw std::runtime_error("Specified module is not capable of being a buffered master");
    masterIndex = index;
}

int NetworkBuffered::EnabledCount() const
{
    int count = 0;
    for (int i = 0; i < network->ModuleCount(); ++i)
        if (network->GetModule(unsigned(i))->Buffered()->Enabled())
            ++count;
    return count;
}

std::string NetworkBuffered::ValidateAddressOfModuleMaster() const
{
    const int moduleCount = network->ModuleCount();
    if (masterIndex > 0 && masterIndex < moduleCount) {
        // The master paces the grid from the far end of the bus: it and
        // everything behind it stay out of the collection.
        for (int i = masterIndex; i < moduleCount; ++i)
            if (network->GetModule(unsigned(i))->Buffered()->Enabled())
                return "Buffered master must be at the end of the buffered collection";
        if (!network->GetModule(unsigned(masterIndex))->BufferedMasterCapable())
            return "Module is not capable of being a buffered master";
        return "";
    }
    if (masterIndex != -1)
        return "No module at the buffered master index";
    return "";
}

void NetworkBuffered::Start()
{
    NetworkConfiguration* config = network->Configuration();
    // The collection first, so that no Sample or Stop acts on it halfway;
    // then the network at once, which keeps single readings and the other
    // modes off the bus while the modules are being set up.
    if (!claim->claimStart())
        throw std::runtime_error("Cannot start buffered whilst the network is busy");
    eOperationState idle = eOperationState::Idle;
    if (!config->OperationState.compare_exchange_strong(idle, eOperationState::BufferedActive)) {
        claim->release(Phase::Idle);
        throw std::runtime_error("Cannot start buffered whilst the network is busy");
    }
    try {
        runStart();
    } catch (...) {
        config->OperationState = eOperationState::Idle;
        claim->release(Phase::Idle);
        throw;
    }
    status = eBufferedModeStatus::Reading;
    claim->release(Phase::Running);
}

void NetworkBuffered::runStart()
{
    const std::string masterProblem = ValidateAddressOfModuleMaster();
    if (!masterProblem.empty())
        throw std::runtime_error(masterProblem);
    int samples = 0;
    int syncs = 0;
    for (int i = 0; i < network->ModuleCount(); ++i) {
        const ModuleBuffered* buffered = network->GetModule(unsigned(i))->Buffered();
        if (!buffered->Enabled())
            continue;
        if (buffered->Mode() == eBufferedMode::Sample)
            ++samples;
        else if (buffered->Mode() == eBufferedMode::Sync)
            ++syncs;
    }
    if (EnabledCount() == 0)
        throw std::runtime_error("No modules are enabled for buffered mode");
    sampleCount = samples;
    syncCount = syncs;
    SendStartBufferedMode();
}

void NetworkBuffered::SendStartBufferedMode()
{
    const std::string moduleProblem = ValidateBufferedModules(network, masterIndex);
    if (!moduleProblem.empty())
        throw std::runtime_error(moduleProblem);
    StartBufferedModules();
    settle();
    if (syncCount > 0) {
        KyraxCommands().KyraxControl(network->Configuration(), eKyraxControlAction::BufferedStart);
        settle();
    }
    if (masterIndex >= 0) {
        if (KyraxModule* master = network->GetModule(unsigned(masterIndex))) {
            SetupBufferedMaster(master);
            network->Configuration()->SetControllerIdleFn();
        }
    }
}

void NetworkBuffered::StartBufferedModules()
{
    for (int i = 0; i < network->ModuleCount(); ++i) {
        KyraxModule* module = network->GetModule(unsigned(i));
        if (module->Buffered()->Enabled())
            SetBufferedMode(module);
    }
}

void NetworkBuffered::SetBufferedMode(KyraxModule* module)
{
    ModuleBuffered* buffered = module->Buffered();
    buffered->status = eBufferedModeStatus::Reading;
    buffered->publish({}, false);
    KyraxCommands commands;
    switch (buffered->Mode()) {
    case eBufferedMode::Sync:
        if (commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::BufferedSync, buffered->KTUs())
                .Status != 0)
            throw std::runtime_error("Unable to set module buffered sync mode.");
        break;
    case eBufferedMode::Sample:
        if (commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::BufferedSample, 0).Status != 0)
            throw std::runtime_error("Unable to set module buffered sample mode.");
        break;
    case eBufferedMode::None: break;
    }
}

void NetworkBuffered::SetupBufferedMaster(KyraxModule* module)
{
    ModuleBuffered* buffered = module->Buffered();
    KyraxCommands commands;
    if (commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::BufferedTxSample,
                              buffered->TxSample())
            .Status != 0)
        return;
    commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::ReferenceAction, 5);
    buffered->isMaster = true;
}

void NetworkBuffered::ClearBufferedMaster(KyraxModule* module)
{
    ModuleBuffered* buffered = module->Buffered();
    if (!buffered->isMaster)
        return;
    // Twice, as the stop control: a master busy with a trigger may miss the
    // first.
    KyraxCommands commands;
    commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::Normal, 0);
    commands.KyraxSetMode(module->Network(), module->Address(), eSetModeMode::Normal, 0);
    buffered->isMaster = false;
}

void NetworkBuffered::Sample()
{
    bool claimed = false;
    claim->claimRunning(Phase::Sampling, claimed);
    if (!claimed)
        throw std::runtime_error("Cannot sample, buffered mode is not running.");
    const ClaimRelease release(*claim, Phase::Running);
    if (sampleCount == 0)
        throw std::runtime_error("No modules configured to sample in buffered mode.");
    KyraxCommands().KyraxControl(network->Configuration(), eKyraxControlAction::BufferedSample);
}

void NetworkBuffered::Stop()
{
    bool claimed = false;
    if (claim->claimRunning(Phase::Stopping, claimed) == Phase::Stopping && !claimed) {
        // Another thread is stopping this collection: done when it is.
        claim->waitForStop();
        return;
    }
    if (!claimed)
        throw std::runtime_error("Buffered mode not running.");
    NetworkConfiguration* config = network->Configuration();
    const ClaimRelease release(*claim, Phase::Idle);
    try {
        runStop();
    } catch (...) {
        status = eBufferedModeStatus::Finished;
        config->OperationState = eOperationState::Idle;
        throw;
    }
}

void NetworkBuffered::runStop()
{
    NetworkConfiguration* config = network->Configuration();
    KyraxCommands commands;
    if (masterIndex >= 0)
        if (KyraxModule* master = network->GetModule(unsigned(masterIndex)))
            ClearBufferedMaster(master);
    // Twice, each followed by the time to act on it: a module still taking a
    // reading may miss the first.
    commands.KyraxControl(config, eKyraxControlAction::BufferedStop);
    settle();
    commands.KyraxControl(config, eKyraxControlAction::BufferedStop);
    settle();

    std::string errors;
    for (int i = 0; i < network->ModuleCount(); ++i) {
        KyraxModule* module = network->GetModule(unsigned(i));
        if (module->Buffered()->Enabled())
            errors += StoppedReadModule(module);
    }
    commands.KyraxControl(config, eKyraxControlAction::BufferedEnd);
    // Finished before the network is free: a start that follows at once
    // never has its status overwritten by this stop.
    status = eBufferedModeStatus::Finished;
    config->OperationState = eOperationState::Idle;
    if (!errors.empty())
        throw std::runtime_error(errors);
}

std::string NetworkBuffered::StoppedReadModule(KyraxModule* module)
{
    ModuleBuffered* buffered = module->Buffered();
    if (buffered->Mode() != eBufferedMode::Sync && buffered->Mode() != eBufferedMode::Sample) {
        buffered->status = eBufferedModeStatus::Finished;
        return "";
    }
    // Read in full before the readings replace the earlier ones, so that a
    // reader on another thread sees one set or the other.
    std::vector<std::uint16_t> readings;
    bool bufferFull = false;
    std::string problem;
    try {
        problem = readBuffer(module, readings, bufferFull);
    } catch (...) {
        buffered->publish(std::move(readings), bufferFull);
        buffered->status = eBufferedModeStatus::Finished;
        throw;
    }
    buffered->publish(std::move(readings), bufferFull);
    buffered->status = eBufferedModeStatus::Finished;
    return problem;
}

std::string ValidateBufferedModules(KyraxNetwork* network, int masterIndex)
{
    for (int i = 0; i < network->ModuleCount(); ++i) {
        KyraxModule* module = network->GetModule(unsigned(i));
        if (!module->Buffered()->Enabled())
            continue;
        if (!module->BufferedCapable())
            return "Unable to start buffered, module is not buffered capable.";
        if (i == masterIndex)
            return "Unable to start buffered, buffered master is part of the collection.";
        if (auto* probe = dynamic_cast<KyraxModuleDP*>(module); probe && probe->Resolution() != eResolution::res14Bit)
            return "Unable to start buffered, buffered mode is 14 bit resolution only.";
    }
    return "";
}

} // namespace KyraxLibrary
