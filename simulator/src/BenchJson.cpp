// The JSON form of a bench. Every member is optional except where a bench
// makes no sense without it; unknown members are refused so that a misspelt
// key does not pass silently.
#include "kyraxsim/Bench.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kyraxsim {

using nlohmann::json;

namespace {

// Ranges of numeric members. Words and addresses have the width the wire
// gives them; the others have no natural bound and get a generous one, small
// enough that a stray digit is caught.
constexpr std::int64_t WordMax = 0xFFFF;
// IntMax is the largest 32-bit signed value. With -IntMax - 1 it gives the full int32 range used
// for i32 configuration items and for script counts.
constexpr std::int64_t IntMax = 0x7FFFFFFF;
constexpr std::int64_t MaxAddress = 255;
// One hour: 3600000 ms is 3600 s. Every millisecond member shares this bound.
constexpr std::int64_t MaxMilliseconds = 3600000;
constexpr std::int64_t MaxBaud = 4000000;
constexpr std::int64_t MaxTraceLimit = 100000000;
constexpr std::int64_t MaxBufferCapacity = 16777216;

// Maps a bench spelling to the integer value of an enum. The public name functions cast that value
// to and from Speed, ModuleKind or ControllerKind, so each table has to follow its enum's values.
struct NamePair {
    const char* name;
    int value;
};

// The speed values are not contiguous (0, 5, 6), so names are found by scanning the table rather
// than by indexing it.
const NamePair speedNames[] = {{"Low", 0}, {"High", 5}, {"UltraHigh", 6}};
const NamePair kindNames[] = {{"DP", 0},   {"DIM", 1}, {"LE", 2},  {"EIM", 3},  {"LEIM", 4},
                              {"DIOM", 5}, {"DIO2", 6}, {"AGM", 7}, {"AIM", 8},  {"LT", 9},
                              {"LTH", 10}, {"LTA", 11}, {"WCM", 12}};
const NamePair controllerNames[] = {{"rs232", 0}, {"ethernet", 1}, {"wireless", 2}, {"usb", 3}};

// A linear scan that returns the first entry whose name matches exactly, case included. It returns
// nullopt when nothing matches, and each caller turns that into an error naming the accepted
// spellings.
template <std::size_t N>
std::optional<int> lookup(const NamePair (&table)[N], const std::string& name)
{
    for (const auto& p : table) {
        if (name == p.name) {
            return p.value;
        }
    }
    return std::nullopt;
}

// The reverse of lookup. A value missing from the table comes back as "?", so writing a bench
// never throws here.
template <std::size_t N>
std::string nameOf(const NamePair (&table)[N], int value)
{
    for (const auto& p : table) {
        if (value == p.value) {
            return p.name;
        }
    }
    return "?";
}

// Refuses a non-object and any key outside the allowed set. Callers run it before reading any
// member, so a misspelt key is reported before the members are checked one by one.
void checkMembers(const json& object, const std::set<std::string>& allowed, const std::string& where)
{
    if (!object.is_object()) {
        throw std::runtime_error(where + ": expected an object");
    }
    for (const auto& [key, value] : object.items()) {
        if (allowed.count(key) == 0) {
            throw std::runtime_error(where + ": unknown member \"" + key + "\"");
        }
    }
}

// An absent key leaves out at its default. A value of the wrong JSON type makes get<T> throw a
// json exception, which parseBench rewraps as "a member has the wrong type". There is no range
// check here, so it serves doubles, bools and free strings.
template <typename T>
void take(const json& object, const char* key, T& out)
{
    if (object.contains(key)) {
        out = object.at(key).get<T>();
    }
}

// For example, rangeText(0, 255) gives "from 0 to 255".
std::string rangeText(std::int64_t lo, std::int64_t hi)
{
    return "from " + std::to_string(lo) + " to " + std::to_string(hi);
}

// A whole number in [lo, hi]; anything else is refused with the field's name
// and range rather than cut down to the member's type.
std::int64_t wholeNumber(const json& v, std::int64_t lo, std::int64_t hi, const std::string& field)
{
    // Strings, bools, null, arrays and objects are refused here with the field's path, rather than
    // by a later get<> with no field name.
    if (!v.is_number()) {
        throw std::runtime_error(field + ": a member has the wrong type: expected a whole number " +
                                 rangeText(lo, hi) + ", not " + v.dump());
    }
    // A float is refused even when it has no fraction, so 3.0 is not whole. An unsigned value
    // above hi is refused before it is read as int64. Otherwise 18446744073709551615 would read as
    // -1 and would pass the i64 range check.
    const bool whole = v.is_number_integer() &&
                       !(v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi));
    if (!whole || v.get<std::int64_t>() < lo || v.get<std::int64_t>() > hi) {
        throw std::runtime_error(field + " must be a whole number " + rangeText(lo, hi) + ", not " + v.dump());
    }
    return v.get<std::int64_t>();
}

// The cast to T happens only after wholeNumber has checked [lo, hi]. The path in messages is built
// as where + "." + key, such as "controllers[0].port".
template <typename T>
void takeNumber(const json& object, const char* key, T& out, std::int64_t lo, std::int64_t hi,
                const std::string& where)
{
    if (object.contains(key)) {
        out = static_cast<T>(wholeNumber(object.at(key), lo, hi, where + "." + key));
    }
}

// A text of at most width characters (blank-padded on the wire), or of
// exactly width characters when exact is set.
void takeText(const json& object, const char* key, std::string& out, std::size_t width, const std::string& where,
              bool exact = false)
{
    // An absent key leaves out at its default.
    if (!object.contains(key)) {
        return;
    }
    // A non-string value throws a json type error, which parseBench rewraps.
    const std::string text = object.at(key).get<std::string>();
    // The width is counted in bytes of the std::string, not in characters. For example, an
    // identity "ABC" with width 10 and exact set is refused as "must be 10 characters, not 3".
    if (exact ? text.size() != width : text.size() > width) {
        throw std::runtime_error(where + "." + key + " must be " + (exact ? "" : "at most ") + std::to_string(width) +
                                 " characters, not " + std::to_string(text.size()) + " (\"" + text + "\")");
    }
    out = text;
}

// Each element is checked against 0..255, with its index in the path, such as
// "controllers[0].trailer[2]". An empty list gives an empty vector.
std::vector<std::uint8_t> bytesFrom(const json& list, const std::string& field)
{
    if (!list.is_array()) {
        throw std::runtime_error(field + " must be a list of byte values");
    }
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        out.push_back(
            static_cast<std::uint8_t>(wholeNumber(list.at(i), 0, 255, field + "[" + std::to_string(i) + "]")));
    }
    return out;
}

// Each item must be a string naming a speed. An unknown name throws with the three accepted
// spellings, and a non-string item throws a json type error.
std::vector<Speed> speedsFrom(const json& list, const std::string& where)
{
    std::vector<Speed> out;
    for (const auto& item : list) {
        const auto s = speedFromName(item.get<std::string>());
        if (!s) {
            throw std::runtime_error(where + ": unknown speed \"" + item.get<std::string>() +
                                     "\" (Low, High or UltraHigh)");
        }
        out.push_back(*s);
    }
    return out;
}

// The inverse of speedsFrom. An unknown Speed value is written as "?".
json speedsTo(const std::vector<Speed>& speeds)
{
    json out = json::array();
    for (Speed s : speeds) {
        out.push_back(speedName(s));
    }
    return out;
}

// A configuration item: a byte array, or one typed value.
std::vector<std::uint8_t> configValue(const json& v, const std::string& where)
{
    if (v.is_array()) {
        return bytesFrom(v, where);
    }
    checkMembers(v, {"u8", "u16", "i32", "u32", "i64", "text"}, where);
    if (v.contains("text")) {
        const auto t = v.at("text").get<std::string>();
        return {t.begin(), t.end()};
    }
    struct Type {
        const char* key;
        std::size_t size;
        std::int64_t lo;
        std::int64_t hi;
    };
    // Each type's byte count and accepted range. An i64 accepts the whole int64 range.
    static const Type types[] = {{"u8", 1, 0, 0xFF},
                                 {"u16", 2, 0, WordMax},
                                 {"i32", 4, -IntMax - 1, IntMax},
                                 {"u32", 4, 0, 0xFFFFFFFFLL},
                                 {"i64", 8, INT64_MIN, INT64_MAX}};
    for (const auto& [key, size, lo, hi] : types) {
        if (v.contains(key)) {
            // A negative i32 or i64 keeps its two's-complement bits through the cast to uint64.
            // For example, {"i32": -2} gives FE FF FF FF, and {"u16": 258} gives 02 01.
            const auto value = static_cast<std::uint64_t>(wholeNumber(v.at(key), lo, hi, where + "." + key));
            std::vector<std::uint8_t> out(size);
            for (std::size_t i = 0; i < size; ++i) {
                // Byte i holds bits 8i to 8i+7, least significant first.
                out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
            }
            return out;
        }
    }
    // Reached only for {}, since checkMembers has already refused any other key.
    throw std::runtime_error(where + ": empty configuration value");
}

// A number becomes counts within int32, "under" or "over" become the range markers, and {"error":
// n} becomes a module error. Arrays, bools and null fall through to checkMembers, which refuses
// them as not an object.
ReadingStep stepFrom(const json& v, const std::string& where)
{
    if (v.is_number()) {
        return ReadingStep::counts(static_cast<std::int32_t>(wholeNumber(v, -IntMax - 1, IntMax, where)));
    }
    if (v.is_string()) {
        const auto s = v.get<std::string>();
        if (s == "under") {
            return ReadingStep::underRange();
        }
        if (s == "over") {
            return ReadingStep::overRange();
        }
        throw std::runtime_error(where + ": script step \"" + s + "\" is not a number, \"under\" or \"over\"");
    }
    checkMembers(v, {"error"}, where);
    // {} passes checkMembers but carries no error number, so it is refused here.
    if (!v.contains("error")) {
        throw std::runtime_error(where + ": a module error step needs \"error\" (0 to 255)");
    }
    return ReadingStep::moduleError(static_cast<std::uint8_t>(wholeNumber(v.at("error"), 0, 255, where + ".error")));
}

// The inverse of stepFrom. The default branch writes the counts value for every kind not listed.
json stepTo(const ReadingStep& s)
{
    switch (s.kind) {
    case ReadingStep::Kind::UnderRange:
        return "under";
    case ReadingStep::Kind::OverRange:
        return "over";
    case ReadingStep::Kind::ModuleError:
        return json{{"error", s.error}};
    default:
        return s.value;
    }
}

// The source defaults to "constant". The numeric generator members are taken as given, and only
// period and noise have extra checks.
ReadingSource readingFrom(const json& v, const std::string& where)
{
    checkMembers(v, {"source", "center", "amplitude", "period", "noise", "seed", "perReading", "script", "loop"},
                 where);
    ReadingSource r;
    const std::string kind = v.value("source", std::string("constant"));
    static const std::pair<const char*, ReadingSource::Kind> kinds[] = {
        {"constant", ReadingSource::Kind::Constant}, {"ramp", ReadingSource::Kind::Ramp},
        {"sine", ReadingSource::Kind::Sine},         {"noise", ReadingSource::Kind::Noise},
        {"script", ReadingSource::Kind::Script}};
    bool known = false;
    // The loop does not break, but the names are distinct, so at most one entry matches.
    for (const auto& [name, k] : kinds) {
        if (kind == name) {
            r.kind = k;
            known = true;
        }
    }
    if (!known) {
        throw std::runtime_error(where + ": unknown source \"" + kind + "\" (constant, ramp, sine, noise, script)");
    }
    // These are taken as plain JSON numbers with no range, so fractional values are allowed.
    take(v, "center", r.center);
    take(v, "amplitude", r.amplitude);
    take(v, "period", r.periodSeconds);
    take(v, "noise", r.noise);
    takeNumber(v, "seed", r.seed, 0, 0xFFFFFFFFLL, where);
    take(v, "perReading", r.perReading);
    take(v, "loop", r.loop);
    // The period must be above 0 only for sine and ramp sources. The other kinds accept any
    // period.
    const bool periodic = r.kind == ReadingSource::Kind::Sine || r.kind == ReadingSource::Kind::Ramp;
    if (periodic && !(r.periodSeconds > 0)) {
        throw std::runtime_error(where + ".period must be above 0 seconds, not " + v.at("period").dump());
    }
    // Written as !(noise >= 0), so any value that is not 0 or more is refused.
    if (!(r.noise >= 0)) {
        throw std::runtime_error(where + ".noise must be 0 or more, not " + v.at("noise").dump());
    }
    // Script steps are read whatever the source kind. Each step's path carries its index, such as
    // ".script[3]".
    if (v.contains("script")) {
        const auto& steps = v.at("script");
        for (std::size_t i = 0; i < steps.size(); ++i) {
            r.script.push_back(stepFrom(steps.at(i), where + ".script[" + std::to_string(i) + "]"));
        }
    }
    return r;
}

// names is indexed by the Kind's integer value, so its order has to follow the enum's.
json readingTo(const ReadingSource& r)
{
    static const char* names[] = {"constant", "ramp", "sine", "noise", "script"};
    json out{{"source", names[static_cast<int>(r.kind)]}};
    // A script source writes only its steps and loop. The other kinds write the generator members
    // and no script, so script steps given to a non-script source are not written back.
    if (r.kind == ReadingSource::Kind::Script) {
        json steps = json::array();
        for (const auto& s : r.script) {
            steps.push_back(stepTo(s));
        }
        out["script"] = steps;
        out["loop"] = r.loop;
        return out;
    }
    out["center"] = r.center;
    out["amplitude"] = r.amplitude;
    out["period"] = r.periodSeconds;
    out["noise"] = r.noise;
    out["seed"] = r.seed;
    out["perReading"] = r.perReading;
    return out;
}

// The format defaults to "new". The single-digit codes take 0..9 and extra takes 0..99.
InfoFields infoFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"format", "units", "countsPerUnit", "offset", "formatCode", "readFormat", "subType", "variant",
                  "extra", "resolution"},
                 where);
    InfoFields f;
    const std::string format = v.value("format", std::string("new"));
    if (format != "new" && format != "old") {
        throw std::runtime_error(where + ": format must be \"new\" or \"old\"");
    }
    f.newFormat = format == "new";
    takeText(v, "units", f.units, 6, where);
    take(v, "countsPerUnit", f.countsPerUnit);
    take(v, "offset", f.offset);
    takeNumber(v, "formatCode", f.formatCode, 0, 9, where);
    takeNumber(v, "readFormat", f.readFormat, 0, 9, where);
    takeNumber(v, "subType", f.subType, 0, 9, where);
    takeNumber(v, "variant", f.variant, 0, 9, where);
    takeNumber(v, "extra", f.extra, 0, 99, where);
    if (v.contains("resolution")) {
        // The range 1..16 is checked first and then the allowed set. So 2 passes wholeNumber but
        // is refused here, while 32 is refused by wholeNumber with its range text.
        f.resolutionFactor = static_cast<int>(wholeNumber(v.at("resolution"), 1, 16, where + ".resolution"));
        if (f.resolutionFactor != 1 && f.resolutionFactor != 4 && f.resolutionFactor != 16) {
            throw std::runtime_error(where + ".resolution must be 1, 4 or 16, not " + v.at("resolution").dump());
        }
    }
    return f;
}

// Every field is written, defaults included, so the output names the format explicitly.
json infoTo(const InfoFields& f)
{
    return {{"format", f.newFormat ? "new" : "old"},
            {"units", f.units},
            {"countsPerUnit", f.countsPerUnit},
            {"offset", f.offset},
            {"formatCode", f.formatCode},
            {"readFormat", f.readFormat},
            {"subType", f.subType},
            {"variant", f.variant},
            {"extra", f.extra},
            {"resolution", f.resolutionFactor}};
}

// The values are cast to HandToolSpec::TextCommands, so their order has to follow that enum.
const NamePair textCommandNames[] = {{"answered", 0}, {"unanswered", 1}, {"refused", 2}};

// Slot, type, channels and status each have their own small range. Name and identity are limited
// to 20 and 10 bytes, but need not be filled.
HandToolSpec handToolFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"slot", "type", "name", "identity", "channels", "battery", "status", "center", "amplitude",
                  "periodSeconds", "configModeDelayMs", "connectAfterMs", "textCommands"},
                 where);
    HandToolSpec t;
    takeNumber(v, "slot", t.slot, 0, 5, where);
    takeNumber(v, "type", t.type, 0, 3, where);
    takeText(v, "name", t.name, 20, where);
    takeText(v, "identity", t.identity, 10, where);
    takeNumber(v, "channels", t.channels, 1, 12, where);
    takeNumber(v, "battery", t.battery, 0, 255, where);
    takeNumber(v, "status", t.status, 0, 4, where);
    take(v, "center", t.center);
    take(v, "amplitude", t.amplitude);
    take(v, "periodSeconds", t.periodSeconds);
    // configModeDelayMs alone accepts -1 as its lowest value, while connectAfterMs starts at 0.
    takeNumber(v, "configModeDelayMs", t.configModeDelayMs, -1, MaxMilliseconds, where);
    takeNumber(v, "connectAfterMs", t.connectAfterMs, 0, MaxMilliseconds, where);
    if (v.contains("textCommands")) {
        // A non-string value throws a json type error; an unknown string throws the message below.
        const auto mode = lookup(textCommandNames, v.at("textCommands").get<std::string>());
        if (!mode) {
            throw std::runtime_error(where + ".textCommands must be \"answered\", \"unanswered\" or \"refused\"");
        }
        t.textCommands = static_cast<HandToolSpec::TextCommands>(*mode);
    }
    return t;
}

// Every hand-tool member is written, and textCommands goes out by name through the same table used
// when reading.
json handToolTo(const HandToolSpec& t)
{
    return {{"slot", t.slot},
            {"type", t.type},
            {"name", t.name},
            {"identity", t.identity},
            {"channels", t.channels},
            {"battery", t.battery},
            {"status", t.status},
            {"center", t.center},
            {"amplitude", t.amplitude},
            {"periodSeconds", t.periodSeconds},
            {"configModeDelayMs", t.configModeDelayMs},
            {"connectAfterMs", t.connectAfterMs},
            {"textCommands", nameOf(textCommandNames, static_cast<int>(t.textCommands))}};
}

// The kind defaults to "DP". The identity is required and must be exactly 10 bytes, because
// controllerFrom tells modules apart by it.
ModuleSpec moduleFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"kind", "identity", "deviceType", "version", "stroke", "probeId", "typeCode", "answersGetInfo",
                  "firmware", "infoStroke", "infoText", "info", "reading", "address", "pingSlot", "speeds",
                  "refMarkDelayMs", "statusWord", "averaging", "config", "notifyAtStart", "bufferCapacity",
                  "handTools", "scanDurationSeconds"},
                 where);
    ModuleSpec m;
    const auto kind = moduleKindFromName(v.value("kind", std::string("DP")));
    if (!kind) {
        throw std::runtime_error(where + ": unknown module kind \"" + v.value("kind", std::string()) + "\"");
    }
    m.kind = *kind;
    // Checked before takeText, because takeText silently keeps the default when the key is absent.
    if (!v.contains("identity")) {
        throw std::runtime_error(where + ": a module needs an \"identity\" (10 characters)");
    }
    takeText(v, "identity", m.identity, 10, where, true);
    takeText(v, "deviceType", m.deviceType, 12, where);
    takeText(v, "version", m.version, 5, where);
    takeNumber(v, "stroke", m.stroke, 0, WordMax, where);
    takeText(v, "probeId", m.probeId, 10, where);
    takeText(v, "typeCode", m.typeCode, 4, where);
    take(v, "answersGetInfo", m.answersGetInfo);
    takeNumber(v, "firmware", m.firmwareVersion, 0, WordMax, where);
    takeNumber(v, "infoStroke", m.infoStroke, 0, WordMax, where);
    // infoText is set only when present, so an absent key leaves the optional empty and moduleTo
    // omits it.
    if (v.contains("infoText")) {
        std::string text;
        takeText(v, "infoText", text, 32, where);
        m.infoText = text;
    }
    if (v.contains("info")) {
        m.info = infoFrom(v.at("info"), where + ".info");
    }
    if (v.contains("reading")) {
        m.reading = readingFrom(v.at("reading"), where + ".reading");
    }
    takeNumber(v, "address", m.address, 0, MaxAddress, where);
    takeNumber(v, "pingSlot", m.pingSlot, 0, 31, where);
    if (v.contains("speeds")) {
        m.speeds = speedsFrom(v.at("speeds"), where);
    }
    takeNumber(v, "refMarkDelayMs", m.refMarkDelayMs, 0, MaxMilliseconds, where);
    takeNumber(v, "statusWord", m.statusWord, 0, WordMax, where);
    takeNumber(v, "averaging", m.averaging, 0, WordMax, where);
    take(v, "notifyAtStart", m.notifyAtStart);
    takeNumber(v, "bufferCapacity", m.bufferCapacity, 0, MaxBufferCapacity, where);
    takeNumber(v, "scanDurationSeconds", m.scanDurationSeconds, 0, 3600, where);
    // Hand tools are read for any kind, but moduleTo writes them back only for WCM modules.
    if (v.contains("handTools")) {
        const json& tools = v.at("handTools");
        if (!tools.is_array()) {
            throw std::runtime_error(where + ".handTools: expected a list of hand tools");
        }
        for (std::size_t i = 0; i < tools.size(); ++i) {
            m.handTools.push_back(handToolFrom(tools[i], where + ".handTools[" + std::to_string(i) + "]"));
        }
    }
    if (v.contains("config")) {
        // Keys are item numbers. stoi reports how many characters it used, and requiring all of
        // them refuses keys such as "12a". A key too large for int makes stoi throw; the throw is
        // swallowed, leaving used at 0 so the key is refused. stoi also skips leading blanks and
        // takes a sign, so " 7" and "+7" both name item 7.
        for (const auto& [key, value] : v.at("config").items()) {
            std::size_t used = 0;
            int item = -1;
            try {
                item = std::stoi(key, &used);
            } catch (const std::exception&) {
            }
            if (used != key.size() || item < 0 || item > 255) {
                throw std::runtime_error(where + ".config: item \"" + key + "\" must be a number from 0 to 255");
            }
            m.config[item] = configValue(value, where + ".config." + key);
        }
    }
    return m;
}

// Every scalar member is written. infoText and info appear only when set, handTools and
// scanDurationSeconds only for WCM, and config only when non-empty. Config keys are written as
// decimal text, so moduleFrom can read them back.
json moduleTo(const ModuleSpec& m)
{
    json out{{"kind", moduleKindName(m.kind)},
             {"identity", m.identity},
             {"deviceType", m.deviceType},
             {"version", m.version},
             {"stroke", m.stroke},
             {"probeId", m.probeId},
             {"typeCode", m.typeCode},
             {"answersGetInfo", m.answersGetInfo},
             {"firmware", m.firmwareVersion},
             {"infoStroke", m.infoStroke},
             {"reading", readingTo(m.reading)},
             {"address", m.address},
             {"pingSlot", m.pingSlot},
             {"speeds", speedsTo(m.speeds)},
             {"refMarkDelayMs", m.refMarkDelayMs},
             {"statusWord", m.statusWord},
             {"averaging", m.averaging},
             {"notifyAtStart", m.notifyAtStart},
             {"bufferCapacity", m.bufferCapacity}};
    if (m.infoText) {
        out["infoText"] = *m.infoText;
    }
    if (m.info) {
        out["info"] = infoTo(*m.info);
    }
    if (m.kind == ModuleKind::WCM) {
        json tools = json::array();
        for (const HandToolSpec& t : m.handTools) {
            tools.push_back(handToolTo(t));
        }
        out["handTools"] = tools;
        out["scanDurationSeconds"] = m.scanDurationSeconds;
    }
    if (!m.config.empty()) {
        json config = json::object();
        for (const auto& [item, bytes] : m.config) {
            config[std::to_string(item)] = bytes;
        }
        out["config"] = config;
    }
    return out;
}

// The name is required and the kind defaults to "ethernet". Modules must differ in identity, and
// in address unless that address is 0.
ControllerSpec controllerFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"name", "kind", "address", "port", "unixSocket", "link", "baud", "baudIndexes", "identity",
                  "deviceType", "version", "stroke", "type", "versionWord", "moduleLimit", "infoText2", "speeds",
                  "trailer", "noAnswerStatus", "notifyWaitMs", "busTiming", "traceLimit", "sequenceReadings", "modules",
                  "usbDescription"},
                 where);
    ControllerSpec c;
    if (!v.contains("name")) {
        throw std::runtime_error(where + ": a controller needs a \"name\"");
    }
    take(v, "name", c.name);
    const auto kind = controllerKindFromName(v.value("kind", std::string("ethernet")));
    if (!kind) {
        throw std::runtime_error(where + ": kind must be \"rs232\", \"ethernet\", \"wireless\" or \"usb\"");
    }
    c.kind = *kind;
    // Sensible identities per kind, so a bench may name little more than the kind.
    c.typeCode = c.kind == ControllerKind::RS232      ? "232I"
                 : c.kind == ControllerKind::Wireless ? "WIM2"
                 : c.kind == ControllerKind::Usb      ? "USB2"
                                                      : "ETH2";
    // The address is validated whether or not it was given, so the default address goes through
    // the same check.
    take(v, "address", c.address);
    in_addr ip{};
    // inet_pton with AF_INET accepts only the dotted four-number form, so host names and IPv6
    // addresses are refused.
    if (inet_pton(AF_INET, c.address.c_str(), &ip) != 1) {
        throw std::runtime_error(where + ".address must be a dotted IPv4 address such as 127.0.0.1, not \"" +
                                 c.address + "\"");
    }
    takeNumber(v, "port", c.port, 0, WordMax, where);
    if (v.contains("unixSocket")) {
        c.unixSocket = v.at("unixSocket").get<std::string>();
    }
    take(v, "link", c.link);
    takeNumber(v, "baud", c.baud, 1, MaxBaud, where);
    // bytesFrom has already checked each index against 0..255 before assign converts them to the
    // member's element type.
    if (v.contains("baudIndexes")) {
        const auto indexes = bytesFrom(v.at("baudIndexes"), where + ".baudIndexes");
        c.baudIndexes.assign(indexes.begin(), indexes.end());
    }
    takeText(v, "identity", c.identity, 10, where);
    takeText(v, "deviceType", c.deviceType, 12, where);
    takeText(v, "version", c.version, 5, where);
    takeNumber(v, "stroke", c.stroke, 0, WordMax, where);
    takeText(v, "type", c.typeCode, 4, where);
    takeNumber(v, "versionWord", c.versionWord, 0, WordMax, where);
    takeText(v, "moduleLimit", c.moduleLimitText, 16, where);
    takeText(v, "infoText2", c.infoText2, 16, where);
    // The device list adds " A" or " B" to the 64-byte description field.
    takeText(v, "usbDescription", c.usbDescription, 61, where);
    if (v.contains("speeds")) {
        c.speeds = speedsFrom(v.at("speeds"), where);
    }
    if (v.contains("trailer")) {
        c.trailer = bytesFrom(v.at("trailer"), where + ".trailer");
    }
    takeNumber(v, "noAnswerStatus", c.noAnswerStatus, 0, 255, where);
    takeNumber(v, "notifyWaitMs", c.notifyWaitMs, 0, MaxMilliseconds, where);
    take(v, "busTiming", c.busTiming);
    takeNumber(v, "traceLimit", c.traceLimit, 0, MaxTraceLimit, where);
    take(v, "sequenceReadings", c.sequenceReadings);
    if (v.contains("modules")) {
        const auto& modules = v.at("modules");
        // These sets are local to one controller, so two controllers may carry modules with the
        // same identity or address.
        std::set<std::string> identities;
        std::set<int> addresses;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const std::string at = where + ".modules[" + std::to_string(i) + "]";
            ModuleSpec m = moduleFrom(modules.at(i), at);
            // The bus tells modules apart by identity and by address.
            if (!identities.insert(m.identity).second) {
                throw std::runtime_error(at + ".identity \"" + m.identity +
                                         "\" is used twice on this bus; each module needs its own");
            }
            // Address 0 is exempt, so any number of modules may share it.
            if (m.address != 0 && !addresses.insert(m.address).second) {
                throw std::runtime_error(at + ".address " + std::to_string(m.address) +
                                         " is used twice on this bus; give each module its own, or 0");
            }
            c.modules.push_back(std::move(m));
        }
    }
    // Checked after all members are read. A port of 0 counts as no port, so a wireless controller
    // with a socket must leave port at 0.
    if (c.kind == ControllerKind::Wireless && c.unixSocket && c.port != 0) {
        throw std::runtime_error(where + ": a wireless controller serves either \"unixSocket\" or \"port\"");
    }
    return c;
}

// All scalar members are written. usbDescription appears only for usb and unixSocket only when
// set, and modules are always written as an array, even an empty one.
json controllerTo(const ControllerSpec& c)
{
    json out{{"name", c.name},
             {"kind", controllerKindName(c.kind)},
             {"address", c.address},
             {"port", c.port},
             {"link", c.link},
             {"baud", c.baud},
             {"baudIndexes", c.baudIndexes},
             {"identity", c.identity},
             {"deviceType", c.deviceType},
             {"version", c.version},
             {"stroke", c.stroke},
             {"type", c.typeCode},
             {"versionWord", c.versionWord},
             {"moduleLimit", c.moduleLimitText},
             {"infoText2", c.infoText2},
             {"speeds", speedsTo(c.speeds)},
             {"trailer", c.trailer},
             {"noAnswerStatus", c.noAnswerStatus},
             {"notifyWaitMs", c.notifyWaitMs},
             {"busTiming", c.busTiming},
             {"traceLimit", c.traceLimit},
             {"sequenceReadings", c.sequenceReadings}};
    if (c.kind == ControllerKind::Usb) {
        out["usbDescription"] = c.usbDescription;
    }
    if (c.unixSocket) {
        out["unixSocket"] = *c.unixSocket;
    }
    json modules = json::array();
    for (const auto& m : c.modules) {
        modules.push_back(moduleTo(m));
    }
    out["modules"] = modules;
    return out;
}

}  // namespace

// The public name and lookup functions below wrap the tables, casting between each enum and its
// integer value.
std::string speedName(Speed speed)
{
    return nameOf(speedNames, static_cast<int>(speed));
}

std::optional<Speed> speedFromName(const std::string& name)
{
    const auto v = lookup(speedNames, name);
    // An unknown name gives nullopt, which the callers turn into an error message.
    return v ? std::optional<Speed>(static_cast<Speed>(*v)) : std::nullopt;
}

std::string moduleKindName(ModuleKind kind)
{
    return nameOf(kindNames, static_cast<int>(kind));
}

std::optional<ModuleKind> moduleKindFromName(const std::string& name)
{
    const auto v = lookup(kindNames, name);
    return v ? std::optional<ModuleKind>(static_cast<ModuleKind>(*v)) : std::nullopt;
}

std::string controllerKindName(ControllerKind kind)
{
    return nameOf(controllerNames, static_cast<int>(kind));
}

std::optional<ControllerKind> controllerKindFromName(const std::string& name)
{
    const auto v = lookup(controllerNames, name);
    return v ? std::optional<ControllerKind>(static_cast<ControllerKind>(*v)) : std::nullopt;
}

// Works in two stages. Parse errors get the prefix "bench is not valid JSON", and json exceptions
// from reading members get "a member has the wrong type". runtime_errors thrown by the helpers
// pass through unchanged, since only json::exception is caught.
Bench parseBench(const std::string& jsonText)
{
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::exception& e) {
        // Not only syntax: a number too large for a double is refused while
        // parsing too (as out_of_range).
        throw std::runtime_error(std::string("bench is not valid JSON: ") + e.what());
    }
    Bench bench;
    try {
        checkMembers(doc, {"controllers"}, "bench");
        // An empty array is accepted and gives a bench with no controllers.
        if (!doc.contains("controllers") || !doc.at("controllers").is_array()) {
            throw std::runtime_error("bench: \"controllers\" must be an array");
        }
        const auto& controllers = doc.at("controllers");
        // Controller names must be unique across the whole bench, unlike module identities, which
        // are unique per controller.
        std::set<std::string> names;
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            ControllerSpec c = controllerFrom(controllers.at(i), "controllers[" + std::to_string(i) + "]");
            if (!names.insert(c.name).second) {
                throw std::runtime_error("controllers[" + std::to_string(i) + "]: the name \"" + c.name +
                                         "\" is used twice");
            }
            bench.controllers.push_back(std::move(c));
        }
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("bench: a member has the wrong type: ") + e.what());
    }
    return bench;
}

// Reads the whole file into memory and then parses it. Every runtime_error is prefixed with the
// path, and other exception types pass through as they are.
Bench loadBench(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read bench file " + path);
    }
    std::stringstream text;
    text << in.rdbuf();
    try {
        return parseBench(text.str());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(path + ": " + e.what());
    }
}

// Writes effectiveBench(bench) rather than the bench as given, indented by two spaces and ending
// with a newline.
std::string benchToJson(const Bench& bench)
{
    json controllers = json::array();
    for (const auto& c : effectiveBench(bench).controllers) {
        controllers.push_back(controllerTo(c));
    }
    return json{{"controllers", controllers}}.dump(2) + "\n";
}

}  // namespace kyraxsim
