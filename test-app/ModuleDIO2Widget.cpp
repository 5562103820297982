/*
 * Builds the settings panel for a KyraxModuleDIOM2: four output rows with a level and an
 * active-state choice, six input rows with an active-state choice, then debounce time and output
 * mode lists. The per-line combo boxes are made in code and kept in three vectors indexed by line,
 * which showSettings and maskOf rely on. Every edit goes through apply, which calls one module
 * setter under a busy cursor and then rereads all settings with showSettings. Enum values travel
 * as their library strings both ways: _ToString fills and selects the boxes, and _FromString turns
 * the chosen text back into a value.
 */
#include "ModuleDIO2Widget.h"

#include "GuiSession.h"
#include "ui_ModuleDIO2Widget.h"

#include <QComboBox>
#include <QLabel>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

// Fixed line counts: the polarity masks are read and written only at bits 0 to Outputs-1 and 0 to
// Inputs-1.
constexpr int Outputs = 4;
constexpr int Inputs = 6;

// maskOf compares combo text with ActiveLow, so these strings are both the shown labels and the
// values decoded from them.
const QString ActiveHigh = QStringLiteral("Active High");
const QString ActiveLow = QStringLiteral("Active Low");

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

ModuleDIO2Widget::ModuleDIO2Widget(KyraxModuleDIOM2* module, GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ModuleDIO2Widget>()), module(module), session(session)
{
    ui->setupUi(this);
    // The level choices are the library's own strings, so eDiomIoPinState_FromString can turn the
    // chosen text back into a state.
    const QStringList levels = {text(eDiomIoPinState_ToString(eDiomIoPinState::low)),
                                text(eDiomIoPinState_ToString(eDiomIoPinState::high))};
    for (int output = 0; output < Outputs; ++output) {
        ui->gridLines->addWidget(new QLabel(tr("Output %1").arg(output + 1)), output, 0);
        QComboBox* level = addChoice(QStringLiteral("comboOutputLevel%1").arg(output), levels, output, 1);
        // The lambda captures the row index, so one handler serves all four level boxes.
        connect(level, QOverload<int>::of(&QComboBox::activated), this, [this, output] { outputLevelChosen(output); });
        outputLevels.push_back(level);
        outputActive.push_back(addChoice(QStringLiteral("comboOutputActive%1").arg(output), {ActiveHigh, ActiveLow},
                                         output, 2));
    }
    for (int input = 0; input < Inputs; ++input) {
        // Inputs continue below the outputs: input 0 lands on row 4 and input 5 on row 9, with no
        // level column.
        const int row = Outputs + input;
        ui->gridLines->addWidget(new QLabel(tr("Input %1").arg(input + 1)), row, 0);
        inputActive.push_back(addChoice(QStringLiteral("comboInputActive%1").arg(input), {ActiveHigh, ActiveLow}, row, 2));
    }
    // Any active-state change rewrites both masks, because maskOf rebuilds each mask from all of
    // its boxes at once.
    for (QComboBox* active : outputActive)
        connect(active, QOverload<int>::of(&QComboBox::activated), this, &ModuleDIO2Widget::activeStateChosen);
    for (QComboBox* active : inputActive)
        connect(active, QOverload<int>::of(&QComboBox::activated), this, &ModuleDIO2Widget::activeStateChosen);
    for (eDiomInputDebounceTime time : {eDiomInputDebounceTime::None, eDiomInputDebounceTime::Time5ms,
                                        eDiomInputDebounceTime::Time10ms, eDiomInputDebounceTime::Time25ms,
                                        eDiomInputDebounceTime::Time50ms})
        ui->comboDebounce->addItem(text(eDiomInputDebounceTime_ToString(time)));
    for (eDIOOutputMode mode : {eDIOOutputMode::NPN, eDIOOutputMode::PNP, eDIOOutputMode::TTL})
        ui->comboOutputMode->addItem(text(eDIOOutputMode_ToString(mode)));
    // A failure while reading the first settings is reported instead of leaving the constructor as
    // an exception.
    try {
        BusyCursor busy;
        showSettings();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("DIOM2 Module"), error);
    }
}

ModuleDIO2Widget::~ModuleDIO2Widget() = default;

// The layout reparents the new box to the grid's widget, which then owns it.
QComboBox* ModuleDIO2Widget::addChoice(const QString& name, const QStringList& choices, int row, int column)
{
    auto* combo = new QComboBox;
    combo->setObjectName(name);
    combo->addItems(choices);
    ui->gridLines->addWidget(combo, row, column);
    return combo;
}

unsigned short ModuleDIO2Widget::maskOf(const std::vector<QComboBox*>& activeStates)
{
    unsigned short mask = 0;
    // Example: boxes reading High, Low, High, Low give bits 1 and 3, so the mask is 0x000A.
    for (std::size_t line = 0; line < activeStates.size(); ++line)
        if (activeStates[line]->currentText() == ActiveLow)
            mask = static_cast<unsigned short>(mask | 1u << line);
    return mask;
}

void ModuleDIO2Widget::showSettings()
{
    for (int output = 0; output < Outputs; ++output)
        outputLevels[output]->setCurrentText(text(eDiomIoPinState_ToString(module->OutputPinState(output))));
    // Bit i set shows line i as active low: for a mask of 0x0005, line indexes 0 and 2 show Active
    // Low.
    const unsigned short outputs = module->OutPolarityMask();
    for (int output = 0; output < Outputs; ++output)
        outputActive[output]->setCurrentText((outputs >> output & 1u) ? ActiveLow : ActiveHigh);
    const unsigned short inputs = module->InPolarityMask();
    for (int input = 0; input < Inputs; ++input)
        inputActive[input]->setCurrentText((inputs >> input & 1u) ? ActiveLow : ActiveHigh);
    ui->comboDebounce->setCurrentText(text(eDiomInputDebounceTime_ToString(module->DebounceTime())));
    ui->comboOutputMode->setCurrentText(text(eDIOOutputMode_ToString(module->OutputMode())));
}

// The settings are reread only when change succeeds; on failure the boxes keep the user's choice
// while the error is shown.
void ModuleDIO2Widget::apply(const std::function<void()>& change)
{
    try {
        BusyCursor busy;
        change();
        showSettings();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("DIOM2 Module"), error);
    }
}

void ModuleDIO2Widget::outputLevelChosen(int output)
{
    apply([&] {
        // Capturing by reference works here because apply runs the lambda before it returns.
        module->setOutputPinState(output, eDiomIoPinState_FromString(outputLevels[output]->currentText().toStdString()));
    });
}

void ModuleDIO2Widget::activeStateChosen()
{
    apply([&] {
        module->setOutPolarityMask(maskOf(outputActive));
        module->setInPolarityMask(maskOf(inputActive));
    });
}

void ModuleDIO2Widget::on_comboDebounce_activated(int index)
{
    apply([&] {
        // Uses the text at the activated index, then turns it back into the enum.
        module->setDebounceTime(eDiomInputDebounceTime_FromString(ui->comboDebounce->itemText(index).toStdString()));
    });
}

void ModuleDIO2Widget::on_comboOutputMode_activated(int index)
{
    apply([&] { module->setOutputMode(eDIOOutputMode_FromString(ui->comboOutputMode->itemText(index).toStdString())); });
}

} // namespace KyraxLibraryTest
