/*
 * Two-point mastering dialog for an air gauge. The constructor loads the current unit and the four
 * master points; each capture button replaces one master pressure with the live sensor reading.
 * Apply checks the points, writes all four and calls ApplyMastering. masteringApplied is emitted
 * only when every step succeeds. Library exceptions go to the session's error display and plain
 * text to the critical prompt.
 */
#include "AGMMaster.h"

#include "GuiSession.h"
#include "Prompts.h"
#include "ui_AGMMaster.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

AGMMaster::AGMMaster(KyraxModuleAGM* module, GuiSession& session, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::AGMMaster>()), module(module), session(session)
{
    ui->setupUi(this);
    try {
        BusyCursor busy;
        // Start from the points the gauge was last mastered with.
        ui->labelUnits->setText(QString::fromStdString(eAGM_UOM_ToString(module->DisplayUnitsOfMeasure())));
        ui->spinMinPressure->setValue(module->MasterMinPressure());
        ui->spinMinReading->setValue(module->MasterMinReadingInUOM());
        ui->spinMaxPressure->setValue(module->MasterMaxPressure());
        ui->spinMaxReading->setValue(module->MasterMaxReadingInUOM());
    } catch (const std::exception& error) {
        showError(error);
    }
}

AGMMaster::~AGMMaster() = default;

void AGMMaster::showError(const std::exception& error)
{
    session.showError(this, windowTitle(), error);
}

void AGMMaster::showError(const QString& text)
{
    session.prompts.critical(this, windowTitle(), text);
}

void AGMMaster::on_btnCaptureMin_clicked()
{
    try {
        BusyCursor busy;
        // Only the pressure is captured; the size that master stands for stays as typed.
        ui->spinMinPressure->setValue(module->PressureReading());
    } catch (const std::exception& error) {
        showError(error);
    }
}

void AGMMaster::on_btnCaptureMax_clicked()
{
    try {
        BusyCursor busy;
        ui->spinMaxPressure->setValue(module->PressureReading());
    } catch (const std::exception& error) {
        showError(error);
    }
}

void AGMMaster::on_btnApplyMastering_clicked()
{
    // Two equal points give the gauge no slope to scale pressure by.
    if (ui->spinMinPressure->value() == ui->spinMaxPressure->value()) {
        showError(tr("The two masters read the same pressure: capture each master's pressure with that master on "
                     "the gauge."));
        return;
    }
    // Sizes must rise strictly, e.g. 9.95 and 10.05 pass while 10.05 and 9.95 or two equal sizes
    // are refused; pressures are only checked for being different, so they may fall as the size
    // grows.
    if (ui->spinMinReading->value() >= ui->spinMaxReading->value()) {
        showError(tr("The minimum master's size must be below the maximum master's size."));
        return;
    }
    try {
        BusyCursor busy;
        // The four points are written before ApplyMastering. If one setter throws, the rest and
        // the apply are skipped, and the return below suppresses both the signal and the success
        // message.
        module->setMasterMinPressure(ui->spinMinPressure->value());
        module->setMasterMinReadingInUOM(ui->spinMinReading->value());
        module->setMasterMaxPressure(ui->spinMaxPressure->value());
        module->setMasterMaxReadingInUOM(ui->spinMaxReading->value());
        module->ApplyMastering();
    } catch (const std::exception& error) {
        showError(error);
        return;
    }
    emit masteringApplied();
    session.prompts.information(this, windowTitle(), tr("Mastering applied."));
}

} // namespace KyraxLibraryTest
