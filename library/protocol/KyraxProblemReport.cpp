#include "KyraxProblemReport.h"

#include "NetworkConfiguration.h"

#include <iostream>
#include <shared_mutex>
#include <utility>

namespace KyraxLibrary {

namespace {

// Reports hold the lock shared while the sink runs, so replacing the sink
// waits for them.
std::shared_mutex sinkLock;
KyraxProblemSink sink;

} // namespace

void setProblemSink(KyraxProblemSink newSink)
{
    std::unique_lock lock(sinkLock);
    sink = std::move(newSink);
}

void ReportProblem(const NetworkConfiguration* config, const std::string& text)
{
    KyraxProblem problem;
    if (config) {
        problem.NetworkIndex = config->NetworkIndex;
        problem.NetworkName = config->Text(config->NetworkName);
    }
    problem.Text = text;
    ReportProblem(std::move(problem));
}

void ReportProblem(KyraxProblem problem)
{
    std::shared_lock lock(sinkLock);
    if (sink) {
        sink(problem);
        return;
    }
    std::cerr << problem.Text << std::endl;
}

} // namespace KyraxLibrary
