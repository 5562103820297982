// Each applicable cell: inject the fault, run the operation, and check what
// the library answered, that it answered within a generous bound, that the
// network works again once the fault is taken back, and that no descriptor
// or thread stays behind. One bench per transport serves every cell of its
// shard.
#include "FaultBench.h"
#include "FaultMatrix.h"

#include "KyraxNetwork.h"
#include "SimulatedNetwork.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace KyraxFaults {
namespace {

using namespace std::chrono_literals;

// Far above every answer time limit: only a hang exceeds it.
constexpr std::chrono::milliseconds OperationLimit = 10s;

std::string describe(const Outcome& outcome)
{
    std::ostringstream out;
    out << "status " << outcome.status;
    if (!outcome.text.empty())
        out << ", \"" << outcome.text << '"';
    out << ", readings " << outcome.readings << ", flagged " << outcome.flagged << " (first error 0x" << std::hex
        << outcome.flagError << std::dec << ")";
    return out.str();
}

// The frames of the cell so far, for a cell whose answer surprised.
std::string frames(FaultBench& bench)
{
    std::string text;
    for (const kyraxsim::TraceEntry& entry : bench.controller().trace())
        text += kyraxsim::formatTraceEntry(entry) + "\n";
    return text;
}

// Waits out the delayed answer, so that it is stale input before the next
// exchange rather than a race with it; a library that gave up on the
// connection never gets it.
void awaitDelayedAnswer(FaultBench& bench)
{
    KyraxTest::waitUntil(
        [&] {
            for (const kyraxsim::TraceEntry& entry : bench.controller().trace())
                if (entry.direction == kyraxsim::TraceEntry::Direction::Sent &&
                    entry.note.find("[delayed") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::milliseconds(FaultBench::DelayMs));
}

// The process's descriptors and threads come back to what they were at the
// cell's start; threads may take a moment to finish exiting.
void expectNothingLeftBehind(const ProcessResources& before)
{
    ProcessResources now;
    KyraxTest::waitUntil([&] {
        now = processResources();
        return now.descriptors <= before.descriptors && now.threads <= before.threads;
    });
    EXPECT_LE(now.descriptors, before.descriptors) << "descriptors left open";
    EXPECT_LE(now.threads, before.threads) << "threads left running";
}

// Takes the cell's fault back however the cell ends, so that a failed cell
// does not leave it to the next one.
class FaultTakenBack {
public:
    FaultTakenBack(FaultBench& bench, Fault fault) : bench(bench), fault(fault) {}
    ~FaultTakenBack() { now(); }
    FaultTakenBack(const FaultTakenBack&) = delete;
    FaultTakenBack& operator=(const FaultTakenBack&) = delete;
    void now()
    {
        if (!done)
            bench.clear(fault);
        done = true;
    }

private:
    FaultBench& bench;
    Fault fault;
    bool done = false;
};

class FaultMatrix : public testing::TestWithParam<Cell> {
protected:
    static FaultBench& bench(Transport transport)
    {
        std::unique_ptr<FaultBench>& slot = benches[transport];
        if (!slot)
            slot = std::make_unique<FaultBench>(transport);
        return *slot;
    }
    static void TearDownTestSuite() { benches.clear(); }

    static inline std::map<Transport, std::unique_ptr<FaultBench>> benches;
};

TEST_P(FaultMatrix, ReportsTheFaultAndRecovers)
{
    const Cell& cell = GetParam();
    FaultBench& b = bench(cell.transport);
    ASSERT_EQ(b.ready(), "");
    b.controller().clearTrace();
    const ProcessResources before = processResources();

    b.arm(cell.operation);
    FaultTakenBack takenBack(b, cell.fault);
    b.inject(cell.fault);
    const Outcome outcome = b.run(cell.fault, cell.operation, OperationLimit);
    EXPECT_EQ(outcome.status, cell.expect.status) << describe(outcome) << "\n" << frames(b);
    if (!cell.expect.text.empty()) {
        EXPECT_NE(outcome.text.find(cell.expect.text), std::string::npos) << describe(outcome);
    }
    if (cell.operation == Operation::DynamicStream) {
        if (cell.expect.readings == Expectation::Kept::Some) {
            EXPECT_GT(outcome.readings, 0) << "the readings before the fault are kept";
        }
        if (cell.expect.readings == Expectation::Kept::All) {
            EXPECT_EQ(outcome.readings, CollectionSize) << "nothing is lost";
        }
        if (cell.expect.flagError != 0) {
            EXPECT_EQ(outcome.flagged, cell.expect.flaggedReadings) << "the module's condition reaches its readings";
            EXPECT_EQ(outcome.flagError, cell.expect.flagError) << describe(outcome);
        } else {
            EXPECT_EQ(outcome.flagged, 0) << describe(outcome);
        }
    }

    takenBack.now();
    if (cell.fault == Fault::Delay)
        awaitDelayedAnswer(b);
    if (cell.expect.recovery == Recovery::Reconnect) {
        // Taking the fault back is not enough: the network stays unusable
        // until the caller connects again.
        if (cell.fault == Fault::RefuseConnection) {
            EXPECT_FALSE(b.network().IsConnected()) << "a refused connect leaves the network unconnected";
        } else {
            EXPECT_EQ(b.run(std::nullopt, Operation::ModuleCommand, OperationLimit).status, 255)
                << "the handle opened before the fault stays dead";
        }
        b.reconnect();
        ASSERT_TRUE(b.network().IsConnected()) << "connecting again after the fault is cleared";
    }
    ASSERT_EQ(b.ready(), "");
    b.arm(cell.operation);
    const Outcome again = b.run(std::nullopt, cell.operation, OperationLimit);
    EXPECT_EQ(again.status, 0) << "the same operation once the fault is cleared: " << describe(again);
    EXPECT_EQ(again.text, "");
    if (cell.operation == Operation::DynamicStream) {
        EXPECT_EQ(again.readings, CollectionSize);
        EXPECT_EQ(again.flagged, 0);
    }
    expectNothingLeftBehind(before);
}

std::string cellName(const testing::TestParamInfo<Cell>& info)
{
    return std::string(name(info.param.fault)) + "_" + name(info.param.transport) + "_" +
           name(info.param.operation);
}

INSTANTIATE_TEST_SUITE_P(Cells, FaultMatrix, testing::ValuesIn(applicableCells()), cellName);

// The table covers the whole cross product, and every cell it leaves out
// says why in one word.
TEST(FaultMatrixTable, EveryCellIsRunOrSaysWhyNot)
{
    std::set<std::string> seen;
    for (const Cell& cell : matrix()) {
        std::ostringstream key;
        PrintTo(cell, &key);
        EXPECT_TRUE(seen.insert(key.str()).second) << "twice: " << key.str();
        if (!cell.applicable) {
            EXPECT_FALSE(cell.notApplicable.empty()) << key.str();
            EXPECT_EQ(cell.notApplicable.find(' '), std::string::npos) << key.str();
        }
    }
    EXPECT_EQ(seen.size(), 17u * 4u * 6u);
}

} // namespace
} // namespace KyraxFaults
