/*
 * Shows and sets the beam, filter and level-cut time of a KyraxModuleLTH. The filter list is
 * fixed, and the level-cut box takes its maximum from the module. Each handler calls one setter.
 * The beam handler then rereads only the beam, and the other handlers reread every setting only
 * when the set succeeded.
 */
#include "ModuleLTHWidget.h"

#include "GuiSession.h"
#include "ui_ModuleLTHWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleLTHWidget::ModuleLTHWidget(KyraxModuleLTH* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleLTHWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    for (eFilter filter : {eFilter::Filter20kHz, eFilter::Filter4kHz, eFilter::Filter1kHz, eFilter::Filter200Hz,
                           eFilter::Filter25Hz, eFilter::Filter1Hz, eFilter::Filter0Hz1})
        ui->comboFilter->addItem(QString::fromStdString(eFilter_ToString(filter)));
    // The maximum is set before the first read, so a stored value above the spin box's default
    // maximum is not clamped when shown.
    ui->spinLevelCut->setMaximum(module->LevelCutTimeMax());
    try {
        BusyCursor busy;
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

ModuleLTHWidget::~ModuleLTHWidget() = default;

void ModuleLTHWidget::showError(const std::exception& error)
{
    session.showError(this, QStringLiteral("LTH Module"), error);
}

void ModuleLTHWidget::showSettings()
{
    ui->checkBeamOn->setChecked(module->BeamOn());
    ui->comboFilter->setCurrentText(QString::fromStdString(eFilter_ToString(module->Filter())));
    ui->spinLevelCut->setValue(module->LevelCutTime());
}

// clicked is not emitted by setChecked, so the rereads never call back into this slot.
void ModuleLTHWidget::on_checkBeamOn_clicked(bool on)
{
    try {
        BusyCursor busy;
        module->setBeamOn(on);
    } catch (const std::exception& error) {
        showError(error);
    }
    // This runs after the catch, so a refused switch shows the module's real beam state again.
    ui->checkBeamOn->setChecked(module->BeamOn());
}

void ModuleLTHWidget::on_comboFilter_activated(int index)
{
    try {
        BusyCursor busy;
        module->setFilter(eFilter_FromString(ui->comboFilter->itemText(index).toStdString()));
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

void ModuleLTHWidget::on_btnLevelCut_clicked()
{
    try {
        BusyCursor busy;
        // Narrowed to the unsigned short the setter takes.
        module->setLevelCutTime(static_cast<unsigned short>(ui->spinLevelCut->value()));
        showSettings();
    } catch (const std::exception& error) {
        showError(error);
    }
}

} // namespace KyraxLibraryTest
