// The wireless connection module (WCM) and the hand tools paired with it.
// Everything about a tool sits in the module's configuration items, item
// (slot + 1) * 1000 + offset; the module refreshes the moving ones (status,
// battery, channel values and texts, configuration mode, restart) before a
// host reads them. Channel readings are answered to the "a" command addressed
// by slot, in every control code; text commands to a tool go out with "d" and
// its answer comes back with "e", in the tool's dialect: upper-case keywords
// for WHT tools, ">>>"-answered camel case for WHT_M and WMM_A tools.
#include "../Module.h"

#include "kyraxsim/Wire.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <sstream>

namespace kyraxsim::detail {

namespace {

// Each slot owns the block of configuration items from (slot + 1) * 1000 upwards, so the six slots
// span items 1000 to 6999 and cannot overlap the module-wide items below 1000.
constexpr int SlotCount = 6;
// Twelve channels fit the value items at offsets 35 to 46 and the text items at 47 to 58, just
// below the channel count at 61; channel mask bits above bit 11 are never looked at.
constexpr int MaxChannels = 12;

// Module-wide items.
constexpr int ScanDurationItem = 2;
// A host writing 1 here starts a restart window lasting the bench's scan duration; refresh reports
// 1 until that window has passed and then writes 0 back.
constexpr int RestartItem = 6;

// Per-slot offsets.
constexpr int TypeOffset = 2;
constexpr int NameOffset = 3;
constexpr int IdentityOffset = 4;
constexpr int StatusOffset = 6;
constexpr int BatteryOffset = 7;
constexpr int ChannelValueOffset = 35;
constexpr int ChannelTextOffset = 47;
constexpr int ChannelCountOffset = 61;
constexpr int ConfigModeOffset = 91;
// The host writes ConfigModeOffset to ask for configuration mode; the module writes this item on
// each refresh, to say whether the tool has actually entered it.
constexpr int EnteredConfigModeOffset = 92;

// These are the status item values: 1 before the tool's connect delay has passed, 2 while the
// module restarts, and otherwise whatever status the bench gives the tool.
constexpr std::uint8_t NotConnected = 1;
constexpr std::uint8_t Connecting = 2;
constexpr std::uint8_t Connected = 3;

// Module error numbers of this kind.
constexpr std::uint8_t NoToolInSlot = 0x3F;      // argument not valid: nothing to talk to there
constexpr std::uint8_t NotInConfigMode = 0x40;   // mode not valid: the tool takes no text commands now

// The "d" command carries a fixed 128-byte text field at bytes 5 to 132, with its block checksum
// in bytes 133 and 134; a length byte above 128 is cut to 128.
constexpr std::size_t PassThroughTextLength = 128;

// For example, slot 2's battery item is (2 + 1) * 1000 + 7 = 3007.
int itemOf(int slot, int offset) { return (slot + 1) * 1000 + offset; }

// Least significant byte first: 0x01020304 becomes 04 03 02 01.
Bytes le32(std::uint32_t value)
{
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
}

// Cuts the text to width and then fills it up to width with pad, so padded("AB", 4, ' ') gives "AB
// " and every laid-out name or identity has exactly its field's length.
Bytes padded(const std::string& text, std::size_t width, char pad)
{
    std::string out = text.substr(0, width);
    out.resize(width, pad);
    return Bytes(out.begin(), out.end());
}

// The classic locale keeps '.' as the decimal separator whatever the process locale is, and fixed
// notation gives exactly places decimals: 0.25 with 5 places becomes "0.25000".
std::string formatNumber(double value, int places)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed);
    out.precision(places);
    out << value;
    return out.str();
}

// Splits on any run of whitespace, so "SET  PRESET 2" and "SET PRESET 2" give the same three
// words.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// An rfind starting at position 0 can only match at position 0, so this is a plain prefix test.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What a tool keeps of its settings; both dialects share what they have in
// common.
struct ToolSettings {
    // These defaults are what a new slot starts with, and both factory-reset commands
    // (RESETFACTORY and AssertFactorySettings) restore all of them.
    double presetValue = 0.0;
    bool zeroSet = false;
    int offTime = 5;
    int bluetoothClass = 2;
    bool buzzer = true;
    int button1 = 0;
    int button2 = 1;
    int places = 3;
    int largeSource = 0;
    int layout = 0;
    int orientation = 0;
    int operationMode = 0;
    int powerButton = 3;
    bool limitBuzzer = false;
    int limitBuzzerRate = 0;
    int limitLed = 3;
    bool limitsOn = false;
    double upper = 1.0;
    double lower = -1.0;
    std::string mButton1 = "Tag";
    std::string mButton2 = "PowerOff";
    std::string mBuzzer = "TagTaken";
    int displayMode = 1;
    std::array<std::string, 3> leds{{"Streaming", "RangeErr", "LowBatt"}};
    std::array<int, MaxChannels> channelPlaces{{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}};
};

struct Slot {
    // An empty tool means the slot has nothing paired; status then stays NotConnected.
    std::optional<HandToolSpec> tool;
    ToolSettings settings;
    // The time the host first set the configuration-mode item to a non-zero value. Writing a
    // non-zero value again keeps the first time, and writing 0 clears it.
    std::optional<Clock::time_point> configRequested;
    // Holds one answer waiting for "e". A later answered "d" overwrites it.
    std::optional<std::string> pendingAnswer;
};

// The answer of a WHT tool to one command line (without its line end).
std::string keywordAnswer(ToolSettings& s, const std::string& line)
{
    // The tests run in order and the first match answers, so an exact query such as "BLUETOOTH
    // POWER X" has to come before the word-prefix test that would otherwise treat X as a number
    // (atoi gives 0) and store it.
    const std::vector<std::string> w = words(line);
    // True when the line's leading words equal the expected ones; further words are allowed, so
    // is({"SET", "PRESET"}) also matches "SET PRESET 1.5".
    auto is = [&](std::initializer_list<const char*> expected) {
        if (w.size() < expected.size())
            return false;
        std::size_t i = 0;
        for (const char* e : expected)
            if (w[i++] != e)
                return false;
        return true;
    };
    // A missing word, or one that is not a number, gives 0 (the behaviour of atoi).
    auto number = [&](std::size_t i) { return i < w.size() ? std::atoi(w[i].c_str()) : 0; };
    auto real = [&](std::size_t i) { return i < w.size() ? std::strtod(w[i].c_str(), nullptr) : 0.0; };
    auto onOff = [](bool on) { return on ? std::string("ON") : std::string("OFF"); };

    if (line == "CLEAR ZERO") {
        const bool was = s.zeroSet;
        s.zeroSet = false;
        return was ? "ZERO CLEARED" : "NO ZERO";
    }
    if (line == "ZERO") {
        s.zeroSet = true;
        return "ZERO SET";
    }
    if (line == "SAVE ZERO")
        return "ZERO SAVED";
    if (line == "CLEAR MAXMIN")
        return "MAXMIN CLEARED";
    if (line == "RESETFACTORY") {
        s = ToolSettings();
        return "RSTFLAGGED";
    }
    // A preset is refused only when its magnitude is above 1000; the stored value is kept either
    // way.
    if (line == "PRESET")
        return std::fabs(s.presetValue) > 1000.0 ? "NO PRESET OUT OF RANGE" : "PRESET SET";
    if (is({"SET", "PRESET"})) {
        s.presetValue = real(2);
        return "PRESET VALUE SET";
    }
    if (line == "GET PRESET")
        return "PRESET : " + formatNumber(s.presetValue, 5);
    if (is({"SET", "OFF", "TIME"})) {
        // "SET OFF TIME OFF" stores 0, and GET OFF TIME reports 0 back as OFF.
        s.offTime = w.size() > 3 && w[3] == "OFF" ? 0 : number(3);
        return "OFF TIME SET";
    }
    if (line == "GET OFF TIME")
        return "OFF TIME : " + (s.offTime == 0 ? std::string("OFF") : std::to_string(s.offTime));
    if (line == "BLUETOOTH POWER X")
        return "BLUETOOTH CLASS " + std::to_string(s.bluetoothClass);
    if (is({"BLUETOOTH", "POWER"})) {
        s.bluetoothClass = number(2);
        return "BLUETOOTH CLASS " + std::to_string(s.bluetoothClass);
    }
    if (is({"SET", "BUZZER"})) {
        s.buzzer = w.size() > 2 && w[2] == "ON";
        return "SWITCH BUZZ SET";
    }
    if (line == "GET BUZZER")
        return "BUZZER : " + onOff(s.buzzer);
    if (is({"SET", "BTN", "FNS"})) {
        // Words 4 and 5 are read and word 3 is skipped: "SET BTN FNS 0 2 3" stores 2 and 3, and
        // GET answers "BTN FNS 0 2 3".
        s.button1 = number(4);
        s.button2 = number(5);
        return "BTN FNS SET";
    }
    if (line == "GET BTN FNS")
        return "BTN FNS 0 " + std::to_string(s.button1) + " " + std::to_string(s.button2);
    if (startsWith(line, "SET DPS-")) {
        // The number follows the 8-character prefix directly: "SET DPS-4" stores 4.
        s.places = std::atoi(line.c_str() + 8);
        return "DPS SET";
    }
    if (line == "GET DPS")
        return "DPS : " + std::to_string(s.places);
    // The set stores the value and then falls through to the shared answer below, so a set and a
    // get answer the same way.
    if (is({"SET", "LARGESOURCE"}))
        s.largeSource = number(2);
    if (is({"SET", "LARGESOURCE"}) || line == "GET LARGESOURCE")
        return "LARGESOURCE: " + std::to_string(s.largeSource);
    if (is({"SET", "LAYOUT"}))
        s.layout = number(2);
    if (is({"SET", "LAYOUT"}) || line == "GET LAYOUT")
        return "LAYOUT:" + std::to_string(s.layout);
    if (is({"DISPLAY", "ORIENTATION"})) {
        s.orientation = number(2);
        return "ORIENTATION SET";
    }
    if (line == "GET DISPOR")
        return "DISPOR:" + std::to_string(s.orientation) + "," + (s.orientation == 4 ? "AUTO" : "FIXED");
    if (is({"SET", "OP", "MODE"})) {
        s.operationMode = number(3);
        return "OP MODE SET: " + std::to_string(s.operationMode);
    }
    if (line == "GET OP MODE")
        return "OP MODE: " + std::to_string(s.operationMode);
    if (is({"SET", "PWRBUTT"})) {
        s.powerButton = number(2);
        return "PWRBUTT SET";
    }
    if (line == "GET PWRBUTT")
        return "PWRBUTT: " + std::to_string(s.powerButton);
    if (line == "SET LIMIT BUZZ ON" || line == "SET LIMIT BUZZ OFF") {
        // w[3] exists here because the line has just matched one of two four-word texts.
        s.limitBuzzer = w[3] == "ON";
        return "LIMIT BUZZ : " + onOff(s.limitBuzzer);
    }
    // Only reached by other SET LIMIT BUZZ lines, since ON and OFF were handled above; this sets
    // the rate rather than the switch.
    if (is({"SET", "LIMIT", "BUZZ"})) {
        s.limitBuzzerRate = number(3);
        return "LIMIT BUZZ : " + std::to_string(s.limitBuzzerRate);
    }
    if (line == "GET LIMIT BUZZ ON")
        return "LIMIT BUZZ : " + onOff(s.limitBuzzer);
    if (line == "GET LIMIT BUZZ N")
        return "LIMIT BUZZ : " + std::to_string(s.limitBuzzerRate);
    if (is({"SET", "LIMIT", "LED"})) {
        s.limitLed = number(3);
        return "LIMITS LED SET";
    }
    if (line == "GET LIMIT LED")
        return "LIMIT LED : " + std::to_string(s.limitLed);
    if (line == "GET LIMIT ON")
        return "LIMIT : " + onOff(s.limitsOn);
    if (line == "SET LIMIT ON" || line == "SET LIMIT OFF") {
        s.limitsOn = w[2] == "ON";
        return "LIMITS SET";
    }
    if (is({"SET", "LIMIT", "UP"}) || is({"SET", "LIMIT", "LO"})) {
        (w[2] == "UP" ? s.upper : s.lower) = real(3);
        return w[2] + " LIMIT SET " + formatNumber(real(3), 5);
    }
    if (line == "GET LIMIT UP")
        return "UP LIMIT: " + formatNumber(s.upper, 5);
    if (line == "GET LIMIT LO")
        return "LO LIMIT: " + formatNumber(s.lower, 5);
    // The delay is acknowledged but not stored.
    if (is({"SET", "DELAY"}))
        return "DELAY SET";
    return "UNKNOWN COMMAND";
}

bool oneOf(const std::string& text, std::initializer_list<const char*> members)
{
    for (const char* m : members)
        if (text == m)
            return true;
    return false;
}

// The answer of a WHT_M or WMM_A tool to one command line.
std::string camelAnswer(ToolSettings& s, const std::string& line)
{
    // The first word is the command and the second its argument. An empty line answers ">>>Error";
    // every other answer also begins with ">>>".
    const std::vector<std::string> w = words(line);
    if (w.empty())
        return ">>>Error";
    const std::string& command = w[0];
    const std::string argument = w.size() > 1 ? w[1] : std::string();
    auto number = [&](std::size_t i) { return i < w.size() ? std::atoi(w[i].c_str()) : 0; };
    const std::initializer_list<const char*> buttonFunctions = {"None", "Tag", "PowerOff"};
    const std::initializer_list<const char*> ledFunctions = {"Off", "Streaming", "RangeErr", "AllOk", "LowBatt"};

    if (command == "GetBluetoothClass")
        return ">>>BluetoothClass " + std::to_string(s.bluetoothClass);
    // Builds Button1Function and Button2Function and binds each to its own stored text, so one
    // body serves both buttons; an argument outside buttonFunctions leaves the setting unchanged.
    for (int b = 1; b <= 2; ++b) {
        std::string& function = b == 1 ? s.mButton1 : s.mButton2;
        const std::string name = "Button" + std::to_string(b) + "Function";
        if (command == "Get" + name)
            return ">>>" + name + " " + function;
        if (command == "Set" + name) {
            if (!oneOf(argument, buttonFunctions))
                return ">>>Error " + name;
            function = argument;
            return ">>>" + name + " " + function;
        }
    }
    if (command == "GetBuzzer")
        return ">>>Buzzer " + s.mBuzzer;
    if (command == "SetBuzzer") {
        if (!oneOf(argument, {"Off", "TagTaken"}))
            return ">>>Error Buzzer";
        s.mBuzzer = argument;
        return ">>>Buzzer " + s.mBuzzer;
    }
    if (command == "GetDisplayMode")
        return ">>>DisplayMode " + std::to_string(s.displayMode);
    if (command == "SetDisplayMode") {
        s.displayMode = number(1);
        return ">>>DisplayMode " + std::to_string(s.displayMode);
    }
    if (command == "GetDisplayOrientation")
        return ">>>DisplayOrientation " + std::to_string(s.orientation);
    if (command == "SetDisplayOrientation") {
        s.orientation = number(1);
        return ">>>DisplayOrientation " + std::to_string(s.orientation);
    }
    // LED1 to LED3 map to leds[0] to leds[2]; only the five names in ledFunctions are accepted.
    for (int led = 1; led <= 3; ++led) {
        const std::string name = "LED" + std::to_string(led) + "Function";
        std::string& function = s.leds[std::size_t(led - 1)];
        if (command == "Get" + name)
            return ">>>" + name + " " + function;
        if (command == "Set" + name) {
            if (!oneOf(argument, ledFunctions))
                return ">>>Error " + name;
            function = argument;
            return ">>>" + name + " " + function;
        }
    }
    if (command == "GetOffTime")
        return ">>>OffTime " + std::to_string(s.offTime);
    if (command == "SetOffTime") {
        s.offTime = number(1);
        return ">>>OffTime " + std::to_string(s.offTime);
    }
    if (command == "AssertFactorySettings") {
        s = ToolSettings();
        return ">>>FactorySettings asserted";
    }
    if (command == "GetDisplayedResolution" || command == "SetDisplayedResolution") {
        // Channels are numbered from 1. "SetDisplayedResolution 2 4" stores 4 in channelPlaces[1]
        // and answers ">>>DisplayedResolution 2 4"; a channel of 0 or above 12 is an error.
        const int channel = number(1);
        if (channel < 1 || channel > MaxChannels)
            return ">>>Error DisplayedResolution";
        int& places = s.channelPlaces[std::size_t(channel - 1)];
        if (command == "SetDisplayedResolution")
            places = number(2);
        return ">>>DisplayedResolution " + std::to_string(channel) + " " + std::to_string(places);
    }
    // Any other Set command is echoed without being stored: "SetFoo 5" answers ">>>Foo 5".
    if (startsWith(command, "Set"))
        return ">>>" + command.substr(3) + " " + argument;
    return ">>>Error Unknown";
}

class WirelessConnection : public ModuleBehaviour {
public:
    ModuleKind kind() const override { return ModuleKind::WCM; }
    std::string typeCode() const override { return "WCM"; }
    std::string deviceType() const override { return "WCM/BT"; }
    InfoFields info() const override
    {
        InfoFields f;
        f.units = "mm";
        f.countsPerUnit = 10000;
        f.formatCode = 3;
        f.readFormat = 9;
        return f;
    }

    std::optional<Answer> command(Module& m, const Bytes& p) override
    {
        const Clock::time_point now = Clock::now();
        // Lays the items out again if a reset has cleared them, before any command reads them.
        // Commands this kind does not handle return nothing and take their ordinary course.
        ensureItems(m);
        switch (p[0]) {
        case 'c':
            // Brings the moving items up to date, then returns nothing so that the read itself is
            // still answered from configuration memory.
            refresh(m, now);
            return std::nullopt;
        case 'a':
            return read3(m, p, now);
        case 'd':
            return passThroughSend(m, p, now);
        case 'e':
            return passThroughReceive(p);
        default:
            return std::nullopt;
        }
    }

    void configWritten(Module& m, int item) override
    {
        const Clock::time_point now = Clock::now();
        // Indexing with [] creates an empty entry if the item is missing, and an empty value is
        // treated as 0.
        const Bytes& value = m.config()[item];
        const std::uint8_t first = value.empty() ? 0 : value[0];
        if (item == RestartItem && first == 1) {
            // Only the value 1 starts a restart. Other values written to the restart item are
            // neither acted on nor checked as slot items.
            restartUntil_ = now + std::chrono::seconds(m.spec().scanDurationSeconds);
            return;
        }
        // Recovers slot and offset from the item number: item 3091 is slot 2 at offset 91, while
        // items below 1000 give slot -1 and are ignored.
        const int slot = item / 1000 - 1;
        if (slot < 0 || slot >= SlotCount || item % 1000 != ConfigModeOffset)
            return;
        if (first != 0) {
            // Keeping an existing request time means a repeated write of 1 does not restart the
            // configuration-mode delay.
            if (!slots_[std::size_t(slot)].configRequested)
                slots_[std::size_t(slot)].configRequested = now;
        } else {
            slots_[std::size_t(slot)].configRequested.reset();
        }
    }

private:
    // Lays the items out from the bench, again after a reset cleared them.
    void ensureItems(Module& m)
    {
        // The scan duration item serves as the marker that the items have been laid out; once it
        // is gone, the whole layout is rebuilt.
        if (m.config().count(ScanDurationItem) != 0)
            return;
        auto& items = m.config();
        // Each layout restarts the connect delays and clears every slot's settings, pending answer
        // and configuration request.
        itemsLaidOut_ = Clock::now();
        items[ScanDurationItem] = le32(std::uint32_t(m.spec().scanDurationSeconds));
        items[RestartItem] = {0};
        for (int slot = 0; slot < SlotCount; ++slot) {
            slots_[std::size_t(slot)] = Slot();
            // If the bench lists more than one tool for a slot, the last one listed wins.
            for (const HandToolSpec& tool : m.spec().handTools)
                if (tool.slot == slot)
                    slots_[std::size_t(slot)].tool = tool;
            const auto& tool = slots_[std::size_t(slot)].tool;
            items[itemOf(slot, TypeOffset)] = {std::uint8_t(tool ? tool->type : 0)};
            items[itemOf(slot, NameOffset)] = padded(tool ? tool->name : "", 20, ' ');
            // A paired tool's identity is padded with spaces and an empty slot's with NUL bytes.
            items[itemOf(slot, IdentityOffset)] = padded(tool ? tool->identity : "", 10, tool ? ' ' : '\0');
            items[itemOf(slot, ChannelCountOffset)] = {std::uint8_t(tool ? tool->channels : 0)};
            items[itemOf(slot, ConfigModeOffset)] = {0};
        }
    }

    bool restarting(Clock::time_point now) const { return restartUntil_ && now < *restartUntil_; }

    std::uint8_t status(int slot, Clock::time_point now) const
    {
        const auto& tool = slots_[std::size_t(slot)].tool;
        // The connect delay counts from the last layout, so after a reset tools appear
        // NotConnected again until their delay has passed.
        if (!tool || now - itemsLaidOut_ < std::chrono::milliseconds(tool->connectAfterMs))
            return NotConnected;
        return restarting(now) ? Connecting : std::uint8_t(tool->status);
    }

    bool connected(int slot, Clock::time_point now) const { return status(slot, now) == Connected; }

    bool inConfigMode(int slot, Clock::time_point now) const
    {
        const Slot& s = slots_[std::size_t(slot)];
        // A negative delay means the tool never enters configuration mode. The tool must also be
        // connected, so a restart takes it out of configuration mode while the restart lasts.
        if (!s.tool || !s.configRequested || s.tool->configModeDelayMs < 0 || !connected(slot, now))
            return false;
        return now - *s.configRequested >= std::chrono::milliseconds(s.tool->configModeDelayMs);
    }

    double channelValue(const HandToolSpec& tool, int channel, Clock::time_point now) const
    {
        // A sine around center plus the channel index, with the channel index also used as a phase
        // offset. For center 5 and amplitude 0.5, channel 1 at t = 0 gives 5 + 1 + 0.5 * sin(1),
        // about 6.42. A non-positive period is treated as 10 s.
        const double t = std::chrono::duration<double>(now - start_).count();
        const double period = tool.periodSeconds > 0 ? tool.periodSeconds : 10.0;
        return tool.center + channel + tool.amplitude * std::sin(2 * M_PI * t / period + channel);
    }

    // The items that move, brought up to now before a host reads any.
    void refresh(Module& m, Clock::time_point now)
    {
        auto& items = m.config();
        // Recomputed on each refresh, so the item drops back to 0 by itself once the restart
        // window ends.
        items[RestartItem] = {std::uint8_t(restarting(now) ? 1 : 0)};
        for (int slot = 0; slot < SlotCount; ++slot) {
            const auto& tool = slots_[std::size_t(slot)].tool;
            items[itemOf(slot, StatusOffset)] = {status(slot, now)};
            items[itemOf(slot, BatteryOffset)] = {std::uint8_t(tool ? tool->battery : 0)};
            items[itemOf(slot, EnteredConfigModeOffset)] = {std::uint8_t(inConfigMode(slot, now) ? 1 : 0)};
            for (int k = 0; k < MaxChannels; ++k) {
                // Channels beyond the tool's count, and every channel of a slot that is not
                // connected, read 0 and an empty text.
                const bool live = tool && k < tool->channels && connected(slot, now);
                const double value = live ? channelValue(*tool, k, now) : 0.0;
                // Negative values are clamped to 0 before scaling to thousandths: 6.4207 is stored
                // as 6421.
                items[itemOf(slot, ChannelValueOffset + k)] = le32(std::uint32_t(std::lround(std::max(0.0, value) * 1000)));
                // For example "CH2 6.421" for channel index 1.
                const std::string text = live ? "CH" + std::to_string(k + 1) + " " + formatNumber(value, 3) : "";
                items[itemOf(slot, ChannelTextOffset + k)] = Bytes(text.begin(), text.end());
            }
        }
    }

    // "a", addr, slot, control code, channel mask (16-bit), unit: one 8-byte
    // record per channel asked for, in channel order.
    std::optional<Answer> read3(Module&, const Bytes& p, Clock::time_point now)
    {
        if (p.size() < 7)
            return Answer::refusal(moduleError::ArgumentNotValid);
        // Byte 2 is the slot, 3 the control code, 4 and 5 the little-endian channel mask, and 6
        // the unit.
        const int slot = p[2];
        const int code = p[3];
        const unsigned mask = unsigned(p[4]) | (unsigned(p[5]) << 8);
        const int unit = p[6];
        // Being connected implies a tool is present, so dereferencing the slot's tool below does
        // not hit an empty optional.
        if (slot >= SlotCount || !connected(slot, now))
            return Answer::refusal(NoToolInSlot);
        // Code 1 gives floats, 2 integers, 3 tagged floats and 4 tagged integers.
        if (code < 1 || code > 4)
            return Answer::refusal(moduleError::ModeNotValid);
        const HandToolSpec& tool = *slots_[std::size_t(slot)].tool;
        Answer a;
        a.data = {'a', 0};
        // The sequence counter is shared by all slots, rises on each request that gets past these
        // checks (even one refused later for selecting no channel) and wraps after 65535. Its low
        // byte is the tag.
        ++sequence_;
        a.data.push_back(std::uint8_t(sequence_ & 0xFF));
        a.data.push_back(std::uint8_t(sequence_ >> 8));
        a.data.push_back(std::uint8_t(tool.battery));
        const bool tagged = code == 3 || code == 4;
        const bool integer = code == 2 || code == 4;
        int records = 0;
        for (int k = 0; k < MaxChannels && k < tool.channels; ++k) {
            if ((mask & (1u << k)) == 0)
                continue;
            double value = channelValue(tool, k, now);
            // Unit 1 divides by 25.4 and unit 2 by 0.0254; any other unit number leaves the value
            // unchanged but is still echoed in each record.
            if (unit == 1)
                value /= 25.4;
            else if (unit == 2)
                value /= 0.0254;
            Bytes word(4);
            if (integer) {
                // Seven implied decimals leave room for about +-214 units.
                const double scaled = std::clamp(value * 10000000.0, -2147483648.0, 2147483647.0);
                const std::int32_t n = std::int32_t(std::llround(scaled));
                word = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16), std::uint8_t(n >> 24)};
            } else {
                // The float's IEEE bit pattern is copied out bytewise and sent least significant
                // byte first.
                const float f = float(value);
                std::uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                word = le32(bits);
            }
            a.data.insert(a.data.end(), word.begin(), word.end());
            a.data.push_back(0);                                  // the reading's error number
            a.data.push_back(std::uint8_t(unit));                 // unit it was given in
            a.data.push_back(std::uint8_t(k + 1));                // channel
            a.data.push_back(std::uint8_t(tagged ? sequence_ : 0)); // tag
            ++records;
        }
        // A mask that selects no existing channel, for example bit 5 on a three-channel tool, gets
        // no records and is refused.
        if (records == 0)
            return Answer::refusal(moduleError::ArgumentNotValid);
        a.data.push_back(0);
        // The checksum is computed over the whole answer with its own byte still 0. With mask
        // 0x0005 on a three-channel tool the answer has 5 header bytes, two 8-byte records and
        // this byte: 22 bytes in all.
        a.data.back() = readingChecksum(a.data.data(), a.data.size());
        a.checksumIndex = int(a.data.size()) - 1;
        a.checksumSize = 1;
        a.note = "channels of slot " + std::to_string(slot);
        return a;
    }

    // "d", addr, slot, slot >> 2, length, text (128), block checksum.
    std::optional<Answer> passThroughSend(Module&, const Bytes& p, Clock::time_point now)
    {
        // The frame is checked before the slot, so a bad frame is refused with a checksum error
        // even when addressed to an empty slot.
        if (p.size() < 135 || blockChecksum(p.data(), 135) != (unsigned(p[133]) | (unsigned(p[134]) << 8)))
            return Answer::refusal(moduleError::ConfigDataChecksum);
        const int slot = p[2];
        const std::size_t length = std::min<std::size_t>(p[4], PassThroughTextLength);
        if (slot >= SlotCount || !connected(slot, now))
            return Answer::refusal(NoToolInSlot);
        if (!inConfigMode(slot, now))
            return Answer::refusal(NotInConfigMode);
        Slot& s = slots_[std::size_t(slot)];
        // A tool that refuses text commands gets the same answer as one not in configuration mode.
        if (s.tool->textCommands == HandToolSpec::TextCommands::Refused)
            return Answer::refusal(NotInConfigMode);
        std::string line(p.begin() + 5, p.begin() + 5 + std::ptrdiff_t(length));
        // Trailing line ends are dropped so that the dialect parsers see the bare command.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // Tool type 1 speaks the upper-case keyword dialect, and every other type the camel-case
        // one.
        const bool keywords = s.tool->type == 1;
        // An unanswered command is acknowledged but sets no answer, so any earlier answer still
        // waiting stays for "e".
        if (s.tool->textCommands == HandToolSpec::TextCommands::Unanswered)
            return Answer{{'d', 0}, -1, 0, "to slot " + std::to_string(slot) + ", unanswered: " + line};
        // The dialect's answer gains CR LF and replaces any answer not yet collected.
        s.pendingAnswer = (keywords ? keywordAnswer(s.settings, line) : camelAnswer(s.settings, line)) + "\r\n";
        return Answer{{'d', 0}, -1, 0, "to slot " + std::to_string(slot) + ": " + line};
    }

    // "e", addr, slot, slot >> 2: the tool's answer, once; length 0 while none waits.
    std::optional<Answer> passThroughReceive(const Bytes& p)
    {
        if (p.size() < 4)
            return Answer::refusal(moduleError::ArgumentNotValid);
        const int slot = p[2];
        // Unlike "d", this does not check the connection, so an answer that is waiting can still
        // be collected after its tool drops.
        if (slot >= SlotCount)
            return Answer::refusal(NoToolInSlot);
        Slot& s = slots_[std::size_t(slot)];
        const std::string text = s.pendingAnswer.value_or("");
        // Clearing the answer means a second "e" finds nothing and answers with length 0.
        s.pendingAnswer.reset();
        Answer a;
        // Fixed at 132 bytes: 'e', the length, a 128-byte text field and the block checksum in
        // bytes 130 and 131. "ZERO SET\r\n" gives length 10 followed by zero filling.
        a.data.assign(132, 0);
        a.data[0] = 'e';
        a.data[1] = std::uint8_t(text.size());
        std::copy(text.begin(), text.end(), a.data.begin() + 2);
        const std::uint16_t sum = blockChecksum(a.data.data(), a.data.size());
        a.data[130] = std::uint8_t(sum & 0xFF);
        a.data[131] = std::uint8_t(sum >> 8);
        a.checksumIndex = 130;
        a.checksumSize = 2;
        return a;
    }

    std::array<Slot, SlotCount> slots_{};
    std::optional<Clock::time_point> restartUntil_;
    // The phase base of every channel's sine; layouts do not reset it, so values keep running
    // across resets.
    Clock::time_point start_ = Clock::now();
    // When the items were last laid out; the connect delays are measured from here.
    Clock::time_point itemsLaidOut_ = Clock::now();
    std::uint16_t sequence_ = 0;
};

}  // namespace

// Each call makes a module whose slots stay empty until its first command lays the items out.
std::unique_ptr<ModuleBehaviour> makeWirelessConnection() { return std::make_unique<WirelessConnection>(); }

}  // namespace kyraxsim::detail
