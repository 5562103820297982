/*
 * Shows one air gauge module and lets the user change its measurement mode. The combo offers two
 * fixed modes, and the constructor reads the module's status at once. After every mode change or
 * successful mastering, on_btnUpdateStatus_clicked runs again, so the labels and combo show what
 * the module reports. Configuration and mastering open as non-modal dialogs that are children of
 * this widget and are deleted on close. Errors go through the session under one title.
 */
#include "ModuleAGMWidget.h"

#include "AGMConfigurationDialog.h"
#include "AGMMaster.h"
#include "GuiSession.h"
#include "ui_ModuleAGMWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleAGMWidget::ModuleAGMWidget(KyraxModuleAGM* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleAGMWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    // The combo text is the enum's string, which on_comboMeasurementMode_activated parses back
    // into a mode.
    for (eAGM_MeasurementMode mode : {eAGM_MeasurementMode::ZeroToScale, eAGM_MeasurementMode::Absolute})
        ui->comboMeasurementMode->addItem(QString::fromStdString(eAGM_MeasurementMode_ToString(mode)));
    // Reads from the module during construction, so the module pointer must be valid from the
    // start.
    on_btnUpdateStatus_clicked();
}

ModuleAGMWidget::~ModuleAGMWidget() = default;

void ModuleAGMWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("AGM Module"), error);
}

void ModuleAGMWidget::on_btnUpdateStatus_clicked()
{
    try {
        BusyCursor busy;
        // All three reads share one try, so a failure on an earlier read leaves the labels after
        // it unchanged.
        ui->labelMastered->setText(module->IsMastered() ? tr("Mastered") : tr("Not Mastered"));
        ui->labelPressure->setText(QString::number(module->PressureReading(), 'f', 3) + QStringLiteral(" psi"));
        ui->comboMeasurementMode->setCurrentText(
            QString::fromStdString(eAGM_MeasurementMode_ToString(module->MeasurementMode())));
    } catch (const std::exception& error) {
        showError(error);
    }
}

void ModuleAGMWidget::on_comboMeasurementMode_activated(int index)
{
    try {
        BusyCursor busy;
        module->setMeasurementMode(
            eAGM_MeasurementMode_FromString(ui->comboMeasurementMode->itemText(index).toStdString()));
    } catch (const std::exception& error) {
        showError(error);
    }
    // The status is reread even after a failure, so the combo returns to the mode the module
    // actually reports.
    on_btnUpdateStatus_clicked();
}

void ModuleAGMWidget::on_btnConfiguration_clicked()
{
    // Non-modal; it is deleted when closed, or along with this widget as its parent.
    auto* dialog = new AGMConfigurationDialog(module, session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ModuleAGMWidget::on_btnMaster_clicked()
{
    auto* dialog = new AGMMaster(module, session, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Mastering changes what the status line shows.
    connect(dialog, &AGMMaster::masteringApplied, this, &ModuleAGMWidget::on_btnUpdateStatus_clicked);
    dialog->show();
}

} // namespace KyraxLibraryTest
