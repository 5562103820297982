// The tolerance limits of a WHT hand tool: whether they are on, and the upper
// ("UP") and lower ("LO") limit values. Every call asks the tool.
#pragma once

#include <memory>
#include <string>

namespace KyraxLibrary {

class WCM_Device;

class WHT_Limit {
public:
    WHT_Limit(WCM_Device* device, std::string name);

    std::string Name() const { return name; }
    // 0.0 when the tool's answer carries no limit value.
    double Value();
    // Throws std::runtime_error "Unable to set <name> limit. " when the tool
    // does not confirm.
    void setValue(double value);
    // The device's settings object sends the text and awaits the answer.
    std::string WCM_SendPassThroughCommand(std::string command);

private:
    WCM_Device* device;
    std::string name;
};

class WHT_Limits {
public:
    explicit WHT_Limits(WCM_Device* device);

    bool Enabled();
    void setEnabled(bool on);
    WHT_Limit* Upper() const { return upper.get(); }
    WHT_Limit* Lower() const { return lower.get(); }
    std::string WCM_SendPassThroughCommand(std::string command);

private:
    WCM_Device* device;
    std::unique_ptr<WHT_Limit> upper;
    std::unique_ptr<WHT_Limit> lower;
};

} // namespace KyraxLibrary
