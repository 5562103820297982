/*
 * Builds the simulated bench that the settings-file tests serve, and the temporary files those
 * tests hand to kyrax. serialProbeBench fills one RS232 controller spec with two probe modules and
 * wraps it in a bench. TemporaryFile makes a uniquely named file under /tmp, writes the contents
 * into it and deletes it when the object is destroyed.
 */
#include "ServedSerialBench.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace KyraxCliTest {

kyraxsim::Bench serialProbeBench(int line, bool announce)
{
    const std::string digit = std::to_string(line);
    kyraxsim::ControllerSpec serial;
    serial.name = "line " + digit;
    serial.kind = kyraxsim::ControllerKind::RS232;
    serial.identity = "RS23200" + digit + "01";
    serial.deviceType = "RS232IM";
    serial.version = "V1.60";
    serial.typeCode = "232I";
    serial.versionWord = 160;
    serial.moduleLimitText = "L16";
    serial.speeds = {kyraxsim::Speed::Low, kyraxsim::Speed::High};

    kyraxsim::ModuleSpec steady;
    steady.kind = kyraxsim::ModuleKind::DP;
    steady.identity = "K3DP000" + digit + "01";
    steady.stroke = 2;
    steady.reading = kyraxsim::ReadingSource::constant(1000);
    steady.notifyAtStart = announce;
    serial.modules.push_back(steady);

    // Each reading it takes is the next step; the module error stays.
    kyraxsim::ModuleSpec conditions = steady;
    conditions.identity = "K3DP000" + digit + "02";
    conditions.reading = kyraxsim::ReadingSource::scripted({kyraxsim::ReadingStep::counts(250),
                                                            kyraxsim::ReadingStep::underRange(),
                                                            kyraxsim::ReadingStep::overRange(),
                                                            kyraxsim::ReadingStep::moduleError(7)});
    serial.modules.push_back(conditions);

    kyraxsim::Bench bench;
    bench.controllers.push_back(serial);
    return bench;
}

TemporaryFile::TemporaryFile(const std::string& stem, const std::string& contents)
{
    std::string pattern = "/tmp/" + stem + "-XXXXXX";
    // mkstemp fills in the six X's in place and creates the file, so the name is unique before
    // anything is written; errno is reported in the exception.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a temporary file " + pattern + ": " + std::strerror(errno));
    close(fd);
    path_ = pattern;
    std::ofstream(path_) << contents;
}

// The result of std::remove is dropped, so a file that cannot be removed is silently left behind.
TemporaryFile::~TemporaryFile() { std::remove(path_.c_str()); }

} // namespace KyraxCliTest
