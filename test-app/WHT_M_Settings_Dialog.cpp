/*
 * Edits a WHT-M tool's settings through a WCM device. The constructor fills each combo with the
 * enum values the tool accepts and then reads the current settings. Every button goes through
 * exchange, which fetches the device's settings object again and refuses with a message if it is
 * no longer the WHT-M kind. Otherwise exchange runs the work in WaitForProcessDialog and returns
 * whether it succeeded. Apply and factory reset read back afterwards, so the dialog shows what the
 * tool now holds.
 */
#include "WHT_M_Settings_Dialog.h"

#include "EnumChoices.h"
#include "GuiSession.h"
#include "Prompts.h"
#include "WaitForProcessDialog.h"
#include "ui_WHT_M_Settings_Dialog.h"

#include <algorithm>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

WHT_M_Settings_Dialog::WHT_M_Settings_Dialog(WCM_Device* device, GuiSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::WHT_M_Settings_Dialog>()), device(device), session(session)
{
    ui->setupUi(this);
    // Both button combos share one list of functions.
    for (QComboBox* button : {ui->comboButton1, ui->comboButton2})
        fillChoices(button, {eWHT_M_ButtonFunction::None, eWHT_M_ButtonFunction::Tag, eWHT_M_ButtonFunction::PowerOff},
                    &eWHT_M_ButtonFunction_ToString);
    fillChoices(ui->comboBuzzer, {eWHT_M_BuzzerFunction::Off, eWHT_M_BuzzerFunction::TagTaken},
                &eWHT_M_BuzzerFunction_ToString);
    fillChoices(ui->comboDisplayMode, {eWHT_M_DisplayMode::Charts, eWHT_M_DisplayMode::Text},
                &eWHT_M_DisplayMode_ToString);
    fillChoices(ui->comboOrientation,
                {eWHT_DisplayOrientation::Standard, eWHT_DisplayOrientation::Clockwise1,
                 eWHT_DisplayOrientation::Clockwise2, eWHT_DisplayOrientation::Clockwise3,
                 eWHT_DisplayOrientation::AutoRotate},
                &eWHT_DisplayOrientation_ToString);
    for (QComboBox* led : {ui->comboLED1, ui->comboLED2, ui->comboLED3})
        fillChoices(led,
                    {eWHT_M_LEDFunction::Off, eWHT_M_LEDFunction::Streaming, eWHT_M_LEDFunction::RangeErr,
                     eWHT_M_LEDFunction::AllOk, eWHT_M_LEDFunction::LowBatt},
                    &eWHT_M_LEDFunction_ToString);
    // Channels are numbered from 1 in this dialect.
    ui->spinChannel->setRange(1, std::max(1, device->NumChannels()));
    // Reading here fills every control before the dialog is shown; it comes after setRange, so the
    // resolution is requested for a valid channel.
    on_btnRead_clicked();
}

WHT_M_Settings_Dialog::~WHT_M_Settings_Dialog() = default;

bool WHT_M_Settings_Dialog::exchange(const QString& what, const std::function<void()>& work)
{
    // The settings are fetched again on each exchange instead of being held from construction, so
    // a device whose tool changed kind is caught here; the work lambdas read this member.
    settings = dynamic_cast<WCM_DeviceSettings_WHTM*>(device->Settings());
    if (!settings) {
        session.prompts.critical(this, QStringLiteral("WHT-M Config"),
                                 tr("Error: the tool is no longer a WHT-M; refresh the device list."));
        return false;
    }
    // Returns the result of runExchange, which the callers use to decide whether to read back.
    return WaitForProcessDialog::runExchange(this, session.prompts, QStringLiteral("WHT-M Config"), what, work);
}

void WHT_M_Settings_Dialog::on_btnRead_clicked()
{
    exchange(tr("Reading the tool's settings..."), [this] {
        ui->labelBluetoothClass->setText(QString::number(settings->BluetoothClass()));
        chooseNumber(ui->comboButton1, static_cast<int>(settings->Button1Function()));
        chooseNumber(ui->comboButton2, static_cast<int>(settings->Button2Function()));
        chooseNumber(ui->comboBuzzer, static_cast<int>(settings->BuzzerFunction()));
        chooseNumber(ui->comboDisplayMode, settings->DisplayMode());
        chooseNumber(ui->comboOrientation, settings->DisplayOrientation());
        chooseNumber(ui->comboLED1, static_cast<int>(settings->LED1Function()));
        chooseNumber(ui->comboLED2, static_cast<int>(settings->LED2Function()));
        chooseNumber(ui->comboLED3, static_cast<int>(settings->LED3Function()));
        ui->spinOffTime->setValue(settings->OffTime());
        // The resolution read is for whichever channel the spin box shows at that moment.
        ui->spinChannelResolution->setValue(settings->GetDisplayedResolution(ui->spinChannel->value()));
    });
}

void WHT_M_Settings_Dialog::on_btnApply_clicked()
{
    // Only the combos and the off time are sent; the channel resolution has its own buttons.
    const bool applied = exchange(tr("Sending the settings to the tool..."), [this] {
        settings->setButton1Function(chosen<eWHT_M_ButtonFunction>(ui->comboButton1));
        settings->setButton2Function(chosen<eWHT_M_ButtonFunction>(ui->comboButton2));
        settings->setBuzzerFunction(chosen<eWHT_M_BuzzerFunction>(ui->comboBuzzer));
        settings->setDisplayMode(chosen<eWHT_M_DisplayMode>(ui->comboDisplayMode));
        settings->setDisplayOrientation(chosen<eWHT_DisplayOrientation>(ui->comboOrientation));
        settings->setLED1Function(chosen<eWHT_M_LEDFunction>(ui->comboLED1));
        settings->setLED2Function(chosen<eWHT_M_LEDFunction>(ui->comboLED2));
        settings->setLED3Function(chosen<eWHT_M_LEDFunction>(ui->comboLED3));
        settings->setOffTime(ui->spinOffTime->value());
    });
    // Reading back after a successful send shows the values the tool kept.
    if (applied)
        on_btnRead_clicked();
}

void WHT_M_Settings_Dialog::on_btnReadResolution_clicked()
{
    exchange(tr("Reading the channel's resolution..."), [this] {
        // Refreshes only the resolution, for the channel currently in the spin box.
        ui->spinChannelResolution->setValue(settings->GetDisplayedResolution(ui->spinChannel->value()));
    });
}

void WHT_M_Settings_Dialog::on_btnSetResolution_clicked()
{
    exchange(tr("Setting the channel's resolution..."), [this] {
        // Writes the resolution for the channel shown in the spin box.
        settings->SetDisplayedResolution(ui->spinChannel->value(), ui->spinChannelResolution->value());
    });
}

void WHT_M_Settings_Dialog::on_btnResetFactory_clicked()
{
    // A successful reset is followed by a read, so the controls show the factory values.
    if (exchange(tr("Resetting the tool to its factory settings..."), [this] { settings->ResetFactorySettings(); }))
        on_btnRead_clicked();
}

} // namespace KyraxLibraryTest
