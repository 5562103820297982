// The JSON form of a bench. Every member is optional except where a bench
// makes no sense without it; unknown members are refused so that a misspelt
// key does not pass silently.
#include "kyraxsim/Bench.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace kyraxsim {

using nlohmann::json;

namespace {

struct NamePair {
    const char* name;
    int value;
};

const NamePair speedNames[] = {{"Low", 0}, {"High", 5}, {"UltraHigh", 6}};
const NamePair kindNames[] = {{"DP", 0},   {"DIM", 1}, {"LE", 2},  {"EIM", 3},  {"LEIM", 4},
                              {"DIOM", 5}, {"DIO2", 6}, {"AGM", 7}, {"AIM", 8},  {"LT", 9},
                              {"LTH", 10}, {"LTA", 11}, {"WCM", 12}};
const NamePair controllerNames[] = {{"rs232", 0}, {"ethernet", 1}, {"wireless", 2}};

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

template <typename T>
void take(const json& object, const char* key, T& out)
{
    if (object.contains(key)) {
        out = object.at(key).get<T>();
    }
}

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
        return v.get<std::vector<std::uint8_t>>();
    }
    checkMembers(v, {"u8", "u16", "i32", "u32", "i64", "text"}, where);
    if (v.contains("text")) {
        const auto t = v.at("text").get<std::string>();
        return {t.begin(), t.end()};
    }
    static const std::pair<const char*, std::size_t> sizes[] = {
        {"u8", 1}, {"u16", 2}, {"i32", 4}, {"u32", 4}, {"i64", 8}};
    for (const auto& [key, size] : sizes) {
        if (v.contains(key)) {
            const auto value = static_cast<std::uint64_t>(v.at(key).get<std::int64_t>());
            std::vector<std::uint8_t> out(size);
            for (std::size_t i = 0; i < size; ++i) {
                out[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
            }
            return out;
        }
    }
    throw std::runtime_error(where + ": empty configuration value");
}

ReadingStep stepFrom(const json& v, const std::string& where)
{
    if (v.is_number()) {
        return ReadingStep::counts(v.get<std::int32_t>());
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
    return ReadingStep::moduleError(v.at("error").get<std::uint8_t>());
}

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
    for (const auto& [name, k] : kinds) {
        if (kind == name) {
            r.kind = k;
            known = true;
        }
    }
    if (!known) {
        throw std::runtime_error(where + ": unknown source \"" + kind + "\" (constant, ramp, sine, noise, script)");
    }
    take(v, "center", r.center);
    take(v, "amplitude", r.amplitude);
    take(v, "period", r.periodSeconds);
    take(v, "noise", r.noise);
    take(v, "seed", r.seed);
    take(v, "perReading", r.perReading);
    take(v, "loop", r.loop);
    if (v.contains("script")) {
        for (const auto& step : v.at("script")) {
            r.script.push_back(stepFrom(step, where + ".script"));
        }
    }
    return r;
}

json readingTo(const ReadingSource& r)
{
    static const char* names[] = {"constant", "ramp", "sine", "noise", "script"};
    json out{{"source", names[static_cast<int>(r.kind)]}};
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
    take(v, "units", f.units);
    take(v, "countsPerUnit", f.countsPerUnit);
    take(v, "offset", f.offset);
    take(v, "formatCode", f.formatCode);
    take(v, "readFormat", f.readFormat);
    take(v, "subType", f.subType);
    take(v, "variant", f.variant);
    take(v, "extra", f.extra);
    take(v, "resolution", f.resolutionFactor);
    return f;
}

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

ModuleSpec moduleFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"kind", "identity", "deviceType", "version", "stroke", "probeId", "typeCode", "answersGetInfo",
                  "firmware", "infoStroke", "infoText", "info", "reading", "address", "pingSlot", "speeds",
                  "refMarkDelayMs", "statusWord", "averaging", "config", "notifyAtStart", "bufferCapacity"},
                 where);
    ModuleSpec m;
    const auto kind = moduleKindFromName(v.value("kind", std::string("DP")));
    if (!kind) {
        throw std::runtime_error(where + ": unknown module kind \"" + v.value("kind", std::string()) + "\"");
    }
    m.kind = *kind;
    if (!v.contains("identity")) {
        throw std::runtime_error(where + ": a module needs an \"identity\" (10 characters)");
    }
    take(v, "identity", m.identity);
    take(v, "deviceType", m.deviceType);
    take(v, "version", m.version);
    take(v, "stroke", m.stroke);
    take(v, "probeId", m.probeId);
    take(v, "typeCode", m.typeCode);
    take(v, "answersGetInfo", m.answersGetInfo);
    take(v, "firmware", m.firmwareVersion);
    take(v, "infoStroke", m.infoStroke);
    if (v.contains("infoText")) {
        m.infoText = v.at("infoText").get<std::string>();
    }
    if (v.contains("info")) {
        m.info = infoFrom(v.at("info"), where + ".info");
    }
    if (v.contains("reading")) {
        m.reading = readingFrom(v.at("reading"), where + ".reading");
    }
    take(v, "address", m.address);
    take(v, "pingSlot", m.pingSlot);
    if (v.contains("speeds")) {
        m.speeds = speedsFrom(v.at("speeds"), where);
    }
    take(v, "refMarkDelayMs", m.refMarkDelayMs);
    take(v, "statusWord", m.statusWord);
    take(v, "averaging", m.averaging);
    take(v, "notifyAtStart", m.notifyAtStart);
    take(v, "bufferCapacity", m.bufferCapacity);
    if (v.contains("config")) {
        for (const auto& [key, value] : v.at("config").items()) {
            int item = 0;
            try {
                item = std::stoi(key);
            } catch (const std::exception&) {
                throw std::runtime_error(where + ".config: item \"" + key + "\" is not a number");
            }
            m.config[item] = configValue(value, where + ".config." + key);
        }
    }
    return m;
}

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
    if (!m.config.empty()) {
        json config = json::object();
        for (const auto& [item, bytes] : m.config) {
            config[std::to_string(item)] = bytes;
        }
        out["config"] = config;
    }
    return out;
}

ControllerSpec controllerFrom(const json& v, const std::string& where)
{
    checkMembers(v,
                 {"name", "kind", "address", "port", "unixSocket", "link", "baud", "baudIndexes", "identity",
                  "deviceType", "version", "stroke", "type", "versionWord", "moduleLimit", "infoText2", "speeds",
                  "trailer", "noAnswerStatus", "notifyWaitMs", "busTiming", "traceLimit", "sequenceReadings", "modules"},
                 where);
    ControllerSpec c;
    if (!v.contains("name")) {
        throw std::runtime_error(where + ": a controller needs a \"name\"");
    }
    take(v, "name", c.name);
    const auto kind = controllerKindFromName(v.value("kind", std::string("ethernet")));
    if (!kind) {
        throw std::runtime_error(where + ": kind must be \"rs232\", \"ethernet\" or \"wireless\"");
    }
    c.kind = *kind;
    // Sensible identities per kind, so a bench may name little more than the kind.
    c.typeCode = c.kind == ControllerKind::RS232 ? "232I" : c.kind == ControllerKind::Wireless ? "WIM2" : "ETH2";
    take(v, "address", c.address);
    take(v, "port", c.port);
    if (v.contains("unixSocket")) {
        c.unixSocket = v.at("unixSocket").get<std::string>();
    }
    take(v, "link", c.link);
    take(v, "baud", c.baud);
    take(v, "baudIndexes", c.baudIndexes);
    take(v, "identity", c.identity);
    take(v, "deviceType", c.deviceType);
    take(v, "version", c.version);
    take(v, "stroke", c.stroke);
    take(v, "type", c.typeCode);
    take(v, "versionWord", c.versionWord);
    take(v, "moduleLimit", c.moduleLimitText);
    take(v, "infoText2", c.infoText2);
    if (v.contains("speeds")) {
        c.speeds = speedsFrom(v.at("speeds"), where);
    }
    take(v, "trailer", c.trailer);
    take(v, "noAnswerStatus", c.noAnswerStatus);
    take(v, "notifyWaitMs", c.notifyWaitMs);
    take(v, "busTiming", c.busTiming);
    take(v, "traceLimit", c.traceLimit);
    take(v, "sequenceReadings", c.sequenceReadings);
    if (v.contains("modules")) {
        const auto& modules = v.at("modules");
        for (std::size_t i = 0; i < modules.size(); ++i) {
            c.modules.push_back(moduleFrom(modules.at(i), where + ".modules[" + std::to_string(i) + "]"));
        }
    }
    if (c.kind == ControllerKind::Wireless && c.unixSocket && c.port != 0) {
        throw std::runtime_error(where + ": a wireless controller serves either \"unixSocket\" or \"port\"");
    }
    return c;
}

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

std::string speedName(Speed speed)
{
    return nameOf(speedNames, static_cast<int>(speed));
}

std::optional<Speed> speedFromName(const std::string& name)
{
    const auto v = lookup(speedNames, name);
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

Bench parseBench(const std::string& jsonText)
{
    json doc;
    try {
        doc = json::parse(jsonText);
    } catch (const json::parse_error& e) {
        throw std::runtime_error(std::string("bench is not valid JSON: ") + e.what());
    }
    Bench bench;
    try {
        checkMembers(doc, {"controllers"}, "bench");
        if (!doc.contains("controllers") || !doc.at("controllers").is_array()) {
            throw std::runtime_error("bench: \"controllers\" must be an array");
        }
        const auto& controllers = doc.at("controllers");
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

std::string benchToJson(const Bench& bench)
{
    json controllers = json::array();
    for (const auto& c : bench.controllers) {
        controllers.push_back(controllerTo(c));
    }
    return json{{"controllers", controllers}}.dump(2) + "\n";
}

}  // namespace kyraxsim
