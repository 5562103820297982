/*
 * Shows and sets the reference action, quadrature mode, interface type and preset in counts of a
 * KyraxModuleEIM; the kind table also uses it for LEIM modules. The three lists are fixed sets of
 * enum values shown as their library strings. Each handler passes one setter to apply, which
 * reports a failure and then rereads all four settings in either case.
 */
#include "ModuleEIMWidget.h"

#include "GuiSession.h"
#include "ui_ModuleEIMWidget.h"

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Returns the text of the activated entry, which the matching _FromString turns back into an enum.
std::string chosen(const QComboBox* combo, int index)
{
    return combo->itemText(index).toStdString();
}

} // namespace

ModuleEIMWidget::ModuleEIMWidget(KyraxModuleEIM* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleEIMWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    for (eRefAction action : {eRefAction::None, eRefAction::ContinuousReset, eRefAction::ContinuousPreset,
                              eRefAction::Reset, eRefAction::Preset})
        ui->comboRefAction->addItem(text(eRefAction_ToString(action)));
    for (eQuadratureMode mode : {eQuadratureMode::quadX1, eQuadratureMode::quadX2, eQuadratureMode::quadX4,
                                 eQuadratureMode::CountAB, eQuadratureMode::CountDIR})
        ui->comboQuadrature->addItem(text(eQuadratureMode_ToString(mode)));
    for (eEncoderInterfaceType type : {eEncoderInterfaceType::Differential, eEncoderInterfaceType::SingleEnded})
        ui->comboInterfaceType->addItem(text(eEncoderInterfaceType_ToString(type)));
    showSettings();
}

ModuleEIMWidget::~ModuleEIMWidget() = default;

void ModuleEIMWidget::showSettings()
{
    ui->comboRefAction->setCurrentText(text(eRefAction_ToString(module->RefAction())));
    ui->comboQuadrature->setCurrentText(text(eQuadratureMode_ToString(module->QuadratureMode())));
    ui->comboInterfaceType->setCurrentText(text(eEncoderInterfaceType_ToString(module->EimInterfaceType())));
    ui->spinPresetCounts->setValue(module->PresetInCounts());
}

void ModuleEIMWidget::apply(const std::function<void()>& change)
{
    try {
        BusyCursor busy;
        change();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    // This runs after the catch, so a refused value snaps back to the module's setting.
    showSettings();
}

void ModuleEIMWidget::on_comboRefAction_activated(int index)
{
    apply([&] { module->setRefAction(eRefAction_FromString(chosen(ui->comboRefAction, index))); });
}

void ModuleEIMWidget::on_comboQuadrature_activated(int index)
{
    apply([&] { module->setQuadratureMode(eQuadratureMode_FromString(chosen(ui->comboQuadrature, index))); });
}

void ModuleEIMWidget::on_comboInterfaceType_activated(int index)
{
    apply([&] {
        module->setEimInterfaceType(eEncoderInterfaceType_FromString(chosen(ui->comboInterfaceType, index)));
    });
}

void ModuleEIMWidget::on_btnPresetCounts_clicked()
{
    // The spin box value is sent only when the button is clicked, not on each edit; the reread
    // then shows the preset the module keeps.
    apply([&] { module->setPresetInCounts(ui->spinPresetCounts->value()); });
}

} // namespace KyraxLibraryTest
