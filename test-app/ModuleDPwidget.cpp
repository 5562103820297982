/*
 * Shows and sets the resolution and averaging of a KyraxModuleDP. Both lists are filled from the
 * values the module says it has. Each choice calls its setter and then rereads both settings, so a
 * refused value shows the module's own setting again.
 */
#include "ModuleDPwidget.h"

#include "GuiSession.h"
#include "ui_ModuleDPwidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleDPwidget::ModuleDPwidget(KyraxModuleDP* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleDPwidget>()), module(module), session(session)
{
    ui->setupUi(this);
    // Filling both lists and the first read share one try, so one failure stops the rest and is
    // reported under the title Error!.
    try {
        for (eResolution resolution : module->AvailableResolutions())
            ui->comboResolution->addItem(QString::fromStdString(eResolution_ToString(resolution)));
        for (eAveraging averaging : module->AvailableAveragings())
            ui->comboAveraging->addItem(QString::fromStdString(eAveraging_ToString(averaging)));
        showSettings();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

ModuleDPwidget::~ModuleDPwidget() = default;

void ModuleDPwidget::showSettings()
{
    ui->comboResolution->setCurrentText(QString::fromStdString(eResolution_ToString(module->Resolution())));
    ui->comboAveraging->setCurrentText(QString::fromStdString(eAveraging_ToString(module->Averaging())));
}

void ModuleDPwidget::on_comboResolution_activated(int index)
{
    try {
        BusyCursor busy;
        module->setResolution(eResolution_FromString(ui->comboResolution->itemText(index).toStdString()));
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    // This runs after the catch, so the boxes return to the module's values whether or not the set
    // worked.
    showSettings();
}

void ModuleDPwidget::on_comboAveraging_activated(int index)
{
    try {
        BusyCursor busy;
        module->setAveraging(eAveraging_FromString(ui->comboAveraging->itemText(index).toStdString()));
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showSettings();
}

} // namespace KyraxLibraryTest
