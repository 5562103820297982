/*
 * Edits a WHT tool's settings through a dialog. The constructor fills each choice box with a fixed
 * list of enum values and then reads the tool once. Every button goes through exchange. exchange
 * first fetches the device's settings object again, then runs the work inside
 * WaitForProcessDialog::runExchange, so a thrown error becomes a message box and a false result.
 * Apply and the factory reset read the tool back only when their exchange succeeded, so the form
 * then shows what the tool holds. Zero, ABS, SaveZero, ResetMinMax and Preset leave the form as it
 * is.
 */
#include "WHT_Settings_Dialog.h"

#include "EnumChoices.h"
#include "GuiSession.h"
#include "Prompts.h"
#include "WaitForProcessDialog.h"
#include "ui_WHT_Settings_Dialog.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

WHT_Settings_Dialog::WHT_Settings_Dialog(WCM_Device* device, GuiSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::WHT_Settings_Dialog>()),
      device(device), session(session)
{
    ui->setupUi(this);
    // The identity goes inside the parentheses with no space before them, so each open dialog
    // names the tool it edits.
    setWindowTitle(QStringLiteral("WHT Configuration(") + QString::fromStdString(device->KyraxIdentity()) +
                   QStringLiteral(")"));
    // These lists fix which values the user can pick and the order they appear in. The same enum
    // types are read back through chooseNumber and sent through chosen.
    fillChoices(ui->comboBluetoothClass,
                {eWHT_BluetoothClass::Bluetooth_Class_1, eWHT_BluetoothClass::Bluetooth_Class_2,
                 eWHT_BluetoothClass::Bluetooth_Class_3},
                &eWHT_BluetoothClass_ToString);
    // Both button combos get the same three functions, so one loop fills them.
    for (QComboBox* button : {ui->comboButton1, ui->comboButton2})
        fillChoices(button, {eWHT_ButtonFunction::Tag, eWHT_ButtonFunction::Zero, eWHT_ButtonFunction::Preset},
                    &eWHT_ButtonFunction_ToString);
    fillChoices(ui->comboLargeSource, {eWHT_DisplayLargeSource::Current, eWHT_DisplayLargeSource::Computed},
                &eWHT_DisplayLargeSource_ToString);
    fillChoices(ui->comboLayout, {eWHT_DisplayLayout::Standard, eWHT_DisplayLayout::Large},
                &eWHT_DisplayLayout_ToString);
    fillChoices(ui->comboOrientation,
                {eWHT_DisplayOrientation::Standard, eWHT_DisplayOrientation::Clockwise1,
                 eWHT_DisplayOrientation::Clockwise2, eWHT_DisplayOrientation::Clockwise3,
                 eWHT_DisplayOrientation::AutoRotate},
                &eWHT_DisplayOrientation_ToString);
    fillChoices(ui->comboOperationMode,
                {eWHT_OperationMode::Normal, eWHT_OperationMode::Maximum, eWHT_OperationMode::Minimum,
                 eWHT_OperationMode::Difference, eWHT_OperationMode::Normal_LastTagged,
                 eWHT_OperationMode::Max_Tagged, eWHT_OperationMode::Min_Tagged, eWHT_OperationMode::Diff_Tagged},
                &eWHT_OperationMode_ToString);
    fillChoices(ui->comboPowerOffButton,
                {eWHT_PowerOffButtonOptions::NoButtonPowerOff, eWHT_PowerOffButtonOptions::Button1,
                 eWHT_PowerOffButtonOptions::Button2, eWHT_PowerOffButtonOptions::EitherButton,
                 eWHT_PowerOffButtonOptions::BothButtons},
                &eWHT_PowerOffButtonOptions_ToString);
    fillChoices(ui->comboLimitBuzzerRate, {eWHT_LimitBuzzerRate::ThreeFastOnFail, eWHT_LimitBuzzerRate::OnceSlowOnFail},
                &eWHT_LimitBuzzerRate_ToString);
    fillChoices(ui->comboLimitLED,
                {eWHT_LimitLED::None, eWHT_LimitLED::Green, eWHT_LimitLED::Red, eWHT_LimitLED::Both},
                &eWHT_LimitLED_ToString);
    // Reading during construction means a failed read shows its error box before the dialog itself
    // is shown. The fields then stay as setupUi left them.
    on_btnRead_clicked();
}

WHT_Settings_Dialog::~WHT_Settings_Dialog() = default;

bool WHT_Settings_Dialog::exchange(const QString& what, const std::function<void()>& work)
{
    // When the tool now reports another type, the cast yields null, no work runs and the caller
    // gets false.
    settings = dynamic_cast<WCM_DeviceSettings_WHT*>(device->Settings());
    if (!settings) {
        session.prompts.critical(this, QStringLiteral("WHT Config"),
                                 tr("Error: the tool is no longer a WHT; refresh the device list."));
        return false;
    }
    // The result is true only when work ran to its end without throwing.
    return WaitForProcessDialog::runExchange(this, session.prompts, QStringLiteral("WHT Config"), what, work);
}

void WHT_Settings_Dialog::on_btnRead_clicked()
{
    // The result is ignored because the error was already shown. Fields are written in order, so
    // after a failure part-way through, the earlier fields hold new values and the later ones hold
    // old values.
    exchange(tr("Reading the tool's settings..."), [this] {
        ui->spinPresetValue->setValue(settings->PresetValue());
        ui->spinOffTime->setValue(settings->AutoPowerDownTime());
        chooseNumber(ui->comboBluetoothClass, settings->BluetoothClass());
        ui->checkButtonBuzzer->setChecked(settings->ButtonBuzzerEnable());
        int button1 = 0;
        int button2 = 0;
        // Both functions come from one call. When it returns false, both combos keep their
        // previous choice rather than showing the zero-initialised values.
        if (settings->GetButtonFunctions(button1, button2)) {
            chooseNumber(ui->comboButton1, button1);
            chooseNumber(ui->comboButton2, button2);
        }
        ui->spinResolution->setValue(settings->DisplayedResolution());
        chooseNumber(ui->comboLargeSource, settings->DisplayLargeSource());
        chooseNumber(ui->comboLayout, settings->DisplayLayout());
        chooseNumber(ui->comboOrientation, settings->DisplayOrientation());
        chooseNumber(ui->comboOperationMode, settings->OperationMode());
        chooseNumber(ui->comboPowerOffButton, settings->PowerOffButtonOptions());
        ui->checkLimitBuzzer->setChecked(settings->LimitBuzzerEnable());
        chooseNumber(ui->comboLimitBuzzerRate, settings->LimitBuzzerRate());
        chooseNumber(ui->comboLimitLED, settings->LimitLED());
        // The enable flag and both bounds all come from the one limits object held by the
        // settings.
        WHT_Limits* limits = settings->Limits();
        ui->checkLimits->setChecked(limits->Enabled());
        ui->spinUpperLimit->setValue(limits->Upper()->Value());
        ui->spinLowerLimit->setValue(limits->Lower()->Value());
    });
}

void WHT_Settings_Dialog::on_btnApply_clicked()
{
    // Setters run in this order. If one throws, the remaining setters are skipped and the form is
    // not read back.
    const bool applied = exchange(tr("Sending the settings to the tool..."), [this] {
        settings->setPresetValue(ui->spinPresetValue->value());
        settings->setAutoPowerDownTime(ui->spinOffTime->value());
        settings->setBluetoothClass(chosen<eWHT_BluetoothClass>(ui->comboBluetoothClass));
        settings->setButtonBuzzerEnable(ui->checkButtonBuzzer->isChecked());
        // Both button functions go in one call, matching the single getter used when reading.
        settings->SetButtonFunctions(chosen<eWHT_ButtonFunction>(ui->comboButton1),
                                     chosen<eWHT_ButtonFunction>(ui->comboButton2));
        settings->setDisplayedResolution(ui->spinResolution->value());
        settings->setDisplayLargeSource(chosen<eWHT_DisplayLargeSource>(ui->comboLargeSource));
        settings->setDisplayLayout(chosen<eWHT_DisplayLayout>(ui->comboLayout));
        settings->setDisplayOrientation(chosen<eWHT_DisplayOrientation>(ui->comboOrientation));
        settings->setOperationMode(chosen<eWHT_OperationMode>(ui->comboOperationMode));
        settings->setPowerOffButtonOptions(chosen<eWHT_PowerOffButtonOptions>(ui->comboPowerOffButton));
        settings->setLimitBuzzerEnable(ui->checkLimitBuzzer->isChecked());
        settings->setLimitBuzzerRate(chosen<eWHT_LimitBuzzerRate>(ui->comboLimitBuzzerRate));
        settings->setLimitLED(chosen<eWHT_LimitLED>(ui->comboLimitLED));
        WHT_Limits* limits = settings->Limits();
        limits->setEnabled(ui->checkLimits->isChecked());
        limits->Upper()->setValue(ui->spinUpperLimit->value());
        limits->Lower()->setValue(ui->spinLowerLimit->value());
    });
    // Reading back after a successful apply replaces the entered values with those the tool
    // reports.
    if (applied)
        on_btnRead_clicked();
}

void WHT_Settings_Dialog::on_btnZero_clicked()
{
    exchange(tr("Zeroing the tool..."), [this] { settings->Zero(); });
}

void WHT_Settings_Dialog::on_btnABS_clicked()
{
    exchange(tr("Switching the tool to absolute readings..."), [this] { settings->ABS(); });
}

void WHT_Settings_Dialog::on_btnSaveZero_clicked()
{
    exchange(tr("Saving the tool's zero..."), [this] { settings->SaveZero(); });
}

void WHT_Settings_Dialog::on_btnResetMinMax_clicked()
{
    exchange(tr("Resetting the tool's maximum and minimum..."), [this] { settings->ResetMinMax(); });
}

void WHT_Settings_Dialog::on_btnPreset_clicked()
{
    // The preset uses the same spin box that Apply sends as PresetValue, so a preset can be made
    // without applying the other fields.
    exchange(tr("Presetting the tool..."), [this] { settings->SetAndApplyPreset(ui->spinPresetValue->value()); });
}

void WHT_Settings_Dialog::on_btnResetFactory_clicked()
{
    // After a successful reset, every field is refreshed, since the factory values differ from
    // what the form shows.
    if (exchange(tr("Resetting the tool to its factory settings..."), [this] { settings->ResetFactorySettings(); }))
        on_btnRead_clicked();
}

} // namespace KyraxLibraryTest
