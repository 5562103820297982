/*
 * Runs fault-injection cells against one simulated controller on a single transport, through the
 * library's own network object. The constructor starts the simulator, writes a known configuration
 * value into every module and connects. Each cell calls ready(), then arm(), inject() and run(),
 * and ends with clear(). run() sends the work to connect(), runUnbounded() or dynamicCollection()
 * and bounds how long it waits. processResources() counts the process's descriptors and threads so
 * that leaks can be measured.
 */
#include "FaultBench.h"

#include "CerrCapture.h"
#include "DynamicStreamSupport.h"
#include "SimulatedNetwork.h"
#include "SimulatedSocketNetworks.h"

#include "KyraxCommands.h"
#include "KyraxDynamic.h"
#include "KyraxDynamicData.h"
#include "KyraxExchange.h"
#include "KyraxModule.h"
#include "ModuleBuffered.h"
#include "ModuleDifference.h"
#include "NetworkBuffered.h"
#include "NetworkDifference.h"
#include "usb/KyraxNetworkUSBIM.h"
#include "usb/UsbController.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <stdexcept>

namespace KyraxFaults {

using namespace KyraxLibrary;
using namespace std::chrono_literals;

namespace {

// ready() requires exactly this many modules on the network, and the dynamic collection is
// prepared for this many.
constexpr int Probes = 2;
// The length byte of a controller's answer header (after its status).
constexpr std::size_t AnswerLengthByte = 1;
// Every module stores this value at construction, and the ModuleCommand operation reads it back
// and compares it byte for byte.
const std::vector<std::uint8_t> ConfigValue = {'F', 'A', 'U', 'L', 'T', 0x01, 0x7F, 0x80, 0xFE};

// Builds the controller spec for one transport; whichever branch runs, sequenceReadings is set
// afterwards.
kyraxsim::ControllerSpec benchFor(Transport transport)
{
    const std::vector<kyraxsim::ModuleSpec> probes = KyraxTest::streamingProbes(Probes);
    kyraxsim::ControllerSpec c;
    switch (transport) {
    case Transport::Rs232:
        c = KyraxTest::serialController(probes);
        break;
    case Transport::Ethernet:
        c = KyraxTest::ethernetController(probes);
        c.address = "127.0.0.2";
        break;
    case Transport::Wireless:
        c = KyraxTest::asTransport(KyraxTest::ethernetController(probes), KyraxTest::Wireless);
        c.address = "127.0.0.3";
        c.name = "wireless";
        break;
    case Transport::Usb:
        c = KyraxTest::usbController(probes);
        break;
    }
    c.sequenceReadings = true;
    return c;
}

// If opening or advancing the iterator fails, the loop stops and returns the count so far, which
// is 0 when the directory cannot be opened.
int entries(const char* directory)
{
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(directory, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

} // namespace

// Where /proc is absent, both counts come back 0.
ProcessResources processResources() { return {entries("/proc/self/fd"), entries("/proc/self/task")}; }

FaultBench::FaultBench(Transport transport) : transport_(transport), sim(kyraxsim::Bench{{benchFor(transport)}})
{
    sim.start();
    kyraxsim::ControllerHandle handle = controller();
    for (std::size_t i = 0; i < handle.moduleCount(); ++i)
        handle.module(i).setConfigItem(ConfigItem, ConfigValue);
    switch (transport) {
    case Transport::Rs232:
        network_ = std::make_unique<KyraxNetworkRS232>(0, "faults", handle.ptySlavePath(), 115200);
        break;
    case Transport::Ethernet:
        network_ = std::make_unique<KyraxNetworkVIVED>(0, "faults", handle.ipAddress(), handle.tcpPort());
        break;
    case Transport::Wireless:
        network_ = std::make_unique<KyraxTest::SimulatedWim>(handle.ipAddress(), handle.tcpPort());
        break;
    case Transport::Usb:
        // The network keeps a reference to *bridges, and bridges is declared before network_, so
        // it is destroyed after the network.
        bridges = usb::SimulatedFtdiBridges(handle.unixSocketPath());
        network_ = std::make_unique<KyraxNetworkUSBIM>(0, 0, *bridges, usb::UsbWaits::None());
        break;
    }
    // A failed connect is not reported here; ready() finds it and returns a reason.
    network_->Connect();
}

FaultBench::~FaultBench()
{
    // The network goes first: its teardown still talks to the controller.
    network_.reset();
    // The simulator stops last, so the network's teardown still has a controller to talk to.
    sim.stop();
}

// The order matters: any running collection is stopped before connecting, modules are found again
// only on a live connection, and the speed is set once the modules are known.
std::string FaultBench::ready()
{
    // A cell that failed half-way may have left its collection running.
    switch (network_->Configuration()->OperationState.load()) {
    case eOperationState::BufferedActive:
        try {
            network_->Buffered()->Stop();
        } catch (const std::exception&) {
            // Its readings do not matter any more; the network is idle again.
        }
        break;
    case eOperationState::DifferenceActive: network_->Difference()->Stop(); break;
    case eOperationState::DynamicActive: network_->Dynamic()->StopDynamic(); break;
    default: break;
    }
    if (!network_->IsConnected())
        network_->Connect();
    if (!network_->IsConnected())
        return "the network does not connect";
    // A wrong module count is repaired by clearing the list, giving module i the address i+1 (0→1,
    // 1→2) and finding modules again; a count other than Probes is a failure.
    if (network_->ModuleCount() != Probes) {
        network_->ClearModules();
        kyraxsim::ControllerHandle handle = controller();
        for (std::size_t i = 0; i < handle.moduleCount(); ++i)
            handle.module(i).setAddress(int(i) + 1);
        if (network_->FindHotswapped() != Probes)
            return "the probes are not found again";
    }
    if (network_->NetSpeed() != eNetSpeed::High)
        network_->setNetSpeed(eNetSpeed::High);
    return "";
}

void FaultBench::reconnect()
{
    // This runs unconditionally, so an unusable handle is closed before a new one opens.
    network_->Disconnect();
    network_->Connect();
}

void FaultBench::arm(Operation operation)
{
    // Only module 0 takes part in buffered and difference collections; operations without a case
    // are left as they are.
    KyraxModule* probe = network_->GetModule(0);
    switch (operation) {
    case Operation::BufferedRead:
        probe->Buffered()->setEnabled(true);
        probe->Buffered()->setMode(eBufferedMode::Sync);
        network_->Buffered()->Start();
        break;
    case Operation::DifferenceRead:
        probe->Difference()->setEnabled(true);
        network_->Difference()->Start();
        break;
    case Operation::DynamicStream:
        // This only prepares the collection at Rate4K for Probes modules and CollectionSize
        // samples; dynamicCollection() starts it.
        KyraxTest::prepare(*network_->Dynamic(),
                           KyraxTest::Collection{eDynamicRate::Rate4K, Probes, 0, CollectionSize});
        break;
    default:
        break;
    }
}

void FaultBench::inject(Fault fault)
{
    // Each call fetches a fresh injector handle for controller 0.
    kyraxsim::FaultInjector faults = controller().faults();
    switch (fault) {
    case Fault::Drop: faults.dropNextAnswers(1); break;
    case Fault::Truncate: faults.truncateNext(4); break;
    // The damaged byte is the answer's length byte, which follows its status.
    case Fault::Corrupt: faults.corruptNextByte(AnswerLengthByte, 0x20); break;
    case Fault::WrongEcho: faults.wrongEchoNext(); break;
    case Fault::WrongChecksum: faults.wrongChecksumNext(); break;
    case Fault::ControllerStatus: faults.controllerStatusNext(InjectedControllerStatus); break;
    case Fault::Delay: faults.delayNext(DelayMs); break;
    case Fault::CloseMidExchange: faults.closeMidExchange(); break;
    case Fault::RefuseConnection: faults.refuseConnections(true); break;
    // A silent module is set on the module itself, not through the injector, so clear() has to
    // undo it separately.
    case Fault::SilentModule: controller().module(0).setSilent(true); break;
    case Fault::DynamicEnd: faults.dynamicEndAfter(2, InjectedEndStatus); break;
    case Fault::DynamicEmpty: faults.dynamicEmptyPackets(3); break;
    case Fault::DynamicCode: faults.dynamicReadingCode(0, InjectedReadingCode, InjectedCodeSamples); break;
    case Fault::ShortRead: faults.shortReadNext(7); break;
    case Fault::Unplug: faults.unplug(true); break;
    case Fault::UsbCorrupt: faults.usbCorruptPackets(1); break;
    case Fault::UsbCrc: faults.usbCrcErrorEveryPoll(true); break;
    }
}

void FaultBench::clear(Fault fault)
{
    // faults.clear() drops pending one-shot faults; the four switched-on conditions below are
    // turned off explicitly.
    kyraxsim::FaultInjector faults = controller().faults();
    faults.clear();
    switch (fault) {
    case Fault::RefuseConnection: faults.refuseConnections(false); break;
    case Fault::SilentModule: controller().module(0).setSilent(false); break;
    case Fault::Unplug: faults.unplug(false); break;
    case Fault::UsbCrc: faults.usbCrcErrorEveryPoll(false); break;
    default: break;
    }
}

// A dynamic stream bounds itself through waitComplete, so it runs on the calling thread without
// the async wait.
Outcome FaultBench::run(std::optional<Fault> fault, Operation operation, std::chrono::milliseconds limit)
{
    if (operation == Operation::DynamicStream)
        return dynamicCollection(limit);
    std::future<Outcome> answer = std::async(std::launch::async, [&] {
        try {
            // Comparing the optional with a value is false when no fault is given, so a fault-free
            // run always takes runUnbounded().
            return fault == Fault::RefuseConnection ? connect() : runUnbounded(operation);
        } catch (const std::exception& e) {
            return Outcome{-1, e.what()};
        }
    });
    if (answer.wait_for(limit) == std::future_status::ready)
        return answer.get();
    // A hang is the finding; taking the faults back lets a library that only
    // waits too long come back, and one that never does is stopped here
    // rather than by the test runner's timeout.
    if (fault)
        clear(*fault);
    // A future from std::async blocks in its destructor until the task ends, so a task that never
    // ends would hang the test; aborting ends it with a message instead.
    if (answer.wait_for(30s) != std::future_status::ready) {
        std::fprintf(stderr, "%s on %s never returned\n", name(operation), name(transport_));
        std::abort();
    }
    // A late answer keeps its text behind the prefix, but its status is always overwritten with
    // -2.
    Outcome late = answer.get();
    late.text = "did not return within the limit; " + late.text;
    late.status = -2;
    return late;
}

Outcome FaultBench::connect()
{
    // Whatever the library writes to std::cerr during the reconnect becomes the outcome's text,
    // and the status is 0 only if the network ends up connected.
    KyraxLibraryTests::CerrCapture cerr;
    network_->Disconnect();
    network_->Connect();
    return Outcome{network_->IsConnected() ? 0 : -1, cerr.text()};
}

Outcome FaultBench::runUnbounded(Operation operation)
{
    // An operation that throws here is turned into status -1 by the lambda in run().
    NetworkConfiguration* config = network_->Configuration();
    Outcome outcome;
    switch (operation) {
    case Operation::ControllerCommand: {
        // The lock object lives to the end of this case block, so the exchange is held for the
        // whole controller query.
        const auto exchange = LockExchange(config);
        const ControllerInfo info = config->GetInfoControllerFn();
        outcome.status = int(info.Status);
        // A wrong type code leaves the status at 0 and records the mismatch only in the text.
        if (info.Status == 0 && info.TypeText() != config->Text(config->ControllerType))
            outcome.text = "type code " + info.TypeText();
        break;
    }
    case Operation::ModuleCommand: {
        const KyraxConfigReadReply reply = KyraxCommands().KyraxConfigRead(config, 1, ConfigItem, 0);
        outcome.status = reply.Status;
        // The count is checked first, so the comparison runs only over as many bytes as the reply
        // reports.
        if (reply.Status == 0 &&
            (reply.Count < int(ConfigValue.size()) || !std::equal(ConfigValue.begin(), ConfigValue.end(),
                                                                  reply.Data.begin())))
            outcome.text = "configuration item read back wrong";
        break;
    }
    case Operation::Readburst: {
        int count = 0;
        outcome.status = network_->Readburst(count);
        if (outcome.status == 0 && count != Probes)
            outcome.text = "readburst read " + std::to_string(count) + " modules";
        // A module the burst could not read says so in its own result.
        for (int i = 0; outcome.status == 0 && i < network_->ModuleCount(); ++i)
            if (const eKyraxErrors error = network_->GetModule(unsigned(i))->LastReadburst_Error();
                error != eKyraxErrors::NoError)
                outcome.status = int(error);
        break;
    }
    case Operation::BufferedRead:
        // arm() has already started the collection, so the faulted exchange happens in this stop;
        // a failure arrives as an exception, not as a status.
        network_->Buffered()->Stop();
        break;
    case Operation::DifferenceRead:
        network_->Difference()->Stop();
        // The difference result is read from module 0, the only module arm() enabled.
        outcome.status = int(network_->GetModule(0)->Difference()->Error());
        break;
    case Operation::DynamicStream:
        break;
    }
    return outcome;
}

Outcome FaultBench::dynamicCollection(std::chrono::milliseconds limit)
{
    KyraxDynamic& dynamic = *network_->Dynamic();
    Outcome outcome;
    try {
        dynamic.StartDynamic();
    } catch (const std::exception& e) {
        return Outcome{-1, e.what()};
    }
    // The collection is stopped even after a timeout, so the next cell does not find it running.
    if (!KyraxTest::waitComplete(dynamic, limit)) {
        outcome.status = -2;
        outcome.text = "the collection did not complete within the limit";
    }
    dynamic.StopDynamic();
    const KyraxDynamicData& data = *dynamic.DynamicData();
    // The collection's own status counts only when nothing else went wrong first, so a timeout
    // keeps -2.
    if (outcome.status == 0)
        outcome.status = data.CollectionStatus();
    outcome.readings = data.ReadingCount();
    // flagged counts every errored entry, reading by reading and module within reading; flagError
    // keeps the first one met in that order.
    for (int k = 0; k < data.ReadingCount(); ++k)
        for (int m = 0; m < data.ModuleCount(); ++m)
            if (const eKyraxErrors error = data.GetItem(m, k).error; error != eKyraxErrors::NoError) {
                if (outcome.flagged++ == 0)
                    outcome.flagError = int(error);
            }
    return outcome;
}

} // namespace KyraxFaults
