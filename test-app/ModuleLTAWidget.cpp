/*
 * Shows and sets the beam and measuring rate of a KyraxModuleLTA, with the rate list taken from
 * the rates the module says it has. Each handler calls one setter and rereads both settings only
 * when the set succeeded. Errors are shown under the title LTA Module.
 */
#include "ModuleLTAWidget.h"

#include "GuiSession.h"
#include "ui_ModuleLTAWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleLTAWidget::ModuleLTAWidget(KyraxModuleLTA* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleLTAWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    try {
        for (eMeasuringRate rate : module->AvailableMeasuringRates())
            ui->comboMeasuringRate->addItem(QString::fromStdString(eMeasuringRate_ToString(rate)));
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

ModuleLTAWidget::~ModuleLTAWidget() = default;

void ModuleLTAWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("LTA Module"), error);
}

void ModuleLTAWidget::showSettings()
{
    ui->checkBeamOn->setChecked(module->BeamOn());
    ui->comboMeasuringRate->setCurrentText(QString::fromStdString(eMeasuringRate_ToString(module->MeasuringRate())));
}

// clicked fires only on user action, not on setChecked, so showSettings does not loop back into
// this slot.
void ModuleLTAWidget::on_checkBeamOn_clicked(bool on)
{
    try {
        BusyCursor busy;
        module->setBeamOn(on);
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void ModuleLTAWidget::on_comboMeasuringRate_activated(int index)
{
    try {
        BusyCursor busy;
        // On failure the reread is skipped, so the box keeps the rate the user picked.
        module->setMeasuringRate(eMeasuringRate_FromString(ui->comboMeasuringRate->itemText(index).toStdString()));
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

} // namespace KyraxLibraryTest
