// Readings per second through the module layer against the simulated bus on
// loopback: one module's single reading (ReadingInCounts) and a readburst over
// eight modules, each with the simulator answering at once and with it
// holding every answer for its time on the module bus at High speed.
#include "KyraxModule.h"
#include "KyraxNetworkVIVED.h"

#include <kyraxsim/Simulator.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

using namespace KyraxLibrary;

namespace {

// A simulated controller with `modules` probes, found by the library and
// kept across the benchmark's runs (bring-up and discovery take seconds).
struct ReadingBench {
    ReadingBench(int modules, bool busTiming)
    {
        kyraxsim::ControllerSpec controller;
        controller.name = "bench";
        controller.kind = kyraxsim::ControllerKind::Ethernet;
        controller.address = "127.0.0.1";
        controller.identity = "BENCHCTRL2";
        controller.typeCode = "ETH2";
        for (int i = 0; i < modules; ++i) {
            kyraxsim::ModuleSpec probe;
            probe.kind = kyraxsim::ModuleKind::DP;
            probe.identity = "DPREAD" + std::to_string(1000 + i);
            probe.reading = kyraxsim::ReadingSource::sine(0, 4000, 1.0, 3.0);
            controller.modules.push_back(probe);
        }
        sim = std::make_unique<kyraxsim::Simulator>(kyraxsim::Bench{{controller}});
        sim->start();
        kyraxsim::ControllerHandle handle = sim->controller("bench");
        network = std::make_unique<KyraxNetworkVIVED>(0, "bench", handle.ipAddress(), handle.tcpPort());
        network->Connect();
        if (!network->IsConnected())
            return;
        for (int i = 0; i < modules; ++i)
            handle.module(std::size_t(i)).setAddress(i + 1);
        found = network->FindHotswapped() == modules;
        if (busTiming) {
            network->setNetSpeed(eNetSpeed::High);
            handle.setBusTiming(true);
        }
    }
    ~ReadingBench()
    {
        network.reset();
        sim->stop();
    }

    std::unique_ptr<kyraxsim::Simulator> sim;
    std::unique_ptr<KyraxNetworkVIVED> network;
    bool found = false;
};

ReadingBench& benchFor(int modules, bool busTiming)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<ReadingBench>> benches;
    auto& bench = benches[{modules, busTiming}];
    if (!bench)
        bench = std::make_unique<ReadingBench>(modules, busTiming);
    return *bench;
}

void BM_ReadingInCounts(benchmark::State& state)
{
    ReadingBench& bench = benchFor(1, state.range(0) != 0);
    if (!bench.found) {
        state.SkipWithError("the module was not found");
        return;
    }
    KyraxModule* module = bench.network->GetModule(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(module->ReadingInCounts());
    state.SetItemsProcessed(state.iterations());
}

void BM_Readburst8(benchmark::State& state)
{
    ReadingBench& bench = benchFor(8, state.range(0) != 0);
    if (!bench.found) {
        state.SkipWithError("the modules were not found");
        return;
    }
    int count = 0;
    for (auto _ : state) {
        if (bench.network->Readburst(count) != 0 || count != 8) {
            state.SkipWithError("a readburst failed");
            return;
        }
    }
    // Items: module readings.
    state.SetItemsProcessed(state.iterations() * 8);
}

} // namespace

BENCHMARK(BM_ReadingInCounts)->ArgName("busTimingHigh")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_Readburst8)->ArgName("busTimingHigh")->Arg(0)->Arg(1)->UseRealTime();
