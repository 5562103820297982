/*
 * Shows one row per pin of a KyraxModuleDIOM, each with an input/output choice and an output level
 * choice, plus the input debounce time. The rows are built once from PinCount and kept in two
 * vectors indexed by pin. Each edit calls one module setter through apply. apply then rereads
 * every setting with showSettings even when the setter threw, so the boxes return to what the
 * module reports.
 */
#include "ModuleDIOMWidget.h"

#include "GuiSession.h"
#include "ui_ModuleDIOMWidget.h"

#include <QComboBox>
#include <QLabel>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

ModuleDIOMWidget::ModuleDIOMWidget(KyraxModuleDIOM* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleDIOMWidget>()), module(module), session(session)
{
    ui->setupUi(this);
    // The module is asked for its pin count only here; showSettings later walks pinConfigs, not
    // PinCount.
    for (int pin = 0; pin < module->PinCount(); ++pin) {
        auto* config = new QComboBox;
        config->setObjectName(QStringLiteral("comboPinConfig%1").arg(pin));
        for (eDiomIoPinConfig choice : {eDiomIoPinConfig::input, eDiomIoPinConfig::output})
            config->addItem(text(eDiomIoPinConfig_ToString(choice)));
        auto* state = new QComboBox;
        state->setObjectName(QStringLiteral("comboPinState%1").arg(pin));
        for (eDiomIoPinState choice : {eDiomIoPinState::low, eDiomIoPinState::high})
            state->addItem(text(eDiomIoPinState_ToString(choice)));
        ui->gridPins->addWidget(new QLabel(tr("Pin %1").arg(pin)), pin, 0);
        ui->gridPins->addWidget(config, pin, 1);
        ui->gridPins->addWidget(state, pin, 2);
        // Each lambda captures its pin, so the shared handlers know which row changed.
        connect(config, QOverload<int>::of(&QComboBox::activated), this, [this, pin] { pinConfigChosen(pin); });
        connect(state, QOverload<int>::of(&QComboBox::activated), this, [this, pin] { pinStateChosen(pin); });
        pinConfigs.push_back(config);
        pinStates.push_back(state);
    }
    for (eDiomInputDebounceTime time : {eDiomInputDebounceTime::None, eDiomInputDebounceTime::Time5ms,
                                        eDiomInputDebounceTime::Time10ms, eDiomInputDebounceTime::Time25ms,
                                        eDiomInputDebounceTime::Time50ms})
        ui->comboDebounce->addItem(text(eDiomInputDebounceTime_ToString(time)));
    showSettings();
}

ModuleDIOMWidget::~ModuleDIOMWidget() = default;

void ModuleDIOMWidget::showSettings()
{
    for (int pin = 0; pin < static_cast<int>(pinConfigs.size()); ++pin) {
        // When a pin is an input, its level box is disabled and keeps whatever text it last had.
        const bool output = module->PinConfig(pin) == eDiomIoPinConfig::output;
        pinConfigs[pin]->setCurrentText(text(eDiomIoPinConfig_ToString(module->PinConfig(pin))));
        // Only an output has a level of its own to show.
        pinStates[pin]->setEnabled(output);
        if (output)
            pinStates[pin]->setCurrentText(text(eDiomIoPinState_ToString(module->OutputPinState(pin))));
    }
    ui->comboDebounce->setCurrentText(text(eDiomInputDebounceTime_ToString(module->DebounceTime())));
}

void ModuleDIOMWidget::apply(const std::function<void()>& change)
{
    try {
        BusyCursor busy;
        change();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("DIOM Module"), error);
    }
    // This runs after the catch, so a refused setter still brings the boxes back to the module's
    // current values.
    showSettings();
}

void ModuleDIOMWidget::pinConfigChosen(int pin)
{
    // Switching a pin to output enables its level box on the reread that apply does next.
    apply([&] { module->setPinConfig(pin, eDiomIoPinConfig_FromString(pinConfigs[pin]->currentText().toStdString())); });
}

void ModuleDIOMWidget::pinStateChosen(int pin)
{
    apply([&] {
        module->setOutputPinState(pin, eDiomIoPinState_FromString(pinStates[pin]->currentText().toStdString()));
    });
}

void ModuleDIOMWidget::on_comboDebounce_activated(int index)
{
    apply([&] {
        module->setDebounceTime(eDiomInputDebounceTime_FromString(ui->comboDebounce->itemText(index).toStdString()));
    });
}

} // namespace KyraxLibraryTest
