/*
 * Shows and sets the direction and the preset of a KyraxModuleLE, both in counts and in units, and
 * labels the units box with the module's unit of measure. Each handler calls one setter and
 * rereads every setting only when the set succeeded. All errors go through showError under a
 * single title.
 */
#include "ModuleLEWidget.h"

#include "GuiSession.h"
#include "ui_ModuleLEWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleLEWidget::ModuleLEWidget(KyraxModuleLE* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleLEWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    for (eDirection direction : {eDirection::Normal, eDirection::Reversed})
        ui->comboDirection->addItem(QString::fromStdString(eDirection_ToString(direction)));
    try {
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

ModuleLEWidget::~ModuleLEWidget() = default;

void ModuleLEWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("Error!"), error);
}

void ModuleLEWidget::showSettings()
{
    // All fields are refreshed together, so setting the preset in counts also refreshes the units
    // box with whatever the module now reports.
    ui->comboDirection->setCurrentText(QString::fromStdString(eDirection_ToString(module->Direction())));
    ui->spinPresetCounts->setValue(module->PresetInCounts());
    ui->spinPresetUnits->setValue(module->PresetInUnits());
    ui->labelPresetUnits->setText(QString::fromStdString(module->UnitsOfMeasure()));
}

void ModuleLEWidget::on_comboDirection_activated(int index)
{
    try {
        BusyCursor busy;
        // On failure showSettings is skipped, so the box keeps the chosen direction, not the
        // module's.
        module->setDirection(eDirection_FromString(ui->comboDirection->itemText(index).toStdString()));
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void ModuleLEWidget::on_btnPresetCounts_clicked()
{
    try {
        BusyCursor busy;
        module->setPresetInCounts(ui->spinPresetCounts->value());
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void ModuleLEWidget::on_btnPresetUnits_clicked()
{
    try {
        BusyCursor busy;
        // Sends the units spin box value only when the button is clicked; edits alone change
        // nothing on the module.
        module->setPresetInUnits(ui->spinPresetUnits->value());
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

} // namespace KyraxLibraryTest
