/*
 * Shows one DIM module's read mode in a combo of three fixed modes and changes it on selection.
 * Any change or info update is followed by showReadMode, which reads the mode back from the module
 * so the combo matches it. Sample reading and the reading-ready check are single calls with no
 * refresh afterwards. Errors appear through the session under a general title.
 */
#include "ModuleDIMWidget.h"

#include "GuiSession.h"
#include "ui_ModuleDIMWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

ModuleDIMWidget::ModuleDIMWidget(KyraxModuleDIM* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleDIMWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    // Each item is the enum's string, which on_comboReadMode_activated parses back.
    for (eDimReadMode mode : {eDimReadMode::ReadContinuous, eDimReadMode::ReadOnSwitch, eDimReadMode::ReadOnSample})
        ui->comboReadMode->addItem(QString::fromStdString(eDimReadMode_ToString(mode)));
    showReadMode();
}

ModuleDIMWidget::~ModuleDIMWidget() = default;

void ModuleDIMWidget::showReadMode()
{
    // On this non-editable combo, a mode string that matches none of the three items leaves the
    // selection unchanged.
    ui->comboReadMode->setCurrentText(QString::fromStdString(eDimReadMode_ToString(module->ReadMode())));
}

void ModuleDIMWidget::on_comboReadMode_activated(int index)
{
    try {
        BusyCursor busy;
        module->setReadMode(eDimReadMode_FromString(ui->comboReadMode->itemText(index).toStdString()));
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    // Reread whether or not setting worked, so a refused mode does not stay selected.
    showReadMode();
}

void ModuleDIMWidget::on_btnUpdateInfo_clicked()
{
    try {
        BusyCursor busy;
        // The mode is shown again afterwards, since UpdateInfo may change what ReadMode returns.
        module->UpdateInfo();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showReadMode();
}

void ModuleDIMWidget::on_btnSampleReading_clicked()
{
    try {
        // Sent without a busy cursor or any refresh; whether a reading arrived is seen with
        // on_btnNewReadingReady_clicked.
        module->SampleReading();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void ModuleDIMWidget::on_btnNewReadingReady_clicked()
{
    try {
        // If the query throws, the label keeps its previous text.
        ui->labelReadingReady->setText(module->NewReadingReady() ? QStringLiteral("Reading Available")
                                                                 : QStringLiteral("Reading Not Available"));
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

} // namespace KyraxLibraryTest
