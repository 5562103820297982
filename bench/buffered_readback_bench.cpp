// Reading a module's collected buffer back: the whole buffer as one array
// (GetBufferedDataArray) and reading by reading (GetBufferedItem), after a
// full buffer's worth of sample triggers against the simulated bus. Both
// take the module's data lock: the array once, the items once each.
#include "KyraxModule.h"
#include "KyraxNetworkVIVED.h"
#include "ModuleBuffered.h"
#include "NetworkBuffered.h"

#include <kyraxsim/Simulator.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace KyraxLibrary;

namespace {

constexpr int Readings = 4096; // a module's whole buffer

// One probe on a simulated controller whose buffer was filled by one
// collection; kept across the benchmark's runs.
struct FilledBuffer {
    FilledBuffer()
    {
        kyraxsim::ControllerSpec controller;
        controller.name = "bench";
        controller.kind = kyraxsim::ControllerKind::Ethernet;
        controller.address = "127.0.0.1";
        controller.identity = "BENCHCTRL3";
        controller.typeCode = "ETHI";
        kyraxsim::ModuleSpec probe;
        probe.kind = kyraxsim::ModuleKind::DP;
        probe.identity = "DPBUFF1000";
        probe.reading = kyraxsim::ReadingSource::sine(0, 4000, 1.0, 3.0);
        controller.modules.push_back(probe);
        sim = std::make_unique<kyraxsim::Simulator>(kyraxsim::Bench{{controller}});
        sim->start();
        kyraxsim::ControllerHandle handle = sim->controller("bench");
        network = std::make_unique<KyraxNetworkVIVED>(0, "bench", handle.ipAddress(), handle.tcpPort());
        network->Connect();
        if (!network->IsConnected())
            return;
        handle.module(0).setAddress(1);
        if (network->FindHotswapped() != 1)
            return;
        ModuleBuffered* buffered = network->GetModule(0)->Buffered();
        buffered->setEnabled(true);
        buffered->setMode(eBufferedMode::Sample);
        network->Buffered()->Start();
        for (int i = 0; i < Readings; ++i)
            network->Buffered()->Sample();
        network->Buffered()->Stop();
        filled = buffered->BufferedDataLength() == Readings;
    }
    ~FilledBuffer()
    {
        network.reset();
        sim->stop();
    }

    std::unique_ptr<kyraxsim::Simulator> sim;
    std::unique_ptr<KyraxNetworkVIVED> network;
    bool filled = false;
};

// The filled module's buffered readings, or null (the run is marked failed)
// when the buffer could not be filled.
const ModuleBuffered* filledModule(benchmark::State& state)
{
    static FilledBuffer bench;
    if (!bench.filled) {
        state.SkipWithError("the simulated module's buffer could not be filled");
        return nullptr;
    }
    return bench.network->GetModule(0)->Buffered();
}

void BM_BufferedDataArray(benchmark::State& state)
{
    const ModuleBuffered* buffered = filledModule(state);
    if (buffered == nullptr)
        return;
    for (auto _ : state) {
        int count = 0;
        ModuleReading* readings = buffered->GetBufferedDataArray(count);
        benchmark::DoNotOptimize(readings);
        std::free(readings);
    }
    state.SetItemsProcessed(state.iterations() * Readings);
}
BENCHMARK(BM_BufferedDataArray);

void BM_BufferedItems(benchmark::State& state)
{
    const ModuleBuffered* buffered = filledModule(state);
    if (buffered == nullptr)
        return;
    for (auto _ : state) {
        for (int i = 0; i < Readings; ++i)
            benchmark::DoNotOptimize(buffered->GetBufferedItem(i));
    }
    state.SetItemsProcessed(state.iterations() * Readings);
}
BENCHMARK(BM_BufferedItems);

} // namespace
