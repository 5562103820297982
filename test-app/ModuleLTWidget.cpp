/*
 * Shows and switches the beam of a KyraxModuleLT. After each click the check box is set again from
 * the module, so a failed switch shows the real beam state.
 */
#include "ModuleLTWidget.h"

#include "GuiSession.h"
#include "ui_ModuleLTWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleLTWidget::ModuleLTWidget(KyraxModuleLT* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleLTWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    ui->checkBeamOn->setChecked(module->BeamOn());
}

ModuleLTWidget::~ModuleLTWidget() = default;

// clicked is not emitted by setChecked, so setting the box below does not re-enter this slot.
void ModuleLTWidget::on_checkBeamOn_clicked(bool on)
{
    try {
        BusyCursor busy;
        module->setBeamOn(on);
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("LT Module"), error);
    }
    ui->checkBeamOn->setChecked(module->BeamOn());
}

} // namespace KyraxLibraryTest
