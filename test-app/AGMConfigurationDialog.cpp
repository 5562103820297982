/*
 * Dialog that mirrors an air gauge module's display and limit settings. The constructor fills the
 * combo boxes with the ToString text of each unit and rotation and then reads the module, so reads
 * select items by text and applies turn text back into values with the FromString functions. Apply
 * and factory reset each end by reading the module again, so the widgets show what it holds after
 * the change. Every failure goes to the session's error display; the module is held by raw pointer
 * and is never deleted here.
 */
#include "AGMConfigurationDialog.h"

#include "GuiSession.h"
#include "ui_AGMConfigurationDialog.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

AGMConfigurationDialog::AGMConfigurationDialog(KyraxModuleAGM* module, GuiSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AGMConfigurationDialog>()), module(module), session(session)
{
    ui->setupUi(this);
    // A value whose text is not among these items matches nothing when read, so the non-editable
    // combo keeps its current selection.
    for (eAGM_UOM unit : {eAGM_UOM::mm, eAGM_UOM::inches, eAGM_UOM::mils})
        ui->comboUnits->addItem(QString::fromStdString(eAGM_UOM_ToString(unit)));
    for (eAGM_RotateDisplay rotation : {eAGM_RotateDisplay::RotateNone, eAGM_RotateDisplay::Rotate90,
                                        eAGM_RotateDisplay::Rotate180, eAGM_RotateDisplay::Rotate270,
                                        eAGM_RotateDisplay::RotateAuto})
        ui->comboRotateDisplay->addItem(QString::fromStdString(eAGM_RotateDisplay_ToString(rotation)));
    // Reads once at construction so the dialog opens showing the module's current values.
    on_btnRead_clicked();
}

AGMConfigurationDialog::~AGMConfigurationDialog() = default;

void AGMConfigurationDialog::showError(const std::exception& error)
{
    session.showError(this, windowTitle(), error);
}

void AGMConfigurationDialog::on_btnRead_clicked()
{
    try {
        // The cursor is restored when the try block ends, which happens before the error is shown.
        BusyCursor busy;
        // The first read that throws stops the rest, so later widgets keep their previous values.
        ui->comboUnits->setCurrentText(QString::fromStdString(eAGM_UOM_ToString(module->DisplayUnitsOfMeasure())));
        ui->comboRotateDisplay->setCurrentText(
            QString::fromStdString(eAGM_RotateDisplay_ToString(module->RotateDisplay())));
        ui->checkRotateKeyboard->setChecked(module->RotateKeyboard());
        ui->checkShowPSI->setChecked(module->ShowPSIReading());
        ui->checkOutputPressure->setChecked(module->OutputReadingAsPressure());
        ui->spinLimitHigh->setValue(module->LimitHigh());
        ui->spinLimitLow->setValue(module->LimitLow());
        ui->spinPasscode->setValue(static_cast<int>(module->Passcode()));
        ui->labelHasDisplay->setText(module->HasDisplay() ? tr("Yes") : tr("No"));
        ui->labelEndBand->setText(QString::number(module->EndBandSizeMicrons()) + tr(" microns"));
    } catch (const std::exception& error) {
        showError(error);
    }
}

void AGMConfigurationDialog::on_btnApply_clicked()
{
    try {
        BusyCursor busy;
        // The module converts the limits by the unit it displays, so the unit
        // goes first.
        module->setDisplayUnitsOfMeasure(eAGM_UOM_FromString(ui->comboUnits->currentText().toStdString()));
        module->setLimitHigh(ui->spinLimitHigh->value());
        module->setLimitLow(ui->spinLimitLow->value());
        module->setRotateDisplay(eAGM_RotateDisplay_FromString(ui->comboRotateDisplay->currentText().toStdString()));
        module->setRotateKeyboard(ui->checkRotateKeyboard->isChecked());
        module->setShowPSIReading(ui->checkShowPSI->isChecked());
        module->setOutputReadingAsPressure(ui->checkOutputPressure->isChecked());
        // A setter that throws skips the ones after it, while those already run stay in effect on
        // the module.
        module->setPasscode(ui->spinPasscode->value());
    } catch (const std::exception& error) {
        showError(error);
    }
    // The read runs after failures as well, so the widgets match the module whatever was applied.
    on_btnRead_clicked();
}

void AGMConfigurationDialog::on_btnFactoryReset_clicked()
{
    try {
        BusyCursor busy;
        module->ResetFactorySettings();
    } catch (const std::exception& error) {
        showError(error);
    }
    // Shows the values the reset left on the module.
    on_btnRead_clicked();
}

} // namespace KyraxLibraryTest
