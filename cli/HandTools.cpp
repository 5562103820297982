/*
 * Lists the tools connected to a wireless connection module and reads their channels into labelled
 * rows. connectedTools keeps the connected devices in slot order and reads a device's fields when
 * they are not valid. readToolChannels then reads every channel of each such tool once, giving
 * integer counts or four-decimal values in the module's units. A failure to read one tool becomes
 * one error row, and the remaining tools are still read.
 */
#include "HandTools.h"

#include "Failure.h"
#include "ModuleWork.h"

namespace kyrax {

using namespace KyraxLibrary;

namespace {

// Readings of the third format carry seven implied decimal places; four
// show a hand tool's resolution.
constexpr int ToolDecimals = 4;

} // namespace

std::string toolChannelLabel(KyraxModule* module, int slot, int channel)
{
    return moduleIdentity(module) + "/" + std::to_string(slot) + "/" + std::to_string(channel);
}

std::vector<WCM_Device*> connectedTools(KyraxModuleWCM* module)
{
    std::vector<WCM_Device*> tools;
    WCM_Devices* devices = module->Devices();
    // Slots run from 0 to DeviceCount() - 1, which gives the order of the rows.
    for (int slot = 0; slot < devices->DeviceCount(); ++slot) {
        WCM_Device* device = devices->GetDevice(slot);
        if (device->ConnectionStatus() != eWCM_DeviceStatus::Connected)
            continue;
        if (!device->FieldsValid())
            device->GetChannelData(0);
        tools.push_back(device);
    }
    return tools;
}

std::vector<ToolChannelReading> readToolChannels(KyraxModuleWCM* module, bool inCounts)
{
    std::vector<ToolChannelReading> rows;
    for (WCM_Device* tool : connectedTools(module)) {
        try {
            const KyraxChannelReadings readings = tool->ReadAllChannels();
            for (int i = 0; i < readings.ReadingCount(); ++i) {
                const KyraxChannelReading reading = readings[i];
                ToolChannelReading row;
                row.label = toolChannelLabel(module, tool->Slot(), reading.Channel);
                if (inCounts) {
                    row.value = std::int64_t{reading.Counts};
                    row.unit = "counts";
                } else {
                    // The reading's value goes into a Decimal shown to ToolDecimals places, in the
                    // module's units rather than the tool's.
                    row.value = Decimal{reading.Value, ToolDecimals};
                    row.unit = module->UnitsOfMeasure();
                }
                // Every row gets a condition, but only a nonzero reading error fills error and
                // marks the row failed.
                row.condition = readingCondition(reading.Error);
                if (reading.Error != 0) {
                    row.error = describeErrorCode(reading.Error);
                    row.failed = true;
                }
                rows.push_back(std::move(row));
            }
        } catch (const std::exception& error) {
            // A throw while reading a tool gives one row labelled with channel 0, and rows already
            // pushed for that tool stay.
            ToolChannelReading row;
            row.label = toolChannelLabel(module, tool->Slot(), 0);
            row.condition = "error";
            row.error = describeException(error);
            row.failed = true;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

} // namespace kyrax
