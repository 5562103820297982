// The text control protocol: one command per line, the reply's first line is
// "ok" or "error: <why>", further lines carry data.
#include "kyraxsim/Simulator.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kyraxsim {

namespace {

// The reply to help, sent after the ok line. Wherever MOD appears, moduleArg accepts either an
// identity or an index.
const char* HelpText =
    "commands (CTL: controller name, MOD: module index or identity):\n"
    "  list                              controllers, endpoints and modules\n"
    "  drop CTL N                        send nothing for the next N answers\n"
    "  truncate CTL BYTES                cut the next answer to BYTES bytes\n"
    "  corrupt CTL INDEX [XORMASK]       flip bits of one byte of the next answer\n"
    "  wrong-echo CTL                    wrong echo byte in the next answer that has one\n"
    "  wrong-checksum CTL                wrong checksum in the next answer that has one\n"
    "  status CTL CODE                   controller status CODE in the next answer\n"
    "  delay CTL MS                      hold the next answer back MS milliseconds\n"
    "  close CTL                         send half the next answer, then close the connection\n"
    "  refuse CTL on|off                 refuse connections\n"
    "  short-read CTL BYTES              USB: the next read returns at most BYTES bytes, the rest is lost\n"
    "  unplug CTL on|off                 USB: the bridge vanishes (open handles fail for good) or comes back\n"
    "  usb-corrupt CTL COUNT             USB: the next COUNT dynamic poll answers carry an impossible sample count\n"
    "  usb-crc CTL COUNT|always|off      USB: the next COUNT (or every) dynamic poll answer carries a wrong CRC\n"
    "  clear-faults CTL                  forget pending one-shot faults\n"
    "  timing CTL on|off                 delay answers by their time on the module bus\n"
    "  silent CTL MOD on|off             the module hears but never answers\n"
    "  present CTL MOD on|off            take the module off the bus or put it back\n"
    "  notify CTL MOD                    the module announces itself to the next notify\n"
    "  head-checksum CTL MOD N           laser head (LTH): wrong checksum in its next N answers\n"
    "  reading CTL MOD constant V\n"
    "  reading CTL MOD sine|ramp CENTER AMPLITUDE PERIOD [NOISE [SEED]]\n"
    "  reading CTL MOD noise CENTER NOISE [SEED]\n"
    "  reading CTL MOD script [loop] STEP...   STEP: counts, under, over or eN (module error N)\n"
    "  state CTL MOD                     the module's state\n"
    "  buffer CTL MOD capacity N         the module's buffer keeps N readings\n"
    "  buffer CTL MOD overflow           the next buffer read reports an overflow\n"
    "  dynamic CTL                       the dynamic stream: state and counters\n"
    "  dynamic-sequence CTL on|off       dynamic readings follow the sequence formula\n"
    "  dynamic-end CTL PACKETS STATUS    end the stream with STATUS after PACKETS more packets\n"
    "  dynamic-empty CTL COUNT           COUNT packets without readings before the next one\n"
    "  dynamic-code CTL INDEX CODE SAMPLES  module at collection INDEX reports CODE for SAMPLES samples\n"
    "  trace CTL [N]                     the last N frames (all when N is left out)\n"
    "  clear-trace CTL\n"
    "  settings                          a settings file for the running bench\n";

// Thrown for any malformed command; controlCommand turns its message, like that of any
// std::exception, into the error line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits on any run of whitespace, so extra spaces or tabs between words are ignored and a blank
// line yields no words.
std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w) {
        out.push_back(w);
    }
    return out;
}

// Reads a decimal number, or a hexadecimal one after 0x or 0X, and the whole word must be
// consumed. For example, "0x1F" gives 31, "12abc" stops after two characters and is refused, and a
// bare "0x" is read as decimal and refused. Conversion failures and out-of-range errors from
// std::stol all end in the same UsageError.
long number(const std::string& text, const char* what)
{
    try {
        std::size_t used = 0;
        const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
        const long v = std::stol(text, &used, hex ? 16 : 10);
        if (used == text.size()) {
            return v;
        }
    } catch (const std::exception&) {
    }
    throw UsageError(std::string(what) + " must be a number, not '" + text + "'");
}

// A number in [lo, hi]; the message names the argument and its range.
long numberIn(const std::string& text, const char* what, long lo, long hi)
{
    const long v = number(text, what);
    // For example, N of -1 against the range 0 to IntMax is refused as "N must be from 0 to
    // 2147483647, not -1".
    if (v < lo || v > hi) {
        throw UsageError(std::string(what) + " must be from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         ", not " + text);
    }
    return v;
}

// 0x7FFFFFFF is the largest signed 32-bit value, so counts bounded by it fit the int and int32_t
// casts below.
constexpr long IntMax = 0x7FFFFFFF;
// 3 600 000 ms allows delays of up to one hour.
constexpr long MaxDelayMs = 3600000;
// Upper bound for the buffer capacity N: 2^24 readings.
constexpr long MaxBufferCapacity = 16777216;

// Follows the same whole-word rule as number, through std::stod. stod also accepts words such as
// nan, which the negated comparisons in readingArgs then refuse.
double real(const std::string& text, const char* what)
{
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used == text.size()) {
            return v;
        }
    } catch (const std::exception&) {
    }
    throw UsageError(std::string(what) + " must be a number, not '" + text + "'");
}

// The match is exact and case-sensitive, so "ON" is refused.
bool onOff(const std::string& text)
{
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    throw UsageError("expected on or off, not '" + text + "'");
}

// count includes the command word and CTL. Callers read fixed positions, so any words beyond the
// ones they use are ignored.
void need(const std::vector<std::string>& w, std::size_t count, const char* usage)
{
    if (w.size() < count) {
        throw UsageError(std::string("usage: ") + usage);
    }
}

// The word is tried as an identity first, so an identity spelled like a number wins over the
// index. When moduleById reports out_of_range, the word must be an index below moduleCount; for
// example, "2" on a controller with two modules and no identity "2" is refused.
ModuleHandle moduleArg(ControllerHandle& ctl, const std::string& text)
{
    try {
        return ctl.moduleById(text);
    } catch (const std::out_of_range&) {
    }
    const long index = number(text, "module");
    if (index < 0 || static_cast<std::size_t>(index) >= ctl.moduleCount()) {
        throw UsageError("no module '" + text + "' on controller '" + ctl.name() + "'");
    }
    return ctl.module(static_cast<std::size_t>(index));
}

ReadingSource readingArgs(const std::vector<std::string>& w)
{
    // w: reading CTL MOD KIND ARGS...
    const std::string& kind = w[3];
    // Reads argument i as a real number. A missing optional argument takes fallback, and a missing
    // required one raises an error naming it. Words past those a kind uses are ignored.
    auto arg = [&](std::size_t i, const char* what, double fallback, bool required) {
        if (w.size() > i) {
            return real(w[i], what);
        }
        if (required) {
            throw UsageError(std::string("reading ") + kind + ": " + what + " is missing");
        }
        return fallback;
    };
    if (kind == "constant") {
        return ReadingSource::constant(arg(4, "value", 0, true));
    }
    if (kind == "sine" || kind == "ramp") {
        const double center = arg(4, "center", 0, true);
        const double amplitude = arg(5, "amplitude", 0, true);
        const double period = arg(6, "period", 0, true);
        const double noise = arg(7, "noise", 0, false);
        // The checks are written as negated comparisons so that NaN is refused too. w[6] exists
        // here because period is required; w[7] is read only when noise was given, since a missing
        // noise is 0 and passes.
        if (!(period > 0)) {
            throw UsageError("PERIOD must be above 0 seconds, not " + w[6]);
        }
        if (!(noise >= 0)) {
            throw UsageError("NOISE must be 0 or more, not " + w[7]);
        }
        // The seed defaults to 1 and may take any 32-bit value.
        const auto seed = w.size() > 8 ? static_cast<std::uint32_t>(numberIn(w[8], "SEED", 0, 0xFFFFFFFFL)) : 1u;
        return kind == "sine" ? ReadingSource::sine(center, amplitude, period, noise, seed)
                              : ReadingSource::ramp(center, amplitude, period, noise, seed);
    }
    if (kind == "noise") {
        const double center = arg(4, "center", 0, true);
        const double noise = arg(5, "noise", 0, true);
        if (!(noise >= 0)) {
            throw UsageError("NOISE must be 0 or more, not " + w[5]);
        }
        const auto seed = w.size() > 6 ? static_cast<std::uint32_t>(numberIn(w[6], "SEED", 0, 0xFFFFFFFFL)) : 1u;
        return ReadingSource::noisy(center, noise, seed);
    }
    if (kind == "script") {
        std::vector<ReadingStep> steps;
        bool loop = false;
        // Steps are read in order. "loop" counts only as the first word after script; anywhere
        // else it is parsed as a number and refused. For example, "script loop 10 under e3" loops
        // over counts 10, under-range and module error 3.
        for (std::size_t i = 4; i < w.size(); ++i) {
            if (w[i] == "loop" && i == 4) {
                loop = true;
            } else if (w[i] == "under") {
                steps.push_back(ReadingStep::underRange());
            } else if (w[i] == "over") {
                steps.push_back(ReadingStep::overRange());
            } else if (w[i].size() > 1 && w[i][0] == 'e') {
                steps.push_back(
                    ReadingStep::moduleError(static_cast<std::uint8_t>(numberIn(w[i].substr(1), "module error", 0, 255))));
            } else {
                // Counts span the int32 range, -2147483648 to 2147483647.
                steps.push_back(ReadingStep::counts(static_cast<std::int32_t>(numberIn(w[i], "step", -IntMax - 1, IntMax))));
            }
        }
        if (steps.empty()) {
            throw UsageError("reading script: give at least one step");
        }
        return ReadingSource::scripted(std::move(steps), loop);
    }
    throw UsageError("unknown reading source '" + kind + "' (constant, sine, ramp, noise, script)");
}

void describeCollections(std::ostream& out, const ModuleState& s)
{
    using BufferedMode = ModuleState::BufferedMode;
    using Phase = ModuleState::DifferencePhase;
    // Truncates toward zero to whole microseconds.
    const auto microseconds = [](auto d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    out << "buffered "
        << (s.bufferedMode == BufferedMode::Sync     ? "sync"
            : s.bufferedMode == BufferedMode::Sample ? "sample"
                                                     : "off")
        << "\nktus " << s.ktus << "\ntx-sample " << s.txSample << "\nbuffered-master "
        << (s.bufferedMaster ? "yes" : "no") << "\nsync " << (s.syncRunning ? "running" : "stopped");
    // The elapsed time is printed only once the stop lies after the start. For example, a start at
    // 0 and a stop at 2 048 000 ns prints " after 2048 us".
    if (s.syncStop > s.syncStart) {
        out << " after " << microseconds(s.syncStop - s.syncStart) << " us";
    }
    out << "\nbuffer-held " << s.bufferedHeld << "\nbuffer-taken " << s.bufferedTaken << "\nbuffer-dropped "
        << s.bufferedDropped << "\nbuffer-capacity " << s.bufferCapacity << "\nbuffer-overflowed "
        << (s.bufferOverflowed ? "yes" : "no") << "\ndifference "
        << (s.difference == Phase::Armed     ? "armed"
            : s.difference == Phase::Running ? "running"
            : s.difference == Phase::Stopped ? "stopped"
                                             : "off")
        << "\ndifference-readings " << s.differenceReadings << "\n";
}

// Module state as "key value" lines, one per field, with the collection fields last. refmark shows
// found ahead of searching when both are set.
std::string describeState(const ModuleState& s)
{
    std::ostringstream out;
    out << "identity " << s.identity << "\naddress " << s.address << "\nspeed " << speedName(s.speed)
        << "\npending-speed " << speedName(s.pendingSpeed) << "\nsilent " << (s.silent ? "yes" : "no")
        << "\nnotify-pending " << (s.notifyPending ? "yes" : "no") << "\naveraging " << s.averaging
        << "\nresolution " << s.resolutionBits << "\ndirection " << (s.directionReversed ? "reversed" : "normal")
        << "\nread-mode " << s.readMode << "\nbeam " << (s.beamOn ? "on" : "off") << "\nlast-preset "
        << s.lastPreset << "\nrefmark " << (s.refMarkFound ? "found" : s.refMarkSearching ? "searching" : "none")
        << "\nreadings " << s.readingsTaken << "\ndynamic " << s.dynamicMode << " " << s.dynamicValue
        << "\ndebounce " << s.debounceMs << "\ndynamic-master "
        << (s.dynamicMasterArmed ? "armed" : "off") << " " << s.dynamicMasterTriggers << " triggers "
        << s.dynamicMasterModules << " modules tx-sync " << s.dynamicMasterTxSync << "\n";
    describeCollections(out, s);
    return out.str();
}

// The reply to the dynamic command: one "key value" line per field of the controller's stream
// status.
std::string describeDynamic(const DynamicStreamStatus& d)
{
    std::ostringstream out;
    out << "streaming " << (d.streaming ? "yes" : "no") << "\nsequence " << (d.sequenceReadings ? "on" : "off")
        << "\nstreams " << d.streamsStarted << "\nmodules " << d.moduleCount << "\ninterval-ns "
        << d.interval.count() << "\npackets " << d.packetsSent << "\nempty-packets " << d.emptyPacketsSent
        << "\nsamples " << d.samplesSent << "\nend-status " << d.lastEndStatus << "\n";
    return out.str();
}

// One line per controller, naming its endpoint: the pseudo-terminal path with any link in
// brackets, else the Unix socket path, else address:port. Each module follows on an indented line
// that starts with its index, the number MOD accepts.
std::string listing(Simulator& sim)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < sim.controllerCount(); ++i) {
        ControllerHandle c = sim.controller(i);
        out << c.name() << " " << controllerKindName(c.kind());
        if (!c.ptySlavePath().empty()) {
            out << " " << c.ptySlavePath();
            if (!c.linkPath().empty()) {
                out << " (" << c.linkPath() << ")";
            }
        } else if (!c.unixSocketPath().empty()) {
            out << " " << c.unixSocketPath();
        } else {
            out << " " << c.ipAddress() << ":" << c.tcpPort();
        }
        out << " speed " << speedName(c.busSpeed()) << " connections " << c.connectionCount() << "\n";
        for (std::size_t m = 0; m < c.moduleCount(); ++m) {
            const ModuleState s = c.module(m).state();
            out << "  " << m << " " << s.identity << " " << moduleKindName(c.module(m).kind()) << " address "
                << s.address << " speed " << speedName(s.speed) << (s.silent ? " silent" : "") << "\n";
        }
    }
    return out.str();
}

// Handles one command already split into words. It returns the data lines that follow "ok", or
// throws; an empty string means the command was carried out and has no data.
std::string run(Simulator& sim, const std::vector<std::string>& w)
{
    const std::string& cmd = w[0];
    // help, list and settings are the only commands that take no controller.
    if (cmd == "help") {
        return HelpText;
    }
    if (cmd == "list") {
        return listing(sim);
    }
    if (cmd == "settings") {
        return sim.settingsXml();
    }
    static const char* const perController[] = {
        "drop", "truncate", "corrupt", "wrong-echo", "wrong-checksum", "status", "delay", "close", "refuse",
        "short-read", "unplug", "usb-corrupt", "usb-crc", "clear-faults", "timing", "silent", "present", "notify", "head-checksum", "reading", "state", "trace", "clear-trace",
        "dynamic", "dynamic-sequence", "dynamic-end", "dynamic-empty", "dynamic-code", "buffer"};
    // Unknown words are refused before the controller lookup, so a typo gives an unknown-command
    // error rather than a missing-controller one.
    if (std::find(std::begin(perController), std::end(perController), cmd) == std::end(perController)) {
        throw UsageError("unknown command '" + cmd + "' (try help)");
    }
    need(w, 2, (cmd + " CTL ...").c_str());
    // A missing controller comes from controller() as out_of_range and is reworded as a usage
    // error.
    ControllerHandle ctl = [&] {
        try {
            return sim.controller(w[1]);
        } catch (const std::out_of_range&) {
            throw UsageError("no controller named '" + w[1] + "'");
        }
    }();
    FaultInjector faults = ctl.faults();
    if (cmd == "drop") {
        need(w, 3, "drop CTL N");
        faults.dropNextAnswers(static_cast<int>(numberIn(w[2], "N", 0, IntMax)));
    } else if (cmd == "truncate") {
        need(w, 3, "truncate CTL BYTES");
        faults.truncateNext(static_cast<std::size_t>(numberIn(w[2], "BYTES", 0, IntMax)));
    } else if (cmd == "corrupt") {
        need(w, 3, "corrupt CTL INDEX [XORMASK]");
        // Without a mask the byte is XORed with 0xFF, flipping all eight bits.
        faults.corruptNextByte(static_cast<std::size_t>(numberIn(w[2], "INDEX", 0, IntMax)),
                               static_cast<std::uint8_t>(w.size() > 3 ? numberIn(w[3], "XORMASK", 0, 0xFF) : 0xFF));
    } else if (cmd == "wrong-echo") {
        faults.wrongEchoNext();
    } else if (cmd == "wrong-checksum") {
        faults.wrongChecksumNext();
    } else if (cmd == "status") {
        need(w, 3, "status CTL CODE");
        faults.controllerStatusNext(static_cast<std::uint8_t>(numberIn(w[2], "CODE", 0, 0xFF)));
    } else if (cmd == "delay") {
        need(w, 3, "delay CTL MS");
        faults.delayNext(static_cast<int>(numberIn(w[2], "MS", 0, MaxDelayMs)));
    } else if (cmd == "close") {
        faults.closeMidExchange();
    } else if (cmd == "refuse") {
        need(w, 3, "refuse CTL on|off");
        faults.refuseConnections(onOff(w[2]));
    } else if (cmd == "short-read") {
        need(w, 3, "short-read CTL BYTES");
        faults.shortReadNext(static_cast<std::size_t>(numberIn(w[2], "BYTES", 0, IntMax)));
    } else if (cmd == "unplug") {
        need(w, 3, "unplug CTL on|off");
        faults.unplug(onOff(w[2]));
    } else if (cmd == "usb-corrupt") {
        need(w, 3, "usb-corrupt CTL COUNT");
        faults.usbCorruptPackets(static_cast<int>(numberIn(w[2], "COUNT", 0, IntMax)));
    } else if (cmd == "usb-crc") {
        need(w, 3, "usb-crc CTL COUNT|always|off");
        // "always" and "off" switch the every-poll mode; any other word must be a count of single
        // answers.
        if (w[2] == "always" || w[2] == "off") {
            faults.usbCrcErrorEveryPoll(w[2] == "always");
        } else {
            faults.usbCrcErrors(static_cast<int>(numberIn(w[2], "COUNT", 0, IntMax)));
        }
    } else if (cmd == "clear-faults") {
        faults.clear();
    } else if (cmd == "timing") {
        need(w, 3, "timing CTL on|off");
        ctl.setBusTiming(onOff(w[2]));
    } else if (cmd == "silent") {
        need(w, 4, "silent CTL MOD on|off");
        moduleArg(ctl, w[2]).setSilent(onOff(w[3]));
    } else if (cmd == "present") {
        need(w, 4, "present CTL MOD on|off");
        moduleArg(ctl, w[2]).setPresent(onOff(w[3]));
    } else if (cmd == "head-checksum") {
        need(w, 4, "head-checksum CTL MOD N");
        moduleArg(ctl, w[2]).wrongLaserHeadChecksums(static_cast<int>(numberIn(w[3], "N", 0, IntMax)));
    } else if (cmd == "notify") {
        need(w, 3, "notify CTL MOD");
        moduleArg(ctl, w[2]).triggerNotify();
    } else if (cmd == "reading") {
        need(w, 4, "reading CTL MOD SOURCE ...");
        ModuleHandle m = moduleArg(ctl, w[2]);
        // readingArgs reads the words from w[3] on. setReading runs only after parsing succeeds,
        // so a bad source leaves the module's current source in place.
        m.setReading(readingArgs(w));
    } else if (cmd == "state") {
        need(w, 3, "state CTL MOD");
        return describeState(moduleArg(ctl, w[2]).state());
    } else if (cmd == "buffer") {
        need(w, 4, "buffer CTL MOD capacity N | buffer CTL MOD overflow");
        ModuleHandle m = moduleArg(ctl, w[2]);
        // capacity needs a fifth word; overflow takes none.
        if (w[3] == "capacity") {
            need(w, 5, "buffer CTL MOD capacity N");
            m.setBufferCapacity(static_cast<std::size_t>(numberIn(w[4], "N", 0, MaxBufferCapacity)));
        } else if (w[3] == "overflow") {
            m.forceBufferOverflow();
        } else {
            throw UsageError("buffer: expected capacity or overflow, not '" + w[3] + "'");
        }
    } else if (cmd == "dynamic") {
        return describeDynamic(ctl.dynamicStream());
    } else if (cmd == "dynamic-sequence") {
        need(w, 3, "dynamic-sequence CTL on|off");
        ctl.setSequenceReadings(onOff(w[2]));
    } else if (cmd == "dynamic-end") {
        need(w, 4, "dynamic-end CTL PACKETS STATUS");
        const long packets = number(w[2], "PACKETS");
        const long status = number(w[3], "STATUS");
        // STATUS 0 is refused, so an end status is always non-zero and must fit in 32 bits;
        // PACKETS has no upper bound.
        if (packets < 0 || status <= 0 || status > 0xFFFFFFFFL) {
            throw UsageError("dynamic-end: PACKETS must be 0 or more and STATUS a non-zero 32-bit code");
        }
        faults.dynamicEndAfter(static_cast<std::uint64_t>(packets), static_cast<std::uint32_t>(status));
    } else if (cmd == "dynamic-empty") {
        need(w, 3, "dynamic-empty CTL COUNT");
        faults.dynamicEmptyPackets(static_cast<int>(numberIn(w[2], "COUNT", 0, IntMax)));
    } else if (cmd == "dynamic-code") {
        need(w, 5, "dynamic-code CTL INDEX CODE SAMPLES");
        const long index = number(w[2], "INDEX");
        const long code = number(w[3], "CODE");
        const long samples = number(w[4], "SAMPLES");
        // INDEX has only a lower bound here, and CODE may go up to 0xFFFFFF, the largest 24-bit
        // value.
        if (index < 0 || code < 0 || code > 0xFFFFFF || samples < 0) {
            throw UsageError("dynamic-code: INDEX from 0, CODE a 24-bit reading code, SAMPLES 0 or more");
        }
        faults.dynamicReadingCode(static_cast<int>(index), static_cast<std::uint32_t>(code),
                                  static_cast<std::uint64_t>(samples));
    } else if (cmd == "trace") {
        const auto frames = ctl.trace();
        std::size_t from = 0;
        // With N, only the newest N frames are listed: 10 frames and N of 3 give frames 7 to 9,
        // and N of 0 gives none. Without N, every frame is listed.
        if (w.size() > 2) {
            const auto n = static_cast<std::size_t>(numberIn(w[2], "N", 0, IntMax));
            from = frames.size() > n ? frames.size() - n : 0;
        }
        std::string out;
        for (std::size_t i = from; i < frames.size(); ++i) {
            out += formatTraceEntry(frames[i]) + "\n";
        }
        return out;
    } else if (cmd == "clear-trace") {
        ctl.clearTrace();
    } else {
        throw UsageError("unknown command '" + cmd + "' (try help)");
    }
    // Action commands end here with no data.
    return "";
}

}  // namespace

// Entry point for one control line. The reply always starts with ok or error and ends with a
// newline.
std::string controlCommand(Simulator& sim, const std::string& line)
{
    const std::vector<std::string> w = words(line);
    // A blank line never reaches run, which reads w[0] without checking that it exists.
    if (w.empty()) {
        return "error: empty command (try help)\n";
    }
    try {
        // Any std::exception from parsing or from the handles becomes the error line, so a failed
        // command is reported instead of being thrown to the caller.
        return "ok\n" + run(sim, w);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what() + "\n";
    }
}

}  // namespace kyraxsim
