/*
 * Panel that configures and runs buffered mode on the selected network. setNetwork rebuilds a
 * table with one row of editor widgets per module plus the master spin box. Start writes those
 * widgets back to the modules through applySettings and then starts buffering, while Sample and
 * Stop act on the network directly. The results buttons read each module's buffer into dialogs.
 * With no network selected every button returns at once, and status is refreshed after each
 * action, even a failed one.
 */
#include "BufferedModeWidget.h"

#include "AllResultsDialog.h"
#include "CurrentModuleResultsDialog.h"
#include "GuiSession.h"
#include "ResultsTables.h"
#include "ui_BufferedModeWidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

namespace KyraxLibraryTest {

using namespace KyraxLibrary;

namespace {

// Asks for the length once, then fetches items 0 to length-1 by index; a length of zero or below
// gives an empty vector.
std::vector<ModuleReading> bufferedReadings(KyraxModule* module)
{
    std::vector<ModuleReading> readings;
    const int length = module->Buffered()->BufferedDataLength();
    for (int i = 0; i < length; ++i)
        readings.push_back(module->Buffered()->GetBufferedItem(i));
    return readings;
}

} // namespace

BufferedModeWidget::BufferedModeWidget(GuiSession& session, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::BufferedModeWidget>()), session(session)
{
    ui->setupUi(this);
    setTableHeader(ui->tableModules, {tr("Module"), tr("Enabled"), tr("Mode"), tr("Counts per Sample")});
    // The text appears at the spin box's minimum, the value applySettings turns into master index
    // -1.
    ui->spinMaster->setSpecialValueText(tr("None"));
}

BufferedModeWidget::~BufferedModeWidget() = default;

// A null network empties the table and clears the status.
void BufferedModeWidget::setNetwork(KyraxNetwork* selected)
{
    network = selected;
    fillModules();
    showStatus();
}

void BufferedModeWidget::fillModules()
{
    QTableWidget* table = ui->tableModules;
    const int count = network ? network->ModuleCount() : 0;
    // The old rows' editors go with them.
    table->setRowCount(0);
    table->setRowCount(count);
    for (int row = 0; row < count; ++row) {
        KyraxModule* module = network->GetModule(static_cast<unsigned>(row));
        ModuleBuffered* buffered = module->Buffered();
        table->setItem(row, ColumnModule, new QTableWidgetItem(QString::fromStdString(module->ModuleID())));
        auto* enabled = new QCheckBox;
        enabled->setChecked(buffered->Enabled());
        // Modules that cannot buffer get a disabled checkbox, but applySettings still reads its
        // state.
        enabled->setEnabled(module->BufferedCapable());
        table->setCellWidget(row, ColumnEnabled, enabled);
        auto* mode = new QComboBox;
        mode->addItems({QStringLiteral("Sync"), QStringLiteral("Sample")});
        // Item 0 is Sync and item 1 Sample; any mode other than Sample is shown as Sync.
        mode->setCurrentIndex(buffered->Mode() == eBufferedMode::Sample ? 1 : 0);
        table->setCellWidget(row, ColumnMode, mode);
        auto* interval = new QSpinBox;
        // setValue clamps a KTUs value outside 1 to 65535 into that range.
        interval->setRange(1, 65535);
        interval->setValue(buffered->KTUs());
        table->setCellWidget(row, ColumnInterval, interval);
    }
    table->resizeColumnsToContents();
    // Spin values 1 to count stand for master indexes 0 to count-1, e.g. master index 2 is shown
    // as 3.
    ui->spinMaster->setMaximum(count);
    ui->spinMaster->setValue(network ? network->Buffered()->MasterIndex() + 1 : 0);
}

void BufferedModeWidget::applySettings()
{
    QTableWidget* table = ui->tableModules;
    // Bounded by both counts so a network whose module count differs from the rows built cannot be
    // indexed past either end. Only reached with a non-null network, as the Start handler checks.
    for (int row = 0; row < table->rowCount() && row < network->ModuleCount(); ++row) {
        ModuleBuffered* buffered = network->GetModule(static_cast<unsigned>(row))->Buffered();
        // The casts rely on fillModules having put a checkbox, combo and spin box in these
        // columns.
        const bool enable = static_cast<QCheckBox*>(table->cellWidget(row, ColumnEnabled))->isChecked();
        buffered->setEnabled(enable);
        // A disabled module keeps its previous mode and interval.
        if (!enable)
            continue;
        const QString mode = static_cast<QComboBox*>(table->cellWidget(row, ColumnMode))->currentText();
        buffered->setMode(eBufferedMode_FromString(mode.toStdString()));
        buffered->setKTUs(static_cast<QSpinBox*>(table->cellWidget(row, ColumnInterval))->value());
    }
    // The spin box shows addresses; 0 means no master.
    network->Buffered()->setMasterIndex(ui->spinMaster->value() - 1);
}

void BufferedModeWidget::showStatus()
{
    ui->labelStatus->setText(network ? QString::fromStdString(eBufferedModeStatus_ToString(network->Buffered()->Status()))
                                     : QString());
}

void BufferedModeWidget::on_btnStart_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        applySettings();
        // Start runs only when applySettings completed, so it never starts with half-written
        // settings.
        network->Buffered()->Start();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showStatus();
}

void BufferedModeWidget::on_btnSample_clicked()
{
    if (!network)
        return;
    try {
        network->Buffered()->Sample();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showStatus();
}

void BufferedModeWidget::on_btnStop_clicked()
{
    if (!network)
        return;
    try {
        BusyCursor busy;
        network->Buffered()->Stop();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
    showStatus();
}

void BufferedModeWidget::on_btnCurrentResults_clicked()
{
    // An out-of-range current module index does nothing.
    if (!network || currentModule < 0 || currentModule >= network->ModuleCount())
        return;
    try {
        KyraxModule* module = network->GetModule(static_cast<unsigned>(currentModule));
        auto* dialog = new CurrentModuleResultsDialog(this);
        // The non-modal dialog is parented to this widget and deleted when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->summary()->setText(QString::fromStdString(module->ModuleID()));
        showReadings(dialog->table(), bufferedReadings(module));
        dialog->show();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

void BufferedModeWidget::on_btnAllResults_clicked()
{
    if (!network)
        return;
    try {
        auto* dialog = new AllResultsDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QTableWidget* table = dialog->table();
        setTableHeader(table, {tr("Module"), tr("Reading"), tr("Error"), tr("Counts"), tr("Units")});
        // One row per reading across all modules; the Reading column holds the reading's index
        // within its own module.
        int row = 0;
        for (int m = 0; m < network->ModuleCount(); ++m) {
            KyraxModule* module = network->GetModule(static_cast<unsigned>(m));
            // Modules with buffering disabled contribute no rows.
            if (!module->Buffered()->Enabled())
                continue;
            const std::vector<ModuleReading> readings = bufferedReadings(module);
            for (std::size_t i = 0; i < readings.size(); ++i)
                setTableRow(table, row++,
                            {QString::fromStdString(module->ModuleID()), QString::number(i),
                             QString::number(static_cast<int>(readings[i].error)), QString::number(readings[i].counts),
                             QString::number(readings[i].units, 'f', 5)});
        }
        // Counts rows over all modules, e.g. buffers of 3 and 4 readings give "7 readings".
        dialog->summary()->setText(tr("%1 readings").arg(row));
        dialog->show();
    } catch (const std::exception& error) {
        session.showError(this, QStringLiteral("Error!"), error);
    }
}

} // namespace KyraxLibraryTest
